// The project base: look-ups by plain and qualified name, the name check of new project elements,
// connected packages, the project name, re-binding objects of another base, class changes in place
// and the purge of instance ports after an interface change.
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/base/values.h>
#include <tq/base/viewer.h>
#include <tq/lang/ambient.h>

#include <tq/base/collection.h>
#include <tq/lang/schema_records.h>

#include "project_fixture.h"

namespace tq::testing {
namespace {

// The fixture spreads named elements over the places a look-up can reach: class A in the project's
// own list, a model class reached through the header, a class, a constant and a function with
// qualified names together in CCL, and a plain constant and function in CNL and FPL. SetUp keeps
// their ids, so each case can compare an id instead of a name.
class LookupTest : public ProjectBaseTest {
 protected:
  void SetUp() override {
    ProjectBaseTest::SetUp();
    a = AddClass("A")->Oid();
    // M is kept out of the class list, so it can be reached only through the header's ModelClass
    // set below. That is why "Model" finds it and "M" does not.
    Owned<TideADOClass> m = AddClass("M", false);
    model = m->Oid();
    db->PrjH()->ModelClass()->SetTarget(model);
    db->PrjH()->Update();
    Owned<TideADOClass> lib = AddClass("pkg.A", false);
    db->CCL()->Append(lib.get());
    libA = lib->Oid();
    libC = AddNamed<TConstant>(db->CCL(), "pkg.c");
    libF = AddNamed<TFunction>(db->CCL(), "pkg.f");
    c = AddNamed<TConstant>(db->CNL(), "c");
    f = AddNamed<TFunction>(db->FPL(), "f");
  }
  // The name is stored whole, prefix and dot included, so "pkg.c" is one string in the record. The
  // element is inserted before it is appended, and the returned id stays usable after the owned
  // object is gone because the record remains in the base.
  template <class T>
  TOID AddNamed(d_List* list, const std::string& name) {
    Owned<T> e = MakeOwned<T>(db.get());
    e->SetNameText(name);
    e->Insert();
    list->Append(e.get());
    return e->Oid();
  }
  TOID a, model, libA, libC, libF, c, f;
};

TEST_F(LookupTest, ClassesAreFoundInTheirListsByExactName) {
  struct Case {
    std::string name;
    TOID expected;
  };
  // "a" fails on case alone. "pkg.c" is present in CCL but is a constant, so a class look-up must
  // pass over it. "x.A" shows that a matching last part is not enough when the prefix differs.
  for (const Case& k : {Case{"A", a}, Case{"Model", model}, Case{"pkg.A", libA}, Case{"M", NullOid}, Case{"a", NullOid},
                        Case{"B", NullOid}, Case{"pkg.c", NullOid}, Case{"x.A", NullOid}})
    EXPECT_EQ(db->FindClassOid(k.name), k.expected) << k.name;
  // A qualified name is looked for in CCL only, and each look-up takes its own kind of element.
  EXPECT_EQ(db->FindLibraryClassOid("A"), NullOid);
  EXPECT_EQ(db->FindLibraryConstantOid("pkg.c"), libC);
  EXPECT_EQ(db->FindLibraryConstantOid("pkg.f"), NullOid);
  EXPECT_EQ(db->FindLibraryFunctionOid("pkg.f"), libF);
  EXPECT_EQ(db->FindLibraryFunctionOid("pkg.A"), NullOid);
}

TEST_F(LookupTest, NewElementNamesAreCheckedAgainstTheLanguageAndTheProject) {
  LanguageScope language{"TQLKW", '"'};
  struct Case {
    std::string name, message;
  };
  // An empty message means the name may be used. The four taken names come from four places: the
  // model reference, the class list, CNL and FPL. "class" has the form of an identifier and still
  // gets the keyword message, while "1x", "a b" and the empty string fail on form.
  for (const Case& k : {
           Case{"Model", "Элемент проекта \"Model\" уже существует"}, Case{"A", "Элемент проекта \"A\" уже существует"},
           Case{"c", "Элемент проекта \"c\" уже существует"}, Case{"f", "Элемент проекта \"f\" уже существует"},
           Case{"class", "\"class\" - это ключевое слово"}, Case{"1x", "\"1x\" - это не идентификатор"},
           Case{"a b", "\"a b\" - это не идентификатор"}, Case{"", "\"\" - это не идентификатор"}, Case{"free", ""},
           Case{"M", ""},  // the model class is taken as "Model", not by its own name
           Case{"C", ""},  // names compare exactly
       })
    EXPECT_EQ(db->CheckNewElementName(k.name), k.message) << k.name;
}

// Only the text before the first "|" names a package: an entry without one names the empty name.
TEST_F(ProjectBaseTest, ConnectedPackagesAreTheNamesBeforeTheBar) {
  struct Case {
    std::string name;
    bool ignoreCase, expected;
  };
  struct List {
    std::vector<const char*> entries;
    std::vector<Case> cases;
  };
  // In the first list "plain" has no bar, so it connects the empty name and not "plain". In the
  // second, "A|1|2" is cut at its first bar, giving "A" and never "A|1", and the entry starting
  // with a bar again gives the empty name. The third has no such entry, so the empty name is not
  // connected there.
  const List lists[] = {
      {{"PKG|01.01.2020 10:00", "plain"},
       {{"pkg", true, true},
        {"PKG", false, true},
        {"pkg", false, false},
        {"Plain", true, false},
        {"plain", false, false},
        {"", false, true},
        {"PKG|01.01.2020 10:00", false, false},
        {"other", true, false}}},
      {{"A|1|2", "|12.12.2012 12:00"}, {{"A", false, true}, {"A|1", false, false}, {"", true, true}}},
      {{"B|x"}, {{"", false, false}, {"b", true, true}}},
  };
  for (const List& l : lists) {
    // The three lists share one base. Without emptying LL first, the empty name left by an earlier
    // list would still count as connected, and the first case of the third list would fail.
    db->LL()->RemoveAllNodes();
    for (const char* entry : l.entries) {
      Owned<d_ChStr> s = MakeOwned<d_ChStr>(db.get());
      s->SetValue(entry);
      s->Insert();
      db->LL()->Append(s.get());
    }
    for (const Case& k : l.cases)
      EXPECT_EQ(db->IsLibraryConnected(k.name, k.ignoreCase), k.expected)
          << l.entries[0] << ": " << k.name << " " << k.ignoreCase;
  }
}

TEST_F(ProjectBaseTest, ProjectNameIsTheHeaderNameElseTheUpperCaseFileName) {
  // The header has no name yet, so the file name is used in capitals. Once set, the header's name
  // comes back with its own case, "Demo" and not "DEMO".
  EXPECT_EQ(db->GetProjectName(), "PROJECT");
  db->PrjH()->Name()->SetValue("Demo");
  db->PrjH()->Update();
  EXPECT_EQ(db->GetProjectName(), "Demo");
}

// A library base "lib" beside the project, in its search folders: class K with parameter p, input
// i, output o, state s, constant k, a local variable l, and a parameter whose name holds an
// apostrophe; class "Q'x" whose name cannot go into a query.
class RebindTest : public ProjectBaseTest {
 protected:
  void SetUp() override {
    ProjectBaseTest::SetUp();
    const std::string libPath = dir / "lib.tqb";
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, libPath);
    {
      // Inside this block lib is a local base that hides the member of the same name. It is filled
      // and closed before the project opens the same file through Externals below, so the tests
      // work on what was stored.
      TTQP lib;
      lib.Open(libPath);
      Owned<TActiveDynObjectClass> k = MakeClass(lib, "K");
      // The lambda picks the list of K that takes the variable. That choice matters later, because
      // the query of a reference names the list its target is found in.
      AddVar<TParameter>(*k, "p", [](auto& c) { return c.PL(); });
      AddVar<TInput>(*k, "i", [](auto& c) { return c.IL(); });
      AddVar<TOutput>(*k, "o", [](auto& c) { return c.OL(); });
      AddVar<TState>(*k, "s", [](auto& c) { return c.SL(); });
      AddVar<TConstant>(*k, "k", [](auto& c) { return c.CL(); });
      AddVar<TLVar>(*k, "l", [](auto& c) { return c.ExtraItems(); });
      AddVar<TParameter>(*k, "p'x", [](auto& c) { return c.PL(); });
      MakeClass(lib, "Q'x");
      lib.CloseBase(true);
    }
    // The folders must be set before OpenBase, which is given the bare name "lib" with neither
    // folder nor extension.
    db->SetSearchFolders(dir.path() + ";");
    lib = db->Externals().OpenBase("lib");
    ASSERT_NE(lib, nullptr);
  }
  static Owned<TActiveDynObjectClass> MakeClass(TTQP& base, const std::string& name) {
    Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(&base);
    cls->SetNameText(name);
    cls->Insert();
    base.CL()->Append(cls.get());
    return cls;
  }
  // List positions run from 1 to Count inclusive. A name that is not found gives null, which the
  // tests assert against before using the class.
  Owned<TActiveDynObjectClass> LibClass(const std::string& name) {
    auto* cl = static_cast<TTQP*>(lib)->CL();
    for (std::int32_t p = 1; p <= cl->Count(); ++p) {
      Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(lib, cl->GetOIDAt(p));
      if (c->NameText() == name) return c;
    }
    return nullptr;
  }
  // LoadOwned is given no type, so the cast to TVariable decides whether the element can be
  // compared by name. A missing name is recorded as a test failure here, so callers need no
  // message of their own.
  Owned<TVariable> LibVar(TActiveDynObjectClass& /*owner*/, d_List* list, const std::string& name) {
    for (std::int32_t p = 1; p <= list->Count(); ++p) {
      Owned<TVariable> v = OwnedCast<TVariable>(lib->LoadOwned(list->GetOIDAt(p)));
      if (v && v->NameText() == name) return v;
    }
    ADD_FAILURE() << name;
    return nullptr;
  }
  // Obtained from the project's Externals and not owned by the fixture, which neither closes nor
  // deletes it.
  d_Database* lib = nullptr;
};

TEST_F(RebindTest, VariablesOfAnotherBaseAreReachedByQueriesInTheirOwnersList) {
  Owned<TActiveDynObjectClass> k = LibClass("K");
  ASSERT_TRUE(k);
  struct Case {
    d_List* list;
    std::string name, query;
  };
  for (const Case& c : {Case{k->PL(), "p", "select TVariable from PL where Name='p';"},
                        Case{k->IL(), "i", "select TVariable from IL where Name='i';"},
                        Case{k->OL(), "o", "select TVariable from OL where Name='o';"},
                        Case{k->SL(), "s", "select TVariable from SL where Name='s';"},
                        Case{k->CL(), "k", "select TVariable from CL where Name='k';"}}) {
    Owned<TVariable> v = LibVar(*k, c.list, c.name);
    // The id belongs to the project base and names a reference record. That record holds a query
    // by name, the target's id in the other base, and as context the id of the owner's own
    // reference, so the chain is followed from class to variable.
    const TOID ref = db->RefOid(k.get(), v.get());
    ASSERT_TRUE(OidIsAssigned(ref)) << c.name;
    TtqbExtObj* ext = db->Externals().FindRef(ref);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->Query, c.query);
    EXPECT_EQ(ext->Target, v->Oid());
    // The context is the reference to the class, itself found by name in the other base's CL.
    TtqbExtObj* owner = db->Externals().FindRef(ext->Context);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Query, "select TActiveDynObjectClass from CL where Name='K';");
    // The same object again gives the same reference, also with that reference as context.
    EXPECT_EQ(db->RefOid(k.get(), v.get()), ref);
    EXPECT_EQ(db->RefOid(owner, v.get()), ref);
    // Loaded as a plain variable, or its class as a plain named object, it is re-bound by what it
    // is stored as.
    Owned<TVariable> plain = FetchSchemaAs<TVariable>(lib, v->Oid());
    // This guards the checks below: if the fetch gave the stored class instead of a plain
    // TVariable, they would pass without testing that re-binding goes by the stored kind.
    ASSERT_EQ(plain->Class(), &TVariable::StaticClass());
    Owned<TNamedObject> plainClass = FetchSchemaAs<TNamedObject>(lib, k->Oid());
    ASSERT_EQ(plainClass->Class(), &TNamedObject::StaticClass());
    EXPECT_EQ(db->RefOid(k.get(), plain.get()), ref);
    EXPECT_EQ(db->RefOid(plainClass.get(), plain.get()), ref);
    EXPECT_EQ(db->ExternalRefOfOwner(plainClass.get()), owner);
  }
}

