// The environment's name context: type codes, variable kinds, code names, built-in names, the
// identifier check and the global part.
#include <gtest/gtest.h>

#include <tq/lang/varref.h>
#include <tq/model/ide_varproc.h>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

class IdeVarProcTest : public SchemaTest {
 public:
  template <class T>
  T* Add(TideVarProc& scope, const std::string& name, std::uint16_t type = 1) {
    Owned<T> v = MakeOwned<T>(db.get());
    v->SetNameText(name);
    v->SetTypeCode(type);
    v->Insert();
    T* raw = v.release();
    scope.AddLocal(raw);
    return raw;
  }
  TFunction* AddFunction(TideVarProc& scope, const std::string& name) {
    Owned<TFunction> f = MakeOwned<TFunction>(db.get());
    f->SetNameText(name);
    f->SetResultType(1);
    f->Insert();
    TFunction* raw = f.release();
    scope.AddFunction(raw);
    return raw;
  }
  LanguageScope language{"TQLKW", '"'};
};

TEST_F(IdeVarProcTest, TypeCodesMapBothWays) {
  const TExpType types[] = {nullET,  doubleET, integerET, byteET,   shortET,  booleanET, stringET,
                            charET,  enumET,   vectorET,  matrixET, signalET, arrayET,   listET};
  for (int code = 0; code <= 13; ++code) {
    EXPECT_EQ(TideVarProc::VarTypeToExpType(code), types[code]) << code;
    EXPECT_EQ(TideVarProc::ExpTypeToVarType(types[code]), code) << code;
  }
  EXPECT_EQ(TideVarProc::VarTypeToExpType(14), nullET);
  EXPECT_EQ(TideVarProc::VarTypeToExpType(-1), nullET);
  EXPECT_EQ(TideVarProc::ExpTypeToVarType(realET), 0);
}

