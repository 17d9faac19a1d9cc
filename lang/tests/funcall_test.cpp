// The call node: argument checks, result types, text, evaluation through the name context (with the
// numerical methods over expression trees) and storage.
#include <cmath>
#include <fstream>
#include <new>
#include <set>

#include <unistd.h>

#include <gtest/gtest.h>

#include <tq/base/list.h>
#include <tq/lang/experror.h>
#include <tq/lang/pdf.h>

#include "call_fixture.h"

namespace tq::calltest {
namespace {

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

double RealOf(const ValuePtr& v) {
  EXPECT_TRUE(v != nullptr);
  return v ? ArgReal(*v) : NAN;
}

class FunCallTest : public CallTest {};

TEST_F(FunCallTest, SizeArgumentCounts) {
  VarProcessorScope current(scope.get());
  EXPECT_EQ(MessageOf([&] { Call(pdf::SIZE, {Ref(v), Lit(byteET, "1")}); }), ExpMessage(7));
  EXPECT_EQ(std::string(ExpMessage(7)), "Слишком много действительных параметров");
  EXPECT_EQ(MessageOf([&] { Call(pdf::SIZE, {Ref(m33)}); }), "Число действительных параметров меньше числа формальных");
  EXPECT_EQ(MessageOf([&] { Call(pdf::SIZE, {Ref(m31)}); }), "");
  Owned<TFunCall> size = Call(pdf::SIZE, {Ref(m), Lit(byteET, "2")});
  EXPECT_EQ(size->AsText(), "size(m,2)");
  EXPECT_EQ(std::get<std::int32_t>(size->Evaluate()->Value()), 2);
}

TEST_F(FunCallTest, ResultTypes) {
  VarProcessorScope current(scope.get());
  struct Case {
    int code;
    std::vector<std::pair<TExpType, std::string>> args;
    TExpType type;
  };
  const Case cases[] = {
      {pdf::MAX, {{byteET, "2"}, {shortET, "300"}}, shortET},
      {pdf::MAX, {{byteET, "1"}, {realET, "2.5"}}, doubleET},
      {pdf::MIN, {{byteET, "1"}, {byteET, "2"}}, byteET},
      {pdf::MIN, {{realET, "1.5"}, {byteET, "2"}}, realET},
      {pdf::ABS, {{shortET, "-3"}}, shortET},
      {pdf::SQRT, {{byteET, "4"}}, doubleET},
      {pdf::ROUND, {{realET, "2.5"}}, integerET},
      {pdf::TOSTRING, {{byteET, "1"}}, stringET},
  };
  for (const Case& c : cases) {
    TArgList args;
    for (auto& [t, text] : c.args) args.push_back(Lit(t, text));
    EXPECT_EQ(Call(c.code, std::move(args))->GetExpType(), c.type) << c.code;
  }
  EXPECT_EQ(Call(pdf::MIN, {Ref(m)})->GetExpType(), doubleET);
  EXPECT_EQ(Call(pdf::INV, {Ref(m)})->GetExpType(), matrixET);
  // Without a context nothing is known.
  VarProcessorScope none(nullptr);
  EXPECT_EQ(Call(pdf::MAX, {Lit(byteET, "2")})->GetExpType(), nullET);
  EXPECT_EQ(Call(pdf::MAX, {Lit(byteET, "2")})->Evaluate(), nullptr);
}

TEST_F(FunCallTest, ArgumentChecks) {
  VarProcessorScope current(scope.get());
  Scope::Fun f;
  f.params = {{NumericTypes, false}, {NumericTypes, false}, {NumericTypes, true}};
  f.body = [](const std::vector<double>& a) { return a[0] + a[1]; };
  d_Object* fun = scope->AddFun("f", f);
  auto args = [&](int count) {
    TArgList a;
    for (int k = 0; k < count; ++k) a.push_back(Lit(byteET, std::to_string(k + 1)));
    return a;
  };
  EXPECT_TRUE(Call(0, args(2), fun)->Check());
  EXPECT_TRUE(Call(0, args(3), fun)->Check());
  EXPECT_EQ(MessageOf([&] { Call(0, args(1), fun)->Check(); }), ExpMessage(6));
  EXPECT_EQ(MessageOf([&] { Call(0, args(4), fun)->Check(); }), ExpMessage(7));
  EXPECT_EQ(MessageOf([&] {
              Call(0, {Lit(byteET, "1"), Lit(stringET, "a")}, fun)->Check();
            }),
            "Несовместимый тип действительного параметра");
  EXPECT_EQ(MessageOf([&] { Call(0, {Lit(byteET, "1"), nullptr}, fun)->Check(); }), ExpMessage(5));
  EXPECT_EQ(MessageOf([&] { Call(0, args(2), nullptr)->Check(); }), "Неверное обращение к функции");
  // A parameter set (MIN, MAX) takes any number of arguments of its types, none included.
  EXPECT_TRUE(Call(pdf::MIN, {})->Check());
  EXPECT_TRUE(Call(pdf::MAX, args(5))->Check());
  EXPECT_TRUE(Call(pdf::MAX, {Ref(m), Lit(byteET, "1")})->Check());
  EXPECT_EQ(MessageOf([&] { Call(pdf::MAX, {Lit(byteET, "1"), Lit(stringET, "a")})->Check(); }), ExpMessage(8));
  // Predefined functions: counts and types from the context's formal parameters.
  EXPECT_EQ(MessageOf([&] { Call(pdf::SQRT, {})->Check(); }), ExpMessage(6));
  EXPECT_EQ(MessageOf([&] { Call(pdf::SQRT, args(2))->Check(); }), ExpMessage(7));
  EXPECT_EQ(MessageOf([&] { Call(pdf::SQRT, {Lit(stringET, "a")})->Check(); }), ExpMessage(8));
  EXPECT_EQ(MessageOf([&] { Call(pdf::VNORM1, {Ref(m)})->Check(); }), ExpMessage(8));
  EXPECT_TRUE(Call(pdf::PI, {})->Check());
  EXPECT_TRUE(Call(pdf::ZEROS, args(1))->Check());  // the second one is optional
  // Without a context there are no formal parameters.
  VarProcessorScope none(nullptr);
  EXPECT_EQ(MessageOf([&] { Call(pdf::PI, {})->Check(); }), ExpMessage(20));
}

TEST_F(FunCallTest, Text) {
  {
    VarProcessorScope current(scope.get());
    EXPECT_EQ(Call(pdf::PI, {})->AsText(), "pi");
    EXPECT_EQ(Call(pdf::MAINWINHANDLE, {})->AsText(), "mainwinhandle");
    EXPECT_EQ(Call(pdf::ISNAN, {Ref(x)})->AsText(), "IsNaN(x)");
    EXPECT_EQ(Call(pdf::SUBMATRIX, {Ref(m), Lit(byteET, "1"), Lit(byteET, "2"), Lit(byteET, "1"), Lit(byteET, "1")})
                  ->AsText(),
              "submatrix(m,1,2,1,1)");
    d_Object* fun = scope->AddFun("myfun", {});
    EXPECT_EQ(Call(0, {Ref(x)}, fun)->AsText(), "myfun(x)");
  }
  VarProcessorScope none(nullptr);
  EXPECT_EQ(Call(pdf::PI, {})->AsText(), "?");
  d_Object* fun = scope->AddFun("g", {});
  EXPECT_EQ(Call(0, {}, fun)->AsText(), "function" + OidToStr(fun->Oid()));
}

TEST_F(FunCallTest, MatrixAndFileFunctionsThroughTheContext) {
  VarProcessorScope current(scope.get());
  ValuePtr inv = Call(pdf::INV, {Ref(m)})->Evaluate();
  auto* im = dynamic_cast<TtqMatrixValue*>(inv.get());
  ASSERT_NE(im, nullptr);
  EXPECT_NEAR(im->Matrix().At(1, 1), -2, 1e-12);
  EXPECT_NEAR(im->Matrix().At(2, 1), 1.5, 1e-12);
  EXPECT_DOUBLE_EQ(RealOf(Call(pdf::NORM1, {Ref(m)})->Evaluate()), 6);
  EXPECT_DOUBLE_EQ(RealOf(Call(pdf::VNORMINF, {Ref(v)})->Evaluate()), 3);
  EXPECT_EQ(Call(pdf::TOSTRING, {Sub(pdf::EYE, {Lit(byteET, "2")})})->Evaluate()->ToString(), "\"[1,0;0,1]\"");
  // Arguments after the second are evaluated for the body.
  ValuePtr sub = Call(pdf::SUBMATRIX, {Ref(m), Lit(byteET, "2"), Lit(byteET, "2"), Lit(byteET, "2"), Lit(byteET, "2")})
                     ->Evaluate();
  EXPECT_EQ(sub->ToString(), "[4,0; 0,0]");
  EXPECT_EQ(MessageOf([&] { Call(pdf::INV, {Ref(m33)})->Evaluate(); }), "");
  EXPECT_EQ(MessageOf([&] { Call(pdf::ROW, {Ref(m), Lit(byteET, "3")})->Evaluate(); }), "row: Неверный индекс строки ");
  // Table files by name.
  std::string file =
      (std::filesystem::temp_directory_path() / ("tqcall_" + std::to_string(::getpid()) + ".txt")).string();
  std::ofstream(file) << "a b c\n1 2 3\n4 5\n";
  ValuePtr col = Call(pdf::VECTORFROMFILE, {Lit(stringET, file), Lit(stringET, "b")})->Evaluate();
  EXPECT_EQ(col->ToString(), "[2; 5]");
  EXPECT_EQ(col->ValType(), matrixET);
  EXPECT_EQ(Call(pdf::MATRIXFROMFILE, {Lit(stringET, file)})->Evaluate()->ToString(), "[1,2,3; 4,5,0]");
  std::filesystem::remove(file);
  // No value for the first argument: no value.
  d_Object* empty = scope->AddVar("e", {matrixET, TValueVariant(), false, 0, 0});
  EXPECT_TRUE(Call(pdf::NORM1, {Ref(empty)})->Evaluate()->IsEmpty());
}

TEST_F(FunCallTest, NumericalMethodsOverTrees) {
  VarProcessorScope current(scope.get());
  auto fun = [&](const std::string& name, std::function<double(const std::vector<double>&)> body) {
    Scope::Fun f;
    f.body = std::move(body);
    return scope->AddFun(name, f);
  };
  d_Object* mul = fun("mul", [](const std::vector<double>& a) { return a[0] * a[1]; });
  d_Object* sq2 = fun("sq2", [](const std::vector<double>& a) { return a[0] * a[0] - 2; });
  d_Object* sq1 = fun("sq1", [](const std::vector<double>& a) { return a[0] * a[0] + 1; });
  d_Object* par = fun("par", [](const std::vector<double>& a) { return (a[0] - 1) * (a[0] - 1); });
  d_Object* hill = fun("hill", [](const std::vector<double>& a) { return 4 - (a[0] - 2) * (a[0] - 2); });
  d_Object* minus2 = fun("minus2", [](const std::vector<double>& a) { return a[0] - 2; });
  TIndependentVar* ix = Independent("x");
  TIndependentVar* iy = Independent("y");
  auto method = [&](int code, TIndependentVar* var, TExpression* f, double a, double b, double eps) {
    return Call(code, {Ref(var), f, Num(a), Num(b), Num(eps)});
  };
  // The call passes its argument check: the independent variable, the expression, three numbers.
  EXPECT_TRUE(method(pdf::INTEGRAL, ix, Sub(0, {Ref(ix), Ref(ix)}, mul), 0, 1, 1E-6)->Check());
  EXPECT_EQ(MessageOf([&] {
              Call(pdf::INTEGRAL, {Ref(ix), Sub(0, {Ref(ix), Ref(ix)}, mul), Num(0), Num(1)})->Check();
            }),
            ExpMessage(6));
  // The scope's own x (2.0) is another object than the independent variable x.
  EXPECT_NEAR(RealOf(method(pdf::INTEGRAL, ix, Sub(0, {Ref(ix), Ref(ix)}, mul), 0, 1, 1E-6)->Evaluate()), 1.0 / 3,
              1e-9);
  EXPECT_NEAR(RealOf(method(pdf::ROOT, ix, Sub(0, {Ref(ix)}, sq2), 0, 2, 1E-9)->Evaluate()), std::sqrt(2.0), 1e-8);
  EXPECT_EQ(MessageOf([&] { method(pdf::ROOT, ix, Sub(0, {Ref(ix)}, sq1), 0, 2, 1E-9)->Evaluate(); }),
            "Root: Корень не найден ");
  EXPECT_NEAR(RealOf(method(pdf::MINFUN, ix, Sub(0, {Ref(ix)}, par), 0, 3, 1E-6)->Evaluate()), 1, 1e-5);
  EXPECT_NEAR(RealOf(method(pdf::MAXFUN, ix, Sub(0, {Ref(ix)}, hill), 0, 3, 1E-6)->Evaluate()), 2, 1e-5);
  // A failing integrand stops the method with its cause.
  EXPECT_EQ(MessageOf([&] {
              method(pdf::INTEGRAL, ix, Sub(pdf::SQRT, {Sub(0, {Ref(ix)}, minus2)}), 0, 1, 1E-6)->Evaluate();
            }).rfind("Integral: Прерывание во время вычисления Функция sqrt не определена для значения аргумента ", 0),
            0u);
  // An INTEGRAL inside the integrand: the double integral of x*y over the unit square.
  Owned<TFunCall> inner = method(pdf::INTEGRAL, ix, Sub(0, {Ref(ix), Ref(iy)}, mul), 0, 1, 1E-6);
  Owned<TFunCall> outer = method(pdf::INTEGRAL, iy, inner.release(), 0, 1, 1E-6);
  EXPECT_NEAR(RealOf(outer->Evaluate()), 0.25, 1e-9);
  EXPECT_EQ(outer->AsText().rfind("integral(y,integral(x,mul(x,y),0,1,", 0), 0u) << outer->AsText();
  // The independent variables are as they were before the calls.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ix->value));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(iy->value));
  // A first argument that is no independent variable.
  EXPECT_EQ(MessageOf([&] {
              Call(pdf::INTEGRAL, {Ref(x), Ref(x), Num(0), Num(1), Num(0)})->Evaluate();
            }),
            ExpMessage(20));
}

TEST_F(FunCallTest, StorageKeepsOrRefillsTheArgumentList) {
  VarProcessorScope current(scope.get());
  Owned<TFunCall> call = Call(pdf::MAX, {Lit(byteET, "1"), Lit(byteET, "7"), Ref(x)});
  call->Insert();
  TOID list = call->ArgListOid();
  ASSERT_TRUE(OidIsAssigned(list));
  std::vector<TOID> argIds;
  for (TExpression* e : call->Args()) argIds.push_back(e->Oid());
  call->Update();  // unchanged: the same list, the same nodes
  EXPECT_EQ(call->ArgListOid(), list);
  {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->SetOid(list);
    l->Load();
    ASSERT_EQ(l->Count(), 3);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(l->GetOIDAt(k), argIds[std::size_t(k - 1)]);
  }
  // Reloaded: the same call.
  {
    Owned<TExpression> loaded = TExpression::LoadOwned(&db, call->Oid());
    auto* c = dynamic_cast<TFunCall*>(loaded.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FunCode(), pdf::MAX);
    EXPECT_EQ(c->AsText(), "max(1,7,x)");
    EXPECT_DOUBLE_EQ(RealOf(c->Evaluate()), 7);
  }
  // One argument fewer: the same list, refilled.
  call->SetCall(pdf::MAX, nullptr, {Lit(byteET, "4"), Ref(x)});
  call->Update();
  EXPECT_EQ(call->ArgListOid(), list);
  {
    Owned<TExpression> loaded = TExpression::LoadOwned(&db, call->Oid());
    EXPECT_EQ(loaded->AsText(), "max(4,x)");
  }
  // Deleting the call deletes its arguments and their list.
  TOID id = call->Oid();
  std::vector<TOID> now;
  for (TExpression* e : call->Args()) now.push_back(e->Oid());
  call->Delete();
  EXPECT_FALSE(Exists(db, id));
  EXPECT_FALSE(Exists(db, list));
  for (TOID a : now) EXPECT_FALSE(Exists(db, a));
}

TEST_F(FunCallTest, DroppingEveryArgumentDropsTheStoredList) {
  VarProcessorScope current(scope.get());
  Owned<TFunCall> call = Call(pdf::ABS, {Lit(byteET, "5")});
  call->Insert();
  TOID list = call->ArgListOid();
  TOID arg = call->Args()[0]->Oid();
  ASSERT_TRUE(Exists(db, list));
  call->SetCall(pdf::PI, nullptr, {});
  call->Update();
  EXPECT_TRUE(OidIsNull(call->ArgListOid()));
  EXPECT_FALSE(Exists(db, list));
  EXPECT_TRUE(Exists(db, arg));  // the former argument is no longer the call's to delete
  Owned<TExpression> loaded = TExpression::LoadOwned(&db, call->Oid());
  EXPECT_EQ(loaded->AsText(), "pi");
}

TEST_F(FunCallTest, UserFunctionStorageAndCopies) {
  VarProcessorScope current(scope.get());
  Scope::Fun f;
  f.body = [](const std::vector<double>& a) { return a[0] * 10; };
  d_Object* fun = scope->AddFun("tenfold", f);
  Owned<TFunCall> call = Call(0, {Ref(x)}, fun);
  call->Insert();
  EXPECT_EQ(call->FunctionOid(), fun->Oid());
  EXPECT_DOUBLE_EQ(RealOf(call->Evaluate()), 20);
  TOID list = call->ArgListOid();

  // A copy in another base has a list of its own; the source keeps its list id.
  Owned<TExpression> there = Own(call->CopyInto(&other));
  auto* t = dynamic_cast<TFunCall*>(there.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(call->ArgListOid(), list);
  EXPECT_EQ(t->FunctionOid(), fun->Oid());
  EXPECT_EQ(t->Function(), nullptr);
  EXPECT_TRUE(OidIsAssigned(t->ArgListOid()));
  EXPECT_EQ(t->Args().size(), 1u);
  // A copy in the same base too: storing it never touches the source's list.
  Owned<TExpression> here = Own(call->CopyInto(&db));
  auto* h = dynamic_cast<TFunCall*>(here.get());
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->ArgListOid(), list);
  {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->SetOid(list);
    l->Load();
    ASSERT_EQ(l->Count(), 1);
    EXPECT_EQ(l->GetOIDAt(1), call->Args()[0]->Oid());
  }
  // A stored clone holds the function again.
  Owned<TExpression> clone = Own(call->CloneStored());
  auto* c = dynamic_cast<TFunCall*>(clone.get());
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->Function(), nullptr);
  EXPECT_EQ(c->Function()->Oid(), fun->Oid());
  EXPECT_DOUBLE_EQ(RealOf(c->Evaluate()), 20);
  // CollectVars hands the function to the context.
  TtqExpList vars;
  call->CollectVars(vars);
  EXPECT_EQ(vars.size(), 1u);
  ASSERT_EQ(scope->collected.size(), 1u);
  EXPECT_EQ(scope->collected[0]->Oid(), fun->Oid());
  EXPECT_TRUE(call->RefersTo(x));
  EXPECT_FALSE(call->RefersTo(n));
  EXPECT_FALSE(call->IsConstant());
  EXPECT_TRUE(Call(pdf::MAX, {Lit(byteET, "1")})->IsConstant());
  EXPECT_TRUE(Call(pdf::PI, {})->IsConstant());
}

// An argument whose IsConstant raises: an error of the language makes the call not constant, a
// failure of another kind (no memory) is not hidden behind that answer.
class RaisingNode : public TExpression {
 public:
  RaisingNode(d_Database* db, bool outOfMemory) : TExpression(db), outOfMemory_(outOfMemory) {}
  bool IsConstant() override {
    if (outOfMemory_) throw std::bad_alloc();
    throw TExpError("no answer");
  }

