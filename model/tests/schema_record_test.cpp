// Stored bytes of the records: packed little-endian fields at their offsets, the coded kind code,
// and what a new class, a plain loop or a comment line store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tq/base/coded_string.h>
#include <tq/base/record_codec.h>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

// Needs from + n to be within the record; there is no check here, so callers assert the record's
// size first.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

class RecordTest : public SchemaTest {};

TEST_F(RecordTest, VariableFieldsAreUnalignedLittleEndian) {
  Owned<TVariable> v = Make<TVariable>(db.get());
  // Two different bytes make the order visible: 0x0102 must be stored as 02 01.
  v->SetTypeCode(0x0102);
  v->SetSide(3);
  v->SetDisp(0.25);
  v->Insert();
  const Bytes rec = Record(v->Oid());
  ASSERT_EQ(rec.size(), 47u);
  // 0.25 is 2 to the power -2, so its exponent field is 1023 - 2 = 0x3FD and the double is
  // 0x3FD0000000000000. Little-endian, D0 3F come last, at bytes 45 and 46. The odd offset 39
  // shows that nothing is padded.
  EXPECT_EQ(Slice(rec, 39, 8), (Bytes{0, 0, 0, 0, 0, 0, 0xD0, 0x3F}));
  EXPECT_EQ(Slice(rec, 28, 2), (Bytes{0x02, 0x01}));
  EXPECT_EQ(rec[38], 3);

  // A port of an instance has the variable's 47 bytes, then its class port.
  Owned<TItfInst> port = Make<TItfInst>(db.get());
  v->CopyTo(port.get());
  port->ClassPort()->SetTarget(v->Oid());
  port->Insert();
  const Bytes p = Record(port->Oid());
  ASSERT_EQ(p.size(), 51u);
  // Scalar bytes alone are compared: the copy has parts of its own, so the id bytes of the two
  // records differ.
  for (std::size_t at : {28u, 38u, 39u, 40u, 45u, 46u}) EXPECT_EQ(p[at], rec[at]) << at;
  EXPECT_EQ(IdIn(p, 47), v->Oid());

  Owned<TFParam> param = Make<TFParam>(db.get());
  param->SetMode(2);  // in out
  param->Insert();
  const Bytes f = Record(param->Oid());
  ASSERT_EQ(f.size(), 48u);
  // The mode is the one byte that this class adds after the variable's 47.
  EXPECT_EQ(f[47], 2);
}

TEST_F(RecordTest, LayoutsKeepTheirOrdersAndNegativeCoordinates) {
  Owned<TDevClassEdInf> block = Make<TDevClassEdInf>(db.get());
  block->SetTop(-5);
  block->SetLeft(7);
  block->SetHeight(30);
  block->SetWidth(40);
  block->Insert();
  // The order is top, left, height, width, two bytes each. -5 is 0xFFFB as 16 bits, stored as FB
  // FF; 30 is 1E 00 and 40 is 28 00.
  EXPECT_EQ(Record(block->Oid()), (Bytes{0xFB, 0xFF, 0x07, 0x00, 0x1E, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00}));

  Owned<TNodeEdInf> node = Make<TNodeEdInf>(db.get());
  node->SetX(1);  // left
  node->SetY(2);  // top
  node->SetHeight(3);
  node->SetWidth(4);
  node->SetNoteLeft(5);
  node->SetNoteTop(6);
  node->SetNoteWidth(7);
  node->SetNoteHeight(-8);
  node->Insert();
  // The order differs from the block's: left comes before top. Within the note, width comes before
  // height, while the node itself has height first. Distinct values from 1 to 7 expose a swapped
  // pair, and -8 is stored as F8 FF.
  EXPECT_EQ(Record(node->Oid()), (Bytes{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0xF8, 0xFF}));
  Owned<TNodeEdInf> back = Make<TNodeEdInf>(db.get());
  back->SetOid(node->Oid());
  back->Load();
  // The sign must survive the load; the same two bytes read as unsigned would give 65528.
  EXPECT_EQ(back->NoteHeight(), -8);

  // The block's base class stores an empty record and reads it back.
  Owned<TEdInf> empty = Make<TEdInf>(db.get());
  empty->Insert();
  // A length of 0 is a valid record, so existence has to be checked by id and not by size.
  EXPECT_EQ(db->GetRecordLength(empty->Oid()), 0u);
  EXPECT_TRUE(Exists(empty->Oid()));
  Owned<TEdInf> loaded = Make<TEdInf>(db.get());
  loaded->SetOid(empty->Oid());
  EXPECT_NO_THROW(loaded->Load());
}

