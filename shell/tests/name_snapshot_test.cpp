// The name snapshot of the visual-model settings: the walk over the model's variables, instances
// and activities; the renaming of names in the settings' values; the file brought up to date only
// when something changed, never harmed when it is missing or damaged.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <tq/base/files.h>
#include <tq/model/chart.h>
#include <tq/model/instances.h>
#include <tq/model/variables.h>
#include <tq/shell/name_snapshot.h>

#include "shell_fixture.h"

namespace tq::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Binary mode keeps CR, LF and zero bytes as they are on disk, so the tests can compare whole
// files byte for byte. A missing file gives an empty string, just like an empty one, which is why
// absence is checked with fs::exists instead.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call reads it.
void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// --- The renaming of names in the values ---------------------------------------------------------

struct RenameCase {
  const char* what;
  // Each entry is a name, an id and the id of an owner, 0 for none. Entries of the two lists are
  // paired by id and owner; a pair whose names differ is a renaming.
  NameSnapshot old, current;
  std::string line, expected;
};

class ReplaceRenamedNamesTest : public ::testing::TestWithParam<RenameCase> {};

// The section header and the StopTime line hold no renamed name and must come back untouched. The
// returned flag has to be true exactly when the text changed, since a caller can use it to decide
// about writing.
TEST_P(ReplaceRenamedNamesTest, ReplacesWholeNamesInValuesOnly) {
  const RenameCase& c = GetParam();
  std::vector<std::string> lines{c.line, "[MODEL]", "StopTime=10"};
  const bool changed = ReplaceRenamedNames(lines, c.old, c.current);
  EXPECT_EQ(lines[0], c.expected);
  EXPECT_EQ(changed, c.expected != c.line);
  EXPECT_EQ(lines[1], "[MODEL]");
  EXPECT_EQ(lines[2], "StopTime=10");
}

// Ids: 10 the parameter k, 11 another parameter, 20 the instance r1, 21 its variable i.
const NameSnapshot Before{{"k", 10, 0}, {"kk", 11, 0}, {"r1", 20, 0}, {"r1.i", 21, 20}};

// A name counts only as a whole or as the head of a dotted name: with k renamed to k2, k.x becomes
// k2.x but a.k stays. So r1.v follows r1 to r9.v without an entry of its own, while r1.i must take
// its own new name r9.j before the shorter r1 is tried. The swap case needs one pass over the
// value: replacing k and then kk one after the other would turn "k,kk" into "kk,kk" and then
// "k,k".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceRenamedNamesTest,
    ::testing::Values(
        RenameCase{"plain", Before, {{"k2", 10, 0}, {"kk", 11, 0}}, "Y1=k", "Y1=k2"},
        RenameCase{"every mention, the key kept", Before, {{"k2", 10, 0}}, "k=k*2+sin(k)", "k=k2*2+sin(k2)"},
        RenameCase{"not inside a longer identifier", Before, {{"k2", 10, 0}}, "Y=kk+k_1+xk+k", "Y=kk+k_1+xk+k2"},
        RenameCase{"not as a part of another dotted name", Before, {{"k2", 10, 0}}, "Y=a.k,k.x,k", "Y=a.k,k2.x,k2"},
        RenameCase{"not in a number", Before, {{"e5", 10, 0}}, "Y=1.k+2.5e3", "Y=1.k+2.5e3"},
        RenameCase{"instance and its variables",
                   Before,
                   {{"r9", 20, 0}, {"r9.i", 21, 20}},
                   "Plot=r1.i;r1.v;r1;r10.i;x.r1.i",
                   "Plot=r9.i;r9.v;r9;r10.i;x.r1.i"},
        RenameCase{"the longest renamed name first",
                   Before,
                   {{"r9", 20, 0}, {"r9.j", 21, 20}},
                   "Plot=r1.i r1.v",
                   "Plot=r9.j r9.v"},
        RenameCase{"names that swap stay apart", Before, {{"kk", 10, 0}, {"k", 11, 0}}, "Y=k,kk", "Y=kk,k"},
        RenameCase{"Cyrillic names", {{"скорость", 10, 0}}, {{"v", 10, 0}}, "Y1=скорость*2", "Y1=v*2"},
        RenameCase{"a name gone is left", Before, {{"kk", 11, 0}}, "Y=k", "Y=k"},
        RenameCase{"same id of another owner is another variable",
                   Before,
                   {{"k", 10, 0}, {"kk", 11, 0}, {"r1", 20, 0}, {"q", 21, 99}},
                   "Y=r1.i",
                   "Y=r1.i"},
        RenameCase{"no name=value line", Before, {{"k2", 10, 0}}, "k", "k"},
        RenameCase{"a comment line", Before, {{"k2", 10, 0}}, "; Y=k", "; Y=k"},
        RenameCase{"CR LF kept", Before, {{"k2", 10, 0}}, "Y=k\r", "Y=k2\r"}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores here, and names must be unique,
      // hence the index: "CR LF kept" becomes CR_LF_kept_13.
      std::string name;
      for (const char ch : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name + "_" + std::to_string(info.index);
    });

