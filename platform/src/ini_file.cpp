/*
 * Keeps a settings file in memory as lines and edits single lines, so that comments, blank lines
 * and order survive a rewrite. Parsing splits the text into a preamble and sections, with indexes
 * from upper-cased names to positions. Lookups go through these indexes, so code that moves lines
 * or sections must rebuild them. A change is saved at once unless an update is open; then the save
 * waits for the outermost EndUpdate.
 */
#include <tq/platform/ini_file.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QSaveFile>

#include <tq/base/files.h>
#include <tq/base/text.h>
#include <tq/base/text_encoding.h>

#include "trim.h"

namespace tq {

namespace {

// The name of a section header line ("[name]", blanks allowed around it), or nothing.
bool HeaderName(std::string_view line, std::string& name) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return false;
  // The last bracket closes the name and what follows it is ignored: "[main] x" gives "main", and
  // "[a]b]" gives "a]b".
  const std::size_t close = line.rfind(']');
  if (close == std::string_view::npos || close == 0) return false;
  name = std::string(TrimBlanks(line.substr(1, close - 1)));
  return true;
}

// The key of a value line ("key=value"): trimmed, not empty, the line no comment.
bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::string_view t = TrimBlanks(line);
  if (t.empty() || t.front() == ';') return false;
  // The first = splits the line, so "a=b=c" has the key "a" and the value "b=c". Both results are
  // views into line and are valid only as long as it is; the value keeps its blanks and quotes.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimBlanks(line.substr(0, eq));
  value = line.substr(eq + 1);
  return !key.empty();
}

// Trimmed, without one pair of surrounding quotes.
std::string_view Unquoted(std::string_view value) {
  value = TrimBlanks(value);
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Accepts only names that read back as the same section: a line break would split the header in
// two.
bool ValidSection(std::string_view section) {
  section = TrimBlanks(section);
  return !section.empty() && !HasLineBreak(section) && section.find(']') == std::string_view::npos;
}

// A key must read back as itself. Writing "c" under a key "a=b" would come back as key "a" with
// value "b=c", and a leading ; would turn the line into a comment.
bool ValidKey(std::string_view key) {
  key = TrimBlanks(key);
  return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos && key.front() != ';' &&
         key.front() != '[';
}

// A decimal integer with an optional sign, or a hexadecimal one after "0x" or "$".
bool ParseInteger(std::string_view text, std::int32_t& out) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  // from_chars takes a minus sign itself, so without this test "--5" would be read as 5.
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  // 64 bits leave room for the magnitude of -2147483648, which does not fit a signed 32-bit
  // number.
  std::int64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  const std::int64_t value = negative ? -magnitude : magnitude;
  // Hexadecimal texts name the 32 bits of the value ("$FFFFFFFF" is -1).
  if (base == 16 && !negative && value <= 0xFFFFFFFFLL) {
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
  }
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

// For a repeated key the first line wins, as try_emplace keeps the entry it has. Needed after each
// insertion or removal in lines, because the stored positions shift.
void IniFile::Section::Index() {
  keys.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view key, value;
    if (KeyOf(lines[i], key, value)) keys.try_emplace(AsciiUpper(key), i);
  }
}

IniFile::IniFile(std::string path) : path_(std::move(path)) { Reload(); }

// Drops unsaved changes. A file that cannot be opened reads as an empty one.
void IniFile::Reload() {
  std::string bytes;
  if (std::ifstream in(path_, std::ios::binary); in) bytes.assign(std::istreambuf_iterator<char>(in), {});
  Parse(DecodeTextFile(bytes));
  dirty_ = false;
}

void IniFile::Parse(std::string_view text) {
  preamble_.clear();
  sections_.clear();
  // A file saved twice by an editor that adds a byte-order mark each time starts with several:
  // none of them is text, and a kept one would turn into a blank line the next time it is read.
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string>* target = &preamble_;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final line break adds no empty line: "a\n" is one line, and Text() puts the break back.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string name;
    if (HeaderName(line, name)) {
      sections_.push_back(Section{std::move(name), std::string(line), {}, {}});
      // Taken anew after each push_back, since a growing sections_ may move the line lists of
      // earlier sections.
      target = &sections_.back().lines;
    } else {
      target->emplace_back(line);
    }
  }
  for (Section& s : sections_) s.Index();
  IndexSections();
}

// Of several sections with one name only the first can be looked up; the others stay in the file.
void IniFile::IndexSections() {
  sectionIndex_.clear();
  for (std::size_t i = 0; i < sections_.size(); ++i) sectionIndex_.try_emplace(AsciiUpper(sections_[i].name), i);
}

