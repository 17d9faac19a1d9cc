#pragma once
// A project base and a library base "lib.tqb" in one scratch folder, which is the project's search
// folder. Tests build classes, constants and functions in the library through the public API, then
// UseLibrary() saves and closes it and opens it again from the project, read-only, as the running
// environment reaches a library; the library file's bytes are kept to show that nothing wrote it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/chart_services.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/project/recording_presenter.h>
#include <tq/testing/record_snapshot.h>
#include <tq/testing/recording_notice.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/fun_compiler.h>

#include "declaring_fixture.h"

namespace tq::testing {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ImportTest : public DeclaringTest {
 protected:
  void SetUp() override {
    DeclaringTest::SetUp();
    std::filesystem::copy_file(TQ_TEMPLATE_BASE, libPath);
    lib = std::make_unique<TtqlBase>();
    lib->Open(libPath);
    db->SetSearchFolders(dir.path() + ";");
  }
  void TearDown() override {
    scopes.clear();
    if (lib && lib->IsOpen()) lib->CloseBase(true);
    DeclaringTest::TearDown();
    if (!libBytes.empty()) {
      EXPECT_EQ(FileBytes(libPath), libBytes) << "the library file was written";
    }
  }

  // The library as the project reaches it: saved, closed and opened again read-only from the search
  // folder. Its bytes are kept for the check at the end.
  d_Database& UseLibrary() {
    scopes.clear();
    lib->CloseBase(true);
    lib.reset();
    libBytes = FileBytes(libPath);
    d_Database* opened = db->Externals().OpenBase("lib");
    EXPECT_NE(opened, nullptr);
    return *opened;
  }
  // The class of that name in the base's CL, loaded.
  static Owned<TideADOClass> ClassNamed(d_Database& base, const std::string& name) {
    auto& project = static_cast<TTQP&>(base);
    for (TOID id : ElementIds(project.CL())) {
      if (Owned<TideADOClass> c = FetchSchemaAs<TideADOClass>(&base, id); c && c->NameText() == name) return c;
    }
    ADD_FAILURE() << "no class " << name;
    return nullptr;
  }