// Id and owner are equal for a.c.x and b.c.x (6 and 5), so only the position among equals tells
// them apart. The third argument is that position, counted from 0: the second match of id 5 is at
// index 2, a third does not exist and gives -1. Both lists must therefore come from walks in the
// same order.
TEST(NameSnapshotEntries, TheSameClassBelowSeveralInstancesIsMatchedInItsOrder) {
  // One class used by two instances: its inner instance c has the same id below both.
  const NameSnapshot old{{"a.c", 5, 0}, {"a.c.x", 6, 5}, {"b.c", 5, 0}, {"b.c.x", 6, 5}};
  const NameSnapshot now{{"a.d", 5, 0}, {"a.d.x", 6, 5}, {"b.d", 5, 0}, {"b.d.x", 6, 5}};
  EXPECT_EQ(IndexOfSnapshotEntry(old[2], now, 0), 0);
  EXPECT_EQ(IndexOfSnapshotEntry(old[2], now, 1), 2);
  EXPECT_EQ(IndexOfSnapshotEntry(old[2], now, 2), -1);
  EXPECT_EQ(IndexOfSnapshotEntry({"z", 7, 0}, now), -1);
  std::vector<std::string> lines{"Plot=a.c.x,b.c.x,b.c"};
  EXPECT_TRUE(ReplaceRenamedNames(lines, old, now));
  EXPECT_EQ(lines[0], "Plot=a.d.x,b.d.x,b.d");
}

// --- The walk and the file, over a project base ---------------------------------------------------

class NameWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "P.tqb";
    // The project has to be written before it can be opened. The settings file is only given a
    // path here; each test creates it or leaves it missing.
    WriteProject(path, {}, true);
    base.Open(path);
    model = base.FetchOwnedAs<TideADOClass>(base.PrjH()->ModelClass()->GetTarget());
    ini = dir / "P_em.ini";
  }
  void TearDown() override {
    if (base.IsOpen()) base.CloseBase(false);
  }
  template <class T>
  TOID Add(TActiveDynObjectClass& cls, d_List* list, const std::string& name) {
    Owned<T> v = MakeOwned<T>(&base);
    v->SetNameText(name);
    v->Insert();
    list->Append(v.get());
    cls.Update();
    return v->Oid();
  }
  Owned<TideADOClass> NewClass(const std::string& name) {
    Owned<TideADOClass> cls = TideADOClass::NewClass(&base);
    cls->SetNameText(name);
    cls->Update();
    base.CL()->Append(cls.get());
    return cls;
  }
  // The target is set without looking at its kind, which lets a test pass the id of something that
  // is no class.
  TOID Instance(TideADOClass& owner, const std::string& name, TOID of) {
    owner.SetComposite(true);
    Owned<TDevInst> inst = MakeOwned<TDevInst>(&base);
    inst->SetNameText(name);
    inst->ClassRef()->SetTarget(of);
    inst->Insert();
    owner.Structure()->Instances()->Append(inst.get());
    owner.Update();
    return inst->Oid();
  }
  template <class T>
  void Rename(TOID id, const std::string& name) {
    // The object keeps its id and only its name changes, which is what lets an older snapshot find
    // it again.
    Owned<T> o = FetchSchemaAs<T>(&base, id);
    o->SetNameText(name);
    o->Update();
  }
  NameSnapshot Walk() {
    NameSnapshot list;
    BuildNameSnapshot(list, base);
    return list;
  }

  // Members are destroyed in reverse order, so model goes before the base it came from, and dir
  // outlives both.
  TempDir dir{"tq-names"};
  std::string path, ini;
  OwnElementsScope own{true};
  TideBase base;
  Owned<TideADOClass> model;
};

