// The written structure of a composite class: instances, links from source to sink, the names given
// to links without one, and the pragmas of instances, ports and links.
#include <gtest/gtest.h>

#include "class_writer_fixture.h"

namespace tq::testing {
namespace {

class WriterStructureTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    block = NewClass("A", "CEGO");
    Var<TInput>(block, "u");
    Var<TOutput>(block, "y");
  }
  // The lines between the header and the equation section.
  std::string Body(TOID cls, WriterSettings settings = {}) {
    const std::string text = Write(cls, settings);
    // Starts after the header line: in "continuous class S is" the line break is at index 21, so
    // from is 22.
    const std::size_t from = text.find('\n') + 1;
    // The second argument of substr is a length, hence the subtraction. The class must write an
    // equation section, or the rest of the text is returned whole.
    return text.substr(from, text.find("  equations {\n") - from);
  }
  TOID block = NullOid;
};

TEST_F(WriterStructureTest, LinksRunFromSourceToSink) {
  const TOID s = NewClass("S", "CCGI");
  Var<TInput>(s, "u");
  Var<TOutput>(s, "y");
  const TOID a = Instance(s, "a", block);
  const TOID b = Instance(s, "b", block);
  // The ends are given as a.u, then b.y, yet the line reads from b.y to a.u: the direction follows
  // the kind of port, not the stored order.
  Link(s, "L", a, PortOf(a, "u"), b, PortOf(b, "y"));    // stored sink to source
  Link(s, "Fwd", b, PortOf(b, "y"), a, PortOf(a, "u"));  // already in order
  // Seen from inside, the class's own input is a source, so it is written after "from" and without
  // an instance name. Positions in the list start at 1.
  Link(s, "In", a, PortOf(a, "u"), NullOid, Get<TActiveDynObjectClass>(s)->IL()->GetOIDAt(1));
  // The reverse of In: the class's own output is a sink inside the class, so it moves behind "to".
  Link(s, "Out", NullOid, Get<TActiveDynObjectClass>(s)->OL()->GetOIDAt(1), b, PortOf(b, "y"));
  const TOID over = Link(s, "Over", a, PortOf(a, "u"), b, PortOf(b, "y"));
  // With this attribute the link is written as an override by name alone, and its two ends are
  // left out.
  Change<TLink>(over, [](TLink& l) { l.SetAttribute(1); });
  EXPECT_EQ(Body(s),
            "  input u: double;\n"
            "  output y: double;\n"
            "  static a: A;\n"
            "  static b: A;\n"
            "  link L from b.y to a.u;\n"
            "  link Fwd from b.y to a.u;\n"
            "  link In from u to a.u;\n"
            "  link Out from b.y to y;\n"
            "  override link Over;\n");
}

TEST_F(WriterStructureTest, LinksWithoutANameTakeTheFirstFreeDefaultName) {
  const TOID base = NewClass("Base", "CCGI");
  const TOID a = Instance(base, "a", block);
  Link(base, "Link_1", a, PortOf(a, "y"), a, PortOf(a, "u"));
  // Sub inherits Link_1, which Body does not show for Sub but which still takes up the name.
  const TOID sub = NewClass("Sub", "CCGI", base);
  const TOID b = Instance(sub, "b", block);
  const TOID c = Instance(sub, "c", block);
  // Numbering tries the lowest number first: Link_1 is the ancestor's, so this link becomes Link_2
  // and the next Link_3.
  Link(sub, "", b, PortOf(b, "y"), c, PortOf(c, "u"));
  Link(sub, "", c, PortOf(c, "y"), b, PortOf(b, "u"));
  // A stored default name that clashes is replaced, not kept: 1 to 3 are in use by now, so this
  // link is written as Link_4.
  Link(sub, "Link_1", b, PortOf(b, "y"), b, PortOf(b, "u"));  // a default name taken by the ancestor
  Link(sub, "Link_9", c, PortOf(c, "y"), c, PortOf(c, "u"));  // a default name of its own
  Link(sub, "Link_x", c, PortOf(c, "y"), b, PortOf(b, "u"));  // not a default name
  // An override of the ancestor's Link_1, named as the link it redefines.
  const TOID over = Link(sub, "Link_1", NullOid, NullOid, NullOid, NullOid);
  Change<TLink>(over, [&](TLink& l) {
    // The override escapes the renaming that turned the ordinary Link_1 into Link_4, because it
    // has to keep the name of its target.
    l.SetAttribute(4);
    l.Reference()->SetTarget(Get<TActiveDynObjectClass>(base)->Structure()->Links()->GetOIDAt(1));
  });
  EXPECT_EQ(Body(sub),
            "  static b: A;\n"
            "  static c: A;\n"
            "  link Link_2 from b.y to c.u;\n"
            "  link Link_3 from c.y to b.u;\n"
            "  link Link_4 from b.y to b.u;\n"
            "  link Link_9 from c.y to c.u;\n"
            "  link Link_x from c.y to b.u;\n"
            "  override link Link_1;\n");
}