TEST_F(RebindTest, WhatCannotBeReboundGivesTheNullIdAndStoresNothing) {
  Owned<TActiveDynObjectClass> k = LibClass("K");
  Owned<TActiveDynObjectClass> odd = LibClass("Q'x");
  ASSERT_TRUE(k && odd);
  Owned<TVariable> local = LibVar(*k, k->ExtraItems(), "l");
  Owned<TVariable> quoted = LibVar(*k, k->PL(), "p'x");
  Owned<TVariable> p = LibVar(*k, k->PL(), "p");
  // The class's own reference and p's are made once; nothing below adds a record.
  ASSERT_TRUE(OidIsAssigned(db->RefOid(k.get(), p.get())));
  // Making a reference stores records, so the count is taken after those of K and p exist. Any
  // growth from here on would come from a call that should have been refused.
  const std::size_t before = Records();
  // ExtraItems is not among the lists the references query (PL, IL, OL, SL and CL), so there is no
  // query that could reach l.
  EXPECT_EQ(db->RefOid(k.get(), local.get()), NullOid) << "a local variable";
  // Put into the query, the name would give Name='p'x', where the literal ends after p.
  EXPECT_EQ(db->RefOid(k.get(), quoted.get()), NullOid) << "a name that would break the query";
  // p itself can be re-bound, as shown above. The call fails because the owner's reference, needed
  // as its context, cannot be made.
  EXPECT_EQ(db->RefOid(odd.get(), p.get()), NullOid) << "an owner whose name would break the query";
  EXPECT_EQ(db->ExternalRefOfOwner(odd.get()), nullptr);
  EXPECT_EQ(db->RefOid(nullptr, p.get()), NullOid) << "no owner";
  EXPECT_EQ(db->RefOid(k.get(), nullptr), NullOid);
  EXPECT_EQ(db->ExternalRefOfOwner(p.get()), nullptr) << "a variable is no owner";
  EXPECT_EQ(Records(), before);
  // An object of this base is its own id.
  Owned<TideADOClass> own = AddClass("Own");
  // The owner passed here is a class of the other base and has no effect, since an object already
  // in this base needs no reference.
  EXPECT_EQ(db->RefOid(k.get(), own.get()), own->Oid());
}

