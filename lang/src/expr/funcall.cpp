// Function call nodes.
#include <tq/lang/funcall.h>

#include <array>
#include <cstring>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/base/record_codec.h>
#include <tq/lang/formalparam.h>
#include <tq/lang/op_result.h>
#include <tq/lang/predef.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>

#include "node_util.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TFunCall, TExpression, 0)

namespace {

constexpr std::uint32_t kRecordSize = 12;

// The record as stored: code, user function id, argument list id.
std::array<std::uint8_t, kRecordSize> RecordBytes(const TFunCall::Record& r) {
  std::array<std::uint8_t, kRecordSize> rec;
  PutLE(rec.data(), r.code);
  PutLE<std::uint32_t>(rec.data() + 4, r.function);
  PutLE<std::uint32_t>(rec.data() + 8, r.argList);
  return rec;
}

TOID StoredId(const d_Object* o) {
  if (o == nullptr) return NullOid;
  TOID id = o->Oid();
  return OidIsVirtual(id) ? NullOid : id;
}

TVarProcessor* Context() { return TExpression::CurrentVarProcessor(); }

// Message 8 unless the argument fits the formal parameter; nullET and undefET arguments are not
// tested (a parameter set tests nullET too).
void Examine(TExpression* arg, const TFormalParam* formal, bool paramSet) {
  if (arg == nullptr) TExpression::Raise(expmsg::BadArgList);
  if (formal == nullptr) TExpression::Raise(expmsg::BadFunctionCall);
  TExpType t = arg->GetExpType();
  if (t == undefET || (t == nullET && !paramSet)) return;
  if (!formal->Mask().Contains(t) || !arg->CheckType(t, formal->TypeDef())) TExpression::Raise(expmsg::BadArgType);
}

}  // namespace

TFunCall::TFunCall(d_Database* db) : TExpression(db) {}

TFunCall::~TFunCall() {
  ReleaseArgs();
  if (function_ != nullptr) ReleaseQuietly(function_);
}

void TFunCall::ReleaseArgs() {
  TArgList old;
  old.swap(args_);
  for (TExpression* e : old) ReleaseQuietly(e);
}

void TFunCall::HoldFunction(d_Object* function) {
  if (function != nullptr) function->AddRef();
  d_Object* old = function_;
  function_ = function;
  if (old != nullptr) ReleaseQuietly(old);
}

void TFunCall::AdoptFunction(d_Object* function) {
  d_Object* old = function_;
  function_ = function;
  if (old != nullptr) ReleaseQuietly(old);
}

void TFunCall::UpdateDerivFlag() {
  bool deriv = funCode_ == pdf::DERIV;
  for (TExpression* e : args_)
    if (e != nullptr && e->HasDerivCall()) deriv = true;
  SetHasDerivCall(deriv);
}

void TFunCall::SetCall(std::int32_t code, d_Object* function, TArgList args) {
  funCode_ = code;
  HoldFunction(function);
  functionOid_ = StoredId(function);
  ReleaseArgs();
  args_ = std::move(args);
  UpdateDerivFlag();
  CheckSizeArgs();
}

void TFunCall::CheckSizeArgs() {
  if (funCode_ != pdf::SIZE || args_.empty() || args_[0] == nullptr) return;
  TExpType t = args_[0]->GetExpType();
  if (t == vectorET && args_.size() > 1) Raise(expmsg::TooManyArgs);
  if (t == matrixET && args_.size() == 1) {
    TypeDefPtr def = args_[0]->GetTypeDef();
    if (def && def->GetKnownRows() != 0 && def->GetKnownCols() != 1) Raise(expmsg::TooFewArgs);
  }
}

ValuePtr TFunCall::Evaluate() {
  if (IsBroken()) return nullptr;
  TVarProcessor* ctx = Context();
  if (ctx == nullptr) return nullptr;
  if (funCode_ != pdf::UserFunction) return ctx->EvalPredef(funCode_, args_);
  return ctx->EvalFunction(function_, args_);
}

