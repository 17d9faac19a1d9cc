// The whole-project check and the check restricted to the classes a build of the model uses.
#include <tq/project/tide_base.h>

#include <exception>
#include <string>

#include <tq/lang/ambient.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_var.h>
#include <tq/model/instances.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>
#include <tq/project/check_driver.h>
#include <tq/project/package_writer.h>
#include <tq/project/texts.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/formula_analyser.h>

#include "stored_class.h"

namespace tq {

namespace {

std::int32_t CodeOf(TOID id) { return static_cast<std::int32_t>(id); }

// The cycle among the global constants' initial values, or an empty text when there is none. The
// loop is named from where it closed, each constant on it once.
std::string ConstantCycle(const std::vector<Owned<TVariable>>& constants) {
  TFormulaAnalyser analyser;
  for (const Owned<TVariable>& c : constants) analyser.AddFormula(c.get(), c->Oid(), c->InitOid());
  std::vector<d_Object*> path;
  if (analyser.Analyse(path) || path.empty()) return {};
  std::string text = std::string(projecttext::ConstantCycle) + ": ";
  for (std::size_t i = 0; i < path.size(); ++i) {
    // The path goes on past the loop to where the search began: the loop ends where it closed.
    if (i > 0 && path[i] == path.front()) break;
    if (i > 0) text += " => ";
    if (const auto* named = dynamic_cast<const TNamedObject*>(path[i])) text += named->NameText();
  }
  return text;
}

// The classes of this base that cls uses directly, in list order: the superclass and the classes of
// the component instances of cls and of each of its local classes (at any depth). Local classes
// themselves are checked with their enclosing class and are not among them.
std::vector<TOID> ClassesUsedBy(TActiveDynObjectClass& cls) {
  d_Database& db = cls.Db();
  std::vector<TOID> used;
  std::vector<TOID> locals;
  auto visit = [&](TActiveDynObjectClass& c) {
    auto take = [&](TOID id) {
      if (IsStoredClassAt(db, id)) used.push_back(id);
    };
    take(c.Reference()->GetTarget());
    for (TOID id : ElementIds(c.Structure()->Instances()))
      if (!OidIsNull(id)) take(FetchSchemaAs<TDevInst>(&db, id)->ClassRef()->GetTarget());
    for (TOID id : ElementIds(c.LocalClasses())) locals.push_back(id);
  };
  visit(cls);
  // The local classes at any depth, each once (a damaged base may list one twice, or its owner).
  std::set<TOID> met{cls.Oid()};
  for (std::size_t i = 0; i < locals.size(); ++i)
    if (IsStoredClassAt(db, locals[i]) && met.insert(locals[i]).second)
      visit(*FetchSchemaAs<TActiveDynObjectClass>(&db, locals[i]));
  return used;
}

}  // namespace

TideBase::TideBase() = default;

TideBase::~TideBase() = default;

void TideBase::CloseBase(bool save) {
  ClearRenamedSuperclass();
  TtqlBase::CloseBase(save);
}

bool TideBase::CheckProject(TErrorList& items) {
  bool ok = true;
  auto fail = [&](TOID id, std::string text) {
    items.push_back(std::make_unique<TErrorInfo>(CodeOf(id), std::move(text)));
    ok = false;
  };
  try {
    TprjVarProc scope(this);
    VarProcessorScope context(&scope);

    ShowReviewItem(projecttext::ReviewConstants);
    std::vector<Owned<TVariable>> constants;
    for (TOID id : ElementIds(CNL())) {
      if (OidIsNull(id)) continue;
      Owned<TVariable> v = OwnedCast<TVariable>(LoadOwned(id));
      if (!v) RaiseErrorAt(tqberr::SchemaRecord, id);
      constants.push_back(std::move(v));
    }
    // The cycle search comes first: working out a value on a cycle would follow it.
    if (std::string cycle = ConstantCycle(constants); !cycle.empty()) {
      fail(NullOid, std::move(cycle));
    } else {
      for (const Owned<TVariable>& c : constants) {
        std::string message;
        if (!TideVar::CheckInitialValue(c.get(), true, message)) fail(c->Oid(), std::move(message));
      }
    }

    ShowReviewItem(projecttext::ReviewFunctions);
    for (TOID id : ElementIds(FPL())) {
      if (!ok) break;
      if (OidIsNull(id)) continue;
      if (!FetchSchemaAs<TideAlgFunction>(this, id)->Check(items)) ok = false;
    }

    for (TOID id : ElementIds(CL())) {
      if (OidIsNull(id)) continue;
      Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(this, id);
      if (!IsClassUsed(*cls)) continue;
      ShowReviewItem(projecttext::ReviewClassPrefix + cls->NameText());
      if (!cls->CheckAsLoaded(items)) ok = false;
    }

    ShowReviewItem(projecttext::ReviewTestBench);
    const TOID model = PrjH() != nullptr ? PrjH()->ModelClass()->GetTarget() : NullOid;
    if (OidIsAssigned(model)) {
      Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(this, model);
      if (ok) ok = cls->CheckAsLoaded(items);
    }
  } catch (const std::exception& e) {
    fail(NullOid, MessageOf(e));
  }
  return ok;
}

bool TideBase::CheckUsedClasses(TErrorList& items) {
  // The set lives for this check only, however it ends; a set of an enclosing check comes back.
  struct SetScope {
    std::unique_ptr<UsedClasses>& slot;
    std::unique_ptr<UsedClasses> saved;
    ~SetScope() { slot = std::move(saved); }
  } scope{used_, std::move(used_)};
  used_ = std::make_unique<UsedClasses>();
  const TOID model = PrjH() != nullptr ? PrjH()->ModelClass()->GetTarget() : NullOid;
  if (IsStoredClassAt(*this, model)) CollectUsedClasses(*FetchSchemaAs<TideADOClass>(this, model));
  return CheckProject(items);
}

bool TideBase::IsClassUsed(const d_Object& cls) const {
  return !used_ || used_->keys.count({cls.Database(), cls.Oid()}) != 0;
}

void TideBase::CollectUsedClasses(TideADOClass& cls) {
  if (!used_) return;
  cls.Load();
  // Depth first without recursion: the classes still to visit, the next one last.
  d_Database* db = cls.Database();
  std::vector<TOID> pending;
  auto push = [&](TActiveDynObjectClass& from) {
    const std::vector<TOID> used = ClassesUsedBy(from);
    pending.insert(pending.end(), used.rbegin(), used.rend());
  };
  push(cls);
  while (!pending.empty()) {
    const TOID id = pending.back();
    pending.pop_back();
    if (id == cls.Oid() || !used_->keys.insert({db, id}).second) continue;
    used_->order.push_back(id);
    push(*FetchSchemaAs<TActiveDynObjectClass>(db, id));
  }
}

}  // namespace tq
