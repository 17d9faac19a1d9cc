#pragma once
// The environment's copy buffer for the variables of a class (parameters, inputs, outputs, states,
// constants). It holds what was copied as declaration text and, after a cut, also the cut object,
// so that a paste either moves that same stored object (turned into the kind asked for) or makes
// new variables from the text in the scope of the place pasted into. The main window lets the user
// edit the text; a text that no longer reads is refused with the parser's message.
#include <functional>
#include <optional>
#include <vector>

#include <tq/base/object.h>
#include <tq/base/strings_buffer.h>

namespace tq {

class UserNotice;
class TBehav;
class TideWinTempl;
class TtqADOClass;
class TVariable;

class TideTempObj {
 public:
  // Writes the declaration lines of the element (the text operation of its tree node).
  using TextWriter = std::function<void(TStrings& lines)>;

  // Empties the buffer, then keeps the element (null after a copy), its stored class (nullptr after
  // a copy) and the window it came from; the writer, when given, writes the lines.
  void Store(TOID element, const ClassInfo* elementClass, const TideWinTempl* sourceWindow,
             const TextWriter& writer = {});
  // No element, class or window; no lines.
  void Clear();
  // The window is being destroyed: the buffer no longer names it (its content stays).
  void ForgetWindow(const TideWinTempl* window);

  // The objects to place, or none when the buffer cannot be used (the prompter, when given, has
  // then shown the reason in the box "Illegal temporary buffer" and nothing was pasted).
  //   - Holding a cut element and asked for a variable class: the element itself, loaded through
  //     the target class's base (the environment's project base without one), converted to the
  //     class asked for when it is of another (same id, name and values). The buffer then turns
  //     into a copy of it, so a second paste makes a new variable from the text instead of putting
  //     the same object into a second list.
  //   - Otherwise, for a variable class: the lines read as declarations of that class in the scope
  //     of the behaviour of the target class, of the target class, or of the project, each new
  //     variable stored and loaded afresh, in declaration order; for any other class: none.
  // The caller places what it gets (into the lists of the class).
  std::optional<std::vector<Owned<TVariable>>> Paste(TtqADOClass* target, TBehav* behaviour, const ClassInfo& wanted,
                                                     UserNotice* prompter);

  TOID ElementOid() const { return element_; }
  const ClassInfo* ElementClass() const { return elementClass_; }
  const TideWinTempl* SourceWindow() const { return sourceWindow_; }
  // The declaration text; the main window's buffer command edits it.
  TStrings lines;

 private:
  std::vector<Owned<TVariable>> PasteElement(TtqADOClass* target, const ClassInfo& wanted);
  std::vector<Owned<TVariable>> PasteText(TtqADOClass* target, TBehav* behaviour, const ClassInfo& wanted);

  TOID element_ = NullOid;
  const ClassInfo* elementClass_ = nullptr;
  const TideWinTempl* sourceWindow_ = nullptr;
};

}  // namespace tq