TEST_F(ProjectBaseTest, QueryableNamesAreIdentifiersJoinedByDots) {
  // Each part between dots has to be an identifier by itself: "pkg.c" splits into two good parts,
  // while "a..b", "a." and ".a" each leave an empty one.
  for (const char* ok : {"a", "pkg.c", "a.b.c", "_x1"}) EXPECT_TRUE(IsQueryableName(ok)) << ok;
  for (const char* bad : {"", "a'", "a.", ".a", "a..b", "1x", "a b", "x';drop", "a.b'"})
    EXPECT_FALSE(IsQueryableName(bad)) << bad;
}

TEST_F(ProjectBaseTest, TheRootClassIsFoundInTheLibraryBaseOfTheSearchFolders) {
  EXPECT_EQ(db->FindRootClassOid(), NullOid) << "no library base in the search folders";
  db->SetSearchFolders(std::filesystem::path(TQ_LIBRARY_BASE).parent_path().string() + ";");
  const TOID root = db->FindRootClassOid();
  ASSERT_TRUE(OidIsAssigned(root));
  // The kind is compared by its low seven bits, so a set high bit does not disturb the match.
  EXPECT_EQ(db->GetKind(root) & 0x7F, kinds::ExternalRef);
  TOID target = NullOid;
  d_Database* base = nullptr;
  // The target id has meaning only together with the base returned beside it, so the class is
  // fetched from that base and not from the project.
  ASSERT_TRUE(db->Externals().Target(root, target, base));
  EXPECT_EQ(base->BaseName(), "DUVUVO");
  Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(base, target);
  EXPECT_EQ(cls->NameText(), "CDevice");
  EXPECT_EQ(cls->GetOptions(), "CEGI   ");
  EXPECT_TRUE(cls->GetInstances(0).empty());
  EXPECT_EQ(db->FindRootClassOid(), root) << "one reference for the one target";
  ASSERT_NE(db->Externals().FindRef(root), nullptr);
  EXPECT_EQ(db->Externals().FindRef(root)->Query, "select TActiveDynObjectClass from CL where Name='CDevice';");

  // A class made a direct descendant of the root holds the reference as its superclass, and the
  // chain resolves it to the class in the library base.
  Owned<TideADOClass> device = AddClass("Device", true, root);
  ASSERT_TRUE(device->CheckSuperclassChain().Sound());
  Owned<TideADOClass> super = IdeSuperclass(*device);
  ASSERT_TRUE(super);
  EXPECT_EQ(super->NameText(), "CDevice");
  // The reference has been followed: the superclass object belongs to the library base, although
  // the id stored in Device is one of the project's.
  EXPECT_EQ(super->Database(), base);
  EXPECT_EQ(device->GetBoxLayout().origin, BoxLayout::OwnWithSuper);
  EXPECT_TRUE(device->GetLinks(0).empty());
}

