/*
 * Keeps registry keys in a QSettings store. Group turns a key path below the root into a settings
 * group, and keys outside the root are refused there. QSettings knows a group only by its values,
 * so created_ remembers keys made without any; KeyExists looks at both, and Write needs its
 * consent. Flush forces the changes out and reports the store's status.
 */
#include <tq/platform/settings_registry.h>

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <tq/base/text.h>

#include "trim.h"

namespace tq {

namespace {

QString FullName(const std::string& group, std::string_view name) {
  // The length is passed along because a string_view need not end in a null character.
  const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  return group.empty() ? n : QString::fromStdString(group) + "/" + n;
}

}  // namespace

SettingsRegistry::SettingsRegistry(std::unique_ptr<QSettings> settings, std::string_view rootKey)
    : settings_(std::move(settings)), root_(AsciiUpper(TrimKeyPath(rootKey))) {
  // Otherwise QSettings would also answer from system-wide and organization-wide settings, and
  // values never written here would show up.
  settings_->setFallbacksEnabled(false);
}

bool SettingsRegistry::Group(std::string_view key, std::string& group) const {
  key = TrimKeyPath(key);
  if (key.size() < root_.size() || AsciiUpper(key.substr(0, root_.size())) != root_) return false;
  key.remove_prefix(root_.size());
  // The root must end at a separator: A\B covers A\B\C but not A\BC.
  if (!key.empty() && key.front() != '\\') return false;
  // With root A\B, the key a\b\Win\Pos gives Win/Pos in its own spelling, and the root itself
  // gives an empty group.
  group = std::string(TrimKeyPath(key));
  for (char& c : group)
    if (c == '\\') c = '/';
  return true;
}

// Defined where QSettings is a complete type, which the unique_ptr needs for deleting it.
SettingsRegistry::~SettingsRegistry() = default;

std::unique_ptr<SettingsRegistry> SettingsRegistry::OpenUser() {
  return std::make_unique<SettingsRegistry>(
      std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "TqWendor", "TqWendor4"));
}

std::unique_ptr<SettingsRegistry> SettingsRegistry::OpenFile(const std::string& path) {
  return std::make_unique<SettingsRegistry>(
      std::make_unique<QSettings>(QString::fromStdString(path), QSettings::NativeFormat));
}

std::string SettingsRegistry::FileName() const { return settings_->fileName().toStdString(); }

bool SettingsRegistry::KeyExists(std::string_view key) const {
  std::string group;
  if (!Group(key, group)) return false;
  if (created_.contains(group)) return true;
  settings_->beginGroup(QString::fromStdString(group));
  // allKeys also lists values in deeper groups, so a key with only filled subkeys exists too.
  const bool hasValues = !settings_->allKeys().isEmpty();
  // Has to match beginGroup, or later names would be taken relative to this group.
  settings_->endGroup();
  return hasValues;
}

bool SettingsRegistry::CreateKey(std::string_view key) {
  std::string group;
  if (!Group(key, group)) return false;
  for (std::size_t end = 0;;) {
    // For Win/Pos this adds the empty root, Win and Win/Pos. Nothing goes to the store, so a key
    // that stays empty is forgotten with this object.
    created_.insert(group.substr(0, end));
    if (end >= group.size()) break;
    end = group.find('/', end + 1);
    if (end == std::string::npos) end = group.size();
  }
  return true;
}

bool SettingsRegistry::DeleteKey(std::string_view key) {
  std::string group;
  if (!Group(key, group)) return false;
  // The root has no group name, so deleting it empties the whole store.
  if (group.empty())
    settings_->clear();
  else
    settings_->remove(QString::fromStdString(group));
  // Without this, KeyExists would still find the deleted keys in created_.
  std::erase_if(created_, [&](const std::string& path) { return IsKeyBelow(path, group, '/'); });
  return true;
}

bool SettingsRegistry::ValueExists(std::string_view key, std::string_view name) const {
  std::string group;
  return Group(key, group) && settings_->contains(FullName(group, name));
}

std::optional<QVariant> SettingsRegistry::Stored(std::string_view key, std::string_view name) const {
  std::string group;
  if (!Group(key, group)) return std::nullopt;
  const QString full = FullName(group, name);
  if (!settings_->contains(full)) return std::nullopt;
  return settings_->value(full);
}

RegValue<std::string> SettingsRegistry::ReadString(std::string_view key, std::string_view name) const {
  const std::optional<QVariant> stored = Stored(key, name);
  if (!stored) return {};
  const QVariant& v = *stored;
  // Lists are refused by type because QVariant would turn a list of one element into a text.
  if (v.typeId() == QMetaType::QStringList || !v.canConvert<QString>()) return {RegStatus::WrongType, {}};
  return {RegStatus::Ok, v.toString().toStdString()};
}

RegValue<std::int32_t> SettingsRegistry::ReadInt(std::string_view key, std::string_view name) const {
  const std::optional<QVariant> stored = Stored(key, name);
  if (!stored) return {};
  const QVariant& v = *stored;
  if (v.typeId() == QMetaType::QStringList) return {RegStatus::WrongType, 0};
  // A text must spell a 32-bit number itself (the variant's own conversion would cut longer ones).
  bool ok = false;
  const qlonglong value = v.typeId() == QMetaType::QString ? v.toString().toInt(&ok) : v.toLongLong(&ok);
  // toInt has already refused a text like 5000000000; this range test does the same for values
  // stored as numbers.
  if (!ok || value < INT32_MIN || value > INT32_MAX) return {RegStatus::WrongType, 0};
  return {RegStatus::Ok, static_cast<std::int32_t>(value)};
}

bool SettingsRegistry::Write(std::string_view key, std::string_view name, const QVariant& value) {
  std::string group;
  // KeyExists already refuses keys outside the root; Group is called again to fill in group.
  if (!KeyExists(key) || !Group(key, group)) return false;
  settings_->setValue(FullName(group, name), value);
  return true;
}

bool SettingsRegistry::WriteString(std::string_view key, std::string_view name, std::string_view value) {
  return Write(key, name, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

bool SettingsRegistry::WriteInt(std::string_view key, std::string_view name, std::int32_t value) {
  return Write(key, name, value);
}

bool SettingsRegistry::Flush() {
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

}  // namespace tq
