// The class check: the superclass chain (deleted, looping, not a class, in the library base), own
// variables that hide inherited ones or whose values fail, cycles of initial values, functions,
// local classes, instances, links and the model's root instance, each finding nested under the
// class's one item; the name context as it was afterwards, also when a sub-check raises.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include <tq/base/external_query.h>
#include <tq/base/kinds.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/lang/literal.h>
#include <tq/model/chart_services.h>
#include <tq/model/equations.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/project.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/ide_instance.h>
#include <tq/testing/trees.h>
#include <tq/translate/fun_compiler.h>

#include "declaring_fixture.h"

namespace tq::testing {
namespace {

// Every item of the tree in order, each message behind one '>' per level below the top.
std::vector<std::string> Render(const TErrorList& items) {
  std::vector<std::string> out;
  // An explicit stack with the level beside each item replaces recursion, so a deeply nested tree
  // does not use up the call stack.
  std::vector<std::pair<const TErrorInfo*, std::size_t>> stack;
  // Pushed from last to first, since the stack hands out the latest entry first; the items then
  // come out in their own order. The children below are pushed the same way, so they follow their
  // parent directly.
  for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back({it->get(), 0});
  while (!stack.empty()) {
    auto [item, depth] = stack.back();
    stack.pop_back();
    out.push_back(std::string(depth, '>') + item->Message());
    for (auto it = item->Items().rbegin(); it != item->Items().rend(); ++it) stack.push_back({it->get(), depth + 1});
  }
  return out;
}

// Each test builds classes in the test's base, by declaration lines or object by object, runs the
// check on a class by its id, and compares the flattened tree of findings with the expected lines.
class ClassCheckTest : public DeclaringTest {
 protected:
  // A function of cls with a local variable of the type code whose value is the integer given.
  void AddFunction(TideADOClass& cls, std::uint16_t localType, int value) {
    Owned<TFunction> f = MakeOwned<TFunction>(db.get());
    f->SetNameText("f");
    f->SetResultType(1);
    f->Insert();
    Owned<TLVar> local = MakeOwned<TLVar>(db.get());
    local->SetNameText("t");
    local->SetTypeCode(localType);
    Owned<TExpression> v = Own(MakeInt(db.get(), value));
    // The value is stored first because the local variable refers to it by id, and the variable in
    // turn is stored before it joins the function's list.
    v->Insert();
    local->SetInitOid(v->Oid());
    local->Insert();
    f->Locals()->Append(local.get());
    cls.Functions()->Append(f.get());
  }
  // A function of cls compiled from its text, known to the scope that declares cls's variables.
  void AddCompiledFunction(TideADOClass& cls, const std::string& text) {
    Owned<TFunction> f = MakeOwned<TFunction>(db.get());
    // The function is stored without a text and marked as not compiled; the compiler below fills
    // it in under the same id.
    f->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
    f->Insert();
    cls.Functions()->Append(f.get());
    TFunCompiler compiler(&cls, f.get());
    TStrings lines{text};
    std::string message;
    // A result of -1 means the text was accepted. A failed assertion leaves only this helper, not
    // the calling test.
    ASSERT_EQ(compiler.Compile(lines, message), -1) << message;
    // The same scope that Declare uses for the class, created here if no line was declared yet.
    // Call this before declaring values that name the function, or the lines will not find it.
    std::unique_ptr<TideVarProc>& scope = scopes[{cls.Database(), cls.Oid()}];
    if (!scope) scope = std::make_unique<TideVarProc>(db.get());
    // The function is fetched again after the compile, and the released object is handed to the
    // scope.
    scope->AddFunction(FetchSchemaAs<TFunction>(db.get(), f->Oid()).release());
  }
  struct Result {
    bool ok;
    std::vector<std::string> items;
  };
  Result CheckClass(TOID id) {
    TErrorList items;
    // The check sets up a name context of its own; an equal depth afterwards shows that it was
    // taken down again, whatever the outcome.
    const std::size_t depth = ContextStackSwitch::Depth();
    const bool ok = Load(id)->Check(items);
    EXPECT_EQ(ContextStackSwitch::Depth(), depth);
    if (!items.empty()) {
      // Everything found hangs under one item whose code is the id of the checked class, so the
      // callers can compare the rendered list without looking at codes.
      EXPECT_EQ(items.size(), 1u);
      EXPECT_EQ(static_cast<TOID>(items[0]->Code()), id) << "the class's item";
    }
    return {ok, Render(items)};
  }
};

TEST_F(ClassCheckTest, FindingsGatherUnderTheClassItem) {
  const std::string taken = "Идентификатор уже используется: ";
  struct Case {
    const char* name;
    // Run only when its case comes up. All cases build into the same base, so a class left by one
    // is still there for the next, and the class names differ from case to case.
    std::function<TOID()> build;
    bool ok;
    // The first line is the class's own item. It is empty when the findings hang below it, and
    // carries the message itself when the class or its superclass chain could not be used at all.
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"a clean continuous class",
       [&] {
         Owned<TideADOClass> c = AddClass("Clean");
         Declare(*c, TParameter::StaticClass(), {"p : double := 1;", "n : integer := 2;"});
         Declare(*c, TInput::StaticClass(), {"u : double;"});
         Declare(*c, TOutput::StaticClass(), {"y : vector[2];"});
         // The value names p, which works because the scope of the class still knows the
         // parameters declared above.
         Declare(*c, TState::StaticClass(), {"x : double := p;"});
         Declare(*c, TConstant::StaticClass(), {"k : integer := 3;"});
         // The local variable of type code 2 can take the value 4; the case further down gives the
         // same value to type code 5, which refuses it.
         AddFunction(*c, 2, 4);
         AddLocal(*c, "Sub");
         return c->Oid();
       },
       true,
       {}},
      {"a clean hybrid class with its default chart",
       [&] {
         Owned<TideADOClass> c = TideADOClass::NewClassWithChart(db.get(), true);
         c->SetNameText("Hybrid");
         c->Update();
         db->CL()->Append(c.get());
         return c->Oid();
       },
       true,
       {}},
      {"a clean composite class: an instance whose output feeds the class's output",
       [&] {
         Owned<TideADOClass> part = AddClass("Part");
         const TOID y = Declare(*part, TOutput::StaticClass(), {"y : double;"})[0];
         Owned<TideADOClass> c = AddClass("Whole");
         c->SetComposite(true);
         c->Update();
         const TOID out = Declare(*c, TOutput::StaticClass(), {"total : double;"})[0];
         const TOID inst = AddInstance(*c, "i", part->Oid(), {y});
         Owned<TLink> link = MakeOwned<TLink>(db.get());
         // Only the A end names an instance. The B end is a port of the class itself, so its
         // instance is left unset, and the check accepts such a link.
         link->InstanceA()->SetTarget(inst);
         link->PortA()->SetTarget(y);
         link->PortB()->SetTarget(out);
         link->Insert();
         c->Structure()->Links()->Append(link.get());
         return c->Oid();
       },
       true,
       {}},
      {"a variable hiding an inherited one",
       [&] {
         Owned<TideADOClass> a = AddClass("HA");
         Declare(*a, TParameter::StaticClass(), {"x : double := 1;"});
         Owned<TideADOClass> b = AddClass("HB", true, a->Oid());
         // Only x is reported; z shows that a subclass may add names of its own.
         Declare(*b, TParameter::StaticClass(), {"x : double := 2;", "z : double := 3;"});
         return b->Oid();
       },
       false,
       {"", ">" + taken + "x"}},
      {"the same variable without a superclass",
       [&] {
         // The class HA of the case before also has an x, but it is not a superclass here. Names
         // clash along the chain, not across the base.
         Owned<TideADOClass> b = AddClass("HC");
         Declare(*b, TParameter::StaticClass(), {"x : double := 2;"});
         return b->Oid();
       },
       true,
       {}},
      {"a deleted superclass, and nothing else is looked at",
       [&] {
         Owned<TideADOClass> a = AddClass("DA");
         Owned<TideADOClass> b = AddClass("DB", true, a->Oid());
         // This constant has no value, which would be a finding in itself. Its absence from the
         // expected list proves that the check stops at the missing superclass.
         AddVar<TConstant>(*b, "k", [](auto& k) { return k.CL(); });
         db->CL()->RemoveOID(a->Oid());
         a->Delete();
         return b->Oid();
       },
       false,
       {"Указанного суперкласса не существует"}},
      {"a superclass reference to something that is no class",
       [&] {
         Owned<TideADOClass> a = AddClass("NA");
         // The reference leads to an object that does exist, but it is a parameter; the check
         // gives the same message as for a missing one.
         const TOID p = AddParam(*a, "p");
         return AddClass("NB", true, p)->Oid();
       },
       false,
       {"Указанного суперкласса не существует"}},
      {"a dangling reference further up the chain",
       [&] {
         // The fault lies one step above the direct superclass: UB leads to UA, and UA to nothing.
         // Looking only at UA would let UB pass.
         Owned<TideADOClass> a = AddClass("UA", true, TOID{0x7FFF0});
         return AddClass("UB", true, a->Oid())->Oid();
       },
       false,
       {"Указанного суперкласса не существует"}},
      {"a superclass chain that loops",
       [&] {
         Owned<TideADOClass> a = AddClass("LA");
         Owned<TideADOClass> b = AddClass("LB", true, a->Oid());
         // The loop has to be closed afterwards, as LB needs the id of LA to be created. The walk
         // from LB goes to LA and back to LB, and must end there.
         a->Reference()->SetTarget(b->Oid());
         a->Update();
         return b->Oid();
       },
       false,
       {"Некорректный класс"}},
      {"a constant without value and a vector of no size",
       [&] {
         Owned<TideADOClass> c = AddClass("V");
         // A constant without value leaves the vector without a size.
         const TOID open = AddVar<TConstant>(
             *c, "open", [](auto& k) { return k.CL(); }, 2);
         // The constant was not made by a declaration line, so the scope does not know it. It is
         // added by hand, or the size in the next declaration could not name it.
         scopes[{db.get(), c->Oid()}] = std::make_unique<TideVarProc>(db.get());
         scopes[{db.get(), c->Oid()}]->AddLocal(db->LoadObject(open));
         // The finding on this state comes before the one on the constant, although the constant
         // was made first.
         Declare(*c, TState::StaticClass(), {"v : vector[open];"});
         return c->Oid();
       },
       false,
       {"", ">Неверное определение типа", ">Константа должна иметь значение"}},
      {"initial values that refer to each other",
       [&] {
         Owned<TideADOClass> c = AddClass("Cyc");
         const auto ids = Declare(*c, TParameter::StaticClass(), {"a : double := 1;", "b : double := a;"});
         // A declaration can only name earlier variables, so the reference from a to b is put in
         // once both exist, replacing the value 1.
         SetValue(ids[0], ids[1]);
         return c->Oid();
       },
       // Each value is undefined while the other is, and the cycle is named.
       false,
       {"", ">Выражение не определено на момент создания объекта",
        ">Выражение не определено на момент создания объекта", ">Начальные присваивания содержат цикл: a => b => a"}},
      {"values that call a user function: not run while editing, they pass while every argument has a value",
       [&] {
         Owned<TideADOClass> c = AddClass("Calls");
         AddCompiledFunction(*c, "function half(in a: double) return double is begin return a / 2; end half;");
         Declare(*c, TState::StaticClass(), {"s : double;"});
         Declare(*c, TParameter::StaticClass(), {"R0 : double := 2;", "h : double := half(R0);"});
         // Only q is reported, because s has no value. R0 gives h a value, so half(R0) passes, and
         // w passes in turn because h counts as having one.
         Declare(*c, TState::StaticClass(), {"q : double := half(s);", "w : double := half(h) + 1;"});
         return c->Oid();
       },
       false,
       {"", ">Выражение не определено на момент создания объекта"}},
      {"a function whose local value does not fit",
       [&] {
         Owned<TideADOClass> c = AddClass("Fun");
         // The function has an item of its own with an empty message, so the finding on its local
         // variable sits two levels below the class.
         AddFunction(*c, 5, 4);
         return c->Oid();
       },
       false,
       {"", ">", ">>Значение переменной несовместимо с ее типом"}},
      {"a local class named as a variable, and one with a fault of its own",
       [&] {
         Owned<TideADOClass> c = AddClass("Loc");
         Declare(*c, TParameter::StaticClass(), {"x : double := 1;"});
         // Local classes share the name space of the variables, so x is already taken by the
         // parameter.
         AddLocal(*c, "x");
         Owned<TideADOClass> l = AddLocal(*c, "L");
         // The fault is inside L, so it is reported under an item for L and not directly under the
         // class.
         AddVar<TConstant>(*l, "k", [](auto& k) { return k.CL(); });
         return c->Oid();
       },
       false,
       {"", ">" + taken + "x", ">", ">>Константа должна иметь значение"}},
      {"an instance of a deleted class and a link without ports",
       [&] {
         Owned<TideADOClass> gone = AddClass("Gone");
         Owned<TideADOClass> c = AddClass("Struct");
         c->SetComposite(true);
         c->Update();
         AddInstance(*c, "i", gone->Oid());
         // The instance was added while its class existed; taking the class out of the list and
         // deleting it leaves the instance with a reference to nothing.
         db->CL()->RemoveOID(gone->Oid());
         gone->Delete();
         Owned<TLink> link = MakeOwned<TLink>(db.get());
         link->Insert();
         c->Structure()->Links()->Append(link.get());
         return c->Oid();
       },
       false,
       {"", ">Неправильное указание класса", ">Неверная связь"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TOID id = c.build();
    const Result r = CheckClass(id);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.items, c.items);
  }
}

// A composite class whose instances' classes are damaged one at a time (a port record cut short): the
// scope the check builds has named the ports of the instances before the damaged one when the load
// fails, and the check reports the failure without leaking those names (LeakSanitizer watches).
TEST_F(ClassCheckTest, ADamagedInstanceClassFailsTheCheckAndLeaksNothingBuiltBeforeIt) {
  constexpr int kParts = 4;
  // Each round damages another position, so zero, one, two or three sound instances are handled
  // before the load fails.
  for (int damaged = 0; damaged < kParts; ++damaged) {
    SCOPED_TRACE(damaged);
    // All rounds share one base; the number keeps their class names apart.
    const std::string tag = std::to_string(damaged);
    Owned<TideADOClass> whole = AddClass("Whole" + tag);
    whole->SetComposite(true);
    whole->Update();
    TOID cut = NullOid;
    for (int k = 0; k < kParts; ++k) {
      Owned<TideADOClass> part = AddClass("Part" + tag + "_" + std::to_string(k));
      const TOID in = AddInput(*part, "u");
      const TOID out = AddOutput(*part, "y");
      if (k == damaged) cut = out;
      AddInstance(*whole, "i" + std::to_string(k), part->Oid(), {in, out});
    }
    const std::uint8_t shortRecord[2] = {1, 0};
    // Overwrites the stored output of the chosen part with two bytes, too few to be read as an
    // output. The class and its instance stay as they were.
    ASSERT_TRUE(db->WriteRecord(nullptr, cut, kinds::UserObject, TOutput::kCode, sizeof shortRecord, shortRecord));
    const Result r = CheckClass(whole->Oid());
    EXPECT_FALSE(r.ok);
    // The failure to load is turned into one message on the class's own item; the check does not
    // raise.
    EXPECT_EQ(r.items, (std::vector<std::string>{"Некорректный класс"}));
  }
}

TEST_F(ClassCheckTest, TheModelCoversTheRootInstanceOfTheProject) {
  Owned<TideADOClass> model = AddClass("Model", false);
  TProject& header = *db->PrjH();
  header.ModelClass()->SetTarget(model->Oid());
  header.Update();
  ASSERT_TRUE(OidIsAssigned(header.RootInstance()->Oid()));
  // The root instance names no class yet.
  EXPECT_EQ(CheckClass(model->Oid()).items, (std::vector<std::string>{"", ">Неправильное указание класса"}));
  // Once the root instance names the model as its class, the only finding is gone.
  header.RootInstance()->ClassRef()->SetTarget(model->Oid());
  header.Update();
  EXPECT_TRUE(CheckClass(model->Oid()).ok);
  EXPECT_TRUE(CheckClass(model->Oid()).items.empty());

  // Another class is not the model, whatever the header holds.
  Owned<TideADOClass> other = AddClass("Other");
  // The root instance is emptied again, which was a finding for the model above. A different class
  // must not report it, so its list stays empty.
  header.RootInstance()->ClassRef()->SetTarget(NullOid);
  header.Update();
  EXPECT_TRUE(CheckClass(other->Oid()).items.empty());
}

// A superclass in the library base is held as an external reference: resolved, it is a class.
TEST_F(ClassCheckTest, ASuperclassInTheLibraryBasePassesWhileItResolves) {
  db->SetSearchFolders(std::filesystem::path(TQ_LIBRARY_BASE).parent_path().string() + ";");
  const TOID root = db->FindRootClassOid();
  ASSERT_TRUE(OidIsAssigned(root));
  Owned<TideADOClass> device = AddClass("Device", true, root);
  Declare(*device, TParameter::StaticClass(), {"p : double := 1;"});
  // Only the id is used after the base has been closed and opened again; it still leads to the
  // same class.
  const TOID id = device->Oid();
  EXPECT_TRUE(CheckClass(id).ok);
  EXPECT_TRUE(CheckClass(id).items.empty());

  // Reopened where the library base cannot be found, the reference no longer resolves.
  db->CloseBase(true);
  db = std::make_unique<TtqlBase>();
  db->Open(path);
  // The search now covers only the test's own folder, so the reference to the library base stays
  // in the class but leads nowhere. The result is the same message as for a deleted superclass.
  db->SetSearchFolders(dir.path() + ";");
  const Result r = CheckClass(id);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.items, (std::vector<std::string>{"Указанного суперкласса не существует"}));
}

// Chart services that report a finding, or raise.
struct StubChart : MinimalChartServices {
  bool raise = false;
  bool Check(TBehavChart& chart, TErrorList& items) override {
    // Raised before anything is added, so a raising chart leaves no finding of its own in the
    // list.
    if (raise) throw std::runtime_error("chart broke");
    items.push_back(std::make_unique<TErrorInfo>(static_cast<std::int32_t>(chart.Oid()), "chart finding"));
    return false;
  }
};

TEST_F(ClassCheckTest, TheNameContextIsAsBeforeAlsoWhenASubCheckRaises) {
  StubChart chart;
  SwitchScope<ChartServicesSwitch> useChart{&chart};
  Owned<TideADOClass> c = AddClass("C");
  AddVar<TConstant>(*c, "k", [](auto& k) { return k.CL(); });
  TideVarProc outer(db.get());
  // A processor of the test's own is made current, so that the last line can tell whether the
  // check put back what it found, and did not merely clear it.
  VarProcessorScope current(&outer);
  Result r = CheckClass(c->Oid());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.items, (std::vector<std::string>{"", ">Константа должна иметь значение", ">chart finding"}));
  // The chart is checked after the constants, as the first result shows, so the finding on k is
  // already there when the exception comes.
  chart.raise = true;
  r = CheckClass(c->Oid());
  EXPECT_FALSE(r.ok);
  // The class item carries the exception's message beside what was found before it.
  EXPECT_EQ(r.items, (std::vector<std::string>{"chart broke", ">Константа должна иметь значение"}));
  EXPECT_EQ(TExpression::CurrentVarProcessor(), &outer);
}

