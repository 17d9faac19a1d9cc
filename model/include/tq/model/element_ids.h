#pragma once
// The ids a stored list holds, taken out before its elements are loaded, and its elements loaded
// by their stored classes.

#include <type_traits>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/list.h>

namespace tq {

// The ids of a list's elements in list order (none for a null list); the list's cursor is left
// where it was.
std::vector<TOID> ElementIds(d_List* list);

// Every element of the list, loaded by its stored class, tagged and appended to out. An element that
// does not load as a T is a damaged base: the database error SchemaRecord at its id. The ids may
// be given, read from the list already.
template <class T>
void AppendElements(d_List* list, const std::vector<TOID>& ids, std::uint8_t tag, std::vector<Owned<T>>& out) {
  // The element is told by its class value (T must declare its own, or a T's ancestor would pass).
  static_assert(std::is_same_v<decltype(&T::Class), const ClassInfo* (T::*)() const>, "T declares no class value");
  d_Database& db = list->Db();
  for (TOID id : ids) {
    if (OidIsNull(id)) continue;
    Owned<d_Object> loaded = Own(db.LoadObject(id));
    if (ClassCast<T>(loaded.get()) == nullptr) db.RaiseErrorAt(tqberr::SchemaRecord, id);
    Owned<T> element(static_cast<T*>(loaded.release()));
    element->SetTag(tag);
    out.push_back(std::move(element));
  }
}
template <class T>
void AppendElements(d_List* list, std::uint8_t tag, std::vector<Owned<T>>& out) {
  AppendElements(list, ElementIds(list), tag, out);
}

}  // namespace tq
