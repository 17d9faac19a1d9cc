// Writing stored statement lists back as text that the parser reads to the same tree.
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/model/equations.h>
#include <tq/model/named.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>
#include <tq/translate/alg_stm_proc.h>

#include "statement_util.h"

namespace tq {

namespace {

// Turns stored statements into lines of source text, two spaces of indent per level, all appended
// to one list that the nested calls share. The public entries set up a VarProcessorScope from
// scope_, then RenderInto loads each list element and RenderOne picks the writer for its kind.
// Writers of compound statements call RenderInto again for their inner lists at a deeper level, so
// control alternates between the two until the lists are exhausted or the nesting limit is met.
// Parts that cannot be loaded or named mostly appear as "?", so one damaged record does not stop
// the rest.
std::string Indent(int level) { return std::string(static_cast<std::size_t>(std::max(level, 0)) * 2, ' '); }

void Line(TStmStringList& out, int level, const std::string& text) { out.push_back(Indent(level) + text); }

// The text of the stored tree at id, "?" when it is missing.
std::string TreeText(d_Database* db, TOID id) {
  // LoadTree gives nullptr for a null id, a failed load or an object that is not an expression
  // node, so all three end as "?", as does a tree whose AsText throws.
  Owned<TExpression> e = stm::LoadTree(db, id);
  if (!e) return "?";
  try {
    return e->AsText();
  } catch (const Exception&) {
    return "?";
  }
}

// The texts of the trees of a list, joined with sep.
std::string ListText(d_List* list, const char* sep) {
  std::string text;
  // List positions start at 1. A tree that cannot be read still takes its place, so three entries
  // with a bad second one give "a,?,c" and the later ones keep their positions.
  for (std::int32_t p = 1; p <= list->Count(); ++p) {
    if (p > 1) text += sep;
    text += TreeText(list->Database(), list->GetOIDAt(p));
  }
  return text;
}

}  // namespace

std::string TAlgStmProc::GetObjectName(d_Object* object) {
  if (object == nullptr) return "?";
  // The current processor decides the name when there is one; the object's own name serves only
  // outside such a context.
  if (TVarProcessor* context = TExpression::CurrentVarProcessor(); context != nullptr)
    return context->GetCodeName(object);
  if (auto* named = dynamic_cast<TNamedObject*>(object)) return named->NameText();
  return "?";
}

TStmStringList TAlgStmProc::RenderList(d_List* list, int level) {
  TStmStringList out;
  // Must stay alive until RenderInto returns, because GetObjectName and RenderProcCall look up the
  // current processor while the lines are being written.
  VarProcessorScope context(scope_);
  RenderInto(out, list, level);
  return out;
}

void TAlgStmProc::RenderStatement(TStmStringList& out, TStatement* statement, int level) {
  VarProcessorScope context(scope_);
  RenderOne(out, statement, level);
}

void TAlgStmProc::RenderInto(TStmStringList& out, d_List* list, int level) {
  if (list == nullptr) return;
  // Bounds the recursion: at the limit a single comment line stands in for the whole inner list,
  // and the enclosing statements still get their closing lines.
  if (depth_ >= MaxStatementNesting) {
    Line(out, level, "-- " + std::string(kAlgTooDeep));
    return;
  }
  // Raises depth_ for this list and lowers it again on every way out, exceptions included, so
  // sibling lists start from the same count.
  stm::DepthGuard guard(depth_);
  d_Database* db = list->Database();
  for (std::int32_t p = 1; p <= list->Count(); ++p) {
    // The element is owned for one pass only. A stored string is written as a comment line; an
    // element that fails to load or has another type adds no line.
    Owned<d_Object> element = stm::LoadAny(db, list->GetOIDAt(p));
    if (auto* s = dynamic_cast<TStatement*>(element.get()))
      RenderOne(out, s, level);
    else if (auto* text = dynamic_cast<d_String*>(element.get()))
      Line(out, level, "-- " + text->Value());
  }
}

void TAlgStmProc::RenderOne(TStmStringList& out, TStatement* statement, int level) {
  // The first cast that succeeds decides the writer, so a class derived from another one listed
  // here would have to be tested before its base.
  if (auto* s = dynamic_cast<TAssignStm*>(statement)) return RenderAssignment(out, s, level);
  if (auto* s = dynamic_cast<TProcCall*>(statement)) return RenderProcCall(out, s, level);
  if (auto* s = dynamic_cast<TIfStm*>(statement)) return RenderIf(out, s, level);
  if (auto* s = dynamic_cast<TLoopStm*>(statement)) return RenderLoop(out, s, level);
  if (auto* s = dynamic_cast<TExitStm*>(statement)) return RenderExit(out, s, level);
  if (auto* s = dynamic_cast<TCaseStm*>(statement)) return RenderCase(out, s, level);
  if (auto* s = dynamic_cast<TReturnStm*>(statement)) return RenderReturn(out, s, level);
  if (auto* s = dynamic_cast<TSendStm*>(statement)) return RenderSend(out, s, level);
  if (auto* s = dynamic_cast<TComment*>(statement)) return RenderComment(out, s, level);
}

void TAlgStmProc::RenderAssignment(TStmStringList& out, TAssignStm* s, int level) {
  d_Database* db = s->Database();
  Owned<d_Object> target = stm::LoadAny(db, s->Target()->GetTarget());
  std::string text;
  // The target takes one of three forms: an indexed variable, written from its parts; an
  // expression, which writes itself; or a plain object, written by name. With both indexes present
  // the first gives "a[i,j]", with only one "a[i]".
  if (auto* ix = dynamic_cast<TVarIndexed*>(target.get())) {
    text = GetObjectName(ix->Target()) + "[" + (ix->Index1() ? ix->Index1()->AsText() : "?");
    if (ix->Index2() != nullptr) text += "," + ix->Index2()->AsText();
    text += "]";
  } else if (auto* e = dynamic_cast<TExpression*>(target.get())) {
    text = e->AsText();
  } else {
    text = GetObjectName(target.get());
  }
  Line(out, level, text + ":=" + TreeText(db, s->ExprOid()) + ";");
}

void TAlgStmProc::RenderProcCall(TStmStringList& out, TProcCall* s, int level) {
  std::string name;
  // A non-zero code names a predefined procedure, which has no stored object to load; zero means
  // the call refers to a stored function.
  if (s->ProcCode() != 0) {
    TVarProcessor* context = TExpression::CurrentVarProcessor();
    name = context != nullptr ? context->GetPredefProcCodeName(s->ProcCode()) : "?";
  } else {
    Owned<d_Object> f = stm::LoadAny(s->Database(), s->Proc()->GetTarget());
    // The type is tested before naming, so a reference that now leads to something other than a
    // function gives "?" instead of that object's name.
    name = dynamic_cast<TFunction*>(f.get()) != nullptr ? GetObjectName(f.get()) : "?";
  }
  // The arguments the call has stored, whatever the procedure declares now: a text written here
  // always reads back, and a call that no longer fits is the check's to report.
  if (s->Args()->Count() > 0) name += "(" + ListText(s->Args(), ",") + ")";
  Line(out, level, name + ";");
}

void TAlgStmProc::RenderIf(TStmStringList& out, TIfStm* s, int level) {
  d_Database* db = s->Database();
  d_List* alts = s->Alts();
  for (std::int32_t p = 1; p <= alts->Count(); ++p) {
    Owned<TIfAlt> alt = stm::LoadAs<TIfAlt>(db, alts->GetOIDAt(p));
    if (!alt) continue;
    Line(out, level, std::string(p == 1 ? "if " : "elsif ") + TreeText(db, alt->CondOid()) + " then");
    RenderInto(out, alt->Stms(), level + 1);
  }
  // An empty else list writes no "else" line, so a stored statement without that part and one with
  // an empty part read the same.
  if (s->ElseStms()->Count() > 0) {
    Line(out, level, "else");
    RenderInto(out, s->ElseStms(), level + 1);
  }
  Line(out, level, "end if;");
}

void TAlgStmProc::RenderLoop(TStmStringList& out, TLoopStm* s, int level) {
  d_Database* db = s->Database();
  std::string head;
  // The two head parts are tested independently and each ends in a space, so they can be combined:
  // "for i in 1..9 while b loop". With neither, the head is just "loop".
  if (OidIsAssigned(s->LoopVarOid())) {
    Owned<d_Object> var = stm::LoadAny(db, s->LoopVarOid());
    head =
        "for " + GetObjectName(var.get()) + " in " + TreeText(db, s->FromOid()) + ".." + TreeText(db, s->ToOid()) + " ";
  }
  if (OidIsAssigned(s->WhileOid())) head += "while " + TreeText(db, s->WhileOid()) + " ";
  Line(out, level, head + "loop");
  RenderInto(out, s->Body(), level + 1);
  Line(out, level, "end loop;");
}

void TAlgStmProc::RenderExit(TStmStringList& out, TExitStm* s, int level) {
  std::string text = "exit";
  if (OidIsAssigned(s->CondOid())) text += " when " + TreeText(s->Database(), s->CondOid());
  Line(out, level, text + ";");
}

void TAlgStmProc::RenderCase(TStmStringList& out, TCaseStm* s, int level) {
  d_Database* db = s->Database();
  Owned<d_Object> selector = stm::LoadAny(db, s->Selector()->GetTarget());
  Line(out, level, "case " + GetObjectName(selector.get()) + " of");
  d_List* alts = s->Alts();
  for (std::int32_t p = 1; p <= alts->Count(); ++p) {
    Owned<TWhenAlt> alt = stm::LoadAs<TWhenAlt>(db, alts->GetOIDAt(p));
    if (!alt) continue;
    // Choices are joined with "!", as in "when 1!2 =>". In a case at level 0 this line is indented
    // by two spaces and its statements by four.
    Line(out, level + 1, "when " + ListText(alt->Choices(), "!") + " =>");
    RenderInto(out, alt->Stms(), level + 2);
  }
  if (s->Others()->Count() > 0) {
    Line(out, level + 1, "when others =>");
    RenderInto(out, s->Others(), level + 2);
  }
  Line(out, level, "end case;");
}

void TAlgStmProc::RenderReturn(TStmStringList& out, TReturnStm* s, int level) {
  std::string text = "return";
  if (OidIsAssigned(s->ExprOid())) text += " " + TreeText(s->Database(), s->ExprOid());
  Line(out, level, text + ";");
}

void TAlgStmProc::RenderSend(TStmStringList& out, TSendStm* s, int level) {
  Owned<d_Object> signal = stm::LoadAny(s->Database(), s->Signal()->GetTarget());
  std::string text = "send ";
  // A signal held as an expression writes its own text; otherwise the object's name is used, with
  // "?" for a null one.
  if (auto* e = dynamic_cast<TExpression*>(signal.get()))
    text += e->AsText();
  else
    text += GetObjectName(signal.get());
  if (s->Args()->Count() > 0) text += "(" + ListText(s->Args(), ",") + ")";
  Line(out, level, text + ";");
}

void TAlgStmProc::RenderComment(TStmStringList& out, TComment* s, int level) {
  const std::string& stored = s->Text()->Value();
  // A leading carriage return marks a comment that stood alone. It is only a marker and is cut off
  // before writing: "\rabc" becomes "--abc" on a new line. The empty test guards the look at the
  // first character.
  const bool ownLine = !stored.empty() && stored[0] == '\r';
  const std::string text = "--" + (ownLine ? stored.substr(1) : stored);
  // A comment that followed a statement on its line follows the last line written, also the head
  // line of an enclosing statement; one that stood alone (or comes first) gets a line of its own.
  if (ownLine || out.empty())
    Line(out, level, text);
  else
    out.back() += " " + text;
}

}  // namespace tq