TEST_F(WriterStructureTest, DefaultLinkNames) {
  struct Row {
    const char* name;
    bool isDefault;
  };
  // A default name is exactly "Link_" and at least one digit, with case counting and leading zeros
  // allowed.
  for (const Row& row : {Row{"Link_1", true}, Row{"Link_0042", true}, Row{"Link_", false}, Row{"link_1", false},
                         Row{"Link_1a", false}, Row{"XLink_1", false}, Row{"Link_-1", false}, Row{"", false}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsDefaultLinkName(row.name), row.isDefault);
  }
  // The id tells which entry is the link itself, and that entry is passed over. Link_1 with id 10
  // still meets entry 12, Link_2 with id 11 meets only itself, and id 99 is not in the list, so
  // entry 11 counts against it.
  const std::vector<CollectedLink> links = {{10, "Link_1"}, {11, "Link_2"}, {12, "Link_1"}};
  EXPECT_FALSE(IsLinkNameUnique("Link_1", 10, links));
  EXPECT_TRUE(IsLinkNameUnique("Link_2", 11, links));
  EXPECT_FALSE(IsLinkNameUnique("Link_2", 99, links));
  EXPECT_TRUE(IsLinkNameUnique("link_2", 99, links));
}

TEST_F(WriterStructureTest, InstancePortAndLinkPragmas) {
  Block(block, 0, 0, 20, 20, 3, 4);
  const TOID s = NewClass("S", "CCGI");
  const TOID a = Instance(s, "a", block);
  Change<TDevInst>(a, [](TDevInst& i) {
    i.SetX(5);
    i.SetY(6);
    i.Layout()->SetTop(1);
    i.Layout()->SetLeft(2);
    i.Layout()->SetHeight(3);
    i.Layout()->SetWidth(4);
    i.Layout()->SetIconX(3);  // as the class has it: no icon point
    i.Layout()->SetIconY(4);
  });
  Change<TItfInst>(PortOf(a, "u"), [](TItfInst& p) {
    p.SetSide(4);
    p.SetDisp(0.25);
    p.SetX(7);
    p.SetY(8);
  });
  const TOID b = Instance(s, "model", block);
  const TOID l = Link(s, "L", b, PortOf(b, "y"), a, PortOf(a, "u"));
  Change<TLink>(l, [&](TLink& x) { x.SetPolylineOid(Polyline({{1, 2}, {3, 4}})); });
  const TOID c = Instance(s, "c", block);
  // Only IconX is set, so the point 9,0 differs from the class's 3,4 and is written. The size is
  // still zero, so no rectangle appears.
  Change<TDevInst>(c, [](TDevInst& i) { i.Layout()->SetIconX(9); });
  EXPECT_EQ(Body(s, Pragmas()),
            "  static a: A;\n"
            "    pragma object(a) rectangle Top=1,Left=2,Height=3,Width=4;\n"
            "    pragma object(a) name point X=5,Y=6;\n"
            "      pragma input(a.u) position side=Left,disp=0.25;\n"
            "      pragma input(a.u) name point X=7,Y=8;\n"
            "      pragma output(a.y) position side=,disp=0;\n"
            "      pragma output(a.y) name point X=0,Y=0;\n"
            "  static model: A;\n"
            "  static c: A;\n"
            "    pragma object(c) name point X=0,Y=0;\n"
            "    pragma object(c) icon point X=9,Y=0;\n"
            "      pragma input(c.u) position side=,disp=0;\n"
            "      pragma input(c.u) name point X=0,Y=0;\n"
            "      pragma output(c.y) position side=,disp=0;\n"
            "      pragma output(c.y) name point X=0,Y=0;\n"
            "  link L from model.y to a.u;\n"
            "    pragma link(L) line [(1,2),(3,4)];\n");
  // Without a layout writer the same structure has no pragma at all.
  EXPECT_EQ(Body(s),
            "  static a: A;\n"
            "  static model: A;\n"
            "  static c: A;\n"
            "  link L from model.y to a.u;\n");
}

}  // namespace
}  // namespace tq::testing
