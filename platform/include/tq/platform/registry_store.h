#pragma once
// The per-user registry of the desktop platform, as a small store of keys holding named values of
// two types: texts and 32-bit integers (flags are integers 0 or 1). A read tells a value that is
// there from one that is missing and from one of another type, because the configuration's reading
// rules depend on the difference.
//
// Keys are named by their path below the store's root (the product's own key), parts separated by
// '\'; "" is the root. Values are written only into keys that exist (that were created).
#include <cstdint>
#include <string>
#include <string_view>

namespace tq {

enum class RegStatus { Ok, Missing, WrongType };

template <class T>
struct RegValue {
  RegStatus status = RegStatus::Missing;
  T value{};
  bool Ok() const { return status == RegStatus::Ok; }
};

class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  virtual bool KeyExists(std::string_view key) const = 0;
  // Creates the key and every key above it; true when it exists afterwards.
  virtual bool CreateKey(std::string_view key) = 0;
  // Deletes the key with its values and subkeys; true when it is gone (also when it never was).
  virtual bool DeleteKey(std::string_view key) = 0;

  virtual bool ValueExists(std::string_view key, std::string_view name) const = 0;
  virtual RegValue<std::string> ReadString(std::string_view key, std::string_view name) const = 0;
  virtual RegValue<std::int32_t> ReadInt(std::string_view key, std::string_view name) const = 0;
  // An integer value; true when it is not 0.
  RegValue<bool> ReadBool(std::string_view key, std::string_view name) const;

  // False when the value cannot be written (no such key, or the store refuses).
  virtual bool WriteString(std::string_view key, std::string_view name, std::string_view value) = 0;
  virtual bool WriteInt(std::string_view key, std::string_view name, std::int32_t value) = 0;
  bool WriteBool(std::string_view key, std::string_view name, bool value) { return WriteInt(key, name, value ? 1 : 0); }

  // Makes everything written so far lasting; false when it could not be stored.
  virtual bool Flush() = 0;
};

}  // namespace tq
