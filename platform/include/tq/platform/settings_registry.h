#pragma once
// The registry store of the environment on Linux: a QSettings file in the platform's native format
// (~/.config/TqWendor/TqWendor4.conf for the person's own settings) that holds one key of the
// registry, the product's key, and everything below it: that key's values are the file's top-level
// values, a subkey is a group of the same name. Other keys cannot be opened. A key exists when it
// holds a value or was created in this session; names compare as written. Integers are stored as
// numbers, and a value that does not read as a 32-bit integer has the wrong type; so has a value the
// file spells as a list or as anything but text where a text is read.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QVariant>

#include <tq/platform/registry_store.h>

class QSettings;

namespace tq {

class SettingsRegistry : public RegistryStore {
 public:
  // The product's key of the environment, below the current user's root.
  static constexpr const char* ProductKey = "\\SOFTWARE\\TqWendor\\TqWendor4";

  SettingsRegistry(std::unique_ptr<QSettings> settings, std::string_view rootKey = ProductKey);
  ~SettingsRegistry() override;

  // The person's own settings of the environment.
  static std::unique_ptr<SettingsRegistry> OpenUser();
  // The settings in that file.
  static std::unique_ptr<SettingsRegistry> OpenFile(const std::string& path);

  bool KeyExists(std::string_view key) const override;
  bool CreateKey(std::string_view key) override;
  bool DeleteKey(std::string_view key) override;
  bool ValueExists(std::string_view key, std::string_view name) const override;
  RegValue<std::string> ReadString(std::string_view key, std::string_view name) const override;
  RegValue<std::int32_t> ReadInt(std::string_view key, std::string_view name) const override;
  bool WriteString(std::string_view key, std::string_view name, std::string_view value) override;
  bool WriteInt(std::string_view key, std::string_view name, std::int32_t value) override;
  // Writes the file; false when it could not be written.
  bool Flush() override;

  // The file behind the store.
  std::string FileName() const;

 private:
  // The group of a key: false for a key outside the file's.
  bool Group(std::string_view key, std::string& group) const;
  bool Write(std::string_view key, std::string_view name, const QVariant& value);
  // The value as the file holds it; none when it is not there.
  std::optional<QVariant> Stored(std::string_view key, std::string_view name) const;

  std::unique_ptr<QSettings> settings_;
  std::string root_;               // upper-cased, without separators at its ends
  std::set<std::string> created_;  // keys created in this session, as groups
};

}  // namespace tq