 private:
  bool outOfMemory_;
};

TEST_F(FunCallTest, IsConstantHidesOnlyErrorsOfTheLanguage) {
  EXPECT_FALSE(Call(pdf::ABS, {MakeOwned<RaisingNode>(&db, false).release()})->IsConstant());
  Owned<TFunCall> call = Call(pdf::ABS, {MakeOwned<RaisingNode>(&db, true).release()});
  EXPECT_THROW(call->IsConstant(), std::bad_alloc);
}

TEST_F(FunCallTest, DamagedRecords) {
  VarProcessorScope current(scope.get());
  Owned<TFunCall> call = Call(pdf::ABS, {Lit(byteET, "1")});
  call->Insert();
  // The argument node is gone: loading the call fails instead of running with a missing argument.
  call->Args()[0]->Delete();
  bool failed = false;
  try {
    failed = TExpression::LoadOwned(&db, call->Oid()) == nullptr;
  } catch (const Exception&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
  // A DERIV call marks the tree.
  EXPECT_TRUE(Call(pdf::DERIV, {Ref(x)})->HasDerivCall());
  EXPECT_TRUE(Call(pdf::ABS, {Sub(pdf::DERIV, {Ref(x)})})->HasDerivCall());
  EXPECT_FALSE(Call(pdf::ABS, {Ref(x)})->HasDerivCall());
}

// A damaged stored call may hold fewer or more arguments than its function takes (the parser refuses
// both): every predefined function refuses the count with the bad-call error before it reads an
// argument, and one that takes none still evaluates.
TEST_F(FunCallTest, EveryPredefinedFunctionChecksItsArgumentCount) {
  VarProcessorScope current(scope.get());
  const std::string badCall(ExpMessage(expmsg::BadFunctionCall));
  auto failure = [&](TFunCall* call) -> std::string {
    try {
      call->Evaluate();
    } catch (const TExpError& e) {
      return e.what();
    }
    return "no error";
  };
  const std::set<int> noArguments{pdf::PI, pdf::MAINWINHANDLE, pdf::NAN_, pdf::INFINITY_};
  for (int code = 1; code < pdf::Count; ++code) {
    if (PredefBodyOf(code) == nullptr) continue;
    Owned<TFunCall> none = Call(code, {});
    if (noArguments.count(code) != 0) {
      EXPECT_NE(none->Evaluate(), nullptr) << PredefFunctionName(code);
    } else {
      EXPECT_EQ(failure(none.get()), badCall) << PredefFunctionName(code);
    }
    if (code == pdf::MIN || code == pdf::MAX) continue;  // any number of arguments
    TArgList many;
    for (int k = 0; k < 6; ++k) many.push_back(Num(1));
    Owned<TFunCall> tooMany = Call(code, std::move(many));
    EXPECT_EQ(failure(tooMany.get()), badCall) << PredefFunctionName(code);
  }
  // LENGTH stored without its argument, loaded and evaluated.
  Owned<TFunCall> length = Call(pdf::LENGTH, {});
  length->Insert();
  Owned<TExpression> loaded = TExpression::LoadOwned(&db, length->Oid());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(failure(static_cast<TFunCall*>(loaded.get())), badCall);
  // The sound calls still evaluate, an optional argument left out included.
  EXPECT_EQ(ArgReal(*Call(pdf::LENGTH, {Lit(stringET, "abc")})->Evaluate()), 3);
  EXPECT_EQ(ArgReal(*Call(pdf::MAX, {Num(1), Num(4), Num(2)})->Evaluate()), 4);
  EXPECT_NE(Call(pdf::ZEROS, {Lit(byteET, "2")})->Evaluate(), nullptr);
}

// Calls nested deeper than any parse makes them (a damaged base): loading stops at the stated
// nesting, where a call's argument does not load, so neither does the call nor any call above it;
// nothing overflows the stack.
TEST_F(FunCallTest, StoredCallsNestedPastTheLoadLimit) {
  VarProcessorScope current(scope.get());
  TExpression* inner = Num(0.5);
  for (int i = 0; i < 1100; ++i) inner = Sub(pdf::ABS, {inner});
  Owned<TExpression> root = Own(inner);
  root->Insert();
  EXPECT_EQ(ArgReal(*root->Evaluate()), 0.5);
  // The tree itself, made in memory, still checks, prints and clones at that depth.
  std::string message;
  EXPECT_TRUE(TExpression::Validate(root.get(), message)) << message;
  EXPECT_EQ(root->AsText().size(), 1100 * 5 + 3u);
  Owned<TExpression> clone = Own(root->CloneStored());
  ASSERT_NE(clone, nullptr);
  clone->Delete();
  EXPECT_EQ(TExpression::LoadOwned(&db, root->Oid()), nullptr);
  // Shallow enough, the same calls load whole.
  TExpression* inner2 = Num(0.25);
  for (int i = 0; i < 300; ++i) inner2 = Sub(pdf::ABS, {inner2});
  Owned<TExpression> root2 = Own(inner2);
  root2->Insert();
  Owned<TExpression> loaded2 = TExpression::LoadOwned(&db, root2->Oid());
  ASSERT_NE(loaded2, nullptr);
  EXPECT_EQ(ArgReal(*loaded2->Evaluate()), 0.25);
}

}  // namespace
}  // namespace tq::calltest
