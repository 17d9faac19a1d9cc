// The environment's name context: variables and functions of the model, type codes, built-in names
// and the identifier check.
#include <tq/model/ide_varproc.h>

#include <algorithm>

#include <tq/base/list.h>
#include <tq/base/text.h>
#include <tq/lang/expression.h>
#include <tq/lang/literal.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varref.h>
#include <tq/model/chart.h>
#include <tq/model/equations.h>
#include <tq/model/instances.h>
#include <tq/model/variables.h>

namespace tq {

namespace {

constexpr const char* kKeywordMessage = " - это ключевое слово";
constexpr const char* kBadIdentifier = "Неверный идентификатор: ";
constexpr const char* kUsedIdentifier = "Идентификатор уже используется: ";
constexpr const char* kDelayArgument = "Первым параметром в функции Delay должна быть пееменная";

constexpr TExpType kTypeOfCode[] = {nullET,  doubleET, integerET, byteET,   shortET, booleanET, stringET,
                                    charET,  enumET,   vectorET,  matrixET, signalET, arrayET,  listET};

const std::string& NameOf(d_Object* object) {
  static const std::string empty;
  auto* named = dynamic_cast<TNamedObject*>(object);
  return named != nullptr ? named->NameText() : empty;
}

}  // namespace

TideVarProc::TideVarProc(d_Database* db) { SetDatabase(db); }

TideVarProc::~TideVarProc() {
  for (TTypeDef* t : enumTypes_) TTypeDef::Release(t);
}

TExpType TideVarProc::VarTypeToExpType(int code) {
  if (code < 1 || code > 13) return nullET;
  return kTypeOfCode[code];
}

int TideVarProc::ExpTypeToVarType(TExpType type) {
  if (type == nullET) return 0;
  for (int c = 1; c <= 13; ++c)
    if (kTypeOfCode[c] == type) return c;
  return 0;
}

TypeDefPtr TideVarProc::LoadTypeDef(d_Database* db, TOID id) {
  if (db == nullptr || OidIsNull(id)) return nullptr;
  try {
    Owned<TTypeDef> def = MakeOwned<TTypeDef>(db);
    def->SetOid(id);
    def->Load();
    return TypeDefPtr(def.release());
  } catch (const Exception&) {
    return nullptr;
  }
}

// --- Names and types -------------------------------------------------------------------------------

d_Object* TideVarProc::FindName(const std::string& name) {
  if (d_Object* o = TVarProcessor::FindName(name)) return o;
  const auto& locals = Locals();
  for (auto it = locals.rbegin(); it != locals.rend(); ++it) {
    auto* v = dynamic_cast<TVariable*>(*it);
    if (v == nullptr || v->NameText() != name) continue;
    if (Static() && dynamic_cast<TConstant*>(v) == nullptr) continue;
    return v;
  }
  for (TTypeDef* t : enumTypes_)
    for (d_Object* m : t->Members())
      if (auto* lit = dynamic_cast<TLiteral*>(m); lit != nullptr && lit->AsText() == name) return lit;
  return nullptr;
}

TExpType TideVarProc::GetVarType(d_Object* object) {
  TExpType t = TVarProcessor::GetVarType(object);
  if (t != undefET) return t;
  if (auto* v = dynamic_cast<TVariable*>(object)) return VarTypeToExpType(v->TypeCode());
  if (dynamic_cast<TActiveDynObject*>(object) != nullptr) return objET;
  return errorET;
}

TypeDefPtr TideVarProc::GetVarTypeDef(d_Object* object) {
  auto* v = dynamic_cast<TVariable*>(object);
  if (v == nullptr || v->TypeCode() == 11) return nullptr;
  return LoadTypeDef(v->Database(), v->TypeDefOid());
}

int TideVarProc::GetVarKind(d_Object* object) {
  if (dynamic_cast<TParameter*>(object) != nullptr || dynamic_cast<TConstant*>(object) != nullptr ||
      dynamic_cast<TInput*>(object) != nullptr)
    return 2;
  if (dynamic_cast<TOutput*>(object) != nullptr) return 3;
  return 1;
}

bool TideVarProc::IsConstVar(d_Object* object) {
  return dynamic_cast<TParameter*>(object) != nullptr || dynamic_cast<TConstant*>(object) != nullptr ||
         dynamic_cast<TFParam*>(object) != nullptr;
}

d_Object* TideVarProc::FindFunction(const std::string& name) {
  for (d_Object* f : Functions())
    if (dynamic_cast<TFunction*>(f) != nullptr && NameOf(f) == name) return KeepFresh(f);
  return nullptr;
}

TExpType TideVarProc::GetFunctionType(d_Object* function) {
  auto* f = dynamic_cast<TFunction*>(function);
  return f != nullptr ? VarTypeToExpType(f->ResultType()) : nullET;
}

TypeDefPtr TideVarProc::GetFunctionTypeDef(d_Object* function) {
  auto* f = dynamic_cast<TFunction*>(function);
  return f != nullptr ? LoadTypeDef(f->Database(), f->ResultTypeDefOid()) : nullptr;
}

TFormalParamList TideVarProc::GetFormalParams(d_Object* function) {
  auto* f = dynamic_cast<TFunction*>(function);
  TFormalParamList list;
  if (f == nullptr) return list;
  if (f->ResultType() == 0) TExpression::Raise(0);
  d_List* params = f->Params();
  for (std::int32_t p = 1; p <= params->Count(); ++p) {
    Owned<d_Object> o = params->GetObjectAt(p);
    auto* v = dynamic_cast<TVariable*>(o.get());
    if (v == nullptr) continue;
    list.push_back(TFormalParam::CreateForType(VarTypeToExpType(v->TypeCode()),
                                               LoadTypeDef(v->Database(), v->TypeDefOid())));
  }
  return list;
}

bool TideVarProc::IsFunction(d_Object* object) { return dynamic_cast<TFunction*>(object) != nullptr; }

std::string TideVarProc::GetCodeName(d_Object* object) {
  if (object == nullptr) return "?";
  if (dynamic_cast<TIterParam*>(object) != nullptr || dynamic_cast<TIndependentVar*>(object) != nullptr)
    return TVarProcessor::GetCodeName(object);
  if (dynamic_cast<TVariable*>(object) != nullptr || dynamic_cast<TFunction*>(object) != nullptr ||
      dynamic_cast<TActiveDynObject*>(object) != nullptr || dynamic_cast<TBChartNode*>(object) != nullptr)
    return NameOf(object);
  return "?";
}

// --- Built-in names --------------------------------------------------------------------------------

int TideVarProc::FindPredefFunction(const std::string& name) {
  const std::string upper = AsciiUpper(name);
  if (upper == "TIME") return TimeCode;
  if (upper == "LOCALTIME") return LocalTimeCode;
  if (upper == "DELAY") return DelayCode;
  if (upper == "FINALIZED") return FinalizedCode;
  return TVarProcessor::FindPredefFunction(name);
}

int TideVarProc::FindPredefProc(const std::string& name) {
  if (AsciiUpper(name) == "INPUTVAR") return InputVarCode;
  return TVarProcessor::FindPredefProc(name);
}

TExpType TideVarProc::GetPredefType(int index) {
  switch (index) {
    case TimeCode:
    case LocalTimeCode: return doubleET;
    case DelayCode: return operET;
    case FinalizedCode: return booleanET;
    default: return TVarProcessor::GetPredefType(index);
  }
}

TypeDefPtr TideVarProc::GetPredefTypeDef(int index, const TArgList& args) {
  if (index != DelayCode) return TVarProcessor::GetPredefTypeDef(index, args);
  TExpression* first = args.empty() ? nullptr : args[0];
  if (dynamic_cast<TAnyVarRef*>(first) == nullptr) throw TExpError(kDelayArgument);
  if (first->GetExpType() != vectorET) return nullptr;
  TypeDefPtr def = first->GetTypeDef();
  const std::int32_t rows = def && def->Rows() > 0 ? def->Rows() : 0;
  return MakeTypeDef(Database(), vectorET, rows, 1);
}

TFormalParamList TideVarProc::GetPredefParams(int index) {
  TFormalParamList list;
  switch (index) {
    case TimeCode:
    case LocalTimeCode: break;
    case DelayCode:
      list.push_back(std::make_unique<TFormalParam>(NumericTypes | TExpTypes{vectorET}));
      list.push_back(std::make_unique<TFormalParam>(NumericTypes));
      break;
    case FinalizedCode: list.push_back(std::make_unique<TOptionalFormalParam>(ObjectTypes)); break;
    case InputVarCode: list.push_back(std::make_unique<TFormalParam>(ValueTypes)); break;
    default: return TVarProcessor::GetPredefParams(index);
  }
  return list;
}

std::string TideVarProc::GetPredefCodeName(int index, int argCount) {
  switch (index) {
    case TimeCode: return "Time";
    case LocalTimeCode: return "LocalTime";
    case DelayCode: return "Delay";
    case FinalizedCode: return "Finalized";
    default: return TVarProcessor::GetPredefCodeName(index, argCount);
  }
}

std::string TideVarProc::GetPredefProcCodeName(int code) {
  if (code == InputVarCode) return "InputVar";
  return TVarProcessor::GetPredefProcCodeName(code);
}

bool TideVarProc::NeedsProcArgCheck(int code) { return code == InputVarCode || TVarProcessor::NeedsProcArgCheck(code); }

bool TideVarProc::CheckProcArgs(int code, const TArgList& args) {
  if (code != InputVarCode) return TVarProcessor::CheckProcArgs(code, args);
  if (args.size() != 1) return false;
  auto* ref = dynamic_cast<TVarRef*>(args[0]);
  return ref != nullptr && ref->Target() != nullptr && dynamic_cast<TParameter*>(ref->Target()) == nullptr;
}

// --- Identifiers -------------------------------------------------------------------------------------

bool TideVarProc::SignalHasParam(d_Object* variable, const std::string& name) {
  auto* v = dynamic_cast<TVariable*>(variable);
  if (v == nullptr || v->TypeCode() != 11) return false;
  TypeDefPtr def = LoadTypeDef(v->Database(), v->TypeDefOid());
  if (!def) return false;
  for (d_Object* m : def->Members())
    if (auto* p = dynamic_cast<TTypeDef*>(m); p != nullptr && p->Name() == name) return true;
  return false;
}

bool TideVarProc::CheckNewIdentifier(TNamedObject* object) {
  if (object == nullptr) return false;
  const std::string& name = object->NameText();
  if (TScaner::KeywordIndex(name) >= 0) {
    message_ = "\"" + name + "\"" + kKeywordMessage;
    return false;
  }
  if (!TScaner::IsIdentifier(name)) {
    message_ = kBadIdentifier + name;
    return false;
  }
  bool refused = false;
  if (auto* sp = dynamic_cast<TSParam*>(object)) {
    Owned<d_Object> signal = OidIsAssigned(sp->Signal()->GetTarget())
                                 ? Own(sp->Database()->LoadObject(sp->Signal()->GetTarget()))
                                 : nullptr;
    refused = SignalHasParam(signal.get(), name);
  } else {
    const auto& locals = Locals();
    const std::size_t stop = markedLocals_ >= 0 ? std::min<std::size_t>(markedLocals_, locals.size()) : 0;
    for (std::size_t i = locals.size(); i > stop && !refused; --i) {
      d_Object* e = locals[i - 1];
      refused = NameOf(e) == name && e->Oid() != object->Oid();
    }
    for (TTypeDef* t : enumTypes_)
      for (d_Object* m : t->Members())
        if (!refused && m->AsText() == name && m->Oid() != object->Oid()) refused = true;
  }
  if (refused) message_ = kUsedIdentifier + name;
  return !refused;
}

void TideVarProc::MarkGlobals() {
  markedLocals_ = static_cast<std::int64_t>(Locals().size());
  markedFunctions_ = static_cast<std::int64_t>(Functions().size());
}

d_Object* TideVarProc::FindMarked(TNamedObject* object) {
  if (object == nullptr || markedLocals_ < 0) return nullptr;
  const std::string& name = object->NameText();
  const auto& locals = Locals();
  for (std::size_t i = std::min<std::size_t>(markedLocals_, locals.size()); i > 0; --i) {
    d_Object* e = locals[i - 1];
    if (NameOf(e) == name && e->Oid() != object->Oid()) return e;
  }
  const auto& functions = Functions();
  for (std::size_t i = std::min<std::size_t>(markedFunctions_, functions.size()); i > 0; --i) {
    d_Object* e = functions[i - 1];
    if (NameOf(e) == name && e->Oid() != object->Oid()) return e;
  }
  return nullptr;
}

void TideVarProc::AddEnumType(TTypeDef* type) {
  if (type != nullptr) enumTypes_.push_back(type);
}

}  // namespace tq
