#include <tq/model/statements.h>

#include <unordered_set>
#include <utility>
#include <vector>

#include <tq/base/database.h>

namespace tq {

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
