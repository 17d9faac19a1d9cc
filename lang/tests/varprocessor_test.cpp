// The name context: predefined names and code names, the scalar bodies through EvalPredef, result type
// definitions, local names.
#include <cmath>
#include <limits>

#include <tq/base/kinds.h>
#include <tq/lang/predef.h>

#include "tree_helper.h"

namespace tq::testing {
namespace {

// Drives a name context directly: finds predefined functions and procedures by name and code,
// evaluates functions on ready-made values and asks for result types and sizes. Eval wraps each
// value in a node, passes plain pointers to EvalPredef and leaves the nodes owned by nodes_. Most
// tests use the bare ctx, which knows no variables of its own; where a variable must be known,
// they turn to the inherited scope. The later tests cover local names, the stored form of an
// independent variable and the answers of a context that does not know an object.
class VarProcessorTest : public LangTest {
 protected:
  // EvalPredef over fixed argument nodes; the nodes live until the end of the test.
  ValuePtr Eval(int index, std::vector<ValuePtr> args) {
    // The list only borrows the nodes. Growth of nodes_ moves the owners, not the nodes, so
    // pointers already in the list stay valid.
    TArgList list;
    for (ValuePtr& a : args) {
      nodes_.push_back(Own<TExpression>(new FixedNode(&db, std::move(a))));
      list.push_back(nodes_.back().get());
    }
    return ctx.EvalPredef(index, list);
  }
  TVarProcessor ctx;
  std::vector<Owned<TExpression>> nodes_;
};

TEST_F(VarProcessorTest, PredefinedNamesAndCodeNames) {
  EXPECT_EQ(ctx.FindPredefFunction("sqrt"), 3);
  // Lookup ignores case, so both spellings give the same code.
  EXPECT_EQ(ctx.FindPredefFunction("Sqrt"), 3);
  EXPECT_EQ(ctx.FindPredefFunction("norm_m"), 41);
  EXPECT_EQ(ctx.FindPredefFunction("sum"), 68);
  // Slot 0 holds this text, and 0 is also the answer for an unknown name, so 0 can be read as not
  // found either way.
  EXPECT_EQ(ctx.FindPredefFunction("?"), 0);
  EXPECT_EQ(ctx.FindPredefFunction("sqrtx"), 0);
  EXPECT_EQ(ctx.FindPredefProc("Stop"), 302);
  EXPECT_EQ(ctx.FindPredefProc("matrixtofile"), 305);
  EXPECT_EQ(ctx.FindPredefProc("sqrt"), 0);
  EXPECT_EQ(ctx.GetPredefCodeName(22, 0), "size");
  EXPECT_EQ(ctx.GetPredefCodeName(64, 1), "IsNaN");
  EXPECT_EQ(ctx.GetPredefCodeName(62, 0), "NaN");
  EXPECT_EQ(ctx.GetPredefCodeName(0, 0), "?");
  // A code outside the table gets a name made from its number, sign included, so it can still be
  // printed.
  EXPECT_EQ(ctx.GetPredefCodeName(99, 0), "predeffun_99");
  EXPECT_EQ(ctx.GetPredefCodeName(-1, 0), "predeffun_-1");
  EXPECT_EQ(ctx.GetPredefProcCodeName(303), "ClearDiagrams");
  EXPECT_EQ(ctx.GetPredefProcCodeName(300), "?");
}

TEST_F(VarProcessorTest, EveryPredefinedNameFindsItsOwnCode) {
  // The codes are stored in call nodes: a name found under another code would load old trees wrong.
  ASSERT_EQ(PredefFunctionNames.size(), 69u);
  EXPECT_EQ(PredefFunctionNames[0], "?");
  // Slot 0 is no function, so the round trip starts at 1. A duplicate name would fail here as
  // well: the lookup returns one code, and the other slot would not find its own.
  for (int code = 1; code < pdf::Count; ++code) {
    const std::string name(PredefFunctionNames[static_cast<std::size_t>(code)]);
    EXPECT_EQ(ctx.FindPredefFunction(name), code) << name;
    EXPECT_EQ(PredefFunctionName(code), name);
  }
  // pdf::Count is the first code past the table and -1 lies before it; both give an empty name
  // instead of a read outside the array.
  EXPECT_EQ(PredefFunctionName(pdf::Count), "");
  EXPECT_EQ(PredefFunctionName(-1), "");
}

TEST_F(VarProcessorTest, ResultTypesAndFormalParameters) {
  // The declared type is not the evaluated one: ABS is declared operET here, while ScalarBodies
  // gets a doubleET result for the integer -3.
  EXPECT_EQ(ctx.GetPredefType(pdf::ABS), operET);
  EXPECT_EQ(ctx.GetPredefType(pdf::ROUND), integerET);
  EXPECT_EQ(ctx.GetPredefType(pdf::TRANSP), matrixET);
  EXPECT_EQ(ctx.GetPredefType(pdf::TOSTRING), stringET);
  EXPECT_EQ(ctx.GetPredefType(pdf::ISNAN), booleanET);
  EXPECT_EQ(ctx.GetPredefType(pdf::SQRT), doubleET);
  TFormalParamList size = ctx.GetPredefParams(pdf::SIZE);
  ASSERT_EQ(size.size(), 2u);
  EXPECT_TRUE(size[0]->Mask().Contains(matrixET));
  EXPECT_NE(dynamic_cast<TOptionalFormalParam*>(size[1].get()), nullptr);
  TFormalParamList min = ctx.GetPredefParams(pdf::MIN);
  ASSERT_EQ(min.size(), 1u);
  // One formal entry covers a whole run of arguments: ScalarBodies calls MIN with three values.
  EXPECT_NE(dynamic_cast<TFormalParamSet*>(min[0].get()), nullptr);
  TFormalParamList integral = ctx.GetPredefParams(pdf::INTEGRAL);
  ASSERT_EQ(integral.size(), 5u);
  EXPECT_NE(dynamic_cast<TIndependentPar*>(integral[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<TIndependentFun*>(integral[1].get()), nullptr);
  EXPECT_TRUE(ctx.GetPredefParams(pdf::PI).empty());
  // An unknown code still yields one parameter, unlike PI, whose empty list means that it takes
  // none.
  EXPECT_EQ(ctx.GetPredefParams(99).size(), 1u);
}

TEST_F(VarProcessorTest, ScalarBodies) {
  struct Case {
    int index;
    std::vector<TValueVariant> args;
    TExpType type;
    std::string text;
  };
  // ROUND takes a tie to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range limit applies
  // to the result, not the argument: -2147483648.4 rounds to the lowest 32-bit integer and passes,
  // and 2147483647.9 truncates to the highest. MIN and MAX keep the type of the winning argument,
  // so 1.5 comes back as a double and 7 as an integer. LENGTH counts characters, not bytes: the
  // three Cyrillic letters take six bytes in UTF-8.
  const Case cases[] = {
      {pdf::SIGN, {-0.5}, integerET, "-1"},
      {pdf::SIGN, {std::int32_t{0}}, integerET, "0"},
      {pdf::ABS, {std::int32_t{-3}}, doubleET, "3.000"},
      {pdf::SQRT, {std::int32_t{16}}, doubleET, "4.000"},
      {pdf::ROUND, {2.5}, integerET, "2"},
      {pdf::ROUND, {3.5}, integerET, "4"},
      {pdf::ROUND, {-3.7}, integerET, "-4"},
      {pdf::ROUND, {-2147483648.4}, integerET, "-2147483648"},
      {pdf::TRUNC, {-3.7}, integerET, "-3"},
      {pdf::TRUNC, {2147483647.9}, integerET, "2147483647"},
      {pdf::MIN, {std::int32_t{3}, 1.5, std::int32_t{2}}, doubleET, "1.500"},
      {pdf::MAX, {std::int32_t{3}, 1.5, std::int32_t{7}}, integerET, "7"},
      // Both start from their first argument: no start value caps the result.
      {pdf::MIN, {3E9, 4E9}, doubleET, "3E9"},
      {pdf::MAX, {-3E9, -4E9}, doubleET, "-3E9"},
      {pdf::LG, {std::int32_t{1000}}, doubleET, "3.000"},
      {pdf::LN, {1.0}, doubleET, "0.000"},
      {pdf::DEG, {3.14159265358979}, doubleET, "180.000"},
      {pdf::ARCSIN, {1.0}, doubleET, "1.571"},
      {pdf::ARCCOS, {-1.0}, doubleET, "3.142"},
      {pdf::ARCCOS, {0.0}, doubleET, "1.571"},
      {pdf::ARTH, {1.0}, doubleET, "1E308"},
      {pdf::PI, {}, doubleET, "3.142"},
      {pdf::MAINWINHANDLE, {}, integerET, "0"},
      {pdf::LENGTH, {std::string("абв")}, integerET, "3"},
      {pdf::ISNAN, {std::numeric_limits<double>::quiet_NaN()}, booleanET, "true"},
      {pdf::ISINFINITE, {-std::numeric_limits<double>::infinity()}, booleanET, "true"},
      {pdf::ISINFINITE, {1.0}, booleanET, "false"},
  };
  for (const Case& c : cases) {
    std::vector<ValuePtr> args;
    for (const TValueVariant& a : c.args) args.push_back(Val(a));
    ValuePtr r = Eval(c.index, std::move(args));
    ASSERT_NE(r, nullptr) << c.index;
    EXPECT_EQ(r->ValType(), c.type) << c.index;
    // Comparing the printed text gives real results a tolerance of three decimals: the shortened
    // pi given to DEG still prints as 180.000.
    EXPECT_EQ(r->ToString(), c.text) << c.index;
  }
  // The double nearest to pi/2 is not exactly pi/2, so the tangent is huge but finite, about
  // 1.6E16. Hence the lower bound instead of an exact value.
  ValuePtr tg = Eval(pdf::TG, [] {
    std::vector<ValuePtr> a;
    a.push_back(Val(3.14159265358979323846 / 2));
    return a;
  }());
  EXPECT_TRUE(std::isfinite(std::get<double>(tg->Value())));
  EXPECT_GT(std::get<double>(tg->Value()), 1E15);
}

TEST_F(VarProcessorTest, ArgumentErrors) {
  struct Case {
    int index;
    TValueVariant arg;
    std::string message;
  };
  const std::string prefix = "Функция ";
  const std::string mid = " не определена для значения аргумента ";
  // The message quotes the argument as its own type prints it: -4 for the integer, -4.000 for the
  // double. 2147483647.5 is a tie that rounds to the even 2147483648, one above the 32-bit
  // maximum, so ROUND refuses it.
  const Case cases[] = {
      {pdf::SQRT, std::int32_t{-4}, prefix + "sqrt" + mid + "-4"},
      {pdf::SQRT, -4.0, prefix + "sqrt" + mid + "-4.000"},
      {pdf::LN, 0.0, prefix + "ln" + mid + "0.000"},
      {pdf::LG, std::int32_t{-1}, prefix + "lg" + mid + "-1"},
      {pdf::ARCSIN, 2.0, prefix + "arcsin" + mid + "2.000"},
      {pdf::ARCCOS, -1.5, prefix + "arccos" + mid + "-1.500"},
      // Outside the 32-bit range or of NaN: an argument error, never a wrapped integer.
      {pdf::ROUND, 3E9, prefix + "round" + mid + "3E9"},
      {pdf::ROUND, 2147483647.5, prefix + "round" + mid + "2.1474836E9"},
      {pdf::TRUNC, -3E9, prefix + "trunc" + mid + "-3E9"},
  };
  for (const Case& c : cases) {
    std::vector<ValuePtr> args;
    args.push_back(Val(c.arg));
    EXPECT_EQ(ErrorOf([&] { Eval(c.index, std::move(args)); }), c.message) << c.index;
  }
  // For NaN only the exception type is fixed, not the message text.
  for (int index : {pdf::ROUND, pdf::TRUNC}) {
    std::vector<ValuePtr> args;
    args.push_back(Val(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_THROW(Eval(index, std::move(args)), TExpError);
  }
  std::vector<ValuePtr> args;
  args.push_back(Val(1.0));
  EXPECT_EQ(ErrorOf([&] { Eval(pdf::DERIV, std::move(args)); }),
            "Функция \"deriv\" может быть использована только в уравнении или формуле");
}

TEST_F(VarProcessorTest, EmptyAndMissingArguments) {
  std::vector<ValuePtr> empty;
  // An empty value and a missing one are kept apart: the first gives an empty result, the null
  // pointer further down gives null. Neither counts as an argument error.
  empty.push_back(std::make_unique<TtqValue>());
  ValuePtr r = Eval(pdf::SQRT, std::move(empty));
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->IsEmpty());
  std::vector<ValuePtr> nil;
  nil.push_back(nullptr);
  EXPECT_EQ(Eval(pdf::SQRT, std::move(nil)), nullptr);
  // A body not part of this build.
  std::vector<ValuePtr> m;
  m.push_back(MatVal({{1, 2}, {3, 4}}));
  // With a null body in place for INV, the call must end in NotAvailable and not in a jump through
  // the null pointer.
  PredefBodyScope none(pdf::INV, nullptr);
  EXPECT_THROW(Eval(pdf::INV, std::move(m)), NotAvailable);
}

TEST_F(VarProcessorTest, MinAndMaxOfAMatrix) {
  std::vector<ValuePtr> a;
  a.push_back(MatVal({{5, -2, 7}, {3, 9, 1}}));
  EXPECT_EQ(Eval(pdf::MIN, std::move(a))->ToString(), "-2.000");
  std::vector<ValuePtr> b;
  // Both elements lie below the 32-bit range, so a start value of 0 or of the lowest integer would
  // wrongly win over -4E9.
  b.push_back(MatVal({{-5E9, -4E9}}));
  EXPECT_EQ(Eval(pdf::MAX, std::move(b))->ToString(), "-4E9");
}

TEST_F(VarProcessorTest, SizeOfValuesAndOfTypeDefinitions) {
  std::vector<ValuePtr> a;
  a.push_back(MatVal({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}));
  // The second argument picks the dimension, 1 for rows and 2 for columns. This 3 by 4 matrix
  // gives 4; without the argument the answer is the row count, 3.
  a.push_back(Val(std::int32_t{2}));
  EXPECT_EQ(Eval(pdf::SIZE, std::move(a))->ToString(), "4");
  std::vector<ValuePtr> b;
  b.push_back(MatVal({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}));
  EXPECT_EQ(Eval(pdf::SIZE, std::move(b))->ToString(), "3");

  // A variable without a value: the sizes of its type definition.
  scope->Add("w", matrixET, nullptr, 3, 4);
  // Reference nodes ask the current context for their variable, so the scope has to be current
  // before w is used.
  VarProcessorScope in(scope.get());
  for (auto [k, expected] : {std::pair{1, "3"}, std::pair{2, "4"}}) {
    Owned<TExpression> w = Own<TExpression>(Ref("w"));
    Owned<TExpression> dim = Own<TExpression>(Int(k));
    ValuePtr r = scope->EvalPredef(pdf::SIZE, {w.get(), dim.get()});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ToString(), expected);
  }
  Owned<TExpression> w = Own<TExpression>(Ref("w"));
  Owned<TExpression> three = Own<TExpression>(Int(3));
  EXPECT_EQ(ErrorOf([&] { scope->EvalPredef(pdf::SIZE, {w.get(), three.get()}); }), "Неверное обращение к функции");
  scope->Add("open", matrixET, nullptr, 0, 4);
  Owned<TExpression> open = Own<TExpression>(Ref("open"));
  // A row count of 0 in the definition means that the size is not known: the result is null, not
  // the number 0.
  EXPECT_EQ(scope->EvalPredef(pdf::SIZE, {open.get()}), nullptr);
}

TEST_F(VarProcessorTest, PredefTypeDefinitions) {
  Owned<TExpression> three = Own<TExpression>(Int(3)), four = Own<TExpression>(Int(4)), zero = Own<TExpression>(Int(0));
  TypeDefPtr z = ctx.GetPredefTypeDef(pdf::ZEROS, {three.get(), four.get()});
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->GetExpType(), matrixET);
  EXPECT_EQ(z->Rows(), 3);
  EXPECT_EQ(z->Cols(), 4);
  // A zero dimension gives no definition at all, so callers must be ready for null.
  EXPECT_EQ(ctx.GetPredefTypeDef(pdf::ZEROS, {zero.get(), four.get()}), nullptr);
  // With one argument the result is a column: 3 by 1.
  TypeDefPtr ones = ctx.GetPredefTypeDef(pdf::ONES, {three.get()});
  EXPECT_EQ(ones->Cols(), 1);

  Owned<TMatrix> m23 = Own(Mat({{Int(1), Int(2), Int(3)}, {Int(4), Int(5), Int(6)}}));
  TypeDefPtr t = ctx.GetPredefTypeDef(pdf::TRANSP, {m23.get()});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Rows(), 3);
  EXPECT_EQ(t->Cols(), 2);
  TypeDefPtr row = ctx.GetPredefTypeDef(pdf::ROW, {m23.get(), three.get()});
  EXPECT_EQ(row->Rows(), 1);
  EXPECT_EQ(row->Cols(), 3);
  // A scalar result has no type definition either; null here is not an error.
  EXPECT_EQ(ctx.GetPredefTypeDef(pdf::SQRT, {three.get()}), nullptr);
}

TEST_F(VarProcessorTest, LocalNamesNewestFirst) {
  // Gives up ownership of the new parameter: whoever receives the pointer, AddLocal or
  // LocalNameScope, has to release it.
  auto param = [&](const std::string& name) {
    Owned<TIterParam> p = MakeOwned<TIterParam>(&db);
    p->SetValue(name);
    return p.release();
  };
  TIterParam* outer = param("i");
  TIterParam* inner = param("i");
  ctx.AddLocal(outer);
  {
    // Puts a second "i" on top of the first for this block only. Do not use inner after the block;
    // outer is then visible again.
    LocalNameScope local(&ctx, inner);
    EXPECT_EQ(ctx.FindName("i"), inner);
    // Unlike predefined names, local names are matched with case.
    EXPECT_EQ(ctx.FindName("I"), nullptr);
  }
  EXPECT_EQ(ctx.FindName("i"), outer);
  outer->value = 5;
  EXPECT_EQ(ctx.GetValue(outer)->ToString(), "5");
  EXPECT_EQ(ctx.GetVarType(outer), integerET);
  EXPECT_EQ(ctx.GetCodeName(outer), "i");
  // The context releases what is left in its local names when it dies.
}

TEST_F(VarProcessorTest, IndependentVariableIsStoredWithItsMarker) {
  Owned<TIndependentVar> x = MakeOwned<TIndependentVar>(&db);
  x->SetValue("x");
  x->Insert();
  EXPECT_EQ(x->Value(), "x");
  // The marker exists only in the stored text. Value() shows the bare name both before the store
  // and after Load, which strips the marker.
  EXPECT_EQ(d_String::ReadText(&db, x->Oid()), "x$IV");
  Owned<TIndependentVar> back = MakeOwned<TIndependentVar>(&db);
  back->SetOid(x->Oid());
  back->Load();
  EXPECT_EQ(back->Value(), "x");
  EXPECT_EQ(ctx.GetVarType(back.get()), doubleET);
  back->value = 1.5;
  EXPECT_EQ(ctx.GetValue(back.get())->ToString(), "1.500");
}

TEST_F(VarProcessorTest, JoinNameAndBaseAnswers) {
  EXPECT_EQ(TVarProcessor::JoinName({"a", "b", "c"}), "a.b.c");
  EXPECT_EQ(TVarProcessor::JoinName({}), "");
  EXPECT_EQ(ctx.GetCodeName(nullptr), "?");
  // The bare context does not know the object, so it builds a name from the object's id.
  EXPECT_EQ(ctx.GetCodeName(scope->Object("x")), "var" + OidToStr(scope->Object("x")->Oid()));
  // The two unknown answers differ: undefET for the type of a variable, nullET for the type of its
  // elements.
  EXPECT_EQ(ctx.GetVarType(scope->Object("x")), undefET);
  EXPECT_EQ(ctx.GetElemType(scope->Object("x")), nullET);
  EXPECT_EQ(scope->GetElemType(scope->Object("s")), charET);
  EXPECT_EQ(scope->GetElemType(scope->Object("m")), doubleET);
  EXPECT_EQ(ctx.GetValue(scope->Object("x")), nullptr);
}

}  // namespace
}  // namespace tq::testing
