#pragma once
// Renaming inside name=value lines (the value lists of dialogs and project files): the value after the
// first "=" is read as a text of the modeling language and every identifier or qualified name equal
// to the old name becomes the new one. Names compare exactly (case counts); string literals and
// comments are never touched.
#include <string_view>

#include <tq/base/strings_buffer.h>

namespace tq {

// Replaces each identifier equal to oldName (also one directly followed by a point or a bracket, so
// that a part of a qualified name or an indexed name is renamed too) in the value of every line.
void ReplaceIdentInValues(TStrings& lines, std::string_view oldName, std::string_view newName);

// The same with qualified names: when newName holds a ".", qualified names (read whole, blanks around
// the points allowed) equal to oldName are replaced and plain identifiers stay; otherwise plain
// identifiers are replaced and qualified names stay whole. A malformed qualified name (a point not
// followed by a name) raises the scanner's error "Invalid qualified name".
void ReplaceNameInValues(TStrings& lines, std::string_view oldName, std::string_view newName);

}  // namespace tq
