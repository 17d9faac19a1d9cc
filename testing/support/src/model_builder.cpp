/*
 * Turns names and texts into stored records of a project base and hands back their ids, so that
 * one call's result is the next call's argument. A change to a class fetches its record by id,
 * fills its lists and writes it with Update. Declare alone keeps a scope between calls, in
 * declaring_, so that earlier names stay known; Function, Equations and Instance erase it because
 * they change the class outside that scope. Instances must exist before links name them, and
 * equations must be compiled before Initial can find a derivative.
 */
#include <tq/testing/model_builder.h>

#include <tq/base/exceptions.h>
#include <tq/base/list.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/derivative.h>
#include <tq/lang/expression.h>
#include <tq/model/class_varproc.h>
#include <tq/model/model.h>
#include <tq/model/option_letters.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/translate/fun_compiler.h>

namespace tq::testing {

namespace {

// Must agree with ListOfKind: the parser makes variables of this class and Declare puts them in
// that list. A new kind needs a case in both, or it is taken for a constant.
const ClassInfo& ClassOfKind(ModelBuilder::Kind kind) {
  switch (kind) {
    case ModelBuilder::Kind::Parameter: return TParameter::StaticClass();
    case ModelBuilder::Kind::Input: return TInput::StaticClass();
    case ModelBuilder::Kind::Output: return TOutput::StaticClass();
    case ModelBuilder::Kind::State: return TState::StaticClass();
    case ModelBuilder::Kind::Constant: break;
  }
  return TConstant::StaticClass();
}

d_List* ListOfKind(TActiveDynObjectClass& cls, ModelBuilder::Kind kind) {
  switch (kind) {
    case ModelBuilder::Kind::Parameter: return cls.PL();
    case ModelBuilder::Kind::Input: return cls.IL();
    case ModelBuilder::Kind::Output: return cls.OL();
    case ModelBuilder::Kind::State: return cls.SL();
    case ModelBuilder::Kind::Constant: break;
  }
  return cls.CL();
}

}  // namespace

ModelBuilder::ModelBuilder(TtqlBase& db) : db_(db) {}

ModelBuilder::~ModelBuilder() = default;

TOID ModelBuilder::Class(const std::string& name, const std::string& options, TOID superclass) {
  Owned<TideADOClass> cls = TideADOClass::NewClass(&db_);
  cls->SetNameText(name);
  cls->Reference()->SetTarget(superclass);
  cls->SetKindCode(options);
  // The bit is added to the attribute, so bits set by NewClass or SetKindCode stay.
  cls->SetAttribute(cls->Attribute() | options::OwnOptionsBit);
  cls->Update();
  db_.CL()->Append(cls.get());
  return cls->Oid();
}

TOID ModelBuilder::Continuous(const std::string& name, const ClassText& text) {
  const TOID c = Class(name);
  const std::pair<Kind, const std::vector<std::string>*> parts[] = {{Kind::Parameter, &text.parameters},
                                                                    {Kind::Input, &text.inputs},
                                                                    {Kind::Output, &text.outputs},
                                                                    {Kind::State, &text.states}};
  // One scope serves all four kinds, so a later kind can use names of an earlier one: a state's
  // initial value may name a parameter, but not the other way round.
  for (const auto& [kind, lines] : parts)
    if (!lines->empty()) Declare(c, kind, *lines);
  Equations(c, text.equations);
  return c;
}

TOID ModelBuilder::Diagram(const std::string& name, const std::vector<Part>& parts,
                           const std::vector<std::pair<std::string, std::string>>& links) {
  const TOID m = Class(name, " CGI");
  // All instances come before the first link, because Link looks up its ends by instance name in
  // the stored structure.
  for (const Part& p : parts) Instance(m, p.name, p.cls, p.actuals);
  for (const auto& [from, to] : links) Link(m, from, to);
  Equations(m, {"unknown ;"});
  // SetModel renames the class to "Model" and takes it out of the class list, so the given name
  // lasts only until here; use the returned id afterwards.
  SetModel(m);
  return m;
}

TOID ModelBuilder::LocalClass(TOID owner, const std::string& name, const std::string& options) {
  Owned<TideADOClass> cls = TideADOClass::NewClass(&db_);
  cls->SetNameText(name);
  cls->SetKindCode(options);
  cls->SetAttribute(cls->Attribute() | options::OwnOptionsBit);
  // A local class is tied to its owner from both sides: its own owner reference here, and the
  // owner's list of local classes below. It does not enter the project's class list.
  cls->Owner()->SetTarget(owner);
  cls->Update();
  Owned<TideADOClass> outer = FetchSchemaAs<TideADOClass>(&db_, owner);
  outer->LocalClasses()->Append(cls.get());
  outer->Update();
  return cls->Oid();
}

TideClassVarProc& ModelBuilder::ScopeOf(TOID cls) {
  // The lookup makes an empty entry for a new class. If the fetch below fails, the entry stays
  // empty and the next call tries again.
  std::unique_ptr<TideClassVarProc>& scope = declaring_[cls];
  if (!scope) {
    Owned<TtqADOClass> c = FetchSchemaAs<TtqADOClass>(&db_, cls);
    if (!c) throw Exception("no class at " + OidToStr(cls));
    scope = std::make_unique<TideClassVarProc>(std::move(c));
  }
  return *scope;
}

std::vector<TOID> ModelBuilder::Declare(TOID cls, Kind kind, const std::vector<std::string>& lines) {
  TideClassVarProc& scope = ScopeOf(cls);
  TStrings text(lines.begin(), lines.end());
  std::vector<TVariable*> vars;
  try {
    // The whole batch is parsed before the class is touched, so a refused line leaves the class's
    // lists as they were. The scope's message says what the parser objected to, and is joined to
    // the exception's text.
    vars = TVarDefProc::ParseDeclarations(scope, ClassOfKind(kind), text);
  } catch (const std::exception& e) {
    throw Exception("declarations: " + scope.Message() + " (" + e.what() + ")");
  }
  // The variables are added to a record fetched for this purpose, while the scope goes on with the
  // class object it was made with.
  Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(&db_, cls);
  std::vector<TOID> ids;
  for (TVariable* v : vars) {
    ListOfKind(*c, kind)->Append(v);
    v->Update();
    ids.push_back(v->Oid());
  }
  c->Update();
  return ids;
}

TOID ModelBuilder::Function(TOID cls, const std::string& text) {
  Owned<TFunction> f = MakeOwned<TFunction>(&db_);
  f->Insert();
  // A null id leaves c empty, which sends the function to the project's list and gives the
  // compiler no class.
  Owned<TActiveDynObjectClass> c = OidIsAssigned(cls) ? FetchSchemaAs<TActiveDynObjectClass>(&db_, cls) : nullptr;
  if (c) {
    c->Functions()->Append(f.get());
    c->Update();
  } else {
    db_.FPL()->Append(f.get());
  }
  TFunCompiler compiler(c.get(), f.get());
  TStrings lines{text};
  std::string message;
  // Compile returns -1 for success and otherwise the position of the error, so 0 is an error too.
  if (const std::int32_t at = compiler.Compile(lines, message); at != -1)
    throw Exception("function at " + std::to_string(at) + ": " + message);
  // The next Declare builds its scope anew and so sees the function.
  declaring_.erase(cls);
  return f->Oid();
}

void ModelBuilder::Equations(TOID cls, const std::vector<std::string>& lines) {
  // The scope of the declarations holds the class as it was: the section reads it anew.
  declaring_.erase(cls);
  TideContinuous section(&db_, cls, scopes_);
  std::string message;
  TStrings text(lines.begin(), lines.end());
  // As with functions, -1 means compiled; another number is the place of the error and goes into
  // the message.
  if (const std::int32_t at = section.CompileText(text, message); at != -1)
    throw Exception("equations at " + std::to_string(at) + ": " + message);
}

TOID ModelBuilder::Expression(TOID cls, const std::string& text) {
  Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(&db_, cls);
  if (!c) throw Exception("no class at " + OidToStr(cls));
  std::unique_ptr<TVarProcessor> scope = scopes_.MakeScope(*c);
  std::string message;
  // The parsed tree belongs to this function through Own, and the scope must outlive the parse
  // that reads names from it.
  Owned<TExpression> e = Own(TExpression::ParseText(text, &db_, message, scope.get()));
  if (!e) throw Exception("expression \"" + text + "\": " + message);
  // A tree that already has an id is stored; inserting is only for one that has none.
  if (OidIsNull(e->Oid())) e->Insert();
  return e->Oid();
}

void ModelBuilder::Initial(TOID cls, const std::string& derivative, const std::string& value) {
  Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(&db_, cls);
  std::unique_ptr<TVarProcessor> scope = scopes_.MakeScope(*c);
  VarProcessorScope current(scope.get());
  d_List* initials = c->Equations()->Initials();
  // Lists count from 1, so the last valid position is Count itself.
  for (std::int32_t p = 1; p <= initials->Count(); ++p) {
    Owned<TEquation> e = FetchSchemaAs<TEquation>(&db_, initials->GetOIDAt(p));
    if (!e) continue;
    Owned<TExpression> left = TExpression::LoadOwned(&db_, e->LeftOid());
    // The left side is turned back into text and compared exactly: "phi'" finds the equation of
    // phi', but "phi" or "phi' " finds nothing and ends in the exception below.
    if (!left || left->AsText() != derivative) continue;
    // The new value is parsed and stored before the old right side is deleted, so a refused text
    // leaves the equation whole.
    const TOID right = Expression(cls, value);
    TExpression::DeleteStored(&db_, e->RightOid());
    e->SetRightOid(right);
    e->Update();
    return;
  }
  throw Exception("no initial equation for " + derivative);
}

// Two classes take part: names are looked up in of, values are read in holder's scope. For {"R",
// "k"}, R is a variable of the instance's class and k one of the class that contains the instance.
void ModelBuilder::AppendActuals(d_List* list, TOID holder, TOID of, const Actuals& actuals) {
  Owned<TtqADOClass> ofClass = FetchSchemaAs<TtqADOClass>(&db_, of);
  if (!ofClass) throw Exception("no class at " + OidToStr(of));
  for (const auto& [name, value] : actuals) {
    const TOID target = ofClass->FindVariableOid(name);
    if (OidIsNull(target)) throw Exception("no variable " + name);
    Owned<TAParameter> ap = MakeOwned<TAParameter>(&db_);
    ap->Parameter()->SetTarget(target);
    ap->SetValueOid(Expression(holder, value));
    ap->Insert();
    list->Append(ap.get());
  }
}

TOID ModelBuilder::Instance(TOID owner, const std::string& name, TOID of, const Actuals& actuals) {
  Owned<TDevInst> inst = MakeOwned<TDevInst>(&db_);
  inst->SetNameText(name);
  inst->ClassRef()->SetTarget(of);
  inst->Insert();
  Owned<TActiveDynObjectClass> ofClass = FetchSchemaAs<TActiveDynObjectClass>(&db_, of);
  if (!ofClass) throw Exception("no class at " + OidToStr(of));
  // Inputs come first, then outputs, each in the class's order: two inputs and one output give
  // three port records. Each copies name and type from the class's variable and points back to it.
  // The records are made once, so ports declared in the class later are not added to this
  // instance.
  for (d_List* ports : {ofClass->IL(), ofClass->OL()})
    for (std::int32_t p = 1; p <= ports->Count(); ++p) {
      Owned<TVariable> classPort = FetchSchemaAs<TVariable>(&db_, ports->GetOIDAt(p));
      Owned<TItfInst> port = MakeOwned<TItfInst>(&db_);
      port->SetNameText(classPort->NameText());
      port->SetTypeCode(classPort->TypeCode());
      port->SetTypeDefOid(classPort->TypeDefOid());
      port->ClassPort()->SetTarget(classPort->Oid());
      port->Insert();
      inst->Ports()->Append(port.get());
    }
  AppendActuals(inst->ActualParams(), owner, of, actuals);
  // The instance was inserted with empty lists; this writes the ports and actual values added
  // since.
  inst->Update();
  Owned<TideADOClass> holder = FetchSchemaAs<TideADOClass>(&db_, owner);
  holder->Structure()->Instances()->Append(inst.get());
  holder->SetComposite(true);
  holder->Update();
  declaring_.erase(owner);
  return inst->Oid();
}

std::pair<TOID, TOID> ModelBuilder::End(TOID owner, const std::string& end) {
  Owned<TActiveDynObjectClass> holder = FetchSchemaAs<TActiveDynObjectClass>(&db_, owner);
  // The first dot divides the end: "r1.p" is port p of instance r1. Without a dot the whole text
  // is a variable of the owner itself, returned with a null instance id.
  const auto dot = end.find('.');
  if (dot == std::string::npos) {
    Owned<TtqADOClass> own = FetchSchemaAs<TtqADOClass>(&db_, owner);
    const TOID port = own->FindVariableOid(end);
    if (OidIsNull(port)) throw Exception("no port " + end);
    return {NullOid, port};
  }
  // An end at an instance names the port variable of the instance's class, as the environment's
  // structure diagram stores it.
  const std::string instName = end.substr(0, dot), portName = end.substr(dot + 1);
  d_List* instances = holder->Structure()->Instances();
  for (std::int32_t i = 1; i <= instances->Count(); ++i) {
    Owned<TDevInst> inst = FetchSchemaAs<TDevInst>(&db_, instances->GetOIDAt(i));
    if (!inst || inst->NameText() != instName) continue;
    Owned<TtqADOClass> of = FetchSchemaAs<TtqADOClass>(&db_, inst->ClassRef()->GetTarget());
    // Inputs are searched before outputs, and no other kind is accepted, so "r1.R" with R a
    // parameter ends in the exception.
    TOID port = of ? of->FindVariableOidByKind(portName, &TInput::StaticClass()) : NullOid;
    if (OidIsNull(port) && of) port = of->FindVariableOidByKind(portName, &TOutput::StaticClass());
    if (OidIsAssigned(port)) return {inst->Oid(), port};
  }
  throw Exception("no end " + end);
}

TOID ModelBuilder::Link(TOID owner, const std::string& from, const std::string& to, const std::string& name) {
  // Both ends are resolved before the link is made, so a wrong name raises without leaving a link
  // record behind.
  const auto [instanceA, portA] = End(owner, from);
  const auto [instanceB, portB] = End(owner, to);
  Owned<TLink> link = MakeOwned<TLink>(&db_);
  link->SetNameText(name);
  link->InstanceA()->SetTarget(instanceA);
  link->PortA()->SetTarget(portA);
  link->InstanceB()->SetTarget(instanceB);
  link->PortB()->SetTarget(portB);
  link->Insert();
  Owned<TActiveDynObjectClass> holder = FetchSchemaAs<TActiveDynObjectClass>(&db_, owner);
  holder->Structure()->Links()->Append(link.get());
  holder->Update();
  return link->Oid();
}

void ModelBuilder::SetModel(TOID cls, const Actuals& actuals) {
  TProject& header = *db_.PrjH();
  header.ModelClass()->SetTarget(cls);
  TDevInst& root = *header.RootInstance();
  root.SetNameText("model");
  root.ClassRef()->SetTarget(cls);
  // The root instance has no containing class, so the model class serves twice: its variables
  // receive the values, and its own scope reads them.
  AppendActuals(root.ActualParams(), cls, cls, actuals);
  root.Update();
  header.Update();
  // The model class is the class named "Model", which the project lists apart from its classes.
  Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(&db_, cls);
  c->SetNameText("Model");
  c->Update();
  db_.CL()->RemoveOID(cls);
}

void ModelBuilder::SetProjectName(const std::string& name) {
  TProject& header = *db_.PrjH();
  header.Name()->SetValue(name);
  header.Update();
}

void ModelBuilder::Save() { db_.Save(); }

}  // namespace tq::testing
