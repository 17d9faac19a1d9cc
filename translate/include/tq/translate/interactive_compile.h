#pragma once
// The pieces of the interactive compile of an equation section (TideContinuous::CompileInteractive):
// the text the outside equation editor hands over is compiled; an undefined name is repaired with
// the user's help (the variable of a similar name, or a new variable), and any other error is marked
// in the text that goes back to the editor.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/strings_buffer.h>

namespace tq {

class d_Object;

// A name context that lists its variables by name: the repair of an undefined name offers those whose
// names differ from it only in letter case.
class IVarsByName {
 public:
  virtual ~IVarsByName() = default;
  // The variables of the scope named name, in the scope's order: compared as they stand when exact,
  // else with both names upper-cased (ASCII letters only). Borrowed from the scope.
  virtual std::vector<d_Object*> FindVarsByName(const std::string& name, bool exact) = 0;
};

// Replaces every identifier token spelt exactly oldName by newName in the text of the lines: whole
// tokens only, never a part of a longer name, never the member name after a "." of a qualified name,
// and never inside comments or string literals. The rest of the text stays byte for byte. Returns the
// number of replacements.
std::size_t ReplaceIdentifierInLines(TStrings& lines, std::string_view oldName, std::string_view newName);

// Marks an error in the lines as the equation editor shows it: the text (every line followed by CR LF)
// gets " ~~ " and the message at the end of the line holding the 1-based byte position (a position
// below 1 counts as 1), a ";" ending that line turning into a blank; a position past the text puts the
// mark on a line of its own after the last one.
void MarkErrorInLines(TStrings& lines, std::int32_t position, const std::string& message);

}  // namespace tq
