// The class check of the environment: everything a class owns, checked with the class's own name
// scope current, the findings gathered under one item per class.
#include <tq/project/ide_class.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kinds.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/chart_services.h>
#include <tq/model/class_varproc.h>
#include <tq/model/ide_var.h>
#include <tq/model/project.h>
#include <tq/model/project_database.h>
#include <tq/model/schema_database.h>
#include <tq/project/ide_instance.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

#include <tq/model/element_ids.h>
#include <tq/model/texts.h>
#include <tq/project/texts.h>
#include <tq/translate/texts.h>

#include "stored_class.h"

namespace tq {

namespace {

std::int32_t CodeOf(TOID id) { return static_cast<std::int32_t>(id); }

// The scopes a function of a class is checked in: the class's own scope over a fresh copy of it,
// or the scope of one of its behaviours.
class ClassFunctionScopes : public IFunctionScopes {
 public:
  std::unique_ptr<TideVarProc> MakeScope(TActiveDynObjectClass& cls, TBehav* behaviour) override {
    Owned<TtqADOClass> copy = FetchSchemaAs<TideADOClass>(cls.Database(), cls.Oid());
    if (behaviour != nullptr) return std::make_unique<TideBehavVarProc>(std::move(copy), behaviour);
    return std::make_unique<TideClassVarProc>(std::move(copy));
  }
};

// Why the scope refused the name: a name in use, or one that is a keyword or no identifier.
std::string Refusal(const TideVarProc& scope, const TNamedObject& object) {
  return scope.Message().empty() ? modeltext::UsedIdentifier + object.NameText() : scope.Message();
}

}  // namespace

struct TideADOClass::CheckRun {
  // The classes checked so far (a damaged base may list a class among its own local classes).
  std::set<std::pair<const d_Database*, TOID>> met;
  ClassFunctionScopes functionScopes;
  TideClassScopes sectionScopes;
};

bool TideADOClass::CheckNewElement(TNamedObject* object, std::string& message) {
  if (object == nullptr) return false;
  try {
    TideClassVarProc scope(*this);
    if (scope.CheckNewIdentifier(object)) return true;
    message = scope.Message();
  } catch (const std::exception& e) {
    message = MessageOf(e);
  }
  return false;
}

bool TideADOClass::Check(TErrorList& items) {
  CheckRun run;
  return CheckClass(items, run, 0, true);
}

bool TideADOClass::CheckAsLoaded(TErrorList& items) {
  CheckRun run;
  return CheckClass(items, run, 0, false);
}

bool TideADOClass::CheckClass(TErrorList& items, CheckRun& run, std::size_t depth, bool reload) {
  TErrorList nested;
  std::string message;
  bool ok = true;
  const std::int32_t code = CodeOf(Oid());
  const std::size_t contextDepth = ContextStackSwitch::Depth();
  try {
    if (reload) Load();
    run.met.insert({Database(), Oid()});
    const SuperclassChainCheck chain = CheckSuperclassChain();
    if (!chain.Sound()) {
      // A chain that dangles (a deleted superclass, or an external reference that does not
      // resolve) lacks what the class inherits; one that loops would be walked for ever.
      message = chain.end == SuperclassChainEnd::Dangling ? projecttext::NoSuperclass : translatetext::BadClass;
      ok = false;
    } else {
      // One scope for the whole check, the equation section's included (building it loads the
      // class's ancestors, enclosing classes and the classes of its instances).
      std::unique_ptr<TSectionClassVarProc> scope;
      try {
        scope = std::make_unique<TSectionClassVarProc>(*this);
      } catch (const std::exception&) {
        scope.reset();
      }
      if (!scope) {
        message = translatetext::BadClass;
        ok = false;
      } else {
        // The trees loaded in it (initial values, equations) share the variables it holds.
        scope->SetLendsVariables(true);
        VarProcessorScope context(scope.get());
        d_Database& db = Db();
        auto add = [&](TOID id, std::string text) {
          nested.push_back(std::make_unique<TErrorInfo>(CodeOf(id), std::move(text)));
          ok = false;
        };

        // The own variables: a name that hides an inherited one, the type, the initial value. The
        // scope has loaded them already and lends them by id (the table it keeps for the trees it
        // loads); a variable it does not hold is loaded here.
        std::unordered_map<TOID, Owned<TVariable>> loaded;
        auto variable = [&](TOID id) -> TVariable* {
          if (d_Object* held = scope->HeldObject(&db, id)) return static_cast<TVariable*>(held);
          if (auto it = loaded.find(id); it != loaded.end()) return it->second.get();
          Owned<TVariable> v = OwnedCast<TVariable>(db.LoadOwned(id));
          if (!v) db.RaiseErrorAt(tqberr::SchemaRecord, id);
          return loaded.emplace(id, std::move(v)).first->second.get();
        };
        // Each list's ids as the scope read them (else read here once); the second pass goes
        // through them in another order.
        std::vector<TOID> params, inputs, outputs, states, constants;
        // The variable of each id, in the same places (none for a null id): the second pass takes
        // them from here instead of asking the scope again.
        std::vector<TVariable*> paramVars, inputVars, outputVars, stateVars, constantVars;
        const std::vector<std::vector<TOID>>& read = scope->OwnListIds();
        const bool wasRead = read.size() == 5;
        // The value trees the value check loaded, in the order checked, walked again by the cycle
        // check: the last check of a variable listed twice holds its tree.
        std::vector<std::pair<TVariable*, Owned<TExpression>>> values;
        if (wasRead) {
          std::size_t listed = 0;
          for (const std::vector<TOID>& ids : read) listed += ids.size();
          values.reserve(listed);
        }
        // Each tree is lent to the scope as soon as it is checked, so that a value naming its
        // variable (x := p0) evaluates it instead of reading it again; given back before the trees go.
        struct GiveBackTrees {
          TideVarProc& scope;
          ~GiveBackTrees() { scope.ReturnValueTrees(); }
        } giveBack{*scope};
        const bool hasSuperclass = OidIsAssigned(Reference()->GetTarget());
        // Nothing the variables' checks do changes the class's options.
        const bool global = IsGlobal();
        for (auto [list, ids, vars, at] :
             {std::tuple{PL(), &params, &paramVars, 0}, std::tuple{IL(), &inputs, &inputVars, 2},
              std::tuple{OL(), &outputs, &outputVars, 3}, std::tuple{SL(), &states, &stateVars, 4},
              std::tuple{CL(), &constants, &constantVars, 1}}) {
          *ids = wasRead ? read[static_cast<std::size_t>(at)] : ElementIds(list);
          vars->assign(ids->size(), nullptr);
          for (std::size_t k = 0; k < ids->size(); ++k) {
            const TOID id = (*ids)[k];
            if (OidIsNull(id)) continue;
            TVariable* v = variable(id);
            (*vars)[k] = v;
            if (hasSuperclass && !scope->CheckNewIdentifier(v)) add(id, Refusal(*scope, *v));
            std::string text;
            if (!TideVar::CheckTypeDefinition(v, text)) add(id, text);
            values.emplace_back(v, nullptr);
            if (!TideVar::CheckInitialValue(v, global, text, values.back().second)) add(id, text);
            if (TExpression* tree = values.back().second.get()) scope->LendValueTree(v->Database(), v->InitOid(), tree);
          }
        }
        // The places of the checks by variable, in the order checked among equal ones (the trees stay
        // where they are).
        std::vector<std::pair<TVariable*, std::size_t>> checkOf;
        checkOf.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) checkOf.emplace_back(values[i].first, i);
        std::sort(checkOf.begin(), checkOf.end());
        auto valueOf = [&values, &checkOf](TVariable* v) -> TExpression* {
          auto it = std::upper_bound(checkOf.begin(), checkOf.end(), v,
                                     [](TVariable* key, const auto& entry) { return key < entry.first; });
          return it != checkOf.begin() && std::prev(it)->first == v ? values[std::prev(it)->second].second.get()
                                                                    : nullptr;
        };
        std::vector<TVariable*> own;
        std::vector<TExpression*> ownValues;
        own.reserve(values.size());
        ownValues.reserve(values.size());
        for (const std::vector<TVariable*>* vars : {&paramVars, &constantVars, &inputVars, &outputVars, &stateVars})
          for (TVariable* v : *vars)
            if (v != nullptr) {
              own.push_back(v);
              ownValues.push_back(valueOf(v));
            }
        if (std::string cycle; CheckInitCycles(cycle, own, ownValues)) add(Oid(), cycle);

        for (TOID id : ElementIds(Functions())) {
          if (OidIsNull(id)) continue;
          Owned<TideAlgFunction> f = FetchSchemaAs<TideAlgFunction>(&db, id);
          f->SetContext(this, nullptr);
          f->SetScopes(&run.functionScopes);
          if (!f->Check(nested)) ok = false;
        }

        // Local classes, each under its own name scope; a nesting deeper than the limit, or a
        // class met before in this run (a damaged base), is reported and not followed.
        for (TOID id : ElementIds(LocalClasses())) {
          if (!IsStoredClassAt(db, id)) continue;
          Owned<TideADOClass> local = FetchSchemaAs<TideADOClass>(&db, id);
          if (!scope->CheckNewIdentifier(local.get())) add(id, Refusal(*scope, *local));
          if (run.met.count({&db, id}) != 0) {
            add(id, translatetext::BadClass);
          } else if (depth + 1 > MaxLocalClassDepth) {
            add(id, projecttext::TooDeep);
          } else if (!local->CheckClass(nested, run, depth + 1, false)) {
            ok = false;
          }
        }

        // The section of this class as loaded above.
        TideContinuous section(*this, run.sectionScopes);
        if (!section.Check(nested, *scope)) ok = false;
        if (!chartServices().Check(*Chart(), nested)) ok = false;

        // The own instances the scope loaded are checked as they are (the check may change and write
        // one: it is then the object written); an instance it does not hold, or one listed twice,
        // is loaded here.
        // By id, the first the scope holds for an id first; a held instance once checked is not
        // handed out again.
        std::vector<std::pair<TOID, TideDevInst*>> instanceOf;
        instanceOf.reserve(scope->Instances().size());
        for (const Owned<TDevInst>& inst : scope->Instances())
          if (auto* ide = dynamic_cast<TideDevInst*>(inst.get()); ide != nullptr &&
                                                                  inst->Tag() == TideClassVarProc::OwnInstanceTag &&
                                                                  inst->Database() == &db && !OidIsVirtual(inst->Oid()))
            instanceOf.emplace_back(inst->Oid(), ide);
        std::stable_sort(instanceOf.begin(), instanceOf.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (TOID id : ElementIds(Structure()->Instances())) {
          if (OidIsNull(id)) continue;
          auto it = std::lower_bound(instanceOf.begin(), instanceOf.end(), id,
                                     [](const auto& e, TOID key) { return e.first < key; });
          if (it != instanceOf.end() && it->first == id && it->second != nullptr) {
            TideDevInst* held = std::exchange(it->second, nullptr);
            if (!held->Check(nested)) ok = false;
          } else if (!FetchSchemaAs<TideDevInst>(&db, id)->Check(nested)) {
            ok = false;
          }
        }
        for (TOID id : ElementIds(Structure()->Links())) {
          if (OidIsNull(id)) continue;
          if (!FetchSchemaAs<TideLink>(&db, id)->Check(nested)) ok = false;
        }

        // The model's check covers the instance of the model that the project header holds.
        auto* project = dynamic_cast<TTQP*>(&db);
        if (NameText() == "Model" && project != nullptr && project->PrjH() != nullptr) {
          const TOID root = project->PrjH()->RootInstance()->Oid();
          if (OidIsAssigned(root) && !FetchSchemaAs<TideDevInst>(&db, root)->Check(nested)) ok = false;
        }
      }
    }
  } catch (const std::exception& e) {
    message = MessageOf(e);
    ok = false;
  }
  // The scope guard has taken its context off already; a sub-check that left one on is undone too.
  if (ContextStackSwitch::Depth() > contextDepth) ContextStackSwitch::Unwind(contextDepth);
  if (!nested.empty() || !message.empty()) {
    auto item = std::make_unique<TErrorInfo>(code, message);
    for (std::unique_ptr<TErrorInfo>& n : nested) item->AddItem(std::move(n));
    items.push_back(std::move(item));
  }
  return ok;
}

}  // namespace tq
