// Reference nodes under the test scope, without a context and after storing and reloading.
#include <tq/base/kernel_testing.h>
#include <tq/base/kinds.h>

#include "tree_helper.h"

namespace tq::testing {
namespace {

// Checks reference nodes: plain, indexed and qualified ones, their text, type, value, checks,
// equality and stored form. The nodes take types and values from whichever context is current, so
// the fixture makes the test scope current for the whole test, and single blocks replace it with
// the default context or with none. Storage tests insert a node, load it again under its id and
// compare the new tree with the old. Each test starts from the same variables, among them x = 2.0,
// n = 3, a vector v and the 2 by 2 matrix m.
class VarRefTest : public LangTest {
 protected:
  // The base set-up has to run first, since in_ is built on the inherited scope.
  void SetUp() override {
    LangTest::SetUp();
    in_ = std::make_unique<VarProcessorScope>(scope.get());
  }
  void TearDown() override {
    // The scope stops being the current context before the base class tears down, so no dangling
    // context is left behind.
    in_.reset();
    LangTest::TearDown();
  }
  std::unique_ptr<VarProcessorScope> in_;
};

TEST_F(VarRefTest, PlainReferences) {
  struct Case {
    const char* name;
    TExpType type;
    const char* value;
  };
  for (const Case& c : {Case{"x", doubleET, "2.000"}, Case{"n", integerET, "3"}, Case{"s", stringET, "ab"},
                        Case{"c", booleanET, "true"}, Case{"m", matrixET, "[1,2; 3,4]"}}) {
    Owned<TVarRef> r = Own(Ref(c.name));
    EXPECT_EQ(r->AsText(), c.name);
    EXPECT_EQ(r->GetExpType(), c.type) << c.name;
    EXPECT_EQ(ValueText(r.get()), c.value) << c.name;
    EXPECT_TRUE(r->Check());
    EXPECT_FALSE(r->IsConstant());
  }
  Owned<TVarRef> m = Own(Ref("m"));
  TypeDefPtr d = m->GetTypeDef();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Rows(), 2);
  // The answer comes from the flag in the scope at the time of the question: the same variable was
  // not constant in the loop above.
  scope->At("n").constant = true;
  Owned<TVarRef> n = Own(Ref("n"));
  EXPECT_TRUE(n->IsConstant());
  Owned<TVarRef> none = MakeOwned<TVarRef>(&db);
  // A reference without a target fails by returning false, not by throwing.
  EXPECT_FALSE(none->Check());
}

TEST_F(VarRefTest, TypesDependOnTheCurrentContext) {
  Owned<TVarRef> x = Own(Ref("x"));
  {
    // The default context knows no test variables: the type is nullET and the value prints as nil.
    VarProcessorScope plain(TExpression::DefaultVarProcessor());
    EXPECT_EQ(x->GetExpType(), nullET);
    EXPECT_EQ(ValueText(x.get()), "nil");
  }
  {
    VarProcessorScope none(nullptr);
    EXPECT_EQ(x->GetExpType(), nullET);
    // With no context at all, a plain reference still returns a value object, only an empty one.
    // Compare the indexed reference in IndexedReferences, which returns null.
    ValuePtr v = x->Evaluate();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->IsEmpty());
    EXPECT_EQ(x->AsText(), "var" + OidToStr(scope->Object("x")->Oid()));
    // A parameter that was never stored has no useful id to print, but it carries its own name, so
    // the text is "i" and not a name built from an id.
    Owned<TVarRef> unstored = MakeOwned<TVarRef>(&db);
    Owned<TIterParam> p = MakeOwned<TIterParam>(&db);
    p->SetValue("i");
    unstored->SetVar(p.get());
    EXPECT_EQ(unstored->AsText(), "i");
    Owned<TVarRef> nothing = MakeOwned<TVarRef>(&db);
    EXPECT_EQ(nothing->AsText(), "?");
  }
  // The type is not cached in the node: once the inner scopes end, the same node answers from the
  // test scope again.
  EXPECT_EQ(x->GetExpType(), doubleET);
}

