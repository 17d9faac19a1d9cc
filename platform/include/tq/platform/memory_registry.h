#pragma once
// A registry store in memory, with the desktop registry's rules: key and value names compare without
// ASCII case, every value keeps its type (a text never reads as an integer, nor the other way), and
// a key must be created before values go into it. Tests use it, and can make it refuse writes.
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include <tq/platform/registry_store.h>

namespace tq {

class MemoryRegistry : public RegistryStore {
 public:
  bool KeyExists(std::string_view key) const override;
  bool CreateKey(std::string_view key) override;
  bool DeleteKey(std::string_view key) override;
  bool ValueExists(std::string_view key, std::string_view name) const override;
  RegValue<std::string> ReadString(std::string_view key, std::string_view name) const override;
  RegValue<std::int32_t> ReadInt(std::string_view key, std::string_view name) const override;
  bool WriteString(std::string_view key, std::string_view name, std::string_view value) override;
  bool WriteInt(std::string_view key, std::string_view name, std::int32_t value) override;
  bool Flush() override { return true; }

  // Setting up a test: the value, its key (and those above) created when missing.
  void Set(std::string_view key, std::string_view name, std::string_view value);
  void Set(std::string_view key, std::string_view name, std::int32_t value);
  // After count more successful changes (writes, creations, deletions) every change fails; -1: never.
  void FailChangesAfter(int count) { changesLeft_ = count; }
  // Changes made so far (the setting up of a test not counted).
  int Changes() const { return changes_; }
  // Every key and value, one a line in key order ("KEY\name = "text"" or "KEY\name = 12"), names as
  // first written.
  std::string Dump() const;

 private:
  using Value = std::variant<std::string, std::int32_t>;
  struct Key {
    std::string spelling;
    std::map<std::string, std::pair<std::string, Value>> values;  // upper-cased name -> (spelling, value)
  };
  bool Change();
  const Key* Find(std::string_view key) const;
  template <class T>
  RegValue<T> Read(std::string_view key, std::string_view name) const;
  bool Write(std::string_view key, std::string_view name, Value value);
  void Seed(std::string_view key, std::string_view name, Value value);

  std::map<std::string, Key> keys_;  // upper-cased path -> key
  int changesLeft_ = -1;
  int changes_ = 0;
};

}  // namespace tq
