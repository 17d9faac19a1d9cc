// The equation section of a continuous class: compile, inheritance along the superclass chain,
// initial values of derivatives, texts, and the headless chooser model.
#include <algorithm>
#include <optional>
#include <unordered_set>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/derivative.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/experror.h>
#include <tq/lang/literal.h>
#include <tq/lang/scanner.h>
#include <tq/lang/texts.h>
#include <tq/lang/varprocessor.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/equations_set.h>
#include <tq/translate/texts.h>
#include <tq/translate/user_prompts.h>

namespace tq {

namespace {

// The stored elements of a list, loaded, in order.
template <class T>
std::vector<Owned<T>> LoadAll(d_Database* db, d_List& list) {
  std::vector<Owned<T>> out;
  for (std::int32_t p = 1; p <= list.Count(); ++p) {
    Owned<T> o = db->FetchOwnedAs<T>(list.GetOIDAt(p));
    // Entries that do not load are passed over, so the result can be shorter than the list.
    if (o) out.push_back(std::move(o));
  }
  return out;
}

std::vector<Owned<d_Object>> LoadElements(d_List& list) {
  std::vector<Owned<d_Object>> out;
  for (std::int32_t p = 1; p <= list.Count(); ++p)
    if (Owned<d_Object> o = list.GetObjectAt(p)) out.push_back(std::move(o));
  return out;
}

Owned<TExpression> LoadSide(d_Database* db, TOID id) {
  // A missing side and one that fails to load both give null. SameDerivative then finds no match,
  // and InitialLine shows "?".
  if (OidIsNull(id)) return nullptr;
  try {
    return TExpression::LoadOwned(db, id);
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool SameDerivative(TExpression* a, TExpression* b) {
  // The derivative test on a is enough, since b must be equal to it. A side that did not load
  // matches nothing, not even another such side.
  return a != nullptr && b != nullptr && ClassCast<TDerivative>(a) != nullptr && a->IsEqual(b);
}

// An equation with its tree deleted from the base.
void DeleteEquation(d_Database* db, TEquation& equation) {
  // Read before the equation is deleted, because the left side's tree is deleted by this id
  // afterwards.
  const TOID left = equation.LeftOid();
  equation.Delete();
  if (OidIsAssigned(left)) TExpression::DeleteStored(db, left);
}

// The text of the current token or of the whole of a compound name.
std::string Joined(const std::vector<std::string>& parts) {
  std::string t;
  // The parts "a", "b" and "c" give "a.b.c"; no parts give an empty text.
  for (const std::string& p : parts) t += (t.empty() ? "" : ".") + p;
  return t;
}

}  // namespace

// The class's name scope, made the current one for as long as this object lives. Methods that
// parse or render names create one first, even where they do not use the variable again.
struct TideContinuous::Work {
  std::unique_ptr<TVarProcessor> scope;
  std::unique_ptr<VarProcessorScope> in;
  // The ids in the section's unknown list, made at the first declaration of a compile.
  std::optional<std::unordered_set<TOID>> listed;
  explicit Work(std::unique_ptr<TVarProcessor> s)
      : scope(std::move(s)), in(std::make_unique<VarProcessorScope>(scope.get())) {}
  // The scope must stop being current before it is destroyed, so the inner object goes first.
  ~Work() { in.reset(); }
};

TideContinuous::TideContinuous(d_Database* db, TOID classId, IClassScopes& scopes, IUserPrompts* prompts)
    : db_(db), classId_(classId), scopes_(scopes), prompts_(prompts) {
  Load();
}

// Works on the caller's class object, which must outlive this one; Load does not fetch another
// copy.
TideContinuous::TideContinuous(TActiveDynObjectClass& cls, IClassScopes& scopes, IUserPrompts* prompts)
    : db_(cls.Database()), classId_(cls.Oid()), scopes_(scopes), prompts_(prompts), class_(&cls), borrowed_(true) {
  Load();
}

TideContinuous::~TideContinuous() = default;

void TideContinuous::Load() {
  // An owned class is fetched again on each call, so references into the earlier object must not
  // be kept across Load.
  if (!borrowed_) {
    owned_ = db_->FetchOwnedAs<TActiveDynObjectClass>(classId_);
    class_ = owned_.get();
  }
  if (class_ == nullptr) throw tqb_Error(tqberr::SchemaRecord, classId_, 0);
  const std::int32_t attr = class_->Attribute();
  // Both flags are set anew from the stored attribute, which overwrites a value set only in
  // memory. CompileText saves the requested override for this reason.
  equationsOverride_ = (attr & EquationsOverrideBit) != 0;
  unknownsOverride_ = (attr & UnknownsOverrideBit) != 0;
}

std::unique_ptr<TideContinuous> TideContinuous::Superclass() {
  const TOID super = class_->Reference()->GetTarget();
  // No superclass is given at the end of the chain, for a class that refers to itself, at the
  // depth limit, or for a class already below. With A above B and B above A, the walk from A
  // reaches B and stops there.
  if (OidIsNull(super) || super == classId_ || below_.size() >= MaxSuperclassDepth ||
      std::find(below_.begin(), below_.end(), super) != below_.end())
    return nullptr;
  auto s = std::make_unique<TideContinuous>(db_, super, scopes_, prompts_);
  // The superclass object carries the whole path walked so far, which is what lets it detect a
  // circle further up.
  s->below_ = below_;
  s->below_.push_back(classId_);
  return s;
}

[[noreturn]] void TideContinuous::RaiseError(int n) { throw TerrException(std::string(SectionMessage(n))); }

[[noreturn]] void TideContinuous::RaiseNameError(int n, const std::string& name) {
  throw TerrException(std::string(SectionMessage(n)) + ": \"" + name + "\"");
}

[[noreturn]] void TideContinuous::RaiseUndefinedName(const std::string& name) {
  throw TunknIdException(langtext::UndefinedIdentifier + name, name);
}

void TideContinuous::ClearEquations() {
  Load();
  ClearEquations(Section());
}

void TideContinuous::ClearEquations(TEquationsSet& section) {
  d_Database* db = section.Database();
  d_List& list = *section.EquationList();
  // Loaded before the list is emptied, since the list is where their ids are read from.
  std::vector<Owned<TEquation>> equations = LoadAll<TEquation>(db, list);
  list.RemoveAllNodes();
  for (Owned<TEquation>& e : equations) DeleteEquation(db, *e);
  // The unknowns go together with the equations, but the initial values stay; DeleteContents
  // removes those too.
  section.Unknowns()->RemoveAllNodes();
  // A section without an id is not updated in the base, so clearing it changes only the object in
  // memory.
  if (OidIsAssigned(section.Oid())) section.Update();
}

void TideContinuous::Delete() {
  Load();
  DeleteContents(Section());
}

void TideContinuous::DeleteContents(TEquationsSet& section) {
  ClearEquations(section);
  d_Database* db = section.Database();
  d_List& initials = *section.Initials();
  std::vector<Owned<TEquation>> equations = LoadAll<TEquation>(db, initials);
  initials.RemoveAllNodes();
  for (Owned<TEquation>& e : equations) DeleteEquation(db, *e);
  if (OidIsAssigned(section.Oid())) section.Update();
}

void TideContinuous::ParseUnknowns(TScaner& scanner) {
  // A single call gets its own scope. Compile passes its Work instead, so several "unknown" lists
  // in one text share the scope and the set of listed ids.
  Work work(scopes_.MakeScope(Class()));
  ParseUnknowns(scanner, work);
}

void TideContinuous::ParseUnknowns(TScaner& scanner, Work& work) {
  d_List& unknowns = *Section().Unknowns();
  // "unknown ;" declares nothing (the class writer's form for a section without declared unknowns).
  if (scanner.GetLexem().kind == lkSemicolon) {
    scanner.NextLexem();
    return;
  }
  for (;;) {
    const TLexem token = scanner.GetLexem();
    d_Object* found = nullptr;
    std::string name = token.text;
    bool qualified = false;
    if (token.kind == lkIdent) {
      found = work.scope->FindName(token.text);
    } else if (token.kind == lkIdentDot) {
      // The parser reads from the same scanner and moves it past the whole name, so only a simple
      // name needs the NextLexem further down.
      TExpProcessor parser(db_);
      parser.SetScaner(&scanner);
      const std::vector<std::string> parts = parser.ReadCompoundName();
      name = Joined(parts);
      found = work.scope->FindCompoundName(parts);
      qualified = true;
    }
    // A token that is not a name also ends here, because found is set only for the two identifier
    // kinds.
    if (found == nullptr) RaiseUndefinedName(name);
    // This refusal applies to simple names only; a qualified name is accepted whatever its kind.
    if (!qualified && work.scope->GetVarKind(found) == 2) RaiseNameError(12, name);
    if (!qualified) scanner.NextLexem();
    // An unknown already in the list adds nothing.
    if (!work.listed) {
      work.listed.emplace();
      for (std::int32_t p = 1; p <= unknowns.Count(); ++p) work.listed->insert(unknowns.GetOIDAt(p));
    }
    bool present = OidIsAssigned(found->Oid()) && work.listed->count(found->Oid()) != 0;
    // An object without an id cannot be looked up in the set, so it is compared with each listed
    // element by content.
    if (!present && OidIsNull(found->Oid()))
      for (Owned<d_Object>& e : LoadElements(unknowns))
        if (found->IsEqual(e.get())) present = true;
    if (!present) {
      unknowns.Append(found);
      work.listed->insert(found->Oid());
    }
    const TLexem& next = scanner.GetLexem();
    if (next.kind == lkComma) {
      scanner.NextLexem();
      continue;
    }
    // After a name only a comma or the closing semicolon may follow.
    if (next.kind != lkSemicolon) RaiseError(10);
    scanner.NextLexem();
    return;
  }
}

void TideContinuous::AddInheritedEquations(std::vector<Owned<TEquation>>& list) {
  // A class that overrides its equations takes nothing from above. The recursion asks each
  // superclass the same, so an override halfway up also cuts off everything above it.
  if (equationsOverride_) return;
  std::unique_ptr<TideContinuous> super = Superclass();
  if (!super) return;
  std::vector<Owned<TEquation>> theirs = LoadAll<TEquation>(db_, *super->Section().EquationList());
  // Going backwards while inserting at the front keeps the superclass's order. With C1 in the
  // list, B1 and B2 in the superclass and A1 above that, the result is A1, B1, B2, C1. Only
  // equations of kind 0 are inherited.
  for (auto it = theirs.rbegin(); it != theirs.rend(); ++it)
    if ((*it)->Kind() == 0) list.insert(list.begin(), std::move(*it));
  super->AddInheritedEquations(list);
}

void TideContinuous::AddInheritedUnknowns(std::vector<Owned<d_Object>>& list) {
  // Unknowns have their own override flag, so a class can replace its equations and still inherit
  // the unknowns, or the other way round.
  if (unknownsOverride_) return;
  std::unique_ptr<TideContinuous> super = Superclass();
  if (!super) return;
  std::vector<Owned<d_Object>> theirs = LoadElements(*super->Section().Unknowns());
  for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) list.insert(list.begin(), std::move(*it));
  super->AddInheritedUnknowns(list);
}

void TideContinuous::AddInheritedInitials(std::vector<Owned<TEquation>>& list) {
  std::unique_ptr<TideContinuous> super = Superclass();
  if (!super) return;
  std::vector<Owned<TExpression>> have;
  // The list already holds what lower classes contributed, so the initial value nearest to the
  // starting class wins. If this class sets the derivative of x and its superclass those of x and
  // y, only y's is added. No override flag is consulted here.
  for (Owned<TEquation>& e : list) have.push_back(LoadSide(db_, e->LeftOid()));
  std::vector<Owned<TEquation>> theirs = LoadAll<TEquation>(db_, *super->Section().Initials());
  for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) {
    Owned<TExpression> d = LoadSide(db_, (*it)->LeftOid());
    const bool replaced = std::any_of(have.begin(), have.end(),
                                      [&](const Owned<TExpression>& h) { return SameDerivative(d.get(), h.get()); });
    if (!replaced) list.insert(list.begin(), std::move(*it));
  }
  super->AddInheritedInitials(list);
}

void TideContinuous::UpdateInitials(TtqEquationsSet& set, std::vector<Owned<TEquation>>& inherited) {
  // The stored list is rebuilt in the order of these derivatives. Each one keeps its own equation,
  // relies on an inherited one, or gets a new equation with the value 0.
  const std::vector<TDerivative*> needed = set.GetIntermediateDerivatives();
  d_List& initials = *Section().Initials();
  struct Candidate {
    Owned<TEquation> equation;
    Owned<TExpression> left;
    bool taken = false;
  };
  std::vector<Candidate> own;
  for (Owned<TEquation>& e : LoadAll<TEquation>(db_, initials)) {
    Owned<TExpression> left = LoadSide(db_, e->LeftOid());
    own.push_back({std::move(e), std::move(left)});
  }
  std::vector<Owned<TExpression>> inheritedLefts;
  for (Owned<TEquation>& e : inherited) inheritedLefts.push_back(LoadSide(db_, e->LeftOid()));
  // The equations were loaded above, so the list can be emptied without losing those that are put
  // back.
  initials.RemoveAllNodes();
  for (TDerivative* d : needed) {
    // The taken mark lets an equation serve one derivative only and shows at the end which ones
    // were not needed.
    auto mine = std::find_if(own.begin(), own.end(),
                             [&](const Candidate& c) { return !c.taken && SameDerivative(c.left.get(), d); });
    if (mine != own.end()) {
      mine->taken = true;
      initials.Append(mine->equation.get());
      continue;
    }
    // An inherited value is enough; nothing is stored in this class, so a later change in the
    // superclass still takes effect.
    if (std::any_of(inheritedLefts.begin(), inheritedLefts.end(),
                    [&](const Owned<TExpression>& l) { return SameDerivative(l.get(), d); }))
      continue;
    // The new equation stores its own copy of the derivative. Both sides must be in the base
    // before it is inserted, as it refers to them by id.
    Owned<TExpression> left = Own(d->CopyInto(db_));
    Owned<TLiteral> zero = MakeOwned<TLiteral>(db_);
    zero->SetLiteral(doubleET, "0");
    zero->Insert();
    Owned<TEquation> e = MakeOwned<TEquation>(db_);
    e->SetKind(0);
    e->Owner()->SetObject(&Section());
    e->SetLeftOid(left ? left->Oid() : NullOid);
    e->SetRightOid(zero->Oid());
    e->Insert();
    initials.Append(e.get());
  }
  // Whatever no derivative claimed is deleted, including a second equation for the same
  // derivative.
  for (Candidate& c : own)
    if (!c.taken) DeleteEquation(db_, *c.equation);
}

void TideContinuous::Compile(TStringArrayScaner& scanner) {
  // The stored equations give way to the text's.
  {
    // Only the equations are removed. The initial values stay for UpdateInitials to reuse, and the
    // listed unknowns stay until the result of the analysis replaces them.
    d_List& list = *Section().EquationList();
    std::vector<Owned<TEquation>> old = LoadAll<TEquation>(db_, list);
    list.RemoveAllNodes();
    for (Owned<TEquation>& e : old) DeleteEquation(db_, *e);
  }
  Work work(scopes_.MakeScope(Class()));
  const std::int32_t unknownKeyword = TScaner::KeywordIndex("unknown");
  for (;;) {
    const TLexem& token = scanner.GetLexem();
    if (token.kind == lkEnd || token.kind == lkRBrace) break;
    // The first test keeps a negative keyword index from matching a token whose own index is
    // negative.
    if (unknownKeyword >= 0 && token.keyIndex == unknownKeyword) {
      scanner.NextLexem();
      ParseUnknowns(scanner, work);
      continue;
    }
    Owned<TEquation> equation = MakeOwned<TEquation>(db_);
    TideEquation(*equation, work.scope.get()).Compile(scanner, Section());
    if (scanner.GetLexem().kind != lkSemicolon) RaiseError(3);
    // The semicolon's line is noted before the scanner moves on. A comment on that same line
    // belongs to the equation and is kept in its name after "|"; one on a later line is not joined
    // to it.
    const std::int32_t line = scanner.TokenLine();
    const TLexem& after = scanner.NextLexem();
    if (equation->Kind() != 'C' && after.kind == lkComment && scanner.TokenLine() == line) {
      equation->SetNameText(equation->NameText() + "|" + after.text);
      equation->Update();
      scanner.NextLexem();
    }
  }
  Section().Update();

  std::vector<Owned<TEquation>> equations;
  // Inherited equations enter the list first and the class's own are added behind them; the set
  // receives them in that order.
  AddInheritedEquations(equations);
  for (Owned<TEquation>& e : LoadAll<TEquation>(db_, *Section().EquationList())) equations.push_back(std::move(e));
  std::vector<Owned<d_Object>> inheritedUnknowns;
  AddInheritedUnknowns(inheritedUnknowns);
  std::vector<Owned<d_Object>> ownUnknowns = LoadElements(*Section().Unknowns());

  TtqEquationsSet set(db_);
  // Only the class's own list counts as a declaration; inherited unknowns are added to the set but
  // do not switch this on.
  set.SetUnknownsDeclared(!ownUnknowns.empty());
  const bool silent = SilentModeSwitch::Get();
  // Without prompts or in silent mode no chooser is set, so the analysis cannot ask the user.
  if (!silent && prompts_ != nullptr) set.SetChooser(PromptsChooser(*prompts_));
  for (Owned<TEquation>& e : equations) TideEquation::AddToSet(*e, set);
  for (Owned<d_Object>& u : inheritedUnknowns) set.AddUnknown(u.get());
  for (Owned<d_Object>& u : ownUnknowns) set.AddUnknown(u.get());
  // The failure leaves by exception with the new equations already stored; CompileText drops the
  // level to undo them.
  if (!set.Analyse()) throw TEqException(set.Message());

  d_List& unknowns = *Section().Unknowns();
  // The list is replaced by the unknowns the analysis settled on, so those not declared in the
  // text are stored too. Inherited ones are left out, as they are found again through the
  // superclass.
  unknowns.RemoveAllNodes();
  for (d_Object* o : set.GetUnknownObjects()) {
    const bool inherited =
        std::any_of(inheritedUnknowns.begin(), inheritedUnknowns.end(),
                    [&](const Owned<d_Object>& u) { return OidIsAssigned(o->Oid()) && u->Oid() == o->Oid(); });
    if (!inherited) unknowns.Append(o);
  }

  std::vector<Owned<TEquation>> inheritedInitials;
  AddInheritedInitials(inheritedInitials);
  // Must follow the analysis, which determines the derivatives that need an initial value.
  UpdateInitials(set, inheritedInitials);
  Section().Update();

  if (set.Differentiations() > 0 && !silent && prompts_ != nullptr)
    prompts_->Warning(
        translatetext::WarningCaption,
        translatetext::Differentiations + std::to_string(set.Differentiations()) + translatetext::DifferentiationsEnd);
}

void TideContinuous::ParseUnknownList(TStringArrayScaner& scanner) {
  // Names are added to the list already stored; nothing is removed from it first.
  ParseUnknowns(scanner);
  Section().Update();
}

void TideContinuous::ParseInitialValues(TStringArrayScaner& scanner) {
  Work work(scopes_.MakeScope(Class()));
  d_List& initials = *Section().Initials();
  for (;;) {
    const TLexem& token = scanner.GetLexem();
    if (token.kind == lkEnd || token.kind == lkRBrace) break;
    TExpProcessor parser(db_);
    // Reading stops at the equals sign, which is then checked and skipped below.
    Owned<TExpression> left = parser.ParseOwned(scanner, epf::EqualEnds);
    if (!left) throw TEqException(parser.Message());
    // Only a derivative may stand on the left of an initial value.
    if (dynamic_cast<TDerivative*>(left.get()) == nullptr) RaiseError(21);
    if (scanner.GetLexem().kind != lkEqual) RaiseError(3);
    scanner.NextLexem();
    Owned<TExpression> right = parser.ParseOwned(scanner, epf::AllowIf | epf::AllowFor);
    if (!right) throw TEqException(parser.Message());
    // Checked before either side is inserted, so a pair with unsuitable types leaves nothing of
    // its own in the base.
    if (!TideEquation::SidesTypeAllowed(left.get(), right.get())) throw TEqException(std::string(EquationMessage(8)));
    left->Insert();
    right->Insert();
    Owned<TEquation> e = MakeOwned<TEquation>(db_);
    e->SetKind(0);
    e->Owner()->SetObject(&Section());
    e->SetLeftOid(left->Oid());
    e->SetRightOid(right->Oid());
    e->Insert();
    initials.Append(e.get());
    // Each initial value needs its semicolon, the last one included.
    if (scanner.GetLexem().kind != lkSemicolon) RaiseError(13);
    scanner.NextLexem();
  }
  Section().Update();
}

std::int32_t TideContinuous::CompileText(const TStrings& lines, std::string& message) {
  message.clear();
  TStringArrayScaner scanner(soCyrillic | soComments);
  // Load resets the flag from the stored attribute, so the request is kept here for the steps
  // below and for the failure path.
  const bool requestedOverride = equationsOverride_;
  // All changes of the compile belong to this level: Save keeps them together, Drop takes them
  // back together.
  db_->Levels().Open();
  try {
    // The bit must be stored before Load, or Load would clear the requested override and inherited
    // equations would join the analysis.
    if (requestedOverride && (class_->Attribute() & EquationsOverrideBit) == 0) {
      class_->SetAttribute(class_->Attribute() | EquationsOverrideBit);
      class_->Update();
    }
    scanner.SetSource(lines);
    Load();
    Compile(scanner);
    db_->Levels().Save();
    return -1;
  } catch (const TunknIdException& e) {
    message = e.Message();
  } catch (const TideException& e) {
    message = e.Message();
  } catch (const std::exception& e) {
    message = e.what();
  }
  db_->Levels().Drop();
  Load();
  // With Dependence on the class is the one shared instance, which the fetch hands back as the
  // compile left it: read it again from the base, as the dropped level left that.
  if (db_->Dependence()) class_->Load();
  // The dropped level also took back the stored bit, so the request is restored in memory and the
  // next attempt still overrides.
  equationsOverride_ = equationsOverride_ || requestedOverride;
  // A failure is never reported as -1, the mark of success.
  const std::int32_t at = scanner.Lexem().position;
  // When the scanner has no position of at least 1, the character count is used, itself raised to
  // 1 for an empty text.
  return at >= 1 ? at : std::max<std::int32_t>(1, scanner.CharCount());
}

TStrings TideContinuous::SectionLines() {
  Work work(scopes_.MakeScope(Class()));
  TStrings lines;
  for (Owned<TEquation>& e : LoadAll<TEquation>(db_, *Section().EquationList())) {
    std::string line = TideEquation(*e, work.scope.get()).GetText();
    // A semicolon placed after "--" would become part of the comment, so a line that holds one
    // gets none here.
    if (e->Kind() != 'C' && line.find("--") == std::string::npos) line += ";";
    lines.push_back(EquationWriterModeSwitch::Get() ? line : "  " + line);
  }
  return lines;
}

TStrings TideContinuous::GetText() { return SectionLines(); }

TStrings TideContinuous::GetInheritedText() {
  std::unique_ptr<TideContinuous> super = Superclass();
  return super ? super->GetFullText() : TStrings{};
}

TStrings TideContinuous::GetFullText() {
  TStrings own = GetText();
  // Otherwise the superclass's full text comes first. That call applies the same rule one level
  // up, so the text begins at the nearest class that overrides.
  if (equationsOverride_) return own;
  TStrings all = GetInheritedText();
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

std::string TideContinuous::UnknownsText() {
  Work work(scopes_.MakeScope(Class()));
  std::string text;
  for (Owned<d_Object>& o : LoadElements(*Section().Unknowns())) {
    if (!text.empty()) text += ", ";
    auto* e = dynamic_cast<TExpression*>(o.get());
    // An unknown that is an expression gives its own text; any other object is named through the
    // class's scope.
    text += e != nullptr ? e->AsText() : work.scope->GetCodeName(o.get());
  }
  return text;
}

std::string TideContinuous::GetUnknownsText() { return UnknownsText(); }

std::string TideContinuous::GetInheritedUnknownsText() {
  if (unknownsOverride_) return "";
  std::unique_ptr<TideContinuous> super = Superclass();
  if (!super) return "";
  // The nearest superclass with unknowns supplies the whole text, and lists above it are not
  // joined to it.
  if (super->Section().Unknowns()->Count() > 0) return super->UnknownsText();
  return super->GetInheritedUnknownsText();
}

TStrings TideContinuous::GetInitialText() {
  // Not decoration: AsText in InitialLine runs while this makes the class's names current.
  Work work(scopes_.MakeScope(Class()));
  TStrings lines;
  for (Owned<TEquation>& e : LoadAll<TEquation>(db_, *Section().Initials())) lines.push_back(InitialLine(*e));
  return lines;
}

std::string TideContinuous::GetInitialEquationText(TEquation& equation) {
  Work work(scopes_.MakeScope(Class()));
  return InitialLine(equation);
}

std::string TideContinuous::InitialLine(TEquation& equation) {
  Owned<TExpression> left = LoadSide(db_, equation.LeftOid());
  Owned<TExpression> right = LoadSide(db_, equation.RightOid());
  // Either side missing gives "?" for the whole line, so one bad equation does not stop the
  // listing.
  if (!left || !right) return "?";
  try {
    return left->AsText() + " = " + right->AsText();
  } catch (const std::exception&) {
    return "?";
  }
}

std::vector<TideContinuous::InitialEquation> TideContinuous::GetInitialEquations() {
  std::vector<Owned<TEquation>> own = LoadAll<TEquation>(db_, *Section().Initials());
  const std::size_t ownCount = own.size();
  std::vector<Owned<TEquation>> all;
  for (Owned<TEquation>& e : own) all.push_back(std::move(e));
  AddInheritedInitials(all);
  std::vector<InitialEquation> out;
  // Inherited equations are inserted at the front, so the first ones are the inherited ones: with
  // 2 own and 5 in all, indexes 0 to 2 are inherited.
  const std::size_t inherited = all.size() - ownCount;
  for (std::size_t i = 0; i < all.size(); ++i) out.push_back({std::move(all[i]), i < inherited});
  return out;
}

// --- The chooser model ---------------------------------------------------------------------------

void TdFindV::SetLists(TtqExpList* free, TtqExpList* chosen, std::int32_t count) {
  // The caller's lists are kept by pointer and must live until Ok. Editing works on copies, and a
  // null list gives an empty copy.
  free_ = free;
  chosen_ = chosen;
  count_ = count;
  changed_ = false;
  left_ = free != nullptr ? *free : TtqExpList{};
  right_ = chosen != nullptr ? *chosen : TtqExpList{};
}

std::string TdFindV::Caption() const {
  return translatetext::ChooseUnknowns + std::to_string(count_) + translatetext::ChooseUnknownsEnd;
}

void TdFindV::Add(std::int32_t index) {
  // An index outside the list is ignored and does not count as a change.
  if (index < 0 || index >= static_cast<std::int32_t>(left_.size())) return;
  right_.push_back(left_[static_cast<std::size_t>(index)]);
  left_.erase(left_.begin() + index);
  changed_ = true;
}

void TdFindV::Remove(std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(right_.size())) return;
  // The item goes to the end of the list, not back to its former place, so adding and removing it
  // can alter the order.
  left_.push_back(right_[static_cast<std::size_t>(index)]);
  right_.erase(right_.begin() + index);
  changed_ = true;
}

TdFindV::Result TdFindV::Ok() {
  // Confirming without any change also gives Cancel, and the caller's lists are then left
  // untouched. Moving an item there and back still counts as a change.
  if (!OkEnabled() || !changed_) return Result::Cancel;
  if (free_ != nullptr) *free_ = left_;
  if (chosen_ != nullptr) *chosen_ = right_;
  return Result::Ok;
}

}  // namespace tq