// The pointer holds only until sections_ is changed.
const IniFile::Section* IniFile::Find(std::string_view section) const {
  const auto it = sectionIndex_.find(AsciiUpper(TrimBlanks(section)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section* IniFile::Find(std::string_view section) {
  return const_cast<Section*>(std::as_const(*this).Find(section));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  const Section* s = Find(section);
  if (s == nullptr) return std::string(defaultValue);
  const auto it = s->keys.find(AsciiUpper(TrimBlanks(key)));
  if (it == s->keys.end()) return std::string(defaultValue);
  std::string_view k, value;
  // The result needs no check, because only lines that KeyOf accepts are indexed. A key with an
  // empty value gives that empty value, not the default.
  KeyOf(s->lines[it->second], k, value);
  return std::string(Unquoted(value));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const {
  std::int32_t value = 0;
  // Text that is no 32-bit integer, such as "12a", gives defaultValue instead of an error.
  return ParseInteger(ReadString(section, key, ""), value) ? value : defaultValue;
}

// Any nonzero number is true; a word such as "yes" does not parse and gives the default.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// False means either that a name, key or value was refused, with nothing changed, or that saving
// failed.
bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!ValidSection(section) || !ValidKey(key) || HasLineBreak(value)) return false;
  key = TrimBlanks(key);
  Section* s = Find(section);
  if (s == nullptr) {
    // A blank line is put before the new section unless one is there. The reference may point into
    // sections_, so it must not be used after the push_back below.
    std::vector<std::string>& last = sections_.empty() ? preamble_ : sections_.back().lines;
    if (!last.empty() && !TrimBlanks(last.back()).empty()) last.emplace_back();
    const std::string name(TrimBlanks(section));
    sections_.push_back(Section{name, "[" + name + "]", {}, {}});
    IndexSections();
    s = &sections_.back();
  }
  if (const auto it = s->keys.find(AsciiUpper(key)); it != s->keys.end()) {
    std::string_view spelt, old;
    KeyOf(s->lines[it->second], spelt, old);
    // The key keeps the spelling of the file: writing "name" over "Name = x" gives "Name=y". Key
    // and position stay the same, so the index remains right.
    s->lines[it->second] = std::string(spelt) + "=" + std::string(value);
  } else {
    // Steps back over trailing blank lines, so that the new key joins the others and the gap
    // before the next section stays.
    std::size_t at = s->lines.size();
    while (at > 0 && TrimBlanks(s->lines[at - 1]).empty()) --at;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(key) + "=" + std::string(value));
    s->Index();
  }
  return Changed();
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

TStrings IniFile::ReadSection(std::string_view section) const {
  TStrings keys;
  const Section* s = Find(section);
  if (s == nullptr) return keys;
  for (std::size_t i = 0; i < s->lines.size(); ++i) {
    std::string_view key, value;
    // The position test lists a repeated key once, at the line that ReadString uses.
    if (KeyOf(s->lines[i], key, value) && s->keys.at(AsciiUpper(key)) == i) keys.emplace_back(key);
  }
  return keys;
}

TStrings IniFile::ReadSections() const {
  TStrings names;
  for (std::size_t i = 0; i < sections_.size(); ++i)
    if (sectionIndex_.at(AsciiUpper(sections_[i].name)) == i) names.push_back(sections_[i].name);
  return names;
}

TStrings IniFile::ReadSectionValues(std::string_view section) const {
  TStrings lines;
  // Lines are rebuilt from the trimmed key and the unquoted value, so they may differ from those
  // in the file.
  for (const std::string& key : ReadSection(section)) lines.push_back(key + "=" + ReadString(section, key, ""));
  return lines;
}

bool IniFile::SectionExists(std::string_view section) const { return Find(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  return s != nullptr && s->keys.contains(AsciiUpper(TrimBlanks(key)));
}

bool IniFile::EraseSection(std::string_view section) {
  const std::string upper = AsciiUpper(TrimBlanks(section));
  const std::size_t before = sections_.size();
  // Removes every section of that name, comments included; taking only the indexed one would bring
  // a later namesake into view.
  std::erase_if(sections_, [&](const Section& s) { return AsciiUpper(s.name) == upper; });
  if (sections_.size() == before) return true;
  IndexSections();
  return Changed();
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = Find(section);
  if (s == nullptr) return true;
  const auto it = s->keys.find(AsciiUpper(TrimBlanks(key)));
  // A key that is already absent counts as success and causes no save.
  if (it == s->keys.end()) return true;
  s->lines.erase(s->lines.begin() + static_cast<std::ptrdiff_t>(it->second));
  s->Index();
  return Changed();
}

// While an update is open this reports success without saving, so a failed save shows only in the
// result of EndUpdate.
bool IniFile::Changed() {
  dirty_ = true;
  if (updates_ > 0) return true;
  if (Flush()) return true;
  // Nothing else was pending: going back to the file takes back just this change.
  Reload();
  return false;
}

// Only the outermost of nested updates saves. After a failure the changes stay in memory and still
// count as unsaved, so another Flush tries again.
bool IniFile::EndUpdate() {
  if (updates_ > 0 && --updates_ > 0) return true;
  return Flush();
}

bool IniFile::Flush() {
  if (!dirty_) return true;
  // A file the person protected is never written, even where its folder would let us replace it.
  std::error_code ec;
  if (std::filesystem::exists(path_, ec) && IsReadOnly(path_)) return false;
  // QSaveFile writes to a temporary file and replaces the real one on commit, so a failure before
  // that leaves the old contents in place.
  QSaveFile file(QString::fromStdString(path_));
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::string text = Text();
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) return false;
  // Cleared only after the commit, so that each failed path above leaves the changes pending.
  dirty_ = false;
  return true;
}

// Parsing removed the carriage returns, so a file with Windows line ends is written back with
// plain \n.
std::string IniFile::Text() const {
  std::string out;
  auto add = [&](const std::string& line) {
    out += line;
    out += '\n';
  };
  for (const std::string& line : preamble_) add(line);
  for (const Section& s : sections_) {
    add(s.header);
    for (const std::string& line : s.lines) add(line);
  }
  // A file marked as UTF-8 may hold bytes that are none; written without the mark, the next read
  // would take the whole file for Windows-1251 and change every value with a letter outside ASCII.
  if (!IsValidUtf8(out)) out.insert(0, "\xEF\xBB\xBF");
  return out;
}

}  // namespace tq