struct CountingViewer : TtqbViewer {
  int changed = 0, deleted = 0, detached = 0;
  void ObjectChanged(d_Object*) override { ++changed; }
  void ObjectDeleted(d_Object*) override { ++deleted; }
  void ObjectDetached(d_Object*) override { ++detached; }
};

TEST_F(ProjectBaseTest, ChangingTheClassOfAnObjectDetachesItsLoadedInstances) {
  Owned<TideADOClass> cls = AddClass("A");
  const TOID x = AddInput(*cls, "x");
  db->SetDependence(true);
  // The object stays held across the class change, so that there is a loaded instance to detach
  // and a viewer on it to be told.
  Owned<d_Object> loaded = db->FetchOwned(x);
  ASSERT_TRUE(loaded);
  CountingViewer viewer;
  loaded->AddViewer(&viewer);
  // The object keeps its id and its record, and only the class it is read as changes. This is why
  // the input x can be fetched below as a parameter still named "x".
  db->ChangeObjectClass(x, TParameter::kCode);
  EXPECT_EQ(viewer.detached, 1);
  EXPECT_EQ(db->ClassOfOid(x), &TParameter::StaticClass());
  Owned<TParameter> again = FetchSchemaAs<TParameter>(db.get(), x);
  EXPECT_EQ(again->NameText(), "x") << "the record itself is unchanged";
  // viewer is declared after loaded and would be destroyed first, so the object is released here
  // while the viewer registered on it still exists.
  loaded.reset();
  db->SetDependence(false);
}

