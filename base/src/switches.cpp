#include <mutex>

#include <tq/base/switches.h>

namespace tq {

namespace {
struct Registry {
  std::mutex mutex;
  std::vector<SwitchEntry> entries;
};
Registry& GetRegistry() {
  static Registry r;
  return r;
}
}  // namespace

bool RegisterSwitch(std::string name, std::function<std::string()> read,
                    std::function<void(const std::string&)> restore) {
  Registry& r = GetRegistry();
  std::scoped_lock lock(r.mutex);
  for (SwitchEntry& e : r.entries) {
    if (e.name == name) {
      e.read = std::move(read);
      e.restore = std::move(restore);
      return true;
    }
  }
  r.entries.push_back({std::move(name), std::move(read), std::move(restore)});
  return true;
}

std::vector<std::pair<std::string, std::string>> SnapshotSwitches() {
  Registry& r = GetRegistry();
  std::scoped_lock lock(r.mutex);
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(r.entries.size());
  for (const SwitchEntry& e : r.entries) out.emplace_back(e.name, e.read ? e.read() : std::string());
  return out;
}

void RestoreSwitches(const std::vector<std::pair<std::string, std::string>>& snapshot) {
  Registry& r = GetRegistry();
  std::scoped_lock lock(r.mutex);
  for (const auto& [name, value] : snapshot)
    for (const SwitchEntry& e : r.entries)
      if (e.name == name && e.restore) e.restore(value);
}

}  // namespace tq
