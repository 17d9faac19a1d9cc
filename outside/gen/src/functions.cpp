#include "functions.h"

#include <algorithm>

#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/element_ids.h>
#include <tq/model/equations.h>
#include <tq/model/model_class.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/schema_database.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>
#include <tq/project/project_base.h>

#include "class_system.h"
#include "filler.h"
#include "flatten.h"
#include "gen_error.h"

namespace tq::gen {

namespace {

// Statements nested deeper are refused (their translation recurses).
constexpr int kMaxNesting = 200;

PasType TypeOfCode(int code, const std::string& name) {
  switch (code) {
    case 1: return PasType::Real;
    case 2:
    case 3:
    case 4:
    case 8: return PasType::Int;
    case 5: return PasType::Bool;
    case 6:
    case 7: return PasType::Str;
    default: break;
  }
  Refuse(msg::UnsupportedConstruct, {"тип в функции", name});
}

Owned<d_Object> LoadAny(d_Database* db, TOID id) {
  if (OidIsNull(id)) return nullptr;
  try {
    if (db->GetKind(id) == 18) return Owned<d_Object>(TExpression::LoadStored(db, id));
    return Own(db->LoadObject(id));
  } catch (const Exception&) {
    return nullptr;
  }
}

// The body of one function: its statements as Pascal with holes, its temporaries and loop variables.
class BodyWriter {
 public:
  BodyWriter(d_Database* db, std::map<TOID, std::string>& locals, std::vector<std::string>& loopVars)
      : db_(db), locals_(locals), loopVars_(loopVars), tr_(NameOf) {}

  Code List(d_List* list, int depth) {
    if (depth > kMaxNesting) Refuse(msg::UnsupportedConstruct, {"операторы", "вложенность глубже 200"});
    Code out;
    for (TOID id : ElementIds(list)) {
      Owned<d_Object> element = LoadAny(db_, id);
      if (auto* s = dynamic_cast<TStatement*>(element.get())) out += One(s, depth);
    }
    return out;
  }
  Side Value(TOID id) {
    Owned<TExpression> e = TExpression::LoadOwned(db_, id);
    if (!e) Refuse(msg::Internal, {"выражение " + OidToStr(id) + " не читается"});
    return tr_.Translate(e.get());
  }
  Temps& UsedTemps() { return tr_.UsedTemps(); }

 private:
  std::string LocalName(TOID id, const std::string& what) {
    auto it = locals_.find(id);
    if (it == locals_.end()) Refuse(msg::UnsupportedConstruct, {"присваивание в функции", what});
    return it->second;
  }