TEST_F(ProjectBaseTest, TheSchemaDeclarationOfARootNamesItsElementClass) {
  // The class definition a root's variable record names, by the definition's name.
  auto declared = [&](const std::string& root) {
    // The declaration is read afresh from the records on each call: the project record leads to
    // the root's variable record, whose TypeArg is the id of the class definition. The result
    // joins type code, selector and definition name, as in "19/9 TNamedObject".
    Owned<TPRJ> project = MakeOwned<TPRJ>(db.get());
    project->SetOid(db->GetProjectOid());
    project->Load();
    TOID var = NullOid;
    FindVarDefByName(db.get(), project.get(), root, var);
    Owned<TVDF> v = MakeOwned<TVDF>(db.get());
    v->SetOid(var);
    v->Load();
    Owned<TTDF> def = MakeOwned<TTDF>(db.get());
    def->SetOid(v->TypeArg);
    def->Load();
    return std::to_string(v->TypeCode) + "/" + std::to_string(v->Selector) + " " + def->Name()->Value();
  };
  EXPECT_EQ(declared("CCL"), "19/9 TNamedObject");
  db->SetRootElementClass("CCL", "TActiveDynObjectClass");
  EXPECT_EQ(declared("CCL"), "19/9 TActiveDynObjectClass");
  // Queries see the change at once.
  Owned<d_Object> hits = Own(db->ExecOQL("select c from CCL.c where c.Name=\"absent\";"));
  // No element is named "absent", so what is checked is that the query runs against the new
  // element class and yields a collection.
  ASSERT_TRUE(dynamic_cast<d_Collection*>(hits.get()));
  db->SetRootElementClass("CCL", "TNamedObject");
  EXPECT_EQ(declared("CCL"), "19/9 TNamedObject");
  // Naming the class already declared must not store anything new, so the record count stays the
  // same.
  const std::size_t records = Records();
  db->SetRootElementClass("CCL", "TNamedObject");
  EXPECT_EQ(Records(), records);
  // An unknown root and an unknown class both throw, and the check after them shows that neither
  // attempt altered the declaration.
  EXPECT_THROW(db->SetRootElementClass("NoRoot", "TNamedObject"), Exception);
  EXPECT_THROW(db->SetRootElementClass("CCL", "TNoClass"), Exception);
  EXPECT_EQ(declared("CCL"), "19/9 TNamedObject");
}

