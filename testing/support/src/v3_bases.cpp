/*
 * Writes small project bases in the version-3 format, built object by object through the model
 * classes. V3BaseWriter creates the file with its version record, header and root lists; its Add
 * methods then insert objects and attach them to their owners, and Save closes the base. Formula
 * text goes through Expression, which is given the names in scope_, a shared list of ids that
 * variables join as they are added and that a new class or continuous function empties. Variables
 * must therefore be added before the formulas that use them. The functions at the end compose
 * whole bases from these steps.
 */
#include <tq/testing/v3_bases.h>

#include <cstdio>

#include <tq/base/exceptions.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/lang/ambient.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/scanner.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/instances.h>
#include <tq/model/project_signature.h>
#include <tq/model/statements.h>

namespace tq::testing {

namespace {

// The root lists of a version-3 base, in root order (CCL came with version 4).
const char* const kLists[] = {"CL", "CNL", "FPL", "TL", "LL"};

}  // namespace

// Builds the record as a flat run of 16-bit words: the current signature up to its last row, the
// version-3 rows, then that last row. Positions are counted within ProjectSignatureWords, so a
// change to that table shifts what is copied here.
std::vector<std::uint8_t> V3VersionRecord() {
  // The row of the six root lists stays last; the version-3 classes come before it.
  const std::size_t rootRow = ProjectSignatureWords.size() - 7;
  std::vector<std::uint16_t> words;
  // The inserted rows come to 63 words (1 + 22 + 3 + 10 + 15 + 12), so 64 spare places avoid a
  // reallocation.
  words.reserve(ProjectSignatureWords.size() + 64);
  auto add = [&words](auto first, auto last) {
    for (; first != last; ++first) words.push_back(*first);
  };
  auto addList = [&add](std::initializer_list<std::uint16_t> list) { add(list.begin(), list.end()); };
  add(ProjectSignatureWords.begin(), ProjectSignatureWords.begin() + rootRow);
  // TDevClass: the class record (the row of TActiveDynObjectClass after its size) and three fields.
  addList({101});
  // Copies the 22 words at positions 15 to 36; the end position is excluded.
  add(ProjectSignatureWords.begin() + 15, ProjectSignatureWords.begin() + 37);
  addList({27, 19, 19});
  // TBehavior, TBChart and TCFunction: the named object, the behaviour's fields, their own.
  addList({40, 9, 4, 21, 11, 17, 21, 19, 19, 19});
  addList({58, 9, 4, 21, 11, 17, 21, 19, 19, 19, 19, 19, 0, 59, 3});
  addList({48, 9, 4, 21, 11, 17, 21, 19, 19, 19, 19, 19});
  add(ProjectSignatureWords.begin() + rootRow, ProjectSignatureWords.end());
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * words.size());
  for (std::uint16_t w : words) {
    // Low byte first, whatever the host's byte order: the word 101 (0x0065) becomes the bytes 65
    // 00 in hexadecimal.
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return bytes;
}

// Replaces any file already at path. If a step here throws, the destructor's body does not run and
// only the members already built are destroyed.
V3BaseWriter::V3BaseWriter(const std::string& path, const std::string& title, const std::string& libraryFolder)
    : path_(path) {
  std::remove(path.c_str());
  if (!kernel::CreateTQBase(path)) throw Exception("The base " + path + " cannot be created");
  if (!libraryFolder.empty()) db_.SetSearchFolders(libraryFolder);
  db_.Open(path);
  const std::vector<std::uint8_t> version = V3VersionRecord();
  const TOID versionId = db_.CreateRecord(nullptr, NullOid, version.data(), kinds::BinaryMemo, 0,
                                          static_cast<std::uint32_t>(version.size()));
  if (OidIsNull(versionId) ||
      !kernel::SetTQBRootIndex(db_.Handle1(), db_.Handle2(), kernel::RootIndex::ProjectVersion, versionId))
    throw Exception("The version record of " + path + " cannot be written");
  header_ = MakeOwned<TProject>(&db_);
  header_->SetVersionMajor(3);
  header_->SetVersionMinor(2);
  header_->Name()->SetValue(title);
  header_->RootInstance()->SetNameText("Model1");
  header_->Insert();
  db_.Roots().Add("PrjH", header_->Oid());
  // lists_ is filled in the order of kLists, so a position means the same list in both. Each list
  // is inserted before its id is registered as a root.
  for (const char* name : kLists) {
    Owned<d_List> list = MakeOwned<d_List>(&db_);
    list->Insert();
    db_.Roots().Add(name, list->Oid());
    lists_.push_back(std::move(list));
  }
}

// Does its work when Save was not reached, for example after an exception: objects are released
// first, then the base is closed with false where Save passes true. Nothing may escape a
// destructor, hence the catch.
V3BaseWriter::~V3BaseWriter() {
  try {
    lists_.clear();
    header_.reset();
    if (db_.IsOpen()) db_.CloseBase(false);
  } catch (...) {}
}

TOID V3BaseWriter::RootClass() {
  // Looked up on the first call and kept in rootClass_. A failed lookup leaves the id null and
  // throws, so callers never receive a null id.
  if (OidIsNull(rootClass_))
    rootClass_ =
        db_.Externals().MakeRef("DuvUvo", NullOid, "select TActiveDynObjectClass from CL where Name='CDevice';");
  if (OidIsNull(rootClass_)) throw Exception("The root class is not found beside " + path_);
  return rootClass_;
}

TOID V3BaseWriter::RootInit() {
  // The node is searched for relative to the root class, so the first call here also resolves
  // RootClass.
  if (OidIsNull(rootInit_))
    rootInit_ = db_.Externals().MakeRef("DuvUvo", RootClass(), "select TBChartNode from Chart.NL where Name='Init';");
  if (OidIsNull(rootInit_)) throw Exception("The root's node Init is not found beside " + path_);
  return rootInit_;
}

// The reference to the root is set before Insert, so it is stored with the class. A null list
// leaves the class out of the root lists, as for a model class reached only through the header.
Owned<TDevClass> V3BaseWriter::NewClass(const std::string& name, bool underRoot, d_List* list) {
  Owned<TDevClass> cls = MakeOwned<TDevClass>(&db_);
  cls->SetNameText(name);
  if (underRoot) cls->Reference()->SetTarget(RootClass());
  cls->Insert();
  if (list != nullptr) list->Append(cls.get());
  scope_.clear();
  return cls;
}

// Points both the header and its root instance at the class, which must already have an id. The
// header was inserted by the constructor, so Update stores the change; it must happen before Save
// releases the header.
void V3BaseWriter::SetModel(TDevClass& cls, const std::string& instanceName) {
  header_->ModelClass()->SetTarget(cls.Oid());
  header_->RootInstance()->SetNameText(instanceName);
  header_->RootInstance()->ClassRef()->SetTarget(cls.Oid());
  header_->Update();
}

Owned<TCFunction> V3BaseWriter::AddContinuousFunction(TDevClass& cls, const std::string& name) {
  Owned<TCFunction> f = MakeOwned<TCFunction>(&db_);
  f->SetNameText(name);
  f->Owner()->SetTarget(cls.Oid());
  f->Insert();
  cls.LCF()->Append(f.get());
  // Drops the class's own variables too. Formulas of this function see what is added after this
  // point, so equal names in two functions, such as "s" in On and Off, do not meet.
  scope_.clear();
  return f;
}

Owned<TBChart> V3BaseWriter::AddChart(TDevClass& cls, const std::string& name) {
  Owned<TBChart> c = MakeOwned<TBChart>(&db_);
  c->SetNameText(name);
  c->Owner()->SetTarget(cls.Oid());
  c->Insert();
  cls.LBC()->Append(c.get());
  return c;
}

// Returns the class's existing main chart or makes one on the first call. The chart is tied to the
// class by SetBC, not by the LBC list, and the class is already stored, so it needs Update.
Owned<TBChart> V3BaseWriter::MainChart(TDevClass& cls) {
  if (OidIsAssigned(cls.BC())) return FetchSchemaAs<TBChart>(&db_, cls.BC());
  Owned<TBChart> c = MakeOwned<TBChart>(&db_);
  c->SetNameText("MainBehavChart");
  c->Owner()->SetTarget(cls.Oid());
  c->Insert();
  cls.SetBC(c->Oid());
  cls.Update();
  return c;
}

// Creates the variable from its class description, so one routine serves parameters, states,
// inputs and constants. A description that does not yield a TVariable is refused with an
// exception.
TOID V3BaseWriter::AddVariableOf(const ClassInfo& cls, d_List& list, const std::string& name,
                                 const std::string& value) {
  Owned<TVariable> v = OwnedCast<TVariable>(Own(cls.New(&db_)));
  if (!v) throw Exception("Not a variable class: " + std::string(cls.name));
  v->SetNameText(name);
  v->SetTypeCode(1);
  // Parsed before the variable joins scope_, so a start value can use earlier variables but not
  // this one. An empty value leaves the variable without a start expression.
  if (!value.empty()) v->SetInitOid(Expression(value));
  v->Insert();
  list.Append(v.get());
  scope_.push_back(v->Oid());
  return v->Oid();
}

TOID V3BaseWriter::AddFunction(d_List& list, const std::string& name, const std::string& param,
                               const std::string& result) {
  Owned<TFunction> f = MakeOwned<TFunction>(&db_);
  f->SetNameText(name);
  f->SetResultType(1);
  f->Insert();
  Owned<TFParam> p = MakeOwned<TFParam>(&db_);
  p->SetNameText(param);
  p->SetTypeCode(1);
  p->Insert();
  f->Params()->Append(p.get());
  // The parameter is visible only while the result is parsed: for "twice", a exists for "2*a" and
  // is gone for later equations. The function itself does not join scope_.
  const std::vector<TOID> outer = scope_;
  scope_.push_back(p->Oid());
  Owned<TReturnStm> ret = MakeOwned<TReturnStm>(&db_);
  ret->SetExprOid(Expression(result));
  scope_ = outer;
  ret->Insert();
  f->Body()->Append(ret.get());
  list.Append(f.get());
  return f->Oid();
}

void V3BaseWriter::AddEquation(TCFunction& function, char kind, TOID leftVariable, const std::string& leftText,
                               const std::string& right) {
  Owned<TEquation> e = MakeOwned<TEquation>(&db_);
  e->SetKind(kind);
  e->Owner()->SetTarget(function.Oid());
  // These two kinds name their left side by variable id and ignore leftText. Other kinds parse
  // leftText, and an empty one leaves the left side unset, as in the equation holding just "u -
  // z".
  if (kind == 'D' || kind == 'F')
    e->SetLeftOid(leftVariable);
  else if (!leftText.empty())
    e->SetLeftOid(Expression(leftText));
  e->SetRightOid(Expression(right));
  e->Insert();
  function.EquationList()->Append(e.get());
}

// Positions are narrowed to 16 bits, so left and top must stay within -32768 to 32767. A null
// behaviour gives a node without activity, such as "Stop".
Owned<TBChartNode> V3BaseWriter::AddNode(TBChart& chart, const std::string& name, int left, int top, TOID behaviour) {
  Owned<TBChartNode> n = MakeOwned<TBChartNode>(&db_);
  n->SetNameText(name);
  n->SetY(-15);
  n->Layout()->SetX(static_cast<std::int16_t>(left));
  n->Layout()->SetY(static_cast<std::int16_t>(top));
  n->Layout()->SetHeight(20);
  n->Layout()->SetWidth(40);
  n->Behavior()->SetTarget(behaviour);
  n->Insert();
  chart.NL()->Append(n.get());
  return n;
}

// An empty after text leaves the transition without that expression. The source may be a node of
// the library base, as when RootInit leads to "Run".
TOID V3BaseWriter::AddTransition(TBChart& chart, TOID from, TOID to, const std::string& after) {
  Owned<TTransition> t = MakeOwned<TTransition>(&db_);
  t->FromNode()->SetTarget(from);
  t->ToNode()->SetTarget(to);
  if (!after.empty()) t->SetAfterOid(Expression(after));
  t->Insert();
  chart.Transitions()->Append(t.get());
  return t->Oid();
}

// Each pair binds a formal parameter's id to a value text. The texts are parsed with whatever
// scope_ holds at the call, so the caller sets the scope first.
TOID V3BaseWriter::AddInstance(TDevClass& owner, const std::string& name, TOID cls,
                               const std::vector<std::pair<TOID, std::string>>& actuals) {
  Owned<TDevInst> inst = MakeOwned<TDevInst>(&db_);
  inst->SetNameText(name);
  inst->ClassRef()->SetTarget(cls);
  inst->Insert();
  for (const auto& [parameter, value] : actuals) {
    Owned<TAParameter> a = MakeOwned<TAParameter>(&db_);
    a->Parameter()->SetTarget(parameter);
    a->SetValueOid(Expression(value));
    a->Insert();
    inst->ActualParams()->Append(a.get());
  }
  owner.Structure()->Instances()->Append(inst.get());
  return inst->Oid();
}

void V3BaseWriter::Scope(const std::vector<TOID>& names) { scope_ = names; }

// Parses the text, stores the tree and returns its id. Text that does not parse throws with the
// parser's message, so a misspelt formula stops the writing instead of leaving a gap.
TOID V3BaseWriter::Expression(const std::string& text) {
  LanguageScope language{"TQLKW", '"'};
  TideVarProc scope(&db_);
  // Each id is loaded as a local name for this parse alone; the language and name contexts are
  // local objects and end with the call.
  for (TOID id : scope_) scope.AddLocal(db_.LoadObject(id));
  VarProcessorScope current(&scope);
  const TStrings lines{text};
  TStringArrayScaner scanner(soCyrillic);
  scanner.SetSource(lines);
  TExpProcessor parser(&db_);
  Owned<TExpression> tree = parser.ParseOwned(scanner, epf::AllowFor);
  if (!tree) throw Exception(text + ": " + parser.Message());
  tree->Insert();
  return tree->Oid();
}

// Releases the header and lists before closing the base they belong to. The writer cannot add to
// the base afterwards.
void V3BaseWriter::Save() {
  lists_.clear();
  header_.reset();
  db_.CloseBase(true);
}

// --- The kept bases ----------------------------------------------------------------------------------

void WriteV3ProjectBase(const std::string& path, const std::string& libraryFolder) {
  // Declared before the object handles, so if a step throws they are released before the writer's
  // destructor closes the base.
  V3BaseWriter w(path, "Старый проект", libraryFolder);
  auto unknown = [&](TCFunction& f, TOID id) { f.Unknowns()->Append(w.Db().LoadOwned(id).get()); };

  // Plant, under the root: a continuous function of all three equation kinds, named by the state
  // "Run" of the main chart, which the root's node "Init" leads to.
  Owned<TDevClass> plant = w.NewClass("Plant", true, &w.CL());
  // The id is kept for the instance of the model below. The equations of Motion do not get m
  // through scope_, because creating that function empties it.
  const TOID mass = w.AddVariable<TParameter>(*plant->PL(), "m", "1");
  Owned<TCFunction> motion = w.AddContinuousFunction(*plant, "Motion");
  w.AddVariable<TParameter>(*motion->Params(), "k", "2");
  const TOID x = w.AddVariable<TState>(*motion->Variables(), "x", "1");
  const TOID v = w.AddVariable<TState>(*motion->Variables(), "v", "0");
  const TOID z = w.AddVariable<TState>(*motion->Variables(), "z");
  const TOID u = w.AddVariable<TState>(*motion->Variables(), "u");
  w.AddFunction(*motion->Functions(), "twice", "a", "2*a");
  w.AddEquation(*motion, 'D', x, "", "v");
  w.AddEquation(*motion, 'D', v, "", "-k*x");
  w.AddEquation(*motion, 'F', z, "", "2*x");
  w.AddEquation(*motion, 'A', NullOid, "", "u - z");
  unknown(*motion, u);
  Owned<TBChart> main = w.MainChart(*plant);
  Owned<TBChartNode> run = w.AddNode(*main, "Run", 120, 40, motion->Oid());
  Owned<TBChartNode> stop = w.AddNode(*main, "Stop", 200, 40, NullOid);
  w.AddTransition(*main, w.RootInit(), run->Oid());
  w.AddTransition(*main, run->Oid(), stop->Oid(), "5");

  // Switch, under the root: its main chart is its own "Init" alone, whose activity is the chart
  // "Mode" of two states naming two continuous functions.
  Owned<TDevClass> sw = w.NewClass("Switch", true, &w.CL());
  Owned<TCFunction> on = w.AddContinuousFunction(*sw, "On");
  const TOID s1 = w.AddVariable<TState>(*on->Variables(), "s", "0");
  w.AddEquation(*on, 'D', s1, "", "1");
  Owned<TCFunction> off = w.AddContinuousFunction(*sw, "Off");
  const TOID s2 = w.AddVariable<TState>(*off->Variables(), "s", "0");
  w.AddEquation(*off, 'D', s2, "", "-1");
  Owned<TBChart> mode = w.AddChart(*sw, "Mode");
  Owned<TBChartNode> up = w.AddNode(*mode, "Up", 80, 40, on->Oid());
  Owned<TBChartNode> down = w.AddNode(*mode, "Down", 80, 120, off->Oid());
  w.AddTransition(*mode, up->Oid(), down->Oid(), "2");
  w.AddTransition(*mode, down->Oid(), up->Oid(), "2");
  // The initial node can be named only once it has an id, and the chart was stored by AddChart, so
  // this needs the Update below.
  mode->SetInitialNodeOid(up->Oid());
  mode->Position()->SetX(10);
  mode->Position()->SetY(10);
  mode->Update();
  Owned<TBChart> swMain = w.MainChart(*sw);
  w.AddNode(*swMain, "Init", 40, 40, mode->Oid());

  // Heater, outside the root, open: one state naming one continuous function, and no initial node.
  Owned<TDevClass> heater = w.NewClass("Heater", false, &w.CL());
  w.AddVariable<TInput>(*heater->IL(), "q");
  Owned<TCFunction> warm = w.AddContinuousFunction(*heater, "Warm");
  w.AddVariable<TParameter>(*warm->Params(), "r", "0.5");
  const TOID t = w.AddVariable<TState>(*warm->Variables(), "T", "20");
  w.AddEquation(*warm, 'D', t, "", "-r*T");
  // The handle returned by MainChart is a temporary that lives to the end of this statement, long
  // enough for AddNode to use the chart.
  w.AddNode(*w.MainChart(*heater), "Heat", 80, 40, warm->Oid());

  // The model: one instance of Plant, which is isolated, with a value for m.
  Owned<TDevClass> model = w.NewClass("Model0", false, nullptr);
  w.SetModel(*model, "Model1");
  w.Scope({});
  // Gives m the value 3 in this instance, while the parameter's own start value in Plant stays 1.
  w.AddInstance(*model, "plant", plant->Oid(), {{mass, "3"}});

  w.Scope({});
  w.AddVariable<TConstant>(w.CNL(), "g", "9.81");
  // A library class of version 3.
  Owned<TDevClass> valve = w.NewClass("LIB.Valve", false, &w.TL());
  Owned<TCFunction> flow = w.AddContinuousFunction(*valve, "Flow");
  const TOID q = w.AddVariable<TState>(*flow->Variables(), "q", "0");
  w.AddEquation(*flow, 'D', q, "", "1");
  w.Save();
}

// Writes the smallest base: one class with one function, no chart, an empty title and no place in
// a root list. The class is itself the model, so the header is the way to it.
void WriteV3TankBase(const std::string& path, const std::string& libraryFolder) {
  V3BaseWriter w(path, "", libraryFolder);
  Owned<TDevClass> tank = w.NewClass("Tank", false, nullptr);
  w.SetModel(*tank, "Model1");
  Owned<TCFunction> level = w.AddContinuousFunction(*tank, "Level");
  w.AddVariable<TParameter>(*level->Params(), "a", "0.1");
  const TOID h = w.AddVariable<TState>(*level->Variables(), "h", "1");
  w.AddEquation(*level, 'D', h, "", "-a*h");
  w.Save();
}

// Writes n classes of the same shape, C0 to C(n-1), which do not refer to one another. With n = 0
// the base holds just its header and empty lists.
void WriteV3ChainBase(const std::string& path, const std::string& libraryFolder, int n) {
  V3BaseWriter w(path, "Chain", libraryFolder);
  // Without a library folder the root class is not asked for, so the base can be written with no
  // library beside it.
  const bool underRoot = !libraryFolder.empty();
  for (int i = 0; i < n; ++i) {
    Owned<TDevClass> cls = w.NewClass("C" + std::to_string(i), underRoot, &w.CL());
    Owned<TCFunction> f = w.AddContinuousFunction(*cls, "F");
    w.AddVariable<TParameter>(*f->Params(), "k", "1");
    const TOID x = w.AddVariable<TState>(*f->Variables(), "x", "1");
    const TOID y = w.AddVariable<TState>(*f->Variables(), "y", "0");
    w.AddEquation(*f, 'D', x, "", "-k*x");
    w.AddEquation(*f, 'F', y, "", "2*x");
    Owned<TCFunction> g = w.AddContinuousFunction(*cls, "G");
    const TOID s = w.AddVariable<TState>(*g->Variables(), "s", "0");
    const TOID r = w.AddVariable<TState>(*g->Variables(), "r", "0");
    w.AddEquation(*g, 'D', s, "", "1");
    w.AddEquation(*g, 'A', NullOid, "r", "s");
    // r is what the 'A' equation above determines, so it is listed as the function's unknown.
    g->Unknowns()->Append(w.Db().LoadOwned(r).get());
    Owned<TBChart> main = w.MainChart(*cls);
    Owned<TBChartNode> a = w.AddNode(*main, "A", 80, 40, f->Oid());
    Owned<TBChartNode> b = w.AddNode(*main, "B", 160, 40, g->Oid());
    if (underRoot) w.AddTransition(*main, w.RootInit(), a->Oid());
    // Set in both variants, so a class outside the root still has a starting state.
    main->SetInitialNodeOid(a->Oid());
    main->Update();
    w.AddTransition(*main, a->Oid(), b->Oid(), "1");
  }
  w.Save();
}

// Writes n classes outside the root, each with a single state "Run" and neither a transition nor
// an initial node. It needs no library, hence the empty folder.
void WriteV3SingleStateBase(const std::string& path, int n) {
  V3BaseWriter w(path, "Single", "");
  for (int i = 0; i < n; ++i) {
    Owned<TDevClass> cls = w.NewClass("S" + std::to_string(i), false, &w.CL());
    Owned<TCFunction> f = w.AddContinuousFunction(*cls, "F");
    w.AddVariable<TParameter>(*f->Params(), "k", "1");
    const TOID x = w.AddVariable<TState>(*f->Variables(), "x", "1");
    w.AddEquation(*f, 'D', x, "", "-k*x");
    w.AddNode(*w.MainChart(*cls), "Run", 80, 40, f->Oid());
  }
  w.Save();
}

}  // namespace tq::testing