// The variables are added in another order than expected, so the list shows the walk's own:
// parameters, inputs, outputs, states, then activities, then instances. An activity appears under
// its node's name but with the id of the activity object. Variables below an instance or activity
// carry its id as owner, while a nested instance such as a.b has owner 0.
TEST_F(NameWalkTest, NamesVariablesInstancesAndActivitiesInTheirOrder) {
  // The model: its own variables of every kind (the constant left out), a state with an activity
  // and a component instance whose class holds an instance again.
  Add<TConstant>(*model, model->CL(), "c");
  const TOID o = Add<TOutput>(*model, model->OL(), "y");
  const TOID s = Add<TState>(*model, model->SL(), "x");
  const TOID i = Add<TInput>(*model, model->IL(), "u");
  const TOID p = Add<TParameter>(*model, model->PL(), "k");
  Owned<TideADOClass> inner = NewClass("Inner");
  const TOID q = Add<TParameter>(*inner, inner->PL(), "q");
  Owned<TideADOClass> outer = NewClass("Outer");
  const TOID r = Add<TState>(*outer, outer->SL(), "r");
  const TOID b = Instance(*outer, "b", inner->Oid());
  Owned<TideADOClass> act = NewClass("Act");
  const TOID z = Add<TState>(*act, act->SL(), "z");
  const TOID node = Add<TBChartNode>(*model, model->Chart()->NL(), "Fly");
  Owned<TActiveDynObject> activity = MakeOwned<TActiveDynObject>(&base);
  activity->ClassRef()->SetTarget(act->Oid());
  activity->Insert();
  {
    Owned<TBChartNode> n = FetchSchemaAs<TBChartNode>(&base, node);
    n->Activity()->SetTarget(activity->Oid());
    n->Update();
  }
  const TOID a = Instance(*model, "a", outer->Oid());
  ASSERT_TRUE(model->IsHybrid());
  const NameSnapshot expected{{"k", p, 0},
                              {"u", i, 0},
                              {"y", o, 0},
                              {"x", s, 0},
                              {"Fly", activity->Oid(), 0},
                              {"Fly.z", z, activity->Oid()},
                              {"a", a, 0},
                              {"a.r", r, a},
                              {"a.b", b, 0},
                              {"a.b.q", q, b}};
  EXPECT_EQ(Walk(), expected);
}

// The walk lists l, its parameter and l.self, then stops, because Loop is already being walked;
// otherwise l.self.self and so on would never end.
TEST_F(NameWalkTest, AStructureThatHoldsItselfEndsAndAnInstanceOfNoClassHasNothingBelowIt) {
  Owned<TideADOClass> loop = NewClass("Loop");
  Add<TParameter>(*loop, loop->PL(), "p");
  const TOID self = Instance(*loop, "self", loop->Oid());
  const TOID l = Instance(*model, "l", loop->Oid());
  const NameSnapshot names = Walk();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2], (TEmNamedObj{"l.self", self, 0}));
  EXPECT_EQ(names[0].id, l);

  // An instance whose class reference names a parameter: its own name only, and the walk goes on.
  const TOID k = Add<TParameter>(*model, model->PL(), "k");
  const TOID bad = Instance(*model, "bad", k);
  const NameSnapshot more = Walk();
  // The three earlier entries plus k and bad. The parameter k comes first although it was added
  // last but one, as variables precede instances.
  ASSERT_EQ(more.size(), 5u);
  EXPECT_EQ(more[0], (TEmNamedObj{"k", k, 0}));
  EXPECT_EQ(more[4], (TEmNamedObj{"bad", bad, 0}));
}

