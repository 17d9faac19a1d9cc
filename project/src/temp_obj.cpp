/*
 * A paste buffer for variables. Store fills it with the declarations as text and, optionally, the
 * id of a stored object. While that id is set, Paste hands over the object itself, converted when
 * another kind is wanted; otherwise it parses the text. A successful object paste clears the id
 * but keeps the lines, so later pastes create new variables from the text.
 */
#include <tq/project/temp_obj.h>

#include <exception>
#include <memory>
#include <string>

#include <tq/base/database.h>
#include <tq/base/notice.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/class_varproc.h>
#include <tq/model/diagnostics.h>
#include <tq/model/ide_base.h>
#include <tq/model/ide_var.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project_database.h>
#include <tq/model/schema_database.h>
#include <tq/model/var_def_proc.h>
#include <tq/model/variables.h>
#include <tq/project/texts.h>

namespace tq {

namespace {

bool IsVariableClass(const ClassInfo& cls) { return cls.InheritsFrom(&TVariable::StaticClass()); }

// The base pasted into: the target class's, else the environment's project base.
d_Database* TargetBase(TtqADOClass* target) { return target != nullptr ? target->Database() : ideBase(); }

}  // namespace

void TideTempObj::Store(TOID element, const ClassInfo* elementClass, const TideWinTempl* sourceWindow,
                        const TextWriter& writer) {
  // Clearing comes first so that the writer starts with empty lines; without a writer they stay
  // empty.
  Clear();
  element_ = element;
  elementClass_ = elementClass;
  sourceWindow_ = sourceWindow;
  if (writer) writer(lines);
}

void TideTempObj::Clear() {
  element_ = NullOid;
  elementClass_ = nullptr;
  sourceWindow_ = nullptr;
  lines.clear();
}

void TideTempObj::ForgetWindow(const TideWinTempl* window) {
  // Just the window pointer goes: the element and the text can still be pasted afterwards.
  if (window != nullptr && sourceWindow_ == window) sourceWindow_ = nullptr;
}

// No value means an error occurred, reported if there is a prompter; an empty vector means there
// was nothing to paste, such as when no base is found.
std::optional<std::vector<Owned<TVariable>>> TideTempObj::Paste(TtqADOClass* target, TBehav* behaviour,
                                                                const ClassInfo& wanted, UserNotice* prompter) {
  try {
    if (OidIsAssigned(element_) && IsVariableClass(wanted)) {
      std::vector<Owned<TVariable>> moved = PasteElement(target, wanted);
      // The cut object now stands where it was pasted: from here on the buffer is a copy of it.
      if (!moved.empty()) {
        // Reached only after success: if PasteElement throws, the id stays and the paste can be
        // tried again.
        element_ = NullOid;
        elementClass_ = nullptr;
      }
      return moved;
    }
    return PasteText(target, behaviour, wanted);
  } catch (const std::exception& e) {
    if (prompter != nullptr) prompter->Error(projecttext::IllegalBufferCaption, MessageOf(e));
    return std::nullopt;
  }
}

std::vector<Owned<TVariable>> TideTempObj::PasteElement(TtqADOClass* target, const ClassInfo& wanted) {
  std::vector<Owned<TVariable>> result;
  d_Database* db = TargetBase(target);
  if (db == nullptr) return result;
  Owned<TVariable> element = OwnedCast<TVariable>(db->LoadOwned(element_));
  if (!element) db->RaiseErrorAt(tqberr::SchemaRecord, element_);
  // Classes are compared by address, so a descendant of the wanted class still goes through
  // ChangeKind.
  if (&wanted == elementClass_) {
    result.push_back(std::move(element));
    return result;
  }
  Owned<TVariable> converted = TidePhaseVar::ChangeKind(element.get(), wanted);
  if (!converted) throw TideException(projecttext::KindNotConvertible);
  result.push_back(std::move(converted));
  return result;
}

std::vector<Owned<TVariable>> TideTempObj::PasteText(TtqADOClass* target, TBehav* behaviour, const ClassInfo& wanted) {
  std::vector<Owned<TVariable>> result;
  d_Database* db = TargetBase(target);
  if (!IsVariableClass(wanted) || db == nullptr) return result;
  std::unique_ptr<TideVarProc> scope;
  // The names in the text are resolved in the narrowest scope given: behaviour within class,
  // class, or whole project.
  if (target != nullptr && behaviour != nullptr)
    scope = std::make_unique<TideBehavVarProc>(*target, behaviour);
  else if (target != nullptr)
    scope = std::make_unique<TideClassVarProc>(*target);
  else
    scope = std::make_unique<TprjVarProc>(db);
  // The parse stores the new variables inside a level of its own, dropped when a line fails.
  for (TVariable* v : TVarDefProc::ParseDeclarations(*scope, wanted, lines)) {
    Owned<TVariable> fresh = OwnedCast<TVariable>(db->LoadOwned(v->Oid()));
    if (!fresh) db->RaiseErrorAt(tqberr::SchemaRecord, v->Oid());
    result.push_back(std::move(fresh));
  }
  return result;
}

}  // namespace tq