  Code One(TStatement* s, int depth) {
    if (auto* a = dynamic_cast<TAssignStm*>(s)) {
      Owned<d_Object> target = LoadAny(db_, a->Target()->GetTarget());
      auto* v = dynamic_cast<TVariable*>(target.get());
      if (v == nullptr) Refuse(msg::UnsupportedConstruct, {"присваивание в функции", "не переменной"});
      const std::string name = LocalName(v->Oid(), v->NameText());
      Side value = Value(a->ExprOid());
      return value.pre + "  " + name + " := " + ExprTranslator::Convert(value, TypeOfCode(v->TypeCode(), v->NameText())) + ";\n";
    }
    if (auto* r = dynamic_cast<TReturnStm*>(s)) {
      if (OidIsNull(r->ExprOid())) return Code("  Exit;\n");
      Side value = Value(r->ExprOid());
      return value.pre + "  Exit(" + ExprTranslator::Convert(value, result_) + ");\n";
    }
    if (auto* i = dynamic_cast<TIfStm*>(s)) {
      // Each further condition (and its statements) is worked out only when the earlier ones fail.
      Code tail = List(i->ElseStms(), depth + 1);
      const std::vector<TOID> alts = ElementIds(i->Alts());
      for (auto it = alts.rbegin(); it != alts.rend(); ++it) {
        Owned<TIfAlt> alt = FetchSchemaAs<TIfAlt>(db_, *it);
        if (!alt) continue;
        Side c = Value(alt->CondOid());
        tail = c.pre + "  if " + c.value + " then begin\n" + List(alt->Stms(), depth + 1) + "  end else begin\n" + tail +
               "  end;\n";
      }
      return tail;
    }
    if (auto* l = dynamic_cast<TLoopStm*>(s)) {
      if (OidIsAssigned(l->LoopVarOid())) {
        const std::string k = "k" + std::to_string(loopVars_.size() + 1);
        loopVars_.push_back(k);
        locals_[l->LoopVarOid()] = k;
        Code body = List(l->Body(), depth + 1);
        Side from = Value(l->FromOid()), to = Value(l->ToOid());
        return from.pre + to.pre + "  for " + k + " := " + ExprTranslator::Convert(from, PasType::Int) + " to " +
               ExprTranslator::Convert(to, PasType::Int) + " do begin\n" + body + "  end;\n";
      }
      Code body = List(l->Body(), depth + 1);
      if (OidIsAssigned(l->WhileOid())) {
        Side c = Value(l->WhileOid());
        return "  while True do begin\n" + c.pre + "  if not " + c.value + " then Break;\n" + body + "  end;\n";
      }
      return "  while True do begin\n" + body + "  end;\n";
    }
    if (auto* x = dynamic_cast<TExitStm*>(s)) {
      if (OidIsNull(x->CondOid())) return Code("  Break;\n");
      Side c = Value(x->CondOid());
      return c.pre + "  if " + c.value + " then Break;\n";
    }
    if (auto* c = dynamic_cast<TCaseStm*>(s)) {
      Owned<d_Object> selector = LoadAny(db_, c->Selector()->GetTarget());
      auto* v = dynamic_cast<TVariable*>(selector.get());
      if (v == nullptr) Refuse(msg::UnsupportedConstruct, {"case", "выбор не по переменной"});
      Ref sel;
      sel.variable = v->Oid();
      Code tail = List(c->Others(), depth + 1);
      const std::vector<TOID> alts = ElementIds(c->Alts());
      for (auto it = alts.rbegin(); it != alts.rend(); ++it) {
        Owned<TWhenAlt> alt = FetchSchemaAs<TWhenAlt>(db_, *it);
        if (!alt) continue;
        Code pre, cond;
        for (TOID choice : ElementIds(alt->Choices())) {
          Side ch = Value(choice);
          pre += ch.pre;
          cond += (cond.Empty() ? "(" : " or (") + Code().Add(sel) + " = " + ch.value + ")";
        }
        if (cond.Empty()) cond = Code("False");
        tail = pre + "  if " + cond + " then begin\n" + List(alt->Stms(), depth + 1) + "  end else begin\n" + tail +
               "  end;\n";
      }
      return tail;
    }
    if (auto* p = dynamic_cast<TProcCall*>(s)) {
      if (p->ProcCode() != 0 || OidIsNull(p->Proc()->GetTarget()))
        Refuse(msg::UnsupportedFunction, {"процедура " + std::to_string(p->ProcCode())});
      Code pre, args;
      for (TOID a : ElementIds(p->Args())) {
        Side v = Value(a);
        pre += v.pre;
        args += (args.Empty() ? "" : ", ") + v.value;
      }
      Ref f;
      f.kind = Ref::Kind::Function;
      f.variable = p->Proc()->GetTarget();
      Code call = Code("  ").Add(f);
      if (!args.Empty()) call += "(" + args + ")";
      return pre + call + ";\n";
    }
    if (dynamic_cast<TComment*>(s) != nullptr) return Code();
    if (dynamic_cast<TSendStm*>(s) != nullptr) Refuse(msg::UnsupportedConstruct, {"send", "посылка сигнала в функции"});
    Refuse(msg::UnsupportedConstruct, {"оператор", "неизвестный вид"});
  }

 public:
  PasType result_ = PasType::None;