TEST_F(NameWalkTest, TheSettingsFollowARenamingAndAreWrittenOnlyWhenSomethingChanged) {
  const TOID k = Add<TParameter>(*model, model->PL(), "k");
  const std::string text = "[PLOT]\n\nY1=k\nY2=kk\n";
  WriteAll(ini, text);
  // The first element is the file's path, and blank lines are dropped.
  EXPECT_EQ(ReadVisualModelIni(ini), (std::vector<std::string>{ini, "[PLOT]", "Y1=k", "Y2=kk"}));
  const NameSnapshot snapshot = Walk();

  SyncVisualModelNames(snapshot, base, ini);
  // The blank line after [PLOT] is the evidence: a rewrite would lose it, as the result after the
  // renaming shows.
  EXPECT_EQ(ReadAll(ini), text) << "nothing renamed: the file is left as it was";

  Rename<TParameter>(k, "k2");
  SyncVisualModelNames({}, base, ini);
  EXPECT_EQ(ReadAll(ini), text) << "no snapshot: nothing to compare";
  SyncVisualModelNames(snapshot, base, ini);
  EXPECT_EQ(ReadAll(ini), "[PLOT]\nY1=k2\nY2=kk\n");
  // The new text goes through a file with this suffix, which must not remain after a successful
  // replacement.
  EXPECT_FALSE(fs::exists(ini + ".new"));
}

TEST_F(NameWalkTest, AMissingOrDamagedSettingsFileChangesNothingAndRaisesNothing) {
  const TOID k = Add<TParameter>(*model, model->PL(), "k");
  const NameSnapshot snapshot = Walk();
  Rename<TParameter>(k, "k2");
  // Not even the path element is returned when there is no file, unlike for a file that can be
  // read.
  EXPECT_TRUE(ReadVisualModelIni(ini).empty());
  EXPECT_NO_THROW(SyncVisualModelNames(snapshot, base, ini));
  EXPECT_FALSE(fs::exists(ini));

  // A folder where the file should be, bytes that are no text, a file that cannot be replaced.
  fs::create_directory(ini);
  EXPECT_NO_THROW(SyncVisualModelNames(snapshot, base, ini));
  EXPECT_TRUE(fs::is_directory(ini));
  // Frees the path, so that a regular file can be written there next.
  fs::remove(ini);
  // The s suffix keeps the zero bytes; as a plain C string the literal would end at its first
  // byte.
  const std::string damaged("\x00\xff=\x01k\x00\n\xfe"s);
  WriteAll(ini, damaged);
  EXPECT_NO_THROW(SyncVisualModelNames(snapshot, base, ini));
  // Control bytes bound a name as punctuation does, so k is replaced. The last line has no equals
  // sign and keeps its byte, but gains a line end because the rewrite ends every line with one.
  EXPECT_EQ(ReadAll(ini), "\x00\xff=\x01k2\x00\n\xfe\n"s) << "the name between the bytes is still a name";
  WriteAll(ini, "Y=k\n");
  // A folder under the temporary name blocks the write. The renaming of k is still pending, so the
  // sync does get as far as trying it.
  fs::create_directory(ini + ".new");
  EXPECT_NO_THROW(SyncVisualModelNames(snapshot, base, ini));
  EXPECT_EQ(ReadAll(ini), "Y=k\n") << "a new file that cannot be written leaves the old one";
}

}  // namespace
}  // namespace tq::testing
