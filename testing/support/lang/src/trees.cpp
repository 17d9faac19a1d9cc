/*
 * Builds expression nodes by hand and resolves names against a small table of variables. The node
 * makers hold the new node in an Owned while it is filled, so that an exception frees it, and
 * release it to the caller at the end. TestScope joins two stores by name: stored strings serve as
 * the objects that references point at, and a map holds each variable's type, value and size. A
 * query goes from the object to its text and from there to the map entry.
 */
#include <tq/testing/trees.h>

namespace tq::testing {

// The column count comes from the first row, so every row must be at least that long. At counts
// from 1 and the vectors from 0: for {{1, 2}, {3, 4}}, At(2, 1) takes rows[1][0], which is 3. No
// rows give a 0 by 0 matrix.
ValuePtr MatVal(const std::vector<std::vector<double>>& rows) {
  std::int32_t r = static_cast<std::int32_t>(rows.size());
  std::int32_t c = r > 0 ? static_cast<std::int32_t>(rows[0].size()) : 0;
  TMatrixData data(r, c);
  for (std::int32_t i = 1; i <= r; ++i)
    for (std::int32_t j = 1; j <= c; ++j) data.At(i, j) = rows[i - 1][j - 1];
  return std::make_unique<TtqMatrixValue>(std::move(data));
}

TLiteral* MakeLiteral(d_Database* db, TExpType type, const std::string& text) {
  Owned<TLiteral> l = MakeOwned<TLiteral>(db);
  l->SetLiteral(type, text);
  return l.release();
}

TLiteral* MakeInt(d_Database* db, int value) {
  // 255 becomes byteET, while 256 and -1 become intET.
  return MakeLiteral(db, value >= 0 && value <= 255 ? byteET : intET, std::to_string(value));
}

TVarRef* MakeRef(d_Database* db, d_Object* target) {
  Owned<TVarRef> r = MakeOwned<TVarRef>(db);
  r->SetVar(target);
  return r.release();
}

TVarIndexed* MakeIndexed(d_Database* db, d_Object* target, TExpression* i, TExpression* j) {
  Owned<TVarIndexed> r = MakeOwned<TVarIndexed>(db);
  r->SetParts(target, i, j);
  return r.release();
}

TMatrix* MakeMatrix(d_Database* db, const std::vector<std::vector<TExpression*>>& rows) {
  Owned<TMatrix> m = MakeOwned<TMatrix>(db);
  std::int32_t r = static_cast<std::int32_t>(rows.size());
  m->SetElements(r, r > 0 ? static_cast<std::int32_t>(rows[0].size()) : 0, rows);
  return m.release();
}

TOpResult* MakeOp(d_Database* db, std::uint8_t code, TExpression* left, TExpression* right) {
  Owned<TOpResult> o = MakeOwned<TOpResult>(db);
  o->SetParts(code, left, right);
  return o.release();
}

TFunCall* MakeCall(d_Database* db, std::int32_t code, TArgList args) {
  Owned<TFunCall> c = MakeOwned<TFunCall>(db);
  c->SetCall(code, nullptr, std::move(args));
  return c.release();
}

// --- TestScope -------------------------------------------------------------------------------------

d_Object* TestScope::Add(const std::string& name, TExpType type, ValuePtr value, std::int32_t rows, std::int32_t cols) {
  Owned<d_ChStr> o = MakeOwned<d_ChStr>(db_);
  o->SetValue(name);
  o->Insert();
  // A name added again overwrites the type, value and size in this entry, and both stored strings
  // then lead to it.
  Var& v = vars_[name];
  v.type = type;
  v.value = std::move(value);
  v.rows = rows;
  v.cols = cols;
  d_Object* raw = o.get();
  objects_.push_back(std::move(o));
  return raw;
}

d_Object* TestScope::Object(const std::string& name) {
  for (auto& o : objects_)
    if (o->Value() == name) return o.get();
  return nullptr;
}

d_Object* TestScope::FindName(const std::string& name) {
  // Names known to the base class win over the variables added here.
  if (d_Object* local = TVarProcessor::FindName(name)) return local;
  return Object(name);
}

TExpType TestScope::GetVarType(d_Object* o) {
  if (Var* v = Find(o)) return v->type;
  return TVarProcessor::GetVarType(o);
}

TypeDefPtr TestScope::GetVarTypeDef(d_Object* o) {
  Var* v = Find(o);
  // Only matrix types have a definition here; a scalar or an unknown object gives nullptr.
  if (v == nullptr || !MatrixTypes.Contains(v->type)) return nullptr;
  return MakeTypeDef(db_, v->type, v->rows, v->cols);
}

ValuePtr TestScope::GetValue(d_Object* o) {
  // A qualified name stands for the member of its owner: here simply the member.
  if (auto* q = dynamic_cast<TQuaVar*>(o)) return GetValue(q->Member());
  // The caller gets a clone, so changing it leaves the variable as it was. A variable without a
  // value gives nullptr and does not reach the base class.
  if (Var* v = Find(o)) return v->value ? v->value->Clone() : nullptr;
  return TVarProcessor::GetValue(o);
}

std::string TestScope::GetCodeName(d_Object* o) {
  if (auto* s = dynamic_cast<d_ChStr*>(o)) return s->Value();
  return TVarProcessor::GetCodeName(o);
}

int TestScope::GetVarKind(d_Object* o) {
  if (Var* v = Find(o)) return v->kind;
  return TVarProcessor::GetVarKind(o);
}

bool TestScope::IsConstVar(d_Object* o) {
  Var* v = Find(o);
  return v != nullptr && v->constant;
}

TestScope::Var* TestScope::Find(d_Object* o) {
  auto* s = dynamic_cast<d_ChStr*>(o);
  if (s == nullptr) return nullptr;
  // The match is by text and not by address, so another copy of the string, loaded from the base,
  // finds the same entry.
  auto it = vars_.find(s->Value());
  return it == vars_.end() ? nullptr : &it->second;
}

}  // namespace tq::testing