TEST_F(VarRefTest, IndexedReferences) {
  struct Case {
    const char* name;
    int i, j;  // j 0: one index
    const char* printed;
    const char* value;
  };
  // Indexes start at 1 and the row comes first: in [1,2; 3,4] the reference m[1,2] reads 2 and
  // m[2,1] reads 3. An indexed string prints nil, although its type is known to be charET.
  const Case cases[] = {
      {"v", 2, 0, "v[2]", "2.000"},   {"v", 3, 0, "v[3]", "3.000"}, {"m", 1, 2, "m[1,2]", "2.000"},
      {"m", 2, 1, "m[2,1]", "3.000"}, {"s", 1, 0, "s[1]", "nil"},
  };
  for (const Case& c : cases) {
    Owned<TVarIndexed> r = Own(Idx(c.name, Int(c.i), c.j ? Int(c.j) : nullptr));
    EXPECT_EQ(r->AsText(), c.printed);
    EXPECT_EQ(ValueText(r.get()), c.value) << c.printed;
  }
  // v has three elements, so 0, 4 and -1 are all refused, while 3 passed in the table above.
  for (auto [i, j] : {std::pair{0, 0}, std::pair{4, 0}, std::pair{-1, 0}}) {
    Owned<TVarIndexed> r = Own(Idx("v", Int(i)));
    EXPECT_EQ(ErrorOf([&] { r->Evaluate(); }), "Значение индекса выходит за допустимый диапазон") << i << "," << j;
  }
  Owned<TVarIndexed> past = Own(Idx("m", Int(1), Int(3)));
  EXPECT_EQ(ErrorOf([&] { past->Evaluate(); }), "Значение индекса выходит за допустимый диапазон");
  Owned<TVarIndexed> v2 = Own(Idx("v", Int(2)));
  EXPECT_EQ(v2->GetExpType(), doubleET);
  Owned<TVarIndexed> s1 = Own(Idx("s", Int(1)));
  EXPECT_EQ(s1->GetExpType(), charET);
  Owned<TVarIndexed> x1 = Own(Idx("x", Int(1)));
  // A scalar has no element type, so an index on x gives nullET.
  EXPECT_EQ(x1->GetExpType(), nullET);
  {
    VarProcessorScope none(nullptr);
    EXPECT_EQ(v2->Evaluate(), nullptr);
  }
}

TEST_F(VarRefTest, MatrixOfReferencesChecksTheirTypesOnlyWhereTheyAreKnown) {
  Owned<TMatrix> m = Own(Mat({{Ref("x"), Ref("s")}}));
  // s is known to be a string here, and the message names its place as row and column counted from
  // 1.
  EXPECT_EQ(ErrorOf([&] { m->Check(); }),
            "В матрице неверный элемент [1,2]: Элементы матрицы или вектора должны быть числами");
  {
    VarProcessorScope plain(TExpression::DefaultVarProcessor());
    // This context reports nullET for s, so there is no known wrong type to refuse and the check
    // passes.
    EXPECT_TRUE(m->Check());
  }
  {
    VarProcessorScope none(nullptr);
    EXPECT_THROW(m->Check(), TExpError);
  }
}

TEST_F(VarRefTest, IndexedChecks) {
  // Check looks at types, not values: n is an integer, so this passes, though its value 3 is past
  // the two columns of m. The range is tested on evaluation.
  Owned<TVarIndexed> good = Own(Idx("m", Int(1), Ref("n")));
  EXPECT_TRUE(good->Check());
  // x holds 2.0, a whole number, but its type is double and that alone decides.
  Owned<TVarIndexed> real = Own(Idx("v", Ref("x")));
  EXPECT_EQ(ErrorOf([&] { real->Check(); }), "Индекс должен иметь целый тип");
  Owned<TVarIndexed> badIndex = Own(Idx("v", Mat({{Lit(stringET, "a")}})));
  EXPECT_EQ(ErrorOf([&] { badIndex->Check(); }),
            "Неверный индекс: В матрице неверный элемент [1,1]: Элементы матрицы или вектора должны быть числами");
  Owned<TVarIndexed> noVar = MakeOwned<TVarIndexed>(&db);
  noVar->SetParts(nullptr, Int(1), nullptr);
  EXPECT_EQ(ErrorOf([&] { noVar->Check(); }), "Неопределенный идентификатор =>");
  // A targetless reference merely returns false from its own Check; used as an index, it must make
  // the outer check throw with some text.
  Owned<TVarIndexed> unknownIndex = Own(Idx("v", MakeOwned<TVarRef>(&db).release()));
  EXPECT_FALSE(ErrorOf([&] { unknownIndex->Check(); }).empty());
}