  // --- Building in any base ------------------------------------------------------------------------
  // A class of the base's CL with the options and superclass; hybrid ones get the default chart.
  static Owned<TideADOClass> NewClass(TtqlBase& base, const std::string& name, const std::string& options = "CEGI",
                                      TOID super = NullOid) {
    Owned<TideADOClass> c = TideADOClass::NewClassWithChart(&base, options[0] == 'H');
    c->SetNameText(name);
    c->SetKindCode(options);
    c->Reference()->SetTarget(super);
    c->Update();
    base.CL()->Append(c.get());
    return FetchSchemaAs<TideADOClass>(&base, c->Oid());
  }
  // Global constants of the base declared in order (later lines see the earlier ones); their ids.
  static std::vector<TOID> GlobalConstants(TtqlBase& base, const TStrings& lines) {
    TideVarProc scope(&base);
    std::vector<TOID> ids;
    for (TVariable* c : TVarDefProc::ParseDeclarations(scope, TConstant::StaticClass(), lines)) {
      base.CNL()->Append(c);
      c->Update();
      ids.push_back(c->Oid());
    }
    return ids;
  }
  // A class "UsesC" of the base whose parameter p := c*2 names the base's global constant c := 5.
  Owned<TideADOClass> ClassUsingGlobal(TtqlBase& base) {
    GlobalConstants(base, {"c : double := 5;"});
    Owned<TideADOClass> user = NewClass(base, "UsesC");
    scopes[{&base, user->Oid()}] = std::make_unique<TprjVarProc>(&base);
    Declare(*user, TParameter::StaticClass(), {"p : double := c*2;"});
    return user;
  }
  static void Compile(TideADOClass& cls, const TStrings& lines) {
    TideClassScopes scopes;
    TideContinuous section(cls.Database(), cls.Oid(), scopes);
    std::string message;
    ASSERT_EQ(section.CompileText(lines, message), -1) << message;
  }
  // A function of cls (of the project when cls is null) compiled from its text; its id.
  static TOID AddFunction(d_Database& base, TideADOClass* cls, const std::string& name, const TStrings& text) {
    Owned<TideAlgFunction> f = MakeOwned<TideAlgFunction>(&base);
    f->SetNameText(name);
    f->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
    f->Insert();
    d_List* list = cls != nullptr ? cls->Functions() : static_cast<TTQP&>(base).FPL();
    list->Append(f.get());
    Recompile(base, cls, f->Oid(), text);
    return f->Oid();
  }
  static void Recompile(d_Database& base, TideADOClass* cls, TOID function, const TStrings& text) {
    Owned<TideAlgFunction> f = FetchSchemaAs<TideAlgFunction>(&base, function);
    TFunCompiler compiler(cls, f.get());
    TStrings lines = text;
    std::string message;
    EXPECT_EQ(compiler.Compile(lines, message), -1) << text[0] << ": " << message;
  }
  // An expression parsed in the scope and stored.
  static TOID Expr(d_Database& base, TVarProcessor* scope, const std::string& text) {
    std::string message;
    Owned<TExpression> e = Own(TExpression::ParseText(text, &base, message, scope));
    EXPECT_TRUE(e) << text << ": " << message;
    if (!e) return NullOid;
    e->Insert();
    return e->Oid();
  }
  // A chart state named name at (x, 40).
  static Owned<TBChartNode> AddState(TideADOClass& cls, const std::string& name, int x) {
    Owned<TBChartNode> n = MakeOwned<TBChartNode>(cls.Database());
    n->SetNameText(name);
    n->SetKindCode("O");
    n->Layout()->SetX(static_cast<std::int16_t>(x));
    n->Layout()->SetY(40);
    n->Layout()->SetHeight(20);
    n->Layout()->SetWidth(40);
    n->Insert();
    cls.Chart()->NL()->Append(n.get());
    return n;
  }
  // A local class of owner named name with the options.
  static Owned<TideADOClass> AddLocalClass(TideADOClass& owner, const std::string& name,
                                           const std::string& options = "CELI") {
    Owned<TideADOClass> l = TideADOClass::NewClassWithChart(owner.Database(), options[0] == 'H');
    l->SetNameText(name);
    l->SetKindCode(options);
    l->Owner()->SetTarget(owner.Oid());
    l->Update();
    owner.LocalClasses()->Append(l.get());
    return FetchSchemaAs<TideADOClass>(owner.Database(), l->Oid());
  }
  // The project saved, closed and opened again on its file, the library in its search folder.
  void Reopen() {
    db->CloseBase(true);
    db = MakeBase();
    db->SetSearchFolders(dir.path() + ";");
    db->Open(path);
  }
  // Every class of the list passes the class check.
  void ExpectAllPass(d_List* list) {
    for (TOID id : ElementIds(list)) {
      SCOPED_TRACE(FetchSchemaAs<TNamedObject>(&list->Db(), id)->NameText());
      EXPECT_TRUE(Passes(list->Db(), id));
    }
  }
  static Owned<TTransition> AddTransition(TideADOClass& cls, TBChartNode& from, TBChartNode& to) {
    return chartServices().NewModelTransition(*cls.Chart(), from, to);
  }
  static Owned<TBChartNode> Node(TideADOClass& cls, int position) {
    return FetchSchemaAs<TBChartNode>(cls.Database(), cls.Chart()->NL()->GetOIDAt(position));
  }
  // An instance of cls in owner's structure with a port record per class port given (its name and
  // type those of the port, its type definition shared); its id.
  static TOID Instance(TideADOClass& owner, const std::string& name, TideADOClass& cls,
                       const std::vector<TOID>& ports = {}) {
    d_Database* base = owner.Database();
    Owned<TDevInst> inst = MakeOwned<TDevInst>(base);
    inst->SetNameText(name);
    inst->ClassRef()->SetTarget(cls.Oid());
    inst->Insert();
    for (TOID p : ports) {
      Owned<TVariable> classPort = FetchSchemaAs<TVariable>(base, p);
      Owned<TItfInst> port = MakeOwned<TItfInst>(base);
      port->SetNameText(classPort->NameText());
      port->SetTypeCode(classPort->TypeCode());
      port->SetTypeDefOid(classPort->TypeDefOid());
      port->ClassPort()->SetTarget(p);
      port->Insert();
      inst->Ports()->Append(port.get());
    }
    owner.Structure()->Instances()->Append(inst.get());
    return inst->Oid();
  }
  // The element of the list named name (null when none).
  static TOID Named(d_List* list, const std::string& name) {
    for (TOID id : ElementIds(list))
      if (FetchSchemaAs<TNamedObject>(&list->Db(), id)->NameText() == name) return id;
    return NullOid;
  }
  // The initial value of the variable as a loaded tree.
  static Owned<TExpression> ValueOf(d_Database& base, TOID variable) {
    Owned<TVariable> v = FetchSchemaAs<TVariable>(&base, variable);
    return TExpression::LoadOwned(&base, v->InitOid());
  }
  // The objects the variable references of the tree name.
  static std::vector<d_Object*> Targets(TExpression& tree) {
    TtqExpList refs;
    tree.CollectVars(refs);
    std::vector<d_Object*> out;
    for (TExpression* e : refs)
      if (auto* r = dynamic_cast<TAnyVarRef*>(e)) out.push_back(r->Target());
    return out;
  }
  // True when the class check of the class at id finds nothing.
  bool Passes(d_Database& base, TOID id) {
    TErrorList items;
    const bool ok = FetchSchemaAs<TideADOClass>(&base, id)->Check(items);
    for (const std::string& line : ItemTreeLines(items)) ADD_FAILURE() << line;
    return ok && items.empty();
  }

  DerivAsPrimeScope primes{true};
  std::string libPath = dir / "lib.tqb";
  std::unique_ptr<TtqlBase> lib;
  std::string libBytes;
  RecordingNotice prompter;
};

}  // namespace tq::testing
