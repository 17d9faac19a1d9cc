/*
 * Keeps a process-wide registry of named switches, and takes and restores snapshots of their
 * values. A snapshot pairs each value with a closure that puts it back, so restoring does not
 * consult the registry.
 */
#include <mutex>

#include <tq/base/switches.h>

namespace tq {

namespace {
struct Registry {
  std::mutex mutex;
  std::vector<SwitchEntry> entries;
};
Registry& GetRegistry() {
  // Made on first use, so that static initializers in other files can register whatever their
  // order.
  static Registry r;
  return r;
}

bool Register(SwitchEntry entry) {
  Registry& r = GetRegistry();
  std::scoped_lock lock(r.mutex);
  for (SwitchEntry& e : r.entries) {
    if (e.name == entry.name) {
      // Registering a name again replaces its entry in place, so names stay unique and the order
      // holds.
      e = std::move(entry);
      return true;
    }
  }
  r.entries.push_back(std::move(entry));
  return true;
}
}  // namespace

bool RegisterSwitch(std::string name, std::function<std::string()> read,
                    std::function<void(const std::string&)> restore) {
  return Register({std::move(name), std::move(read), std::move(restore), {}});
}

bool RegisterSwitchCapture(std::string name, std::function<std::string()> read,
                           std::function<std::function<void()>()> capture) {
  return Register({std::move(name), std::move(read), {}, std::move(capture)});
}

SwitchSnapshot SnapshotSwitches() {
  // The entries are copied out first: reading a switch may run code that registers another one.
  std::vector<SwitchEntry> entries;
  {
    Registry& r = GetRegistry();
    std::scoped_lock lock(r.mutex);
    // The mutex is not recursive: calling read under it would deadlock if that registered a
    // switch.
    entries = r.entries;
  }
  SwitchSnapshot out;
  out.reserve(entries.size());
  for (SwitchEntry& e : entries) {
    SwitchState s{e.name, e.read ? e.read() : std::string(), {}};
    // A capture wins over restoring from text. The restore function is moved out of the local
    // copy, so the registry keeps its own.
    if (e.capture)
      s.restore = e.capture();
    else if (e.restore)
      s.restore = [restore = std::move(e.restore), value = s.value] { restore(value); };
    out.push_back(std::move(s));
  }
  return out;
}

void RestoreSwitches(const SwitchSnapshot& snapshot) {
  // Runs in snapshot order; a switch with neither restore nor capture is skipped.
  for (const SwitchState& s : snapshot)
    if (s.restore) s.restore();
}

}  // namespace tq