TEST_F(VarRefTest, EqualityAndCollectedVariables) {
  Owned<TVarIndexed> v1 = Own(Idx("v", Int(1)));
  Owned<TVarIndexed> v2 = Own(Idx("v", Int(2)));
  Owned<TVarRef> v = Own(Ref("v"));
  Owned<TVarRef> w = Own(Ref("x"));
  // Equality compares the variables and ignores the indexes: v[1], v[2] and v count as one.
  EXPECT_TRUE(v1->IsEqual(v2.get()));
  EXPECT_TRUE(v1->IsEqual(v.get()));
  EXPECT_FALSE(v1->IsEqual(w.get()));
  TtqExpList list;
  for (TExpression* e :
       {static_cast<TExpression*>(v1.get()), static_cast<TExpression*>(v2.get()), static_cast<TExpression*>(w.get())})
    e->CollectVars(list);
  // Collecting follows that equality and keeps the first node met: v[1] stays, v[2] is dropped, x
  // is added. The size is asserted first because the list is indexed next.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], v1.get());
  EXPECT_EQ(list[1], w.get());
  Owned<TMatrix> mat = Own(Mat({{Ref("x"), Ref("n"), Ref("x")}}));
  TtqExpList vars;
  mat->CollectVars(vars);
  EXPECT_EQ(vars.size(), 2u);
  EXPECT_TRUE(mat->RefersTo(scope->Object("n")));
  EXPECT_FALSE(mat->RefersTo(scope->Object("m")));
  EXPECT_TRUE(v1->RefersTo(scope->Object("v")));
}

TEST_F(VarRefTest, RoleUnderADerivative) {
  scope->Add("p", doubleET, Val(1.0));
  scope->At("p").kind = 2;
  Owned<TVarRef> x = Own(Ref("x"));
  Owned<TVarRef> p = Own(Ref("p"));
  EXPECT_EQ(x->GetVarKind(), 1);
  // The mark replaces kind 1 but not kind 2: x answers 5 while p stays at 2. Without a context the
  // answer is 0, mark or no mark.
  x->SetRoleMark(5);
  p->SetRoleMark(5);
  EXPECT_EQ(x->GetVarKind(), 5);
  EXPECT_EQ(p->GetVarKind(), 2);
  VarProcessorScope none(nullptr);
  EXPECT_EQ(x->GetVarKind(), 0);
}

TEST_F(VarRefTest, StoredReferencesReloadTheirTargets) {
  Owned<TVarIndexed> r = Own(Idx("m", Int(2), Ref("n")));
  r->Insert();
  // Pins the length of the stored record, so a change of its layout shows up here.
  EXPECT_EQ(db.GetRecordLength(r->Oid()), 12u);
  Owned<TExpression> back = TExpression::LoadOwned(&db, r->Oid());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->AsText(), "m[2,n]");
  EXPECT_FALSE(ErrorOf([&] { back->Evaluate(); }).empty());  // n = 3 is past the columns
  // The loaded tree reads n from the scope on each evaluation, so the new value takes effect
  // without a reload: m[2,2] is 4.
  scope->At("n").value = Val(std::int32_t{2});
  EXPECT_EQ(ValueText(back.get()), "4.000");
  EXPECT_TRUE(back->IsEqual(r.get()));

  // An indexed reference whose variable is gone cannot load.
  Owned<TVarIndexed> orphan = Own(Idx("v", Int(1)));
  // The order matters: the target is stored first so that it has an id, the reference is stored
  // with that id, and only then is the target deleted.
  Owned<d_ChStr> gone = MakeOwned<d_ChStr>(&db);
  gone->SetValue("gone");
  gone->Insert();
  orphan->SetParts(gone.get(), Int(1), nullptr);
  orphan->Insert();
  gone->Delete();
  // The failed load reports itself as a null pointer, not as an exception.
  EXPECT_EQ(TExpression::LoadStored(&db, orphan->Oid()), nullptr);
}

TEST_F(VarRefTest, EvaluationOfALoadedTreeNeverReadsTheBase) {
  Owned<TMatrix> tree =
      Own(Mat({{Ref("x"), Idx("v", Int(2)), Lit(doubleET, "1.5")}, {Ref("n"), Idx("m", Int(2), Int(1)), Int(7)}}));
  tree->Insert();
  Owned<TExpression> loaded = TExpression::LoadOwned(&db, tree->Oid());
  ASSERT_NE(loaded, nullptr);
  // Reset only after the load, so that the calls made by Insert and LoadOwned do not count. A
  // target fetched lazily would show up in the first of the three rounds.
  kernel::testing::ResetCounters(db.Handle1(), db.Handle2());
  std::uint64_t before = kernel::testing::TotalCalls();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ValueText(loaded.get()), "[2,2,1.5; 3,3,7]");
  EXPECT_EQ(kernel::testing::TotalCalls(), before);
  EXPECT_EQ(kernel::testing::GetCounters(db.Handle1(), db.Handle2()).reads, 0u);
}