TEST_F(ProjectBaseTest, PurgedInstancesLoseThePortRecordsOfRemovedPorts) {
  Owned<TideADOClass> a = AddClass("A");
  const TOID in = AddInput(*a, "in");
  const TOID out = AddOutput(*a, "out");
  Owned<TideADOClass> other = AddClass("Other");
  Owned<TideADOClass> b = AddClass("B");
  Owned<TideADOClass> model = AddClass("M", false);
  db->PrjH()->ModelClass()->SetTarget(model->Oid());
  db->PrjH()->Update();
  const TOID inB = AddInstance(*b, "ib", a->Oid(), {in, out});
  const TOID inM = AddInstance(*model, "im", a->Oid(), {in, out});
  // This instance is given the ports of A although its class is Other. It shows that the purge
  // chooses instances by their class and not by what their ports point to.
  const TOID inOther = AddInstance(*b, "io", other->Oid(), {in, out});

  // The interface of A loses its output.
  ASSERT_TRUE(a->OL()->RemoveOID(out));
  // The output leaves the class's list and the base before the purge, which works from the
  // interface as it stands at the time of the call.
  db->DeleteObjectById(out);
  db->PurgeInstancePorts(*a);

  // Instances and their port records are fetched again from the base, and each port is reported by
  // the id of the class port it targets. The result therefore shows what was stored and in which
  // order.
  auto portsOf = [&](TOID inst) {
    std::vector<TOID> classPorts;
    Owned<TDevInst> i = FetchSchemaAs<TDevInst>(db.get(), inst);
    for (TOID p : Ids(i->Ports())) classPorts.push_back(FetchSchemaAs<TItfInst>(db.get(), p)->ClassPort()->GetTarget());
    return classPorts;
  };
  EXPECT_EQ(portsOf(inB), std::vector<TOID>{in});
  EXPECT_EQ(portsOf(inM), std::vector<TOID>{in}) << "the model class is purged too";
  EXPECT_EQ(portsOf(inOther), (std::vector<TOID>{in, out})) << "instances of other classes are left alone";
}

// Each call becomes one string in a single list, so the order of beginning, steps and end is
// checked along with the values.
struct RecordingProgress : ProgressSink {
  std::vector<std::string> seen;
  void Begin(const std::string& caption, int total) override { seen.push_back(caption + "/" + std::to_string(total)); }
  void Step(int done) override { seen.push_back(std::to_string(done)); }
  void End() override { seen.push_back("end"); }
};

TEST_F(ProjectBaseTest, ProgressCountsStepsAndShowsThemOnlyWhenADisplayIsInstalled) {
  // With no display installed the steps are still counted, so code that reads ProgressCount does
  // not depend on anything being shown.
  db->BeginProgress("silent", 3);
  db->StepProgress(2);
  EXPECT_EQ(db->ProgressCount(), 2);
  db->EndProgress();

  RecordingProgress display;
  SwitchScope<ProgressDisplaySwitch> shown{&display};
  db->BeginProgress("Импорт", 4);
  // Beginning again starts from zero; the 2 steps counted in the silent run are not carried over.
  EXPECT_EQ(db->ProgressCount(), 0);
  db->StepProgress(1);
  // StepProgress takes an increment while the display receives the running total: 1, then 1 + 3 =
  // 4.
  db->StepProgress(3);
  db->EndProgress();
  db->EndProgress();  // nothing left to end
  EXPECT_EQ(display.seen, (std::vector<std::string>{"Импорт/4", "1", "4", "end"}));
  // A display still running when the base goes is ended with it.
  {
    // This base is destroyed with its progress still running, while the display is still
    // installed.
    TtqlBase other;
    other.BeginProgress("other", 1);
  }
  EXPECT_EQ(display.seen.back(), "end");
  // The last entry was already "end" before the block, so the size is what proves the second
  // ending: four earlier entries, then "other/1" and its "end" make 6.
  EXPECT_EQ(display.seen.size(), 6u);
}

}  // namespace
}  // namespace tq::testing
