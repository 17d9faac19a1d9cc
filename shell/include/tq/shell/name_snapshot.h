#pragma once
// The name snapshot: the dotted names of the model's variables and instances, each with the ids
// that stay when it is renamed, so that the visual-model settings ini, whose values name variables
// by those dotted names, follows renamings made in the editors.
//
// The walk names the model class's own variables plainly ("k"), a component instance after its
// place in the structure ("r1", "a.b"), its variables with that prefix ("r1.i"), and the activity of
// a chart state after the state ("S1", "S1.x"). It uses an explicit stack, so no depth of structure
// overflows the stack, and it stops at a class that already stands on its own path (a recursive
// structure, which no model can build).
#include <string>
#include <vector>

#include <tq/base/oid.h>

namespace tq {

class TtqADOClass;
class TideBase;

// An entry of the snapshot (in memory only): the dotted name, the id of the named variable or
// instance, and the id of the instance the variable belongs to (null for the model class's own
// variables and for instances).
struct TEmNamedObj {
  std::string name;
  TOID id = NullOid;
  TOID owner = NullOid;
  bool operator==(const TEmNamedObj&) const = default;
};

using NameSnapshot = std::vector<TEmNamedObj>;

// Appends the entries of the walk from the model class to the list. Anything that raises ends the
// walk; what was collected until then stays.
void CollectNames(NameSnapshot& list, TtqADOClass& modelClass);

// The list emptied and filled by the walk from the project's model class (empty without one).
void BuildNameSnapshot(NameSnapshot& list, TideBase& base);

// The index in list of the entry with the same id and owner as entry; -1 when none. Where several
// entries share them (the same class used by several instances further up), the occurrence-th of
// them counts, from 0.
int IndexOfSnapshotEntry(const TEmNamedObj& entry, const NameSnapshot& list, int occurrence = 0);

// The visual-model settings ini: the file's path, then its non-empty lines in order; empty when
// the file is missing or cannot be read.
std::vector<std::string> ReadVisualModelIni(const std::string& path);

// Replaces, in the values of the name=value lines, the names of the old snapshot whose entries are
// named differently in the current one. A name in a value is a dotted run of identifiers; an old
// name matches its leading identifiers whole (so "k" matches "k" and "k.x", never "k2" or "a.k"),
// the longest old name first, and every name is replaced at most once, so that names which swap
// places stay apart. True when a line changed.
bool ReplaceRenamedNames(std::vector<std::string>& lines, const NameSnapshot& old, const NameSnapshot& current);

// Brings the ini at path up to date with the renamings since the snapshot: nothing when the
// snapshot is empty or the ini cannot be read; the file written only when a line changed, through a
// new file moved into place, so that a failed write leaves the old one. Never raises.
void SyncVisualModelNames(const NameSnapshot& snapshot, TideBase& base, const std::string& path);

}  // namespace tq