 private:
  d_Database* db_;
  std::map<TOID, std::string>& locals_;
  std::vector<std::string>& loopVars_;
  ExprTranslator tr_;
};

}  // namespace

FunctionUnit::FunctionUnit(TtqlBase& db, const Flattener& flat, const FlatModel& model)
    : db_(db), flat_(flat), model_(model) {}

int FunctionUnit::BindingNodeOf(TOID function, int node) {
  for (int n = node; n >= 0; n = model_.nodes[n].enclosing) {
    auto [it, fresh] = classFunctions_.try_emplace(n);
    if (fresh) {
      Owned<TtqADOClass> cls = FetchSchemaAs<TtqADOClass>(&db_, model_.nodes[n].classId);
      if (cls)
        for (Owned<TFunction>& f : cls->GetFunctions(0)) it->second.push_back(f->Oid());
    }
    if (std::find(it->second.begin(), it->second.end(), function) != it->second.end()) return n;
  }
  for (TOID id : ElementIds(db_.FPL()))
    if (id == function) return -1;
  Refuse(msg::UnsupportedFunction, {"вне модели: " + OidToStr(function)});
}

std::string FunctionUnit::NameOf(TOID function, int node) {
  const int binding = BindingNodeOf(function, node);
  auto [it, fresh] = index_.try_emplace({function, binding}, bindings_.size());
  if (fresh) bindings_.push_back({function, binding, "uf_" + std::to_string(bindings_.size() + 1)});
  return bindings_[it->second].name;
}

std::string FunctionUnit::Translate(Binding& b) {
  Owned<TFunction> f = FetchSchemaAs<TFunction>(&db_, b.function);
  if (!f) Refuse(msg::Internal, {"функция " + OidToStr(b.function) + " не читается"});
  const std::string name = f->NameText();
  if (f->IsExternal()) Refuse(msg::UnsupportedFunction, {name + " (внешняя)"});
  if (f->IsNotCompiled()) Refuse(msg::UnsupportedConstruct, {"функция " + name, "не откомпилирована"});
  std::unique_ptr<TVarProcessor> scope;
  if (b.node >= 0) {
    Owned<TActiveDynObjectClass> cls = FetchSchemaAs<TActiveDynObjectClass>(&db_, model_.nodes[b.node].classId);
    scope = scopes_.MakeScope(*cls);
  } else {
    scope = std::make_unique<TprjVarProc>(&db_);
  }
  VarProcessorScope in(scope.get());
  std::map<TOID, std::string> locals;
  std::vector<std::string> loopVars;
  std::string params, declarations;
  int k = 0;
  for (TOID id : ElementIds(f->Params())) {
    Owned<TFParam> p = FetchSchemaAs<TFParam>(&db_, id);
    if (!p) continue;
    const std::string pname = "p" + std::to_string(++k);
    locals[id] = pname;
    const char* mode = p->Mode() == 1 ? "out " : p->Mode() == 2 ? "var " : "";
    params += (params.empty() ? "" : "; ") + std::string(mode) + pname + ": " +
              PasTypeName(TypeOfCode(p->TypeCode(), p->NameText()));
  }
  BodyWriter body(&db_, locals, loopVars);
  Code init;
  k = 0;
  for (TOID id : ElementIds(f->Locals())) {
    Owned<TVariable> l = FetchSchemaAs<TVariable>(&db_, id);
    if (!l) continue;
    const std::string lname = "l" + std::to_string(++k);
    locals[id] = lname;
    const PasType t = TypeOfCode(l->TypeCode(), l->NameText());
    declarations += "  " + lname + ": " + PasTypeName(t) + ";\n";
    if (OidIsAssigned(l->InitOid())) {
      Side v = body.Value(l->InitOid());
      init += v.pre + "  " + lname + " := " + ExprTranslator::Convert(v, t) + ";\n";
    }
  }
  const bool procedure = f->ResultType() == 0;
  if (!procedure) body.result_ = TypeOfCode(f->ResultType(), name);
  const Code statements = body.List(f->Body(), 0);
  for (const std::string& lv : loopVars) declarations += "  " + lv + ": LongInt;\n";
  std::string heading = (procedure ? "procedure " : "function ") + b.name;
  if (!params.empty()) heading += "(" + params + ")";
  if (!procedure) heading += ": " + std::string(PasTypeName(body.result_));
  heading += ";";
  std::string temps = TempDeclarations(body.UsedTemps());
  if (!declarations.empty()) temps = (temps.empty() ? "var\n" : temps) + declarations;
  Filler fill(flat_, model_, this);
  std::string text = "{ " + name + (b.node >= 0 ? " of " + model_.nodes[b.node].Display() : std::string()) + " }\n" +
                     heading + "\n" + temps + "begin\n";
  if (!procedure) text += std::string("  Result := ") + (body.result_ == PasType::Str ? "''" : body.result_ == PasType::Bool ? "False" : "0") + ";\n";
  text += fill.Fill(b.node, init, locals) + fill.Fill(b.node, statements, locals) + "end;\n\n";
  return heading + "\n" + text;
}

std::string FunctionUnit::Unit(const std::string& header) {
  std::string interface, implementation;
  // Translating one function may ask for others: until every one asked for is done.
  for (std::size_t k = 0; k < bindings_.size(); ++k) {
    if (bindings_[k].done) continue;
    bindings_[k].done = true;
    Binding b = bindings_[k];
    const std::string both = Translate(b);
    const auto cut = both.find('\n');
    interface += both.substr(0, cut + 1);
    implementation += both.substr(cut + 1);
  }
  return "unit mdl_func;\n" + header + "\ninterface\n\nuses\n  tqrt_base, tqrt_mat;\n\n" + interface +
         "\nimplementation\n\nuses\n  tqrt_math, tqrt_run;\n\n" + implementation + "end.\n";
}

}  // namespace tq::gen