TEST_F(VarRefTest, IndependentVariableAndIterationParameterTargets) {
  Owned<TIndependentVar> iv = MakeOwned<TIndependentVar>(&db);
  iv->SetValue("x");
  Owned<TVarRef> r = MakeOwned<TVarRef>(&db);
  // The target is stored before the reference, which needs its id to find it again.
  iv->Insert();
  r->SetVar(iv.get());
  r->Insert();
  Owned<TIterParam> ip = MakeOwned<TIterParam>(&db);
  ip->SetValue("i");
  ip->Insert();
  Owned<TVarRef> ri = MakeOwned<TVarRef>(&db);
  ri->SetVar(ip.get());
  ri->Insert();

  Owned<TExpression> back = TExpression::LoadOwned(&db, r->Oid());
  auto* ref = dynamic_cast<TVarRef*>(back.get());
  ASSERT_NE(ref, nullptr);
  // Loading must rebuild the right class of target, not just its text: a TIndependentVar here and
  // a TIterParam below, whose reference has an integer type.
  auto* target = dynamic_cast<TIndependentVar*>(ref->Target());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->Value(), "x");
  EXPECT_EQ(ref->AsText(), "x");
  Owned<TExpression> backI = TExpression::LoadOwned(&db, ri->Oid());
  auto* param = dynamic_cast<TIterParam*>(static_cast<TVarRef*>(backI.get())->Target());
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->Value(), "i");
  EXPECT_EQ(backI->GetExpType(), integerET);
}

TEST_F(VarRefTest, QualifiedReferences) {
  scope->Add("sig", signalET, nullptr);
  scope->Add("obj", objET, nullptr);
  Owned<TQuaVar> q = MakeOwned<TQuaVar>(&db);
  q->SetVars(scope->Object("sig"), scope->Object("x"));
  // A signal as owner is refused by default and accepted inside the strict block. The flag is
  // static, so it has to be back at false afterwards or later checks would be affected.
  EXPECT_FALSE(q->Check());
  {
    StrictCheckScope strict(true);
    EXPECT_TRUE(q->Check());
  }
  EXPECT_FALSE(TQuaVar::GetStrictCheck());
  Owned<TQuaVar> plain = MakeOwned<TQuaVar>(&db);
  plain->SetVars(scope->Object("obj"), scope->Object("x"));
  EXPECT_TRUE(plain->Check());
  // Type and value come from the second part, x; the first part only supplies the owner type.
  EXPECT_EQ(plain->GetExpType(), doubleET);
  EXPECT_EQ(plain->GetOwnerType(), objET);
  EXPECT_EQ(ValueText(plain.get()), "2.000");
  EXPECT_EQ(plain->AsText(),
            "q_var(" + OidToStr(scope->Object("obj")->Oid()) + "," + OidToStr(scope->Object("x")->Oid()) + ")");
  Owned<TQuaVar> half = MakeOwned<TQuaVar>(&db);
  half->SetVars(nullptr, scope->Object("x"));
  EXPECT_FALSE(half->Check());
  {
    VarProcessorScope none(nullptr);
    EXPECT_EQ(plain->AsText(), "?.?");
    EXPECT_EQ(plain->GetExpType(), nullET);
  }

  // A plain reference standing for a qualified name: stored with it, deleted with it.
  Owned<TVarRef> r = MakeOwned<TVarRef>(&db);
  Owned<TQuaVar> target = MakeOwned<TQuaVar>(&db);
  target->SetVars(scope->Object("obj"), scope->Object("x"));
  r->SetVar(target.get());
  r->Insert();
  // The target was never inserted on its own, so a real id here proves that storing the reference
  // stored it too.
  TOID quaId = target->Oid();
  ASSERT_NE(quaId, NullOid);
  EXPECT_EQ(r->GetExpType(), doubleET);
  Owned<TExpression> back = TExpression::LoadOwned(&db, r->Oid());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ValueText(back.get()), "2.000");
  EXPECT_TRUE(back->Check());

  // A copy gets a qualified-name node of its own: deleting it leaves the original whole.
  Owned<TExpression> copy = Own(back->CopyInto(&db));
  ASSERT_NE(copy, nullptr);
  Owned<TExpression> copyBack = TExpression::LoadOwned(&db, copy->Oid());
  ASSERT_NE(copyBack, nullptr);
  EXPECT_EQ(ValueText(copyBack.get()), "2.000");
  copyBack->Delete();
  // Deleting the copy must leave this node in the base. It goes only when the loaded reference
  // that uses it is deleted, after which its kind reads 0.
  EXPECT_EQ(db.GetKind(quaId), kinds::Expression);
  back->Delete();
  EXPECT_EQ(db.GetKind(quaId), 0);
}

