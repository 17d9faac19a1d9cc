// The statement processor: its state, the keywords, the messages and the atomic parse.
#include <tq/translate/alg_stm_proc.h>

#include <algorithm>
#include <optional>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/lang/experror.h>
#include <tq/lang/expression.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>

namespace tq {

// Statement text is parsed into a list as one step: inside a database level the list is emptied
// and refilled, and the level is saved on success or dropped on failure. Parse binds the scanner
// and the keyword indexes first, since the token helpers read through them, and turns the errors
// it catches into a false result with a message and a position. ParseText runs the same path over
// a string and demands that all of it is consumed.
TAlgStmProc::TAlgStmProc(TVarProcessor* scope)
    : scope_(scope != nullptr ? scope : TExpression::CurrentVarProcessor()), scopePassed_(scope != nullptr) {}

TAlgStmProc::~TAlgStmProc() = default;

void TAlgStmProc::LoadKeywords(TScaner& /*scanner*/) {
  kw_.End = TScaner::KeywordIndex("END");
  kw_.Elsif = TScaner::KeywordIndex("ELSIF");
  kw_.Else = TScaner::KeywordIndex("ELSE");
  kw_.When = TScaner::KeywordIndex("WHEN");
  kw_.Loop = TScaner::KeywordIndex("LOOP");
  kw_.For = TScaner::KeywordIndex("FOR");
  kw_.While = TScaner::KeywordIndex("WHILE");
  kw_.In = TScaner::KeywordIndex("IN");
  kw_.If = TScaner::KeywordIndex("IF");
  kw_.Then = TScaner::KeywordIndex("THEN");
  kw_.Case = TScaner::KeywordIndex("CASE");
  kw_.Of = TScaner::KeywordIndex("OF");
  kw_.Others = TScaner::KeywordIndex("OTHERS");
  kw_.Exit = TScaner::KeywordIndex("EXIT");
  kw_.Return = TScaner::KeywordIndex("RETURN");
  kw_.Send = TScaner::KeywordIndex("SEND");
}

void TAlgStmProc::RaiseError(int n) const {
  std::string text = AlgMessage(n);
  // An arrow in the message asks for the current lexeme: it is appended in quotes, or the arrow is
  // cut out when no scanner is bound.
  if (const std::size_t at = text.find("=>"); at != std::string::npos) {
    if (scanner_ != nullptr)
      text += " \"" + scanner_->Lexem().text + "\"";
    else
      text.erase(at, 2);
  }
  throw TAlgException(text);
}

const TLexem& TAlgStmProc::Next() { return scanner_->NextLexem(); }
const TLexem& TAlgStmProc::Current() { return scanner_->GetLexem(); }

bool TAlgStmProc::Parse(d_List* target, TScaner* scanner) {
  // The scope passed in is current for the parse; the one taken at creation already was.
  std::optional<VarProcessorScope> context;
  if (scopePassed_) context.emplace(scope_);
  scanner_ = scanner;
  if (scanner != nullptr) LoadKeywords(*scanner);
  message_.clear();
  errorPos_ = 0;
  // Without a scanner the call succeeds and leaves the target as it was; only the message and
  // position are reset.
  if (scanner == nullptr) return true;
  // Unbinds the scanner and database on every way out from here, so no pointer to the caller's
  // scanner outlives the call.
  struct Detach {
    TAlgStmProc* p;
    ~Detach() {
      p->scanner_ = nullptr;
      p->db_ = nullptr;
      p->depth_ = 0;
    }
  } detach{this};
  if (target == nullptr || target->Database() == nullptr) {
    message_ = AlgMessage(1);
    errorPos_ = 1;
    return false;
  }
  db_ = target->Database();
  // Read before the list changes, because the failure path needs it to choose between reloading
  // and emptying.
  const bool stored = OidIsAssigned(target->Oid());
  bool ok = false;
  try {
    // Loading comes before the level is opened, so a failure here has nothing to drop.
    if (stored) target->Load();
  } catch (const Exception& e) {
    message_ = e.what();
    errorPos_ = std::max(1, scanner->TokenPosition());
    return false;
  }
  db_->Levels().Open();
  try {
    target->DeleteAll();
    ParseStatements(target);
    if (wholeText_ && Current().kind != lkEnd) RaiseError(1);
    if (functionMode_ && !returnSeen_) throw TAlgException(kAlgNoReturnValue);
    ok = true;
  } catch (const TunknIdException& e) {
    message_ = e.Message();
  } catch (const TideException& e) {
    message_ = e.Message();
  } catch (const std::exception& e) {
    message_ = e.what();
  }
  if (ok) {
    db_->Levels().Save();
    return true;
  }
  // The drop must precede the reload below, which would otherwise read the records of the failed
  // parse.
  db_->Levels().Drop();
  // The position of the token at which the parse stopped; a failure is never reported as 0.
  errorPos_ = std::max(1, scanner->TokenPosition());
  // The list in memory goes back to what the base holds again.
  try {
    if (stored) {
      target->Load();
    } else {
      // A list that had no id gets none back: one given inside the dropped level would name
      // nothing.
      target->SetOid(NullOid);
      target->Clear();
    }
  } catch (const Exception&) {}
  return false;
}

bool TAlgStmProc::ParseText(d_List* target, const std::string& text) {
  TStringScaner scanner(soCyrillic | soComments);
  scanner.SetText(text);
  const bool whole = wholeText_;
  wholeText_ = true;
  const bool ok = Parse(target, &scanner);
  wholeText_ = whole;
  return ok;
}

}  // namespace tq
