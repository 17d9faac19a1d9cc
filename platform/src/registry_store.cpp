/*
 * Reads a flag as a number, where anything but 0 is true; a failed read keeps its status and gives
 * false.
 */
#include <tq/platform/registry_store.h>

namespace tq {

RegValue<bool> RegistryStore::ReadBool(std::string_view key, std::string_view name) const {
  const RegValue<std::int32_t> v = ReadInt(key, name);
  return {v.status, v.Ok() && v.value != 0};
}

}  // namespace tq