TEST_F(ClassCheckTest, LocalClassesNestedPastTheLimitOrLeadingBackAreReportedNotFollowed) {
  Owned<TideADOClass> top = AddClass("Top");
  Owned<TideADOClass> at = AddLocal(*top, "L0");
  // L0 exists already, so this makes one local class more than the limit.
  for (std::size_t i = 1; i <= TideADOClass::MaxLocalClassDepth; ++i) at = AddLocal(*at, "L" + std::to_string(i));
  Result r = CheckClass(top->Oid());
  EXPECT_FALSE(r.ok);
  ASSERT_FALSE(r.items.empty());
  // L0 stands one level below Top and L1 two, so the last class stands at the limit plus one. The
  // message appears at that level, in place of a further descent.
  EXPECT_EQ(r.items.back(),
            std::string(TideADOClass::MaxLocalClassDepth + 1, '>') + "Слишком глубокая вложенность локальных классов");

  // A damaged base: the deepest class lists the first local class again.
  Owned<TideADOClass> loop = AddClass("Loop");
  Owned<TideADOClass> a = AddLocal(*loop, "A");
  Owned<TideADOClass> b = AddLocal(*a, "B");
  // The nesting is now Loop, A, B and A again. The check has to notice that it is already inside
  // A, or it would go down without end.
  b->LocalClasses()->Append(a.get());
  r = CheckClass(loop->Oid());
  EXPECT_FALSE(r.ok);
  // A, listed in B, is also B's enclosing class: its name is taken there.
  EXPECT_EQ(r.items,
            (std::vector<std::string>{"", ">", ">>", ">>>Идентификатор уже используется: A", ">>>Некорректный класс"}));
}

