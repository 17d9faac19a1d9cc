#include <tq/project/lib_dev_class.h>

#include <memory>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/base/temp_level.h>
#include <tq/lang/ambient.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typedef.h>
#include <tq/model/class_varproc.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/layouts.h>
#include <tq/model/option_letters.h>
#include <tq/model/schema_database.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/fun_compiler.h>

namespace tq {

TQ_DEFINE_STORED_CLASS(TLibDevClass, TideADOClass, TActiveDynObjectClass::kCode)

namespace {

// What the copy of a class does not do yet; each refusal comes before anything is written.
const char* const kOtherBase = "Копирование класса из другой базы данных здесь не выполняется: ";
const char* const kChartCopy = "Копирование карты поведения класса здесь не выполняется: ";
const char* const kStructureCopy = "Копирование структуры класса здесь не выполняется: ";
const char* const kUnknownCopy = "Искомая класса не является его переменной: ";

// Texts are read as the declarations and equations are: letters above 0x7F, comments as tokens.
constexpr std::uint16_t kTextScanner = soCyrillic | soComments;

// The text of a stored expression under the scope.
std::string TextIn(TVarProcessor* scope, d_Database& db, TOID id) {
  VarProcessorScope current(scope);
  Owned<TExpression> tree = OwnedCast<TExpression>(db.LoadOwned(id));
  if (!tree) db.RaiseErrorAt(tqberr::SchemaRecord, id);
  return tree->AsText();
}

// The text read as one expression under the scope and stored; the parser's message when it does
// not read, or when text is left after it.
Owned<TExpression> StoredExpression(TVarProcessor* scope, d_Database& db, const std::string& text) {
  VarProcessorScope current(scope);
  const TStrings lines{text};
  TStringArrayScaner scanner(kTextScanner);
  scanner.SetSource(lines);
  TExpProcessor parser(&db);
  Owned<TExpression> tree = parser.ParseOwned(scanner, epf::AllowFor);
  if (!tree) throw TideException(parser.Message());
  if (scanner.GetLexem().kind != lkEnd) throw TideException("Неверное выражение: " + text);
  tree->Insert();
  return tree;
}

bool HasSizeExpression(TTypeDef& def) { return def.Rows() < 0 || def.Cols() < 0; }

}  // namespace

TLibDevClass::TLibDevClass(d_Database* db) : TideADOClass(db) {}

void TLibDevClass::Insert() {
  TideADOClass::Insert();
  Equations()->Owner()->SetTarget(Oid());
  Chart()->Owner()->SetTarget(Oid());
  Structure()->Owner()->SetTarget(Oid());
  SetKindCode(options::NewClass);
  if (OidIsNull(LayoutOid())) {
    Owned<TDevClassEdInf> layout = MakeOwned<TDevClassEdInf>(&Db());
    layout->Insert();
    SetLayoutOid(layout->Oid());
  }
  Update();
  // The layout just stored is the one the class holds from now on.
  Load();
}

bool TLibDevClass::Import(TideADOClass& source, bool readOnlyMark) {
  if (source.Database() != Database()) throw TideException(kOtherBase + source.NameText());
  if (source.Chart()->NL()->Count() > 0 || source.Chart()->Transitions()->Count() > 0)
    throw TideException(kChartCopy + source.NameText());
  if (source.Structure()->Instances()->Count() > 0 || source.Structure()->Links()->Count() > 0)
    throw TideException(kStructureCopy + source.NameText());

  d_Database& db = Db();
  TempLevel level(&db);
  if (NameText().empty()) SetNameText(source.NameText());
  // In the same base the superclass is there already: the copy names the same one.
  Reference()->SetTarget(source.Reference()->GetTarget());
  SetAttribute(source.Attribute());
  SetKindCode(source.KindCode());
  Comment()->Lines() = source.Comment()->Lines();
  SetImported(readOnlyMark);
  if (TDevClassEdInf* from = source.EdInf(); from != nullptr && EdInf() != nullptr) {
    TDevClassEdInf* to = EdInf();
    to->SetTop(from->Top());
    to->SetLeft(from->Left());
    to->SetHeight(from->Height());
    to->SetWidth(from->Width());
    to->SetIconX(from->IconX());
    to->SetIconY(from->IconY());
  }
  if (OidIsAssigned(source.IconOid())) {
    Owned<d_Object> icon = Own(db.DuplicateObject(source.IconOid()));
    if (!icon) db.RaiseErrorAt(tqberr::SchemaRecord, source.IconOid());
    SetIconOid(icon->Oid());
  }
  Update();

  const std::pair<d_List*, d_List*> lists[] = {
      {source.PL(), PL()}, {source.IL(), IL()}, {source.OL(), OL()}, {source.SL(), SL()}, {source.CL(), CL()}};
  for (auto [from, to] : lists) CopyVariables(from, to);
  CopyFunctions(source);
  for (auto [from, to] : lists) CopyValues(source, from, to);
  ImportEquations(source);

  for (TOID id : ElementIds(source.LocalClasses())) {
    if (OidIsNull(id)) continue;
    Owned<TideADOClass> local = FetchSchemaAs<TideADOClass>(&db, id);
    Owned<TLibDevClass> copy = MakeOwned<TLibDevClass>(&db);
    copy->Owner()->SetTarget(Oid());
    copy->Insert();
    copy->Import(*local, false);
    LocalClasses()->Append(copy.get());
  }

  Chart()->Position()->SetX(source.Chart()->Position()->X());
  Chart()->Position()->SetY(source.Chart()->Position()->Y());
  Chart()->SetReserved(source.Chart()->Reserved());
  Chart()->Update();
  Update();
  level.Keep();
  // The initial values went in through a section of their own: the lists this object holds are read
  // again, so that what moves the copy's content on sees all of it.
  Load();
  return true;
}

// --- Variables ------------------------------------------------------------------------------------

Owned<TVariable> TLibDevClass::CopyVariable(TVariable& source) {
  d_Database& db = Db();
  const ClassInfo* stored = db.ClassOfOid(source.Oid());
  if (stored == nullptr || !stored->InheritsFrom(&TVariable::StaticClass())) db.RaiseErrorAt(tqberr::SchemaRecord, source.Oid());
  Owned<TVariable> copy = OwnedCast<TVariable>(Own(stored->New(&db)));
  copy->SetNameText(source.NameText());
  copy->SetX(source.X());
  copy->SetY(source.Y());
  copy->SetAttribute(source.Attribute());
  copy->SetKindCode(source.KindCode());
  copy->SetTypeCode(source.TypeCode());
  if (OidIsAssigned(source.TypeDefOid())) {
    Owned<d_Object> def = Own(db.DuplicateObject(source.TypeDefOid()));
    if (!def) db.RaiseErrorAt(tqberr::SchemaRecord, source.TypeDefOid());
    copy->SetTypeDefOid(def->Oid());
  }
  copy->Comment()->Lines() = source.Comment()->Lines();
  copy->SetSide(source.Side());
  copy->SetDisp(source.Disp());
  if (auto* param = dynamic_cast<TFParam*>(&source)) static_cast<TFParam&>(*copy).SetMode(param->Mode());
  copy->Insert();
  copies_[source.Oid()] = copy->Oid();
  return copy;
}

void TLibDevClass::CopyVariables(d_List* from, d_List* to) {
  d_Database& db = Db();
  for (TOID id : ElementIds(from)) {
    if (OidIsNull(id)) continue;
    Owned<TVariable> source = OwnedCast<TVariable>(db.LoadOwned(id));
    if (!source) db.RaiseErrorAt(tqberr::SchemaRecord, id);
    to->Append(CopyVariable(*source).get());
  }
}

void TLibDevClass::CopyValues(TideADOClass& source, d_List* from, d_List* to) {
  d_Database& db = Db();
  TideClassVarProc sourceScope(source);
  Owned<TtqADOClass> self = FetchSchemaAs<TideADOClass>(&db, Oid());
  TideClassVarProc copyScope(std::move(self));
  const std::vector<TOID> targets = ElementIds(to);
  std::size_t i = 0;
  for (TOID id : ElementIds(from)) {
    if (OidIsNull(id)) continue;
    if (i >= targets.size()) break;
    Owned<TVariable> original = FetchSchemaAs<TVariable>(&db, id);
    Owned<TVariable> copy = FetchSchemaAs<TVariable>(&db, targets[i++]);
    if (OidIsAssigned(original->InitOid())) {
      Owned<TExpression> value = StoredExpression(&copyScope, db, TextIn(&sourceScope, db, original->InitOid()));
      copy->SetInitOid(value->Oid());
    }
    // A size given by an expression names the source's elements: it is read again in the copy.
    if (OidIsAssigned(copy->TypeDefOid())) {
      TypeDefPtr theirs = TideVarProc::LoadTypeDef(&db, original->TypeDefOid());
      TypeDefPtr own = TideVarProc::LoadTypeDef(&db, copy->TypeDefOid());
      if (theirs && own && HasSizeExpression(*theirs)) {
        auto rebind = [&](std::int32_t theirCount, std::int32_t ownCount, auto set) {
          if (theirCount >= 0) return;
          Owned<TExpression> size =
              StoredExpression(&copyScope, db, TextIn(&sourceScope, db, static_cast<TOID>(-theirCount)));
          if (ownCount < 0) db.DeleteObjectById(static_cast<TOID>(-ownCount));
          set(size.release());
        };
        rebind(theirs->Rows(), own->Rows(), [&](d_Object* e) { own->SetRowsExpr(e); });
        rebind(theirs->Cols(), own->Cols(), [&](d_Object* e) { own->SetColsExpr(e); });
        own->Update();
      }
    }
    copy->Update();
  }
}

// --- Functions -------------------------------------------------------------------------------------

void TLibDevClass::CopyFunctions(TideADOClass& source) {
  d_Database& db = Db();
  struct Pending {
    Owned<TideAlgFunction> original;
    Owned<TideAlgFunction> copy;
    TStrings text;
  };
  std::vector<Pending> pending;
  for (TOID id : ElementIds(source.Functions())) {
    if (OidIsNull(id)) continue;
    Pending p{FetchSchemaAs<TideAlgFunction>(&db, id), MakeOwned<TideAlgFunction>(&db), {}};
    p.original->SetContext(&source, nullptr);
    p.copy->SetNameText(p.original->NameText());
    p.copy->SetKindCode(p.original->KindCode());
    p.copy->Insert();
    Functions()->Append(p.copy.get());
    // A function nobody compiled has no text: it stays such a function, of the same name.
    if (p.original->IsNotCompiled()) {
      p.copy->SetAttribute(p.original->Attribute());
      p.copy->Update();
      continue;
    }
    p.text = p.original->GetSourceText();
    pending.push_back(std::move(p));
  }
  // Every header before any body, so that a body may call a function declared after it.
  for (bool body : {false, true}) {
    for (Pending& p : pending) {
      TStringArrayScaner scanner(kTextScanner);
      scanner.SetSource(p.text);
      TFunCompiler compiler(this, p.copy.get());
      if (body)
        compiler.ReadBody(scanner);
      else
        compiler.ReadDeclaration(scanner);
    }
  }
}

// --- Equations -------------------------------------------------------------------------------------

void TLibDevClass::ImportEquations(TideADOClass& source) {
  d_Database& db = Db();
  TEquationsSet& section = *Equations();
  // The declared unknowns are the class's variables: each becomes its copy.
  for (TOID id : ElementIds(source.Equations()->Unknowns())) {
    if (OidIsNull(id)) continue;
    const auto copy = copies_.find(id);
    if (copy == copies_.end()) {
      Owned<TNamedObject> named = OwnedCast<TNamedObject>(db.LoadOwned(id));
      throw TideException(kUnknownCopy + (named ? named->NameText() : OidToStr(id)));
    }
    Owned<d_Object> variable = db.LoadOwned(copy->second);
    section.Unknowns()->Append(variable.get());
  }

  TideClassScopes scopes;
  std::unique_ptr<TVarProcessor> sourceScope = scopes.MakeScope(source);
  std::unique_ptr<TVarProcessor> copyScope = scopes.MakeScope(*this);
  for (TOID id : ElementIds(source.Equations()->EquationList())) {
    if (OidIsNull(id)) continue;
    Owned<TEquation> original = FetchSchemaAs<TEquation>(&db, id);
    std::string text;
    {
      VarProcessorScope current(sourceScope.get());
      text = TideEquation::GetText(*original, true);
    }
    const TStrings lines{text};
    TStringArrayScaner scanner(kTextScanner);
    scanner.SetSource(lines);
    Owned<TEquation> copy = MakeOwned<TEquation>(&db);
    {
      VarProcessorScope current(copyScope.get());
      TideEquation::ParseEquation(*copy, section, scanner);
    }
    if (copy->NameText() != original->NameText()) {
      copy->SetNameText(original->NameText());
      copy->Update();
    }
  }
  section.Update();

  TideContinuous from(&db, source.Oid(), scopes);
  TStrings initial = from.GetInitialText();
  if (initial.empty()) return;
  for (std::string& line : initial) line += ";";
  TideContinuous to(&db, Oid(), scopes);
  TStringArrayScaner scanner(kTextScanner);
  scanner.SetSource(initial);
  to.ParseInitialValues(scanner);
}

// --- The copy a class makes of itself ---------------------------------------------------------------

Owned<TLibDevClass> TideADOClass::MakeLibraryCopy() {
  TempLevel level(&Db());
  Owned<TLibDevClass> copy = MakeOwned<TLibDevClass>(&Db());
  copy->Insert();
  copy->Import(*this, false);
  level.Keep();
  return copy;
}

}  // namespace tq
