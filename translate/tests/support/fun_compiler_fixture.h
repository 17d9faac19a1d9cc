#pragma once
// A base with a test scope (stored states, a constant, a procedure and an enumeration literal) and
// one new function as the environment creates it (never compiled), with helpers to compile texts
// into it and to read back what was stored.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tq/translate/alg_function.h>
#include <tq/translate/fun_compiler.h>

#include "support/statement_fixture.h"

namespace tq::testing {

// A compiler whose users accept or refuse as told, counting how often they were asked.
class ScriptedCompiler : public TFunCompiler {
 public:
  using TFunCompiler::TFunCompiler;
  bool CheckUsers() override {
    ++asked;
    return accept;
  }
  bool accept = true;
  int asked = 0;
};

class FunCompilerFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(kernel::CreateTQBase(path));
    db = std::make_unique<TSchemaDatabase>();
    db->Open(path);
    scope = std::make_unique<TestScope>(db.get());
    x = scope->Var<TState>("x", 1);
    y = scope->Var<TState>("y", 1);
    z = scope->Var<TState>("z", 1);
    k = scope->Var<TState>("k", 2);
    c = scope->Var<TState>("c", 5);
    g0 = scope->Var<TConstant>("g0", 1, "AN    R");
    other = scope->Function("other", 0, {});
    Owned<TTypeDef> colours = MakeOwned<TTypeDef>(db.get());
    colours->SetExpType(enumET);
    Owned<TLiteral> red = MakeOwned<TLiteral>(db.get());
    red->SetOrdinal(0);
    red->SetLiteral(enumET, "red");
    colours->AddMember(red.release());
    scope->AddEnumType(colours.release());
    fun = NewFunction("Fun_1");
  }
  void TearDown() override {
    fun.reset();
    scope.reset();
    if (db && db->IsOpen()) db->CloseBase(false);
  }

  // A stored function as the class window makes it: never compiled, one kind letter.
  Owned<TideAlgFunction> NewFunction(const std::string& name) {
    Owned<TideAlgFunction> f = MakeOwned<TideAlgFunction>(db.get());
    f->SetNameText(name);
    f->SetKindCode("L");
    f->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
    f->Insert();
    return f;
  }
  // Compiles the text (lines split at "\n") into fun with the test scope.
  std::int32_t Compile(const std::string& text, TFunCompiler* with = nullptr) {
    std::unique_ptr<ScriptedCompiler> own;
    if (with == nullptr) {
      own = std::make_unique<ScriptedCompiler>(nullptr, fun.get());
      with = own.get();
    }
    with->SetVarProc(scope.get());
    lines = Lines(text);
    return with->Compile(lines, message);
  }
  static TStrings Lines(const std::string& text) {
    TStrings out;
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = text.find('\n', from);
      out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) return out;
      from = at + 1;
    }
  }
  Owned<TideAlgFunction> Stored(TOID id) {
    Owned<TideAlgFunction> f = MakeOwned<TideAlgFunction>(db.get());
    f->SetOid(id);
    f->Load();
    return f;
  }
  template <class T>
  std::vector<Owned<T>> Elements(d_List* list) {
    std::vector<Owned<T>> out;
    for (std::int32_t i = 1; i <= list->Count(); ++i) {
      Owned<d_Object> o = Own(db->LoadObject(list->GetOIDAt(i)));
      auto* t = dynamic_cast<T*>(o.get());
      if (t == nullptr) {
        ADD_FAILURE() << "element " << i << " has another class";
        continue;
      }
      o.release();
      out.push_back(Owned<T>(t));
    }
    return out;
  }
  std::size_t RecordCount() const { return kernel::testing::RecordIds(db->Handle1(), db->Handle2()).size(); }
  std::vector<std::pair<TOID, std::vector<std::uint8_t>>> Snapshot() const {
    std::vector<std::pair<TOID, std::vector<std::uint8_t>>> all;
    for (TOID id : kernel::testing::RecordIds(db->Handle1(), db->Handle2())) {
      std::vector<std::uint8_t> bytes(db->GetRecordLength(id));
      db->ReadRecord(nullptr, id, db->GetKind(id), db->GetClassIndex(id), bytes.data(),
                     static_cast<std::uint32_t>(bytes.size()));
      all.emplace_back(id, std::move(bytes));
    }
    return all;
  }
  bool Exists(TOID id) const { return OidIsAssigned(id) && db->GetKind(id) != 0; }

  TempDir dir{"tq-fun"};
  std::string path = dir / "p.tqb";
  std::unique_ptr<TSchemaDatabase> db;
  OwnElementsScope ownElements{true};
  LanguageScope language{"TQLKW", '"'};
  std::unique_ptr<TestScope> scope;
  TVariable *x, *y, *z, *k, *c, *g0;
  TFunction* other;
  Owned<TideAlgFunction> fun;
  TStrings lines;
  std::string message;
};

}  // namespace tq::testing