// A class just loaded is checked without being loaded again, its instances as the scope loaded them:
// the findings, and what the check writes (the port records of a class port that is gone, also of an
// instance listed twice), are those of the check that reloads.
TEST_F(ClassCheckTest, AClassCheckedAsLoadedFindsAndWritesWhatTheReloadingCheckDoes) {
  struct Built {
    TOID whole, instance;
  };
  // The same structure is built twice because the check writes to the base: the first run drops a
  // port record, and a second run on the same class would start from a different state. Only the
  // class names carry the tag, so the findings can be compared word for word.
  auto build = [&](const std::string& tag) {
    Owned<TideADOClass> part = AddClass("Part" + tag);
    const TOID u = AddInput(*part, "u");
    const TOID y = AddOutput(*part, "y");
    const TOID gone = AddOutput(*part, "gone");
    Owned<TideADOClass> lost = AddClass("Lost" + tag);
    Owned<TideADOClass> c = AddClass("Whole" + tag);
    c->SetComposite(true);
    c->Update();
    const auto cycle =
        Declare(*c, TParameter::StaticClass(), {"a : double := 1;", "b : double := a;", "p : double := 1;"});
    SetValue(cycle[0], cycle[1]);
    Declare(*c, TConstant::StaticClass(), {"k : integer := 3;"});
    AddVar<TConstant>(*c, "m", [](auto& k) { return k.CL(); });
    const TOID inst = AddInstance(*c, "i", part->Oid(), {u, y, gone});
    AddInstance(*c, "j", lost->Oid());
    // Puts the same instance into the list a second time, so the check meets its port records
    // twice.
    c->Structure()->Instances()->Append(FetchSchemaAs<TDevInst>(db.get(), inst).get());
    Owned<TideADOClass> l = AddLocal(*c, "L");
    AddVar<TConstant>(*l, "k", [](auto& k) { return k.CL(); });
    // The port is deleted only after the instance was made with it. The instance is left with
    // three port records, one of them for a port that no longer exists.
    part->OL()->RemoveOID(gone);
    db->DeleteObjectById(gone);
    db->CL()->RemoveOID(lost->Oid());
    lost->Delete();
    return Built{c->Oid(), inst};
  };
  const Built reloaded = build("R");
  const Built asLoaded = build("L");
  const Result expected = CheckClass(reloaded.whole);
  TErrorList items;
  const std::size_t depth = ContextStackSwitch::Depth();
  // Called directly on the freshly loaded class, so the comparison of the context depth that
  // CheckClass makes is repeated around it.
  const bool ok = Load(asLoaded.whole)->CheckAsLoaded(items);
  EXPECT_EQ(ContextStackSwitch::Depth(), depth);
  // Two checks that find nothing would also agree, so the expected result is first shown to be a
  // failure.
  EXPECT_FALSE(expected.ok);
  EXPECT_EQ(ok, expected.ok);
  EXPECT_EQ(Render(items), expected.items);
  // Makes sure that the instance of the deleted class is among the findings, and that the equal
  // lists are not both missing it.
  EXPECT_NE(std::find(expected.items.begin(), expected.items.end(), ">Неправильное указание класса"),
            expected.items.end());
  for (TOID inst : {reloaded.instance, asLoaded.instance})
    EXPECT_EQ(FetchSchemaAs<TDevInst>(db.get(), inst)->Ports()->Count(), 2) << "the gone port's record dropped";
}

