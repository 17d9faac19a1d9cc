#include <tq/platform/memory_registry.h>

#include <tq/base/text.h>

namespace tq {

namespace {

// The key path without separators at its ends, upper-cased for comparison.
std::string Trimmed(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return std::string(key);
}

bool IsBelow(const std::string& path, const std::string& key) {
  return key.empty() || path == key || (path.size() > key.size() && path.compare(0, key.size(), key) == 0 &&
                                        path[key.size()] == '\\');
}

}  // namespace

bool MemoryRegistry::Change() {
  if (changesLeft_ == 0) return false;
  if (changesLeft_ > 0) --changesLeft_;
  ++changes_;
  return true;
}

const MemoryRegistry::Key* MemoryRegistry::Find(std::string_view key) const {
  const auto it = keys_.find(AsciiUpper(Trimmed(key)));
  return it == keys_.end() ? nullptr : &it->second;
}

bool MemoryRegistry::KeyExists(std::string_view key) const { return Find(key) != nullptr; }

bool MemoryRegistry::CreateKey(std::string_view key) {
  const std::string path = Trimmed(key);
  if (Find(path) != nullptr) return true;
  if (!Change()) return false;
  // The key and each key above it, the root first.
  std::size_t end = 0;
  for (;;) {
    const std::string part = path.substr(0, end);
    keys_.try_emplace(AsciiUpper(part), Key{part, {}});
    if (end >= path.size()) break;
    end = path.find('\\', end + 1);
    if (end == std::string::npos) end = path.size();
  }
  return true;
}

bool MemoryRegistry::DeleteKey(std::string_view key) {
  const std::string upper = AsciiUpper(Trimmed(key));
  if (Find(upper) == nullptr) return true;
  if (!Change()) return false;
  std::erase_if(keys_, [&](const auto& entry) { return IsBelow(entry.first, upper); });
  return true;
}

bool MemoryRegistry::ValueExists(std::string_view key, std::string_view name) const {
  const Key* k = Find(key);
  return k != nullptr && k->values.contains(AsciiUpper(name));
}

RegValue<std::string> MemoryRegistry::ReadString(std::string_view key, std::string_view name) const {
  const Key* k = Find(key);
  if (k == nullptr) return {};
  const auto it = k->values.find(AsciiUpper(name));
  if (it == k->values.end()) return {};
  const auto* text = std::get_if<std::string>(&it->second.second);
  if (text == nullptr) return {RegStatus::WrongType, {}};
  return {RegStatus::Ok, *text};
}

RegValue<std::int32_t> MemoryRegistry::ReadInt(std::string_view key, std::string_view name) const {
  const Key* k = Find(key);
  if (k == nullptr) return {};
  const auto it = k->values.find(AsciiUpper(name));
  if (it == k->values.end()) return {};
  const auto* number = std::get_if<std::int32_t>(&it->second.second);
  if (number == nullptr) return {RegStatus::WrongType, 0};
  return {RegStatus::Ok, *number};
}

bool MemoryRegistry::Write(std::string_view key, std::string_view name, Value value) {
  const auto it = keys_.find(AsciiUpper(Trimmed(key)));
  if (it == keys_.end() || !Change()) return false;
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

void MemoryRegistry::Set(std::string_view key, std::string_view name, std::string_view value) {
  const int left = changesLeft_, changes = changes_;
  changesLeft_ = -1;
  CreateKey(key);
  WriteString(key, name, value);
  changesLeft_ = left;
  changes_ = changes;
}

void MemoryRegistry::Set(std::string_view key, std::string_view name, std::int32_t value) {
  const int left = changesLeft_, changes = changes_;
  changesLeft_ = -1;
  CreateKey(key);
  WriteInt(key, name, value);
  changesLeft_ = left;
  changes_ = changes;
}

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