void TFunCall::EvaluateInto(TEvalValue& out) {
  if (funCode_ == pdf::UserFunction && !IsBroken()) {
    TVarProcessor* ctx = Context();
    if (ctx != nullptr && ctx->EvalFunctionInto(function_, args_, out)) return;
  }
  PredefRealBody real = nullptr;
  if (funCode_ > 0 && args_.size() == 1 && args_[0] != nullptr && !IsBroken()) real = PredefRealBodyOf(funCode_);
  TVarProcessor* ctx = real != nullptr ? Context() : nullptr;
  if (ctx == nullptr || !ctx->PredefInPlace()) {
    out.SetOwned(Evaluate());
    return;
  }
  TEvalValue x;
  args_[0]->EvaluateInto(x);
  double xv = 0;
  if (x.kind == TEvalValue::Kind::Real) {
    xv = x.d;
  } else if (x.kind == TEvalValue::Kind::Int) {
    xv = x.i;
  } else {
    // Anything else (a boxed value, none) takes the general path with the value already made.
    out.SetOwned(ctx->EvalPredefOver(funCode_, args_, std::move(x).Box()));
    return;
  }
  double r = 0;
  if (real(xv, r)) {
    out.SetReal(r);
    return;
  }
  out.SetOwned(ctx->EvalPredefOver(funCode_, args_, std::move(x).Box()));
}

TExpType TFunCall::GetExpType() {
  TVarProcessor* ctx = Context();
  if (ctx == nullptr) return nullET;
  TExpType t = funCode_ != pdf::UserFunction ? ctx->GetPredefType(funCode_) : ctx->GetFunctionType(function_);
  if (t != operET) return t;
  if (args_.empty() || args_[0] == nullptr) return nullET;
  t = args_[0]->GetExpType();
  if (IntegerTypes.Contains(t)) {
    for (std::size_t k = 1; k < args_.size(); ++k) {
      TExpType a = args_[k] != nullptr ? args_[k]->GetExpType() : nullET;
      if (RealTypes.Contains(a)) {
        t = doubleET;
        break;
      }
      t = IntegerResultType(t, a);
    }
  }
  if ((funCode_ == pdf::MIN || funCode_ == pdf::MAX) && MatrixTypes.Contains(t)) t = doubleET;
  return t;
}

TypeDefPtr TFunCall::GetTypeDef() {
  TVarProcessor* ctx = Context();
  if (ctx == nullptr) return nullptr;
  if (funCode_ != pdf::UserFunction) return ctx->GetPredefTypeDef(funCode_, args_);
  return ctx->GetFunctionTypeDef(function_);
}

bool TFunCall::Check() {
  bool result = TExpression::Check();
  if (funCode_ == pdf::UserFunction && function_ == nullptr) Raise(expmsg::BadFunctionCall);
  TVarProcessor* ctx = Context();
  if (ctx == nullptr) Raise(expmsg::BadFunctionCall);
  TFormalParamList formals =
      funCode_ != pdf::UserFunction ? ctx->GetPredefParams(funCode_) : ctx->GetFormalParams(function_);
  const std::size_t n = args_.size();
  if (formals.size() == 1 && dynamic_cast<TFormalParamSet*>(formals[0].get()) != nullptr) {
    for (TExpression* arg : args_) Examine(arg, formals[0].get(), true);
    return result;
  }
  const std::size_t f = formals.size();
  std::size_t examined = n;
  if (n < f) {
    std::size_t required = 0;
    while (required < f && dynamic_cast<TOptionalFormalParam*>(formals[required].get()) == nullptr) ++required;
    if (n < required) Raise(expmsg::TooFewArgs);
    examined = required;
  } else if (n > f) {
    Raise(expmsg::TooManyArgs);
  }
  for (std::size_t k = 0; k < examined; ++k) Examine(args_[k], formals[k].get(), false);
  return result;
}