TEST_F(RecordTest, StatementsAndEquationsStoreWhatTheyHold) {
  Owned<TProcCall> call = Make<TProcCall>(db.get());
  call->SetProcCode(401);
  call->Insert();
  const Bytes c = Record(call->Oid());
  ASSERT_EQ(c.size(), 10u);
  // 401 is 0x0191, hence 91 01. The two ids before it take bytes 0 to 7, which gives 10 bytes in
  // all.
  EXPECT_EQ(Slice(c, 8, 2), (Bytes{0x91, 0x01}));
  EXPECT_EQ(IdIn(c, 0), NullOid);
  EXPECT_EQ(IdIn(c, 4), call->Args()->Oid());

  // A plain LOOP: four null ids, then its body list.
  Owned<TLoopStm> loop = Make<TLoopStm>(db.get());
  loop->Insert();
  const Bytes l = Record(loop->Oid());
  ASSERT_EQ(l.size(), 20u);
  // Four ids of 4 bytes make the 16 zero bytes; the body's id at 16 brings the record to 20.
  EXPECT_EQ(Slice(l, 0, 16), Bytes(16, 0));
  EXPECT_EQ(IdIn(l, 16), loop->Body()->Oid());
  EXPECT_TRUE(Exists(loop->Body()->Oid()));
  Owned<TLoopStm> back = Make<TLoopStm>(db.get());
  back->SetOid(loop->Oid());
  back->Load();
  EXPECT_EQ(back->LoopVarOid(), NullOid);
  EXPECT_EQ(back->WhileOid(), NullOid);

  // A comment line of an equation section.
  Owned<TEquation> line = Make<TEquation>(db.get());
  line->SetKind('C');
  line->SetNameText("|note");
  line->Insert();
  const Bytes e = Record(line->Oid());
  ASSERT_EQ(e.size(), 37u);
  EXPECT_EQ(e[24], 0x43);
  EXPECT_EQ(IdIn(e, 29), NullOid);
  EXPECT_EQ(IdIn(e, 33), NullOid);
  EXPECT_EQ(TextOfString(IdIn(e, 0)), "|note");

  // A procedure: result type 0 and no type definition.
  Owned<TFunction> proc = Make<TFunction>(db.get());
  proc->Insert();
  const Bytes p = Record(proc->Oid());
  ASSERT_EQ(p.size(), 46u);
  // Six bytes cover both absent values, the 2-byte result type and the 4-byte id of the type
  // definition; the body's id follows at 38.
  EXPECT_EQ(Slice(p, 32, 6), Bytes(6, 0));
  EXPECT_EQ(IdIn(p, 38), proc->Body()->Oid());
}

TEST_F(RecordTest, ANewClassHasThirteenPartsOfItsOwn) {
  Owned<TActiveDynObjectClass> cls = Make<TActiveDynObjectClass>(db.get());
  cls->Insert();
  const Bytes rec = Record(cls->Oid());
  ASSERT_EQ(rec.size(), 89u);
  EXPECT_EQ(rec[24], 0);
  std::set<TOID> ids;
  // Offsets 29, 33 and so on up to 77 give (77 - 29) / 4 + 1 = 13 ids. The set drops duplicates,
  // so a size of 13 below proves that no two fields share a record.
  for (std::size_t at = 29; at <= 77; at += 4) {
    const TOID id = IdIn(rec, at);
    EXPECT_NE(id, NullOid) << at;
    EXPECT_TRUE(Exists(id)) << at;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 13u);
  EXPECT_EQ(db->GetClassIndex(IdIn(rec, 61)), TBehavChart::kCode);
  EXPECT_EQ(db->GetClassIndex(IdIn(rec, 65)), TEquationsSet::kCode);
  EXPECT_EQ(db->GetClassIndex(IdIn(rec, 73)), TDevStr::kCode);
  // The last two ids, at 81 and 85, start as null and fill the record up to its 89 bytes.
  EXPECT_EQ(IdIn(rec, 81), NullOid);
  EXPECT_EQ(IdIn(rec, 85), NullOid);
}

