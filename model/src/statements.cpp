#include <tq/model/statements.h>

#include <unordered_set>
#include <utility>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/lang/expression.h>

namespace tq {

namespace {

// Whether the reference names a stored expression node (a target node), not a variable.
bool NamesNode(d_Database* db, d_Ref& ref) {
  const TOID id = ref.GetTarget();
  return db != nullptr && OidIsAssigned(id) && !OidIsVirtual(id) && (db->GetKind(id) & 0x7F) == kinds::Expression;
}

// After the statement's own parts: the node the reference names goes too.
void DeleteNode(d_Database* db, d_Ref& ref) {
  if (NamesNode(db, ref)) db->DeleteObjectById(ref.GetTarget());
}

// The copy's reference names a stored copy of the node (the same node while copies share their
// trees).
void CopyNode(d_Database* db, d_Ref& from, d_Ref& to) {
  if (NamesNode(db, from)) to.SetTarget(TExpression::CopyStored(db, from.GetTarget()));
}

}  // namespace

void TAssignStm::DeleteParts() {
  TStatement::DeleteParts();
  DeleteNode(Database(), *Target());
}

void TAssignStm::CopyTo(d_Object* target) {
  TStatement::CopyTo(target);
  if (auto* t = dynamic_cast<TAssignStm*>(target); t != nullptr && t != this)
    CopyNode(Database(), *Target(), *t->Target());
}

void TSendStm::DeleteParts() {
  TStatement::DeleteParts();
  DeleteNode(Database(), *Signal());
}

void TSendStm::CopyTo(d_Object* target) {
  TStatement::CopyTo(target);
  if (auto* t = dynamic_cast<TSendStm*>(target); t != nullptr && t != this)
    CopyNode(Database(), *Signal(), *t->Signal());
}

void TideStatement::DeleteStatementLists(d_List* list) {
  if (list == nullptr || list->Database() == nullptr) return;
  d_Database* db = list->Database();
  // The statements still to visit, loaded; the lists of the caller's own list are walked first.
  std::vector<Owned<d_Object>> pending;
  std::unordered_set<TOID> seen;
  auto queueElements = [&](d_List* stms) {
    const std::int32_t saved = stms->Position();
    stms->First();
    std::vector<TOID> ids;
    while (!stms->AtEnd()) ids.push_back(stms->NextOID());
    stms->Seek(saved);
    // Reversed, so that statements are visited in text order.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
      if (OidIsNull(*it) || !seen.insert(*it).second) continue;
      Owned<d_Object> stm = Own(db->LoadObject(*it));
      // A list may hold other objects (stored strings); they have nothing to walk.
      if (stm != nullptr && dynamic_cast<TStatement*>(stm.get()) != nullptr) pending.push_back(std::move(stm));
    }
  };
  queueElements(list);
  while (!pending.empty()) {
    Owned<d_Object> stm = std::move(pending.back());
    pending.pop_back();
    d_Object* s = stm.get();
    if (auto* call = dynamic_cast<TProcCall*>(s)) {
      call->Args()->DeleteAll();
    } else if (auto* send = dynamic_cast<TSendStm*>(s)) {
      send->Args()->DeleteAll();
    } else if (auto* when = dynamic_cast<TWhenAlt*>(s)) {
      when->Choices()->DeleteAll();
      queueElements(when->Stms());
    } else if (auto* loop = dynamic_cast<TLoopStm*>(s)) {
      queueElements(loop->Body());
    } else if (auto* alt = dynamic_cast<TIfAlt*>(s)) {
      queueElements(alt->Stms());
    } else if (auto* ifs = dynamic_cast<TIfStm*>(s)) {
      queueElements(ifs->ElseStms());
      queueElements(ifs->Alts());
    } else if (auto* cases = dynamic_cast<TCaseStm*>(s)) {
      queueElements(cases->Others());
      queueElements(cases->Alts());
    }
  }
}

}  // namespace tq