bool TFunCall::IsConstant() {
  try {
    for (TExpression* e : args_)
      if (e == nullptr || !e->IsConstant()) return false;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool TFunCall::RefersTo(d_Object* object) {
  for (TExpression* e : args_)
    if (e != nullptr && e->RefersTo(object)) return true;
  return false;
}

void TFunCall::CollectDerivatives(TtqExpList& list) {
  for (TExpression* e : args_)
    if (e != nullptr) e->CollectDerivatives(list);
}

void TFunCall::CollectVars(TtqExpList& list) {
  for (TExpression* e : args_)
    if (e != nullptr) e->CollectVars(list);
  if (funCode_ != pdf::UserFunction) return;
  if (function_ == nullptr && OidIsAssigned(functionOid_) && Database() != nullptr) {
    AdoptFunction(Database()->FetchOwned(functionOid_).release());
  }
  TVarProcessor* ctx = Context();
  if (ctx != nullptr && function_ != nullptr) ctx->CollectFunctionVars(function_, list);
}

TExpression* TFunCall::Replace(TExpression* a, TExpression* b) {
  TExpression* self = TExpression::Replace(a, b);
  for (TExpression*& e : args_) ReplaceChild(e, a, b);
  return self;
}

std::string TFunCall::AsText() {
  TVarProcessor* ctx = Context();
  std::string s;
  if (ctx != nullptr)
    s = funCode_ != pdf::UserFunction ? ctx->GetPredefCodeName(funCode_, static_cast<int>(args_.size()))
                                      : ctx->GetCodeName(function_);
  else if (funCode_ != pdf::UserFunction || OidIsNull(functionOid_))
    s = "?";
  else
    s = "function" + OidToStr(functionOid_);
  if (args_.empty()) return s;
  s += "(";
  for (std::size_t k = 0; k < args_.size(); ++k) {
    std::string t = args_[k] != nullptr ? args_[k]->AsText() : std::string();
    s += t;
    if (!t.empty() && k + 1 < args_.size()) s += ",";
  }
  return s + ")";
}

void TFunCall::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TFunCall*>(target);
  if (t == nullptr || t == this) return;
  t->funCode_ = funCode_;
  t->functionOid_ = functionOid_;
  t->HoldFunction(nullptr);
  t->ReleaseArgs();
  // The copy's references to a local only memory holds share one copy of it.
  LocalCopiesScope locals;
  for (TExpression* e : args_) t->args_.push_back(e != nullptr ? e->CopyInto(t->Database()) : nullptr);
  // The copy stores a list of its own, also in the same base: sharing the source's list would let
  // storing the copy refill the source's arguments.
  t->argListOid_ = NullOid;
  t->UpdateDerivFlag();
}

TExpression* TFunCall::CloneStored() {
  Owned<TFunCall> copy = MakeOwned<TFunCall>(Database());
  copy->funCode_ = funCode_;
  copy->functionOid_ = functionOid_;
  if (OidIsAssigned(functionOid_) && Database() != nullptr) {
    copy->AdoptFunction(Database()->FetchOwned(functionOid_).release());
  } else {
    copy->HoldFunction(function_);
  }
  SharedLocalsScope shared;
  LocalCopiesScope locals;
  for (TExpression* e : args_) copy->args_.push_back(e != nullptr ? e->CloneStored() : nullptr);
  copy->UpdateDerivFlag();
  copy->Insert();
  return copy.release();
}

TFunCall::Record TFunCall::PackRecord() {
  Record r;
  r.code = funCode_;
  r.function = function_ != nullptr ? StoredId(function_) : functionOid_;
  if (args_.empty()) {
    // The list of arguments the call no longer has goes (its elements stay: they are no longer ours).
    if (OidIsAssigned(argListOid_)) DropStoredList(false);
    return r;
  }
  for (TExpression* e : args_)
    if (e != nullptr && OidIsNull(e->Oid())) e->Insert();
  Owned<d_List> list = MakeOwned<d_List>(Database());
  bool fill = true;
  if (OidIsAssigned(argListOid_)) {
    list->SetOid(argListOid_);
    list->Load();
    bool same = list->Count() == static_cast<std::int32_t>(args_.size());
    for (std::int32_t k = 1; same && k <= list->Count(); ++k)
      same = args_[k - 1] != nullptr && list->GetOIDAt(k) == args_[k - 1]->Oid();
    fill = !same;
    // The stored list is emptied of its nodes; the nodes' elements are the call's former arguments.
    if (fill) list->RemoveAllNodes();
  } else {
    list->Insert();
  }
  if (fill)
    for (TExpression* e : args_)
      if (e != nullptr) list->Append(e);
  argListOid_ = list->Oid();
  r.argList = argListOid_;
  return r;
}

void TFunCall::Load() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  ClearBroken();
  std::uint8_t rec[kRecordSize] = {};
  if (Database()->GetRecordLength(Oid()) != kRecordSize || !ReadNodeRecord(rec, kRecordSize)) Raise(expmsg::Invalid);
  Record r;
  r.code = GetLE<decltype(r.code)>(rec);
  r.function = GetLE<std::uint32_t>(rec + 4);
  r.argList = GetLE<std::uint32_t>(rec + 8);
  funCode_ = r.code;
  functionOid_ = r.function;
  HoldFunction(nullptr);
  if (OidIsAssigned(r.function)) {
    d_Object* f = Database()->LoadObject(r.function);
    // A call of a function that is gone is read so only for its deletion.
    if (f == nullptr && !LoadingToDelete()) Raise(expmsg::Invalid);
    if (f != nullptr) AdoptFunction(f);
  }
  ReleaseArgs();
  argListOid_ = r.argList;
  // The independent variable of a numerical method is one instance for the reference that names it
  // and every reference to it in the expression: the method sets it.
  SharedLocalsScope shared;
  if (OidIsAssigned(r.argList)) {
    Owned<d_List> list = MakeOwned<d_List>(Database());
    list->SetOid(r.argList);
    list->Load();
    list->First();
    while (!list->AtEnd()) {
      TExpression* e = LoadStored(Database(), list->NextOID());
      if (e == nullptr) {
        if (LoadingToDelete()) continue;
        Raise(expmsg::Invalid);
      }
      args_.push_back(e);
    }
  }
  UpdateDerivFlag();
}