TEST_F(RecordTest, KindCodeIsCodedInEveryBaseAndKeepsSevenLetters) {
  db->SetKeyWord("tq-key");
  struct Case {
    std::string set, stored;
  };
  // Nine letters are cut to the seven that fit, and the blanks inside "AP    P" count as letters
  // and must not be trimmed.
  const Case cases[] = {{"CEGI", "CEGI"}, {"ABCDEFGHI", "ABCDEFG"}, {"", ""}, {"AP    P", "AP    P"}, {"I", "I"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Owned<TNamedObject> o = Make<TNamedObject>(db.get());
    o->SetKindCode(c.set);
    o->Insert();
    const Bytes rec = Record(o->Oid());
    ASSERT_EQ(rec.size(), 24u);
    // The length byte stands at 12 and up to seven coded letters at 13 to 19. The length is
    // asserted first because the next line uses it as a range.
    ASSERT_EQ(rec[12], c.stored.size());
    const std::string coded(rec.begin() + 13, rec.begin() + 13 + static_cast<long>(c.stored.size()));
    EXPECT_EQ(coded, CodePrintableString(c.stored, db->GetKeyWord()));
    EXPECT_EQ(DecodePrintableString(coded, db->GetKeyWord()), c.stored);
    // Asked of full-length codes alone: the coded form of an empty code is equal to it, and a
    // short one might be by chance.
    if (c.stored.size() == 7) {
      EXPECT_NE(coded, c.stored);  // the transform really ran
    }
    // Unused letter places must be zero: for "CEGI" these are bytes 17 to 19, for a full code
    // there are none.
    for (std::size_t at = 13 + c.stored.size(); at < 20; ++at) EXPECT_EQ(rec[at], 0);
    Owned<TNamedObject> back = Make<TNamedObject>(db.get());
    back->SetOid(o->Oid());
    back->Load();
    EXPECT_EQ(back->KindCode(), c.stored);
  }
  // A letter set beyond the code's length lives in memory only.
  Owned<TNamedObject> o = Make<TNamedObject>(db.get());
  o->SetKindCode("CE");
  // Positions count from 1. The code "CE" has length 2, so position 4 is past its end: the letter
  // can be read back, but KindCode leaves it out and the reload turns it into a blank.
  o->SetLetter(4, 'O');
  EXPECT_EQ(o->Letter(4), 'O');
  EXPECT_EQ(o->KindCode(), "CE");
  o->Insert();
  o->Load();
  EXPECT_EQ(o->Letter(4), ' ');
  o->SetLetter(1, 'H');
  EXPECT_EQ(o->KindCode(), "HE");
}

TEST_F(RecordTest, NamesOfAnyLengthAndUtf8ComeBackWhole) {
  Owned<TNamedObject> o = Make<TNamedObject>(db.get());
  // Over 1000 bytes is more than a one-byte length could hold, and each Cyrillic letter takes two
  // bytes in UTF-8, so a cut or a recoding would show.
  const std::string name = std::string(1000, 'n') + "Класс_1";
  o->SetNameText(name);
  o->Comment()->Lines() = TtqStringList(TStrings{"первая", "second"});
  o->Insert();
  Reopen();
  Owned<TNamedObject> back = Make<TNamedObject>(db.get());
  back->SetOid(o->Oid());
  back->Load();
  EXPECT_EQ(back->NameText(), name);
  EXPECT_EQ(back->Comment()->Lines(), (TStrings{"первая", "second"}));
}

TEST_F(RecordTest, AVersion3ClassReadsUnderItsCodeAndAfterConversionAsAClass) {
  Owned<TDevClass> old = Make<TDevClass>(db.get());
  old->SetNameText("Old");
  old->SetBC(Text("chart"));
  old->Insert();
  const Bytes rec = Record(old->Oid());
  // The class layout's 89 bytes are followed by three ids, at 89, 93 and 97, which gives 101.
  ASSERT_EQ(rec.size(), 101u);
  EXPECT_EQ(IdIn(rec, 89), old->BC());
  EXPECT_EQ(IdIn(rec, 93), old->LBC()->Oid());
  EXPECT_EQ(IdIn(rec, 97), old->LCF()->Oid());
  // Changes the stored class code and nothing else; the record keeps its 101 bytes although the
  // new class lays out 89.
  ASSERT_TRUE(kernel::ChangeUserDescr(db->Handle1(), db->Handle2(), old->Oid(), TActiveDynObjectClass::kCode));
  Owned<d_Object> now = Own(db->LoadObject(old->Oid()));
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->Class(), &TActiveDynObjectClass::StaticClass());
  auto& cls = static_cast<TActiveDynObjectClass&>(*now);
  EXPECT_EQ(cls.NameText(), "Old");
  EXPECT_EQ(cls.IL()->Oid(), old->IL()->Oid());
  EXPECT_EQ(cls.Structure()->Oid(), old->Structure()->Oid());
  // Written back as a class, the record keeps its version-3 fields.
  cls.SetNameText("New");
  cls.Update();
  // The whole record is unchanged despite the new name: it holds the id of the name, whose text is
  // rewritten in its own record. Bytes 89 to 100 must come through an Update that does not know
  // them.
  EXPECT_EQ(Record(old->Oid()), rec);
  EXPECT_EQ(TextOfString(IdIn(rec, 0)), "New");
}

TEST_F(RecordTest, AnUnconvertedClassDeletedThroughTheClassLayoutDeletesItsVersion3Parts) {
  Owned<TDevClass> old = Make<TDevClass>(db.get());
  old->SetBC(Text("chart"));
  old->Insert();
  // Noted before the deletion, because the view's class has no fields for these two ids.
  const TOID lbc = old->LBC()->Oid(), bc = old->BC();
  Owned<TActiveDynObjectClass> view = Make<TActiveDynObjectClass>(db.get());
  view->SetOid(old->Oid());
  view->Load();
  // The record still has the code of TDevClass, so deleting through the ancestor's layout must
  // also follow the ids past byte 89, or the two records would be left without an owner.
  view->Delete();
  EXPECT_FALSE(Exists(old->Oid()));
  EXPECT_FALSE(Exists(lbc));
  EXPECT_FALSE(Exists(bc));
}

}  // namespace
}  // namespace tq::testing
