#pragma once
// The ini files beside a project, with the desktop platform's profile rules, which the project's
// own files, the outside programs and people editing them by hand rely on:
// - section and key names compare without ASCII case and are trimmed of blanks; the first of
//   duplicate sections or keys is the one read and written;
// - the file keeps its order, spelling, comments (lines starting with ';') and blank lines: an
//   existing value is replaced in its line, a new key goes after the last line of its section, a new
//   section at the end of the file;
// - a text value is read trimmed of blanks and of one pair of surrounding quotes; an integer is
//   decimal, or hexadecimal after "0x" or "$", and reads as the default when it is anything else;
//   a flag is an integer that is not 0, written as 1 or 0;
// - every change is written to the file at once (or once at the end of an update), through a
//   temporary file that replaces it, so a failed write never leaves half a file.
// Files are read with LF or CR LF line ends, as UTF-8 or, when they are not valid UTF-8, as
// Windows-1251 text; they are written as UTF-8 with LF line ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tq/base/strings_buffer.h>

namespace tq {

class IniFile {
 public:
  // Reads the file when it exists; a missing file reads as an empty one.
  explicit IniFile(std::string path);

  const std::string& FileName() const { return path_; }
  // Reads the file again, dropping changes not yet written.
  void Reload();

  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // False when the change could not be written; the file and the object then stay as they were. A
  // name or value that cannot be written on one line of the file (a line break in any, a "]" in a
  // section name, a "=" in a key, a key starting with ";" or "[", an empty name) is refused the same
  // way.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  // The keys of the section in file order (each once); the sections of the file; the section's
  // values as "key=value" lines.
  TStrings ReadSection(std::string_view section) const;
  TStrings ReadSections() const;
  TStrings ReadSectionValues(std::string_view section) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  // Removes every section of that name with all its lines; removes the key's line.
  bool EraseSection(std::string_view section);
  bool DeleteKey(std::string_view section, std::string_view key);

  // Between BeginUpdate and the matching EndUpdate changes stay in memory; the outermost EndUpdate
  // writes them at once (false when that failed; the changes are then still pending).
  void BeginUpdate() { ++updates_; }
  bool EndUpdate();
  // Writes pending changes now; true when there were none or they were written.
  bool Flush();

  // The file's text as it is written.
  std::string Text() const;

 private:
  struct Section {
    std::string name;    // trimmed, as spelt in the file
    std::string header;  // the header line as it stands
    std::vector<std::string> lines;
    std::unordered_map<std::string, std::size_t> keys;  // upper-cased key -> its first line
    void Index();
  };
  void Parse(std::string_view text);
  const Section* Find(std::string_view section) const;
  Section* Find(std::string_view section);
  void IndexSections();
  // After a change: write it through, or keep it for the end of the update.
  bool Changed();

  std::string path_;
  std::vector<std::string> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> sectionIndex_;  // upper-cased name -> first section
  int updates_ = 0;
  bool dirty_ = false;
};

}  // namespace tq
