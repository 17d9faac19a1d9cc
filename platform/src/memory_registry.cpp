/*
 * Keeps a registry tree in memory as a flat map from upper-cased key paths to their values, so
 * lookups ignore ASCII case while the first spelling survives for Dump. Creating, deleting and
 * writing ask Change first, which counts changes and refuses them once a budget is spent. A key
 * has to be created before a value can be written to it; Seed does both outside the budget.
 */
#include <tq/platform/memory_registry.h>

#include <tq/base/text.h>

#include "trim.h"

namespace tq {

// A negative changesLeft_ means no limit. With 2 left, two changes pass and the third returns
// false without being counted.
bool MemoryRegistry::Change() {
  if (changesLeft_ == 0) return false;
  if (changesLeft_ > 0) --changesLeft_;
  ++changes_;
  return true;
}

const MemoryRegistry::Key* MemoryRegistry::Find(std::string_view key) const {
  const auto it = keys_.find(AsciiUpper(TrimKeyPath(key)));
  return it == keys_.end() ? nullptr : &it->second;
}

bool MemoryRegistry::KeyExists(std::string_view key) const { return Find(key) != nullptr; }

bool MemoryRegistry::CreateKey(std::string_view key) {
  const std::string path(TrimKeyPath(key));
  // A key that is already there costs no change, and a whole missing chain costs just one.
  if (Find(path) != nullptr) return true;
  if (!Change()) return false;
  // The key and each key above it, the root first.
  std::size_t end = 0;
  for (;;) {
    const std::string part = path.substr(0, end);
    // For A\B\C the parts are the empty root, A, A\B and A\B\C. try_emplace leaves a key that
    // exists alone, with its values and spelling.
    keys_.try_emplace(AsciiUpper(part), Key{part, {}});
    if (end >= path.size()) break;
    end = path.find('\\', end + 1);
    if (end == std::string::npos) end = path.size();
  }
  return true;
}

bool MemoryRegistry::DeleteKey(std::string_view key) {
  const std::string upper = AsciiUpper(TrimKeyPath(key));
  // Deleting a key that isn't there succeeds and costs nothing.
  if (Find(upper) == nullptr) return true;
  if (!Change()) return false;
  std::erase_if(keys_, [&](const auto& entry) { return IsKeyBelow(entry.first, upper, '\\'); });
  return true;
}

bool MemoryRegistry::ValueExists(std::string_view key, std::string_view name) const {
  const Key* k = Find(key);
  return k != nullptr && k->values.contains(AsciiUpper(name));
}

template <class T>
RegValue<T> MemoryRegistry::Read(std::string_view key, std::string_view name) const {
  const Key* k = Find(key);
  if (k == nullptr) return {};
  const auto it = k->values.find(AsciiUpper(name));
  if (it == k->values.end()) return {};
  const T* value = std::get_if<T>(&it->second.second);
  // The stored type must match exactly: a number read as text gives WrongType, not a converted
  // text.
  if (value == nullptr) return {RegStatus::WrongType, {}};
  return {RegStatus::Ok, *value};
}

RegValue<std::string> MemoryRegistry::ReadString(std::string_view key, std::string_view name) const {
  return Read<std::string>(key, name);
}

RegValue<std::int32_t> MemoryRegistry::ReadInt(std::string_view key, std::string_view name) const {
  return Read<std::int32_t>(key, name);
}

bool MemoryRegistry::Write(std::string_view key, std::string_view name, Value value) {
  const auto it = keys_.find(AsciiUpper(TrimKeyPath(key)));
  // The key is tested before Change is called, so a write to a missing key uses up no change.
  if (it == keys_.end() || !Change()) return false;
  // value is copied here, not moved, because it is still needed below when the name exists. An
  // existing name keeps its first spelling.
  auto [slot, added] = it->second.values.try_emplace(AsciiUpper(name), std::string(name), value);
  if (!added) slot->second.second = std::move(value);
  return true;
}

bool MemoryRegistry::WriteString(std::string_view key, std::string_view name, std::string_view value) {
  return Write(key, name, std::string(value));
}

bool MemoryRegistry::WriteInt(std::string_view key, std::string_view name, std::int32_t value) {
  return Write(key, name, value);
}

void MemoryRegistry::Seed(std::string_view key, std::string_view name, Value value) {
  const int left = changesLeft_, changes = changes_;
  // The limit is lifted for the two calls below, then both counters are put back, so seeding
  // leaves no trace in them.
  changesLeft_ = -1;
  CreateKey(key);
  Write(key, name, std::move(value));
  changesLeft_ = left;
  changes_ = changes;
}

void MemoryRegistry::Set(std::string_view key, std::string_view name, std::string_view value) {
  Seed(key, name, std::string(value));
}

void MemoryRegistry::Set(std::string_view key, std::string_view name, std::int32_t value) { Seed(key, name, value); }

std::string MemoryRegistry::Dump() const {
  std::string out;
  for (const auto& [upper, key] : keys_) {
    for (const auto& [upperName, entry] : key.values) {
      out += key.spelling + "\\" + entry.first + " = ";
      if (const auto* text = std::get_if<std::string>(&entry.second))
        out += "\"" + *text + "\"";
      else
        out += std::to_string(std::get<std::int32_t>(entry.second));
      out += "\n";
    }
  }
  return out;
}

}  // namespace tq
