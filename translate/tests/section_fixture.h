#pragma once
// The equation section's world: a schema base on a temporary file with lists owning their elements,
// classes with stored variables (states, outputs, parameters, inputs), and a class scope over those
// stored variables: a class sees its own variables and its superclass chain's, by exact name; the
// kind comes from the variable's class (parameter, constant, input 2; output 3; other 1), the type
// from its type code (2 integer, anything else double).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/list.h>
#include <tq/base/text.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/model.h>
#include <tq/testing/class_scopes.h>
#include <tq/testing/fresh_base.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/interactive_compile.h>

#include "equation_fixture.h"

namespace tq::testing {

class StoredClassScope : public TVarProcessor, public IInstanceInputs, public IVarsByName {
 public:
  StoredClassScope(d_Database* db, TActiveDynObjectClass& cls) {
    SetDatabase(db);
    TOID id = cls.Oid();
    for (int depth = 0; OidIsAssigned(id) && depth < 64; ++depth) {
      Owned<TActiveDynObjectClass> c = db->FetchOwnedAs<TActiveDynObjectClass>(id);
      if (!c) break;
      for (d_List* list : {c->IL(), c->OL(), c->PL(), c->SL(), c->CL()})
        for (std::int32_t p = 1; p <= list->Count(); ++p) {
          // By its stored class code, so that a parameter loads as a parameter.
          Owned<d_Object> o = Own(db->LoadObject(list->GetOIDAt(p)));
          Owned<TVariable> v(dynamic_cast<TVariable*>(o.get()));
          if (!v) continue;
          o.release();
          if (!byName_.count(v->NameText())) byName_[v->NameText()] = v.get();
          classVars_.push_back(v.get());
          vars_.push_back(std::move(v));
        }
      if (depth == 0) AddInstances(db, *c);
      id = c->Reference()->GetTarget();
    }
  }
  // The instances of the class's structure by name; their classes' inputs and outputs are the
  // members of a.u.
  void AddInstances(d_Database* db, TActiveDynObjectClass& c) {
    d_List* list = c.Structure()->Instances();
    for (std::int32_t p = 1; p <= list->Count(); ++p) {
      Owned<TDevInst> inst = db->FetchOwnedAs<TDevInst>(list->GetOIDAt(p));
      if (!inst) continue;
      Owned<TActiveDynObjectClass> of = db->FetchOwnedAs<TActiveDynObjectClass>(inst->ClassRef()->GetTarget());
      if (!of) continue;
      for (d_List* ports : {of->IL(), of->OL()})
        for (std::int32_t q = 1; q <= ports->Count(); ++q) {
          Owned<d_Object> o = Own(db->LoadObject(ports->GetOIDAt(q)));
          Owned<TVariable> v(dynamic_cast<TVariable*>(o.get()));
          if (!v) continue;
          o.release();
          Owned<TQuaVar> name = MakeOwned<TQuaVar>(db);
          name->SetVars(inst.get(), v.get());
          qualified_[inst->NameText() + "." + v->NameText()] = name.get();
          names_.push_back(std::move(name));
          vars_.push_back(std::move(v));
        }
      instances_.push_back(std::move(inst));
    }
  }
  d_Object* FindCompoundName(const std::vector<std::string>& parts) override {
    if (parts.size() != 2) return nullptr;
    auto it = qualified_.find(parts[0] + "." + parts[1]);
    return it == qualified_.end() ? nullptr : it->second;
  }
  bool IsInstanceInput(TQuaVar* name) override { return dynamic_cast<TInput*>(name->Member()) != nullptr; }
  // The class's variables (own first, then the superclass chain's) of that name.
  std::vector<d_Object*> FindVarsByName(const std::string& name, bool exact) override {
    std::vector<d_Object*> out;
    for (TVariable* v : classVars_)
      if (exact ? v->NameText() == name : AsciiUpper(v->NameText()) == AsciiUpper(name)) out.push_back(v);
    return out;
  }
  d_Object* FindName(const std::string& name) override {
    if (d_Object* local = TVarProcessor::FindName(name)) return local;
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
  }
  TExpType GetVarType(d_Object* o) override {
    if (auto* q = dynamic_cast<TQuaVar*>(o)) o = q->Member();
    if (auto* v = dynamic_cast<TVariable*>(o)) return v->TypeCode() == 2 ? integerET : doubleET;
    return TVarProcessor::GetVarType(o);
  }
  int GetVarKind(d_Object* o) override {
    if (auto* q = dynamic_cast<TQuaVar*>(o)) o = q->Member();
    if (dynamic_cast<TParameter*>(o) || dynamic_cast<TConstant*>(o) || dynamic_cast<TInput*>(o)) return 2;
    if (dynamic_cast<TOutput*>(o)) return 3;
    if (dynamic_cast<TVariable*>(o)) return 1;
    return TVarProcessor::GetVarKind(o);
  }
  std::string GetCodeName(d_Object* o) override {
    if (auto* q = dynamic_cast<TQuaVar*>(o)) return GetCodeName(q->Owner()) + "." + GetCodeName(q->Member());
    if (auto* n = dynamic_cast<TNamedObject*>(o); n != nullptr && dynamic_cast<TVariable*>(o) == nullptr)
      return n->NameText();
    if (auto* v = dynamic_cast<TVariable*>(o)) return v->NameText();
    return TVarProcessor::GetCodeName(o);
  }