TEST_F(IdeVarProcTest, KindsAndConstancyByStoredClass) {
  TideVarProc scope(db.get());
  struct Row {
    TVariable* v;
    int kind;
    bool constant;
  } rows[] = {
      {Add<TParameter>(scope, "p"), 2, true}, {Add<TConstant>(scope, "c"), 2, true},
      {Add<TInput>(scope, "i"), 2, false},    {Add<TOutput>(scope, "o"), 3, false},
      {Add<TState>(scope, "s"), 1, false},    {Add<TFParam>(scope, "f"), 1, true},
      {Add<TLVar>(scope, "l"), 1, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(scope.GetVarKind(r.v), r.kind) << r.v->NameText();
    EXPECT_EQ(scope.IsConstVar(r.v), r.constant) << r.v->NameText();
    EXPECT_EQ(scope.GetCodeName(r.v), r.v->NameText());
  }
  EXPECT_EQ(scope.GetCodeName(nullptr), "?");
  Owned<d_ChStr> other = MakeOwned<d_ChStr>(db.get());
  EXPECT_EQ(scope.GetCodeName(other.get()), "?");
}

TEST_F(IdeVarProcTest, NamesAreFoundFromTheLastAndStaticFindsOnlyConstants) {
  TideVarProc scope(db.get());
  Add<TConstant>(scope, "g", 2);
  TState* local = Add<TState>(scope, "g");
  TState* state = Add<TState>(scope, "s");
  EXPECT_EQ(scope.FindName("g"), local);
  EXPECT_EQ(scope.FindName("G"), nullptr);  // case-sensitive
  EXPECT_EQ(scope.GetVarType(state), doubleET);
  scope.SetStatic(true);
  EXPECT_EQ(scope.FindName("s"), nullptr);
  ASSERT_NE(scope.FindName("g"), nullptr);
  EXPECT_EQ(scope.GetVarType(scope.FindName("g")), integerET);
}

TEST_F(IdeVarProcTest, BuiltInNamesInAnyCase) {
  TideVarProc scope(db.get());
  EXPECT_EQ(scope.FindPredefFunction("time"), 101);
  EXPECT_EQ(scope.FindPredefFunction("LocalTime"), 102);
  EXPECT_EQ(scope.FindPredefFunction("dElAy"), 103);
  EXPECT_EQ(scope.FindPredefFunction("FINALIZED"), 104);
  EXPECT_EQ(scope.FindPredefProc("inputvar"), 401);
  EXPECT_EQ(scope.FindPredefFunction("sin"), TVarProcessor().FindPredefFunction("sin"));
  EXPECT_EQ(scope.GetPredefCodeName(103, 2), "Delay");
  EXPECT_EQ(scope.GetPredefProcCodeName(401), "InputVar");
  EXPECT_EQ(scope.GetPredefType(104), booleanET);
  EXPECT_EQ(scope.GetPredefParams(103).size(), 2u);
  EXPECT_TRUE(scope.NeedsProcArgCheck(401));
}

TEST_F(IdeVarProcTest, DelayWantsAVariableAndInputVarOneNonParameter) {
  TideVarProc scope(db.get());
  TState* s = Add<TState>(scope, "s");
  TParameter* p = Add<TParameter>(scope, "p");
  VarProcessorScope current(&scope);
  Owned<TLiteral> lit = MakeOwned<TLiteral>(db.get());
  lit->SetLiteral(integerET, "1");
  try {
    scope.GetPredefTypeDef(103, {lit.get()});
    ADD_FAILURE() << "no error";
  } catch (const TExpError& e) {
    EXPECT_STREQ(e.what(), "Первым параметром в функции Delay должна быть пееменная");
  }
  Owned<TVarRef> rs = MakeOwned<TVarRef>(db.get());
  rs->SetVar(s);
  Owned<TVarRef> rp = MakeOwned<TVarRef>(db.get());
  rp->SetVar(p);
  EXPECT_TRUE(scope.CheckProcArgs(401, {rs.get()}));
  EXPECT_FALSE(scope.CheckProcArgs(401, {rp.get()}));
  EXPECT_FALSE(scope.CheckProcArgs(401, {rs.get(), rs.get()}));
  EXPECT_FALSE(scope.CheckProcArgs(401, {lit.get()}));
}

TEST_F(IdeVarProcTest, NewIdentifiersAndTheGlobalPart) {
  TideVarProc scope(db.get());
  TConstant* global = Add<TConstant>(scope, "g");
  TFunction* gf = AddFunction(scope, "gf");
  scope.MarkGlobals();
  TState* local = Add<TState>(scope, "x");
  auto fresh = [&](const std::string& name) {
    Owned<TState> v = MakeOwned<TState>(db.get());
    v->SetNameText(name);
    return v;
  };
  struct Row {
    const char* name;
    bool accepted;
    const char* message;
  } rows[] = {
      {"loop", false, "\"loop\" - это ключевое слово"},
      {"1abc", false, "Неверный идентификатор: 1abc"},
      {"x", false, "Идентификатор уже используется: x"},
      {"g", true, nullptr},  // a local may hide a global constant
      {"Икс", true, nullptr},
  };
  for (const Row& r : rows) {
    scope.SetMessage("before");
    Owned<TState> v = fresh(r.name);
    EXPECT_EQ(scope.CheckNewIdentifier(v.get()), r.accepted) << r.name;
    EXPECT_EQ(scope.Message(), r.message != nullptr ? r.message : "before") << r.name;
  }
  // The same object again is no clash.
  EXPECT_TRUE(scope.CheckNewIdentifier(local));
  Owned<TState> hiding = fresh("g");
  EXPECT_EQ(scope.FindMarked(hiding.get()), global);
  EXPECT_EQ(scope.FindMarked(global), nullptr);
  Owned<TState> fn = fresh("gf");
  EXPECT_EQ(scope.FindMarked(fn.get()), gf);
  Owned<TState> plain = fresh("x");
  EXPECT_EQ(scope.FindMarked(plain.get()), nullptr);  // x is not global
}

TEST_F(IdeVarProcTest, WithoutAMarkEveryEntryCounts) {
  TideVarProc scope(db.get());
  Add<TConstant>(scope, "g");
  Owned<TConstant> again = MakeOwned<TConstant>(db.get());
  again->SetNameText("g");
  EXPECT_FALSE(scope.CheckNewIdentifier(again.get()));
  EXPECT_EQ(scope.FindMarked(again.get()), nullptr);
}

}  // namespace
}  // namespace tq::testing