// a.y and b.y over the same member are two variables; a.y met twice, through a qualified node or a
// plain reference standing for one, stored or copied, is one; y alone is neither.
TEST_F(VarRefTest, QualifiedReferencesCompareTheirOwners) {
  scope->Add("a", objET, nullptr);
  scope->Add("b", objET, nullptr);
  auto qua = [&](const char* owner, const char* member) {
    Owned<TQuaVar> q = MakeOwned<TQuaVar>(&db);
    q->SetVars(scope->Object(owner), scope->Object(member));
    return q;
  };
  // The member called y in the note above is x here; an has the same owner as ay but another
  // member.
  Owned<TQuaVar> ay = qua("a", "x"), ay2 = qua("a", "x"), by = qua("b", "x"), an = qua("a", "n");
  EXPECT_TRUE(ay->IsEqual(ay2.get()));
  EXPECT_FALSE(ay->IsEqual(by.get()));
  EXPECT_FALSE(by->IsEqual(ay.get()));
  EXPECT_FALSE(ay->IsEqual(an.get()));
  Owned<TVarRef> x = Own(Ref("x"));
  // Mixed kinds of nodes are compared from both sides, since each class may bring its own
  // comparison.
  EXPECT_FALSE(ay->IsEqual(x.get()));
  EXPECT_FALSE(x->IsEqual(ay.get()));

  // Plain references standing for qualified names compare as those names, also after a store, a
  // reload and a copy (each of which gives the reference a qualified node of its own).
  Owned<TQuaVar> bq = qua("b", "x");
  auto over = [&](TQuaVar* q) {
    Owned<TVarRef> r = MakeOwned<TVarRef>(&db);
    r->SetVar(q);
    return r;
  };
  Owned<TVarRef> rAy = over(ay2.get()), rBy = over(bq.get());
  EXPECT_TRUE(rAy->IsEqual(ay.get()));
  EXPECT_TRUE(ay->IsEqual(rAy.get()));
  EXPECT_FALSE(rAy->IsEqual(rBy.get()));
  EXPECT_FALSE(rAy->IsEqual(x.get()));
  EXPECT_FALSE(x->IsEqual(rAy.get()));
  rAy->Insert();
  Owned<TExpression> back = TExpression::LoadOwned(&db, rAy->Oid());
  Owned<TExpression> copy = Own(rAy->CloneStored());
  ASSERT_NE(back, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(back->IsEqual(ay.get()));
  // Both sides hold different qualified nodes, so equality has to rest on owner and member, not on
  // node addresses.
  EXPECT_TRUE(copy->IsEqual(back.get()));
  EXPECT_FALSE(back->IsEqual(by.get()));

  TtqExpList list;
  for (TExpression* e : {static_cast<TExpression*>(ay.get()), static_cast<TExpression*>(by.get()),
                         static_cast<TExpression*>(rAy.get()), static_cast<TExpression*>(x.get())})
    e->CollectVars(list);
  // Four nodes give three variables: rAy stands for a.x, which ay has already entered.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], ay.get());
  EXPECT_EQ(list[1], by.get());
  EXPECT_EQ(list[2], x.get());
}

TEST_F(VarRefTest, ClonesAndReplace) {
  Owned<TVarIndexed> r = Own(Idx("v", Int(1)));
  r->Insert();
  Owned<TExpression> clone = Own(r->CloneStored());
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone->Oid(), r->Oid());
  EXPECT_EQ(clone->AsText(), "v[1]");
  EXPECT_EQ(ValueText(clone.get()), "1.000");
  Owned<TVarRef> x = Own(Ref("x"));
  // This reference was never inserted, yet its clone must still evaluate.
  Owned<TExpression> xc = Own(x->CloneStored());
  EXPECT_EQ(ValueText(xc.get()), "2.000");

  // v[n] with n replaced by the literal 3.
  Owned<TVarIndexed> vn = Own(Idx("v", Ref("n")));
  Owned<TVarRef> n = Own(Ref("n"));
  TExpression* three = Int(3);
  // n is a separate node, so the index is found by equality and not by address. The root itself is
  // not replaced, so Replace returns vn, which now holds three as its index.
  EXPECT_EQ(vn->Replace(n.get(), three), vn.get());
  EXPECT_EQ(vn->Index1(), three);
  EXPECT_EQ(ValueText(vn.get()), "3.000");
}

}  // namespace
}  // namespace tq::testing