 private:
  std::map<std::string, d_Object*> byName_;
  std::vector<TVariable*> classVars_;
  std::map<std::string, TQuaVar*> qualified_;
  std::vector<Owned<TVariable>> vars_;
  std::vector<Owned<TDevInst>> instances_;
  std::vector<Owned<TQuaVar>> names_;
};

using StoredScopes = ScopesOf<StoredClassScope>;

// The scopes the section tests run over: those of the stored variables, or, with
// TQ_SECTION_SCOPES=environment in the environment, the environment's class scopes.
std::unique_ptr<IClassScopes> MakeSectionScopes(d_Database* db);

class SectionTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenFreshBase(db, dir_ / "t.tqb"); }
  void TearDown() override {
    if (db.IsOpen()) db.CloseBase(false);
  }

  // A class with states of the given names (and the other variables added with Add).
  TOID MakeClass(const std::string& name, const std::vector<std::string>& states, TOID superclass = NullOid) {
    Owned<TActiveDynObjectClass> c = MakeOwned<TActiveDynObjectClass>(&db);
    c->SetNameText(name);
    c->Reference()->SetTarget(superclass);
    c->Insert();
    for (const std::string& s : states) Add<TState>(c->Oid(), s);
    return c->Oid();
  }
  template <class V>
  TOID Add(TOID cls, const std::string& name, std::uint16_t typeCode = 1) {
    Owned<TActiveDynObjectClass> c = db.FetchOwnedAs<TActiveDynObjectClass>(cls);
    Owned<V> v = MakeOwned<V>(&db);
    v->SetNameText(name);
    v->SetTypeCode(typeCode);
    v->Insert();
    d_List* list = c->SL();
    if constexpr (std::is_base_of_v<TParameter, V>) list = c->PL();
    if constexpr (std::is_base_of_v<TInput, V>) list = c->IL();
    if constexpr (std::is_base_of_v<TOutput, V>) list = c->OL();
    list->Append(v.get());
    c->Update();
    return v->Oid();
  }
  // An instance named name of class of in the structure of cls.
  void AddInstance(TOID cls, const std::string& name, TOID of) {
    Owned<TActiveDynObjectClass> c = db.FetchOwnedAs<TActiveDynObjectClass>(cls);
    Owned<TDevInst> inst = MakeOwned<TDevInst>(&db);
    inst->SetNameText(name);
    inst->ClassRef()->SetTarget(of);
    inst->Insert();
    c->Structure()->Instances()->Append(inst.get());
    c->Update();
  }
  std::unique_ptr<TideContinuous> Section(TOID cls) {
    return std::make_unique<TideContinuous>(&db, cls, scopes, &prompts);
  }
  // Compiles the lines into the class's section; the message goes to message.
  std::int32_t Compile(TOID cls, const Lines& lines, bool overrideEquations = false) {
    auto s = Section(cls);
    if (overrideEquations) s->SetEquationsOverride(true);
    return s->CompileText(lines, message);
  }
  // The stored equations of the section: kind, name and text of each, under the class's scope.
  struct Stored {
    char kind;
    std::string name, text;
    bool operator==(const Stored&) const = default;
  };
  std::vector<Stored> Equations(TOID cls) {
    auto s = Section(cls);
    std::unique_ptr<TVarProcessor> scope = scopes.MakeScope(s->Class());
    VarProcessorScope in(scope.get());
    std::vector<Stored> out;
    d_List& list = *s->Section().EquationList();
    for (std::int32_t p = 1; p <= list.Count(); ++p) {
      Owned<TEquation> e = db.FetchOwnedAs<TEquation>(list.GetOIDAt(p));
      out.push_back({e->Kind(), e->NameText(), TideEquation(*e, scope.get()).GetText()});
    }
    return out;
  }
  std::vector<std::string> UnknownNames(TOID cls) {
    auto s = Section(cls);
    std::vector<std::string> out;
    d_List& list = *s->Section().Unknowns();
    for (std::int32_t p = 1; p <= list.Count(); ++p) {
      Owned<TVariable> v = db.FetchOwnedAs<TVariable>(list.GetOIDAt(p));
      out.push_back(v ? v->NameText() : "<not a variable>");
    }
    return out;
  }
  // Every record of the base with its bytes.
  std::map<TOID, std::vector<std::uint8_t>> Snapshot() {
    std::map<TOID, std::vector<std::uint8_t>> out;
    for (TOID id : kernel::testing::RecordIds(db.Handle1(), db.Handle2())) {
      std::vector<std::uint8_t> b(db.GetRecordLength(id));
      db.ReadRecord(nullptr, id, db.GetKind(id), 0, b.data(), static_cast<std::uint32_t>(b.size()));
      out[id] = std::move(b);
    }
    return out;
  }

  TempDir dir_{"tq-sec"};
  TSchemaDatabase db;
  OwnElementsScope own_{true};
  LanguageScope language_{"TQLKW", '"'};
  DerivAsPrimeScope primes_{true};
  std::unique_ptr<IClassScopes> madeScopes_ = MakeSectionScopes(&db);
  IClassScopes& scopes = *madeScopes_;
  ScriptedPrompts prompts;
  std::string message;
};

}  // namespace tq::testing