TEST_F(ClassCheckTest, CheckNewElementAsksTheClassScope) {
  Owned<TideADOClass> a = AddClass("A");
  Declare(*a, TParameter::StaticClass(), {"x : double := 1;"});
  Owned<TideADOClass> b = AddClass("B", true, a->Oid());
  Owned<TParameter> fresh = MakeOwned<TParameter>(db.get());
  std::string message;
  // The name x is taken in the superclass A, B is the name of the class itself, and 1y begins with
  // a digit. Only y is free.
  for (const auto& [name, ok, text] : std::vector<std::tuple<std::string, bool, std::string>>{
           {"y", true, ""},
           {"x", false, "Идентификатор уже используется: x"},
           {"B", false, "Идентификатор уже используется: B"},
           {"1y", false, "Неверный идентификатор: 1y"},
       }) {
    fresh->SetNameText(name);
    // Emptied before each call, so a text left by the name before cannot pass for the answer to
    // this one.
    message.clear();
    EXPECT_EQ(Load(b->Oid())->CheckNewElement(fresh.get(), message), ok) << name;
    EXPECT_EQ(message, text) << name;
  }
  // Without an element the answer is false; the call does not raise.
  EXPECT_FALSE(Load(b->Oid())->CheckNewElement(nullptr, message));
}

}  // namespace
}  // namespace tq::testing