void TFunCall::Update() {
  if (Database() == nullptr) return;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  for (TExpression* e : args_)
    if (e != nullptr && OidIsAssigned(e->Oid())) e->Update();
  const auto rec = RecordBytes(PackRecord());
  WriteNodeRecord(rec.data(), kRecordSize);
}

void TFunCall::Insert() {
  if (Database() == nullptr) return;
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  TExpression::Insert();
  const auto rec = RecordBytes(PackRecord());
  CreateNodeRecord(rec.data(), kRecordSize);
}

void TFunCall::DropStoredList(bool quiet) {
  Owned<d_List> list = MakeOwned<d_List>(Database());
  list->SetOid(argListOid_);
  argListOid_ = NullOid;
  try {
    list->Load();
    OwnElementsScope plain(false);
    list->Delete();
  } catch (const Exception&) {
    if (!quiet) throw;
    // A damaged list is left as it is; the call's own record still goes.
  }
}

std::vector<d_Object*> TFunCall::IndependentVars() const {
  // The parser hands the call the variables it made (its auxiliary objects); a call loaded from the
  // base knows its variable only as the target of the reference in the first argument.
  std::vector<d_Object*> vars;
  auto add = [&](d_Object* o) {
    if (o == nullptr || OidIsNull(o->Oid()) || OidIsVirtual(o->Oid())) return;
    for (d_Object* v : vars)
      if (v == o || v->Oid() == o->Oid()) return;
    vars.push_back(o);
  };
  for (d_Object* o : AuxObjects())
    if (dynamic_cast<TIndependentVar*>(o) != nullptr) add(o);
  const bool method =
      funCode_ == pdf::INTEGRAL || funCode_ == pdf::ROOT || funCode_ == pdf::MINFUN || funCode_ == pdf::MAXFUN;
  if (method && !args_.empty())
    if (auto* ref = dynamic_cast<TVarRef*>(args_[0]))
      if (dynamic_cast<TIndependentVar*>(ref->Target()) != nullptr) add(ref->Target());
  return vars;
}

void TFunCall::Delete() {
  // The arguments and their list belong to the call: they go with it, so that no edit leaves them
  // behind in the base. The list's elements are the arguments, deleted by their own nodes first.
  // The independent variable of a numerical method is the call's too: only its arguments refer to it.
  const std::vector<d_Object*> vars = IndependentVars();
  for (TExpression* e : args_)
    if (e != nullptr && OidIsAssigned(e->Oid())) e->Delete();
  if (OidIsAssigned(argListOid_) && Database() != nullptr) DropStoredList(true);
  for (d_Object* v : vars) v->Delete();
  DeleteNodeRecord();
}

}  // namespace tq
