// The declaration parser: declarations into variables with their types and values, formal and
// signal parameters, constants re-read in place, and the text-level entry that leaves the base as
// it was when a declaration fails.
#include <gtest/gtest.h>

#include <map>

#include <tq/lang/expression.h>
#include <tq/lang/literal.h>
#include <tq/lang/typedef.h>
#include <tq/model/diagnostics.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/var_def_proc.h>

#include "schema_fixture.h"

namespace tq::testing {
namespace {

// The fixture pairs a TideVarProc scope with the test base, so that a declaration can be parsed,
// its variables looked up in the scope and its records read back from the store. Both sides
// matter, because a failed declaration has to leave the scope and the base alike as they were.
class VarDefProcTest : public SchemaTest {
 public:
  // Puts a variable where the parser can meet it: Insert gives it a record and an id, and AddLocal
  // makes its name visible in the scope. release() ends the hold of the Owned, which would
  // otherwise let go of the object at the end of this method while the scope still lists it. The
  // default type code 2 is integer.
  template <class T>
  T* AddStored(const std::string& name, std::uint16_t type = 2) {
    Owned<T> v = MakeOwned<T>(db.get());
    v->SetNameText(name);
    v->SetTypeCode(type);
    v->Insert();
    T* raw = v.release();
    scope->AddLocal(raw);
    return raw;
  }

  struct Outcome {
    std::vector<TVariable*> vars;
    std::string message;  // empty on success
    std::int32_t position = -1;
  };
  // Turns a failure into data that a table can compare. A throw skips the assignment to out.vars,
  // so a failure gives an empty list and a message, while the position arrives through the
  // pointer. Only TideException is caught, and the scope must then hold the same message as the
  // exception.
  Outcome Declare(const TStrings& lines, const ClassInfo& cls = TState::StaticClass()) {
    Outcome out;
    try {
      out.vars = TVarDefProc::ParseDeclarations(*scope, cls, lines, &out.position);
    } catch (const TideException& e) {
      out.message = e.Message();
      EXPECT_EQ(scope->Message(), e.Message());
    }
    return out;
  }
  // The whole stored state: every record's id and bytes.
  std::map<TOID, Bytes> Snapshot() const {
    // Two of these maps differ when a record was added, removed or rewritten, since the key is the
    // id and the value is all the bytes.
    std::map<TOID, Bytes> all;
    for (TOID id : RecordIds()) all[id] = Record(id);
    return all;
  }

  LanguageScope language{"TQLKW", '"'};
  std::unique_ptr<TideVarProc> scope = std::make_unique<TideVarProc>(db.get());

  // The member initialiser makes a scope before the base SetUp has run, so it is replaced here by
  // one made with db as that SetUp left it.
  void SetUp() override {
    SchemaTest::SetUp();
    scope = std::make_unique<TideVarProc>(db.get());
  }
  // The scope was made over db, so it goes before the base fixture takes its own things down.
  void TearDown() override {
    scope.reset();
    SchemaTest::TearDown();
  }
};

const std::string& Msg(int n) { return TVarDefProc::MessageText(n); }

// The rows share one scope and one base. A good row is judged by its variables and stored records,
// a bad one by its message, its position and an unchanged base. Good rows take their variables out
// of the scope again, and the check for empty Locals() in later bad rows depends on that.
TEST_F(VarDefProcTest, DeclarationTable) {
  struct Row {
    const char* text;
    const ClassInfo* cls;
    // Success: variable count, type code, whether a type definition and a value are stored, rows
    // and columns of the definition. Failure: the message and the 1-based token position.
    std::size_t count;
    // In these rows 1 is double, 2 integer, 8 an enumeration, 9 vector, 10 matrix and 11 signal. A
    // failing row has 0 here, which is not compared.
    int code;
    // A definition is stored where the code alone does not describe the type: enumerations,
    // vectors and matrices, even a vector without a size. Plain numbers and a signal without
    // parameters have none.
    bool typeDef, value;
    // A vector is kept as one column, so vector[3] gives 3 and 1, while a vector without a size
    // gives 0 and 0.
    std::int32_t rows, cols;
    std::string message;
    // The token reported can be the one after the wrong value. In "m : matrix[2,0];" the zero is
    // character 14 and the position is 15, the closing bracket; in "x : double" it is 11, one past
    // the ten characters, where the semicolon is missing.
    std::int32_t position;
  };
  const ClassInfo* state = &TState::StaticClass();
  const ClassInfo* constant = &TConstant::StaticClass();
  const Row rows[] = {
      {"a, b : double;", state, 2, 1, false, false, 0, 0, "", 0},
      {"v : vector[3];", state, 1, 9, true, false, 3, 1, "", 0},
      {"v : vector;", state, 1, 9, true, false, 0, 0, "", 0},
      {"m : MATRIX[2, 4];", state, 1, 10, true, false, 2, 4, "", 0},
      {"k : integer := 2;", state, 1, 2, false, true, 0, 0, "", 0},
      {"c : double := 1.5;", constant, 1, 1, false, true, 0, 0, "", 0},
      {"e : (red, green);", state, 1, 8, true, false, 0, 0, "", 0},
      {"s : signal;", state, 1, 11, false, false, 0, 0, "", 0},
      {"s, t : signal;", state, 2, 11, false, false, 0, 0, "", 0},  // nothing shared without parameters
      {"m : matrix[2,0];", state, 0, 0, false, false, 0, 0, Msg(6), 15},
      {"m : matrix[2; 3];", state, 0, 0, false, false, 0, 0, Msg(7), 13},
      {"m : matrix[2 3];", state, 0, 0, false, false, 0, 0, "Неверное выражение", 15},
      {"v : vector[1.5];", state, 0, 0, false, false, 0, 0, Msg(12), 15},
      {"x double;", state, 0, 0, false, false, 0, 0, Msg(8), 3},
      {"x : double", state, 0, 0, false, false, 0, 0, Msg(9), 11},
      {"x : array;", state, 0, 0, false, false, 0, 0, "Тип не реализован в данной версии", 5},
      {"x : list;", state, 0, 0, false, false, 0, 0, Msg(3), 5},
      {"x : foo;", state, 0, 0, false, false, 0, 0, "Неверное указание типа", 8},
      {"x : ;", state, 0, 0, false, false, 0, 0, "Должно быть указание типа", 5},
      {"x : begin;", state, 0, 0, false, false, 0, 0, Msg(2), 5},
      {"1 : double;", state, 0, 0, false, false, 0, 0, Msg(5), 1},
      {"e : (a, b, a);", state, 0, 0, false, false, 0, 0, "Неверное определение перечислимого типа", 12},
      {"e : (a, 1);", state, 0, 0, false, false, 0, 0, Msg(11), 9},
      {"a, a : double;", state, 0, 0, false, false, 0, 0, "Identifier redeclared: a", 4},
      {"c : double;", constant, 0, 0, false, false, 0, 0, "Константа должна иметь значение", 11},
      {"c : double := true;", state, 0, 0, false, false, 0, 0, "Несовместимые типы", 19},
      {"a, b : signal(p: double);", state, 0, 0, false, false, 0, 0, Msg(13), 14},
      {"s : signal(p: double, q: double);", state, 0, 0, false, false, 0, 0, Msg(10), 21},
      {"s : signal(p: double; p: double);", state, 0, 0, false, false, 0, 0, "Identifier redeclared: p", 23},
      {"s : signal(p: foo);", state, 0, 0, false, false, 0, 0, Msg(2), 18},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // Taken anew for each row, so that records stored by earlier rows do not count as a change
    // made by this one.
    const auto before = Snapshot();
    Outcome out = Declare({r.text}, *r.cls);
    EXPECT_EQ(out.message, r.message);
    if (!r.message.empty()) {
      EXPECT_EQ(out.position, r.position);
      EXPECT_TRUE(out.vars.empty());
      EXPECT_EQ(Snapshot(), before);
      EXPECT_TRUE(scope->Locals().empty());
      continue;
    }
    ASSERT_EQ(out.vars.size(), r.count);
    // NullOid lets the first comparison hold for an assigned id; after that a variable is compared
    // with the one before it.
    TOID lastDef = NullOid, lastInit = NullOid;
    for (TVariable* v : out.vars) {
      EXPECT_EQ(v->Class(), r.cls);
      EXPECT_EQ(v->TypeCode(), r.code);
      EXPECT_EQ(OidIsAssigned(v->TypeDefOid()), r.typeDef);
      EXPECT_EQ(OidIsAssigned(v->InitOid()), r.value);
      // Every variable holds records of its own.
      if (r.typeDef) {
        EXPECT_NE(v->TypeDefOid(), lastDef);
      }
      if (r.value) {
        EXPECT_NE(v->InitOid(), lastInit);
      }
      lastDef = v->TypeDefOid();
      lastInit = v->InitOid();
      // An enumeration (8) is left out because its definition consists of members, not of rows and
      // columns.
      if (r.typeDef && r.code != 8) {
        TypeDefPtr def = TideVarProc::LoadTypeDef(db.get(), v->TypeDefOid());
        ASSERT_TRUE(def);
        EXPECT_EQ(def->Rows(), r.rows);
        EXPECT_EQ(def->Cols(), r.cols);
      }
    }
    // Later rows declare the same names again, such as v and s, and a name still in the scope
    // would be refused as already used. The variable leaves the scope before it is released, so
    // the scope does not list an object that may be gone.
    for (TVariable* v : out.vars) {
      scope->RemoveLocal(v);
      d_Object::Release(v);
    }
  }
}

TEST_F(VarDefProcTest, EveryNameOfAMultiNameDeclarationGetsItsOwnRecords) {
  Outcome out = Declare({"a, b : (lo, hi);", "c, d : integer := 7;"});
  ASSERT_EQ(out.message, "");
  ASSERT_EQ(out.vars.size(), 4u);
  std::vector<TOID> members[2];
  // Variables come back in the order of the text: 0 and 1 are the enumerations a and b, and 2 + i
  // picks c and d in the same pass.
  for (int i = 0; i < 2; ++i) {
    TypeDefPtr def = TideVarProc::LoadTypeDef(db.get(), out.vars[i]->TypeDefOid());
    ASSERT_TRUE(def);
    ASSERT_EQ(def->Members().size(), 2u);
    for (d_Object* m : def->Members()) members[i].push_back(m->Oid());
    Owned<TExpression> init = TExpression::LoadOwned(db.get(), out.vars[2 + i]->InitOid());
    ASSERT_TRUE(init);
    EXPECT_EQ(init->AsText(), "7");
  }
  EXPECT_NE(out.vars[2]->InitOid(), out.vars[3]->InitOid());
  // Both types have the literals lo and hi, but as separate records: no member id of a may occur
  // among those of b.
  for (TOID id : members[0]) EXPECT_EQ(std::count(members[1].begin(), members[1].end(), id), 0);
}

TEST_F(VarDefProcTest, SignalIsStoredFirstAndItsParametersReferToIt) {
  Outcome out = Declare({"s : signal(p1: double; p2: vector[2]);"});
  ASSERT_EQ(out.message, "");
  ASSERT_EQ(out.vars.size(), 1u);
  TVariable* s = out.vars[0];
  ASSERT_TRUE(OidIsAssigned(s->Oid()));
  EXPECT_EQ(s->TypeCode(), 11);
  // The record stored before the type was read is written again with it.
  Owned<TVariable> stored = FetchSchemaAs<TVariable>(db.get(), s->Oid());
  EXPECT_EQ(stored->TypeCode(), 11);
  EXPECT_EQ(stored->TypeDefOid(), s->TypeDefOid());
  // The definition is loaded as raw bytes and decoded here, which gives the ids of the parameters,
  // so that each can be loaded as a record of its own.
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db.get());
  memo->SetOid(s->TypeDefOid());
  memo->Load();
  const TTypeDefRecord def = TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), memo->Oid());
  EXPECT_EQ(def.type, signalET);
  ASSERT_EQ(def.members.size(), 2u);
  const char* names[] = {"p1", "p2"};
  const int codes[] = {1, 9};
  for (int i = 0; i < 2; ++i) {
    Owned<TSParam> p = MakeOwned<TSParam>(db.get());
    p->SetOid(def.members[i]);
    p->Load();
    EXPECT_GT(p->Oid(), s->Oid());  // the signal came first
    EXPECT_EQ(p->NameText(), names[i]);
    EXPECT_EQ(p->TypeCode(), codes[i]);
    // A parameter names its signal by id, and that id exists only once the signal is inserted.
    // This is why the signal has to be stored before its type is read.
    EXPECT_EQ(p->Signal()->GetTarget(), s->Oid());
    // Only p2, the vector[2], needs a definition; p1 is a plain double.
    EXPECT_EQ(OidIsAssigned(p->TypeDefOid()), i == 1);
  }
}

TEST_F(VarDefProcTest, SizesByNames) {
  TConstant* n = AddStored<TConstant>("n");
  // The literal is inserted first because n refers to it by id. AddStored has already written n
  // without a value, so Update must write it again.
  Owned<TLiteral> three = MakeOwned<TLiteral>(db.get());
  three->SetLiteral(integerET, "3");
  three->Insert();
  n->SetInitOid(three->Oid());
  n->Update();
  AddStored<TState>("x");
  // Not static in a class; a function's local keeps the expression for when the function runs.
  Outcome refused = Declare({"v : vector[x];"});
  EXPECT_EQ(refused.message, Msg(6));
  Outcome local = Declare({"v : vector[x + 1];"}, TLVar::StaticClass());
  ASSERT_EQ(local.message, "");
  TypeDefPtr def = TideVarProc::LoadTypeDef(db.get(), local.vars[0]->TypeDefOid());
  ASSERT_TRUE(def);
  EXPECT_LT(def->Rows(), 0);  // a stored size expression
  EXPECT_EQ(def->Cols(), 1);
  // A constant's name is static.
  Outcome byConstant = Declare({"w : vector[n];"});
  EXPECT_EQ(byConstant.message, "");
}

// A size is static when every name in it is a constant variable of the scope: a parameter, a
// constant or a formal parameter. One with a value at parse time gives the count; one without keeps
// the expression (a parameter the instance sets).
TEST_F(VarDefProcTest, SizesByEveryKindOfName) {
  // Gives a stored variable an integer value, in the same order as above: insert the literal, set
  // its id, write the variable again.
  auto valued = [&](TVariable* v, const char* value) {
    Owned<TLiteral> l = MakeOwned<TLiteral>(db.get());
    l->SetLiteral(integerET, value);
    l->Insert();
    v->SetInitOid(l->Oid());
    v->Update();
  };
  valued(AddStored<TParameter>("n"), "3");
  AddStored<TParameter>("open");
  valued(AddStored<TConstant>("k"), "2");
  AddStored<TFParam>("f");
  valued(AddStored<TState>("s"), "4");
  AddStored<TInput>("u");
  AddStored<TOutput>("y");
  struct Row {
    const char* text;
    std::string message;
    std::int32_t rows, cols;  // a negative count: a stored size expression
  };
  // With n = 3 and k = 2, vector[n + k] is worked out to 5 rows. The state s is refused although
  // it has the value 4, so a value does not make a name static, and in n * y the one output y is
  // enough to refuse the whole size. Variables of good rows stay in the scope, so every row
  // declares a name of its own.
  const Row rows[] = {
      {"m : matrix[n, 2];", "", 3, 2},     {"v : vector[n + k];", "", 5, 1},     {"w : vector[open];", "", -1, 1},
      {"z : matrix[k, open];", "", 2, -1}, {"g : vector[f];", "", -1, 1},        {"a : vector[s];", Msg(6), 0, 0},
      {"b : vector[u];", Msg(6), 0, 0},    {"c : vector[n * y];", Msg(6), 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Outcome out = Declare({r.text}, TParameter::StaticClass());
    EXPECT_EQ(out.message, r.message);
    if (!r.message.empty()) continue;
    ASSERT_EQ(out.vars.size(), 1u);
    TypeDefPtr def = TideVarProc::LoadTypeDef(db.get(), out.vars[0]->TypeDefOid());
    ASSERT_TRUE(def);
    // The exact negative number of a stored expression is not foreseen by the table, so any
    // negative count is brought to -1 before comparing.
    EXPECT_EQ(def->Rows() < 0 ? -1 : def->Rows(), r.rows);
    EXPECT_EQ(def->Cols() < 0 ? -1 : def->Cols(), r.cols);
  }
}

// An enumeration's own new literals are names of its value; they are names of nothing afterwards.
TEST_F(VarDefProcTest, AnEnumerationValueNamesItsOwnNewLiterals) {
  Outcome ok = Declare({"e : (lo, hi) := hi;"});
  ASSERT_EQ(ok.message, "");
  ASSERT_EQ(ok.vars.size(), 1u);
  Owned<TExpression> value = TExpression::LoadOwned(db.get(), ok.vars[0]->InitOid());
  ASSERT_TRUE(value);
  EXPECT_EQ(value->AsText(), "hi");
  // A literal's value is its place in the list counted from 0, so lo is 0 and hi is 1.
  EXPECT_EQ(TExpression::ConstantInt(value.get()), 1);
  // Two names share one new type; a literal of another line's type is no name of this value.
  Outcome two = Declare({"a, b : (on, off) := off;"});
  ASSERT_EQ(two.message, "");
  EXPECT_EQ(two.vars.size(), 2u);
  Outcome other = Declare({"c : (up, down) := lo;"});
  // Here lo belongs to the type of e from the first call; the new literals of this declaration are
  // just up and down.
  EXPECT_NE(other.message, "");
  EXPECT_EQ(scope->FindName("hi"), nullptr) << "the literals leave the scope with the declaration";
}

TEST_F(VarDefProcTest, LaterLinesSeeEarlierOnesAndAFailureUndoesAll) {
  Outcome ok = Declare({"k : integer := 2;", "-- the gain", "m : integer := k * 2;"}, TParameter::StaticClass());
  ASSERT_EQ(ok.message, "");
  // Three lines give two variables, because the line with only a comment declares nothing.
  ASSERT_EQ(ok.vars.size(), 2u);
  EXPECT_EQ(scope->FindName("k"), ok.vars[0]);
  // Counted after the good declaration, so the failure below must return to k and m being present,
  // not to an empty scope.
  const std::size_t locals = scope->Locals().size();
  const auto before = Snapshot();
  // The signal of line 2 is stored before line 3 fails; the dropped level takes it back.
  Outcome failed = Declare({"y : double := 1;", "s : signal(p: double);", "k : double;"});
  EXPECT_EQ(failed.message, "Идентификатор уже используется: k");
  // The position runs through the text of all the lines together. The first two lines hold 16 and
  // 22 characters, so 43 falls in the third.
  EXPECT_EQ(failed.position, 43);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(scope->Locals().size(), locals);
  // An enumeration literal may not take a name in use either.
  EXPECT_EQ(Declare({"e : (m, n);"}).message, "Идентификатор уже используется: m");
}

TEST_F(VarDefProcTest, FormalParameters) {
  struct Row {
    const char* text;
    std::size_t count;
    // The mode is 0 for "in" or no word, 1 for "out" and 2 for "in out", in capitals or not. One
    // mode and one type serve all names before the colon. The list may end at a bracket, a
    // semicolon or the end of the text.
    int mode, code;
    bool typeDef;
    std::string message;
  } rows[] = {
      {"in out a, b : double)", 2, 2, 1, false, ""},  {"x : integer;", 1, 0, 2, false, ""},
      {"IN x : boolean", 1, 0, 5, false, ""},         {"out v, w : vector[2])", 2, 1, 9, true, ""},
      {"out s : signal)", 0, 0, 0, false, Msg(2)},    {"p : foo)", 0, 0, 0, false, Msg(15)},
      {"begin p : double)", 0, 0, 0, false, Msg(10)}, {"in : double)", 0, 0, 0, false, Msg(10)},
      {"p : double :=", 0, 0, 0, false, Msg(10)},     {"p double)", 0, 0, 0, false, Msg(8)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    TStringScaner scanner(0xe000);
    scanner.SetText(r.text);
    TVarDefProc parser(db.get(), &scanner);
    std::string message;
    std::vector<Owned<TFParam>> params;
    try {
      // A throw leaves params empty, which is why failing rows expect a count of 0.
      params = parser.ParseFormalParams();
    } catch (const TideException& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, r.message);
    ASSERT_EQ(params.size(), r.count);
    for (const auto& p : params) {
      EXPECT_EQ(p->Mode(), r.mode);
      EXPECT_EQ(p->TypeCode(), r.code);
      EXPECT_EQ(OidIsAssigned(p->TypeDefOid()), r.typeDef);
    }
    // This picks the row with v and w: two names of one vector type must still have separate
    // definitions.
    if (r.count == 2 && r.typeDef) {
      EXPECT_NE(params[0]->TypeDefOid(), params[1]->TypeDefOid());
    }
    // A failure in the list leaves the flag off: a signal is a type again for the same parser.
    if (!r.message.empty()) {
      scanner.SetText("signal;");
      EXPECT_EQ(parser.ParseType()->GetExpType(), signalET);
    }
  }
}

TEST_F(VarDefProcTest, ConstantReadAgainInPlace) {
  VarProcessorScope current(scope.get());
  Owned<TConstant> c = MakeOwned<TConstant>(db.get());
  {
    TStringScaner scanner(0xe000);
    scanner.SetText("c : matrix[1, 2] := [1, 2];");
    TVarDefProc parser(db.get(), &scanner);
    // The constant has no record before this call, and ParseConstant stores it along with its
    // definition and value.
    parser.ParseConstant(c.get());
  }
  ASSERT_TRUE(OidIsAssigned(c->Oid()));
  // The ids are copied now because the second reading replaces them in c, and the old records must
  // then be looked for by id.
  const TOID oldDef = c->TypeDefOid(), oldInit = c->InitOid();
  ASSERT_TRUE(OidIsAssigned(oldDef));
  ASSERT_TRUE(OidIsAssigned(oldInit));
  {
    TStringScaner scanner(0xe000);
    scanner.SetText("c : integer := 5;");
    TVarDefProc parser(db.get(), &scanner);
    parser.ParseConstant(c.get());
  }
  EXPECT_FALSE(Exists(oldDef));
  EXPECT_FALSE(Exists(oldInit));
  // A separate object loaded by id shows what the record holds, not just what c holds in memory.
  Owned<TConstant> stored = MakeOwned<TConstant>(db.get());
  stored->SetOid(c->Oid());
  stored->Load();
  EXPECT_EQ(stored->TypeCode(), 2);
  EXPECT_FALSE(OidIsAssigned(stored->TypeDefOid()));
  Owned<TExpression> init = TExpression::LoadOwned(db.get(), stored->InitOid());
  ASSERT_TRUE(init);
  EXPECT_EQ(init->AsText(), "5");
  // A type given by a name is left to the caller.
  {
    TStringScaner scanner(0xe000);
    scanner.SetText("c : mytype := 1;");
    TVarDefProc parser(db.get(), &scanner);
    parser.ParseConstant(c.get());
    // An unknown type name raises nothing here: the type code stays 0 and the value is still
    // stored, so a caller has to look at the code before using the constant.
    EXPECT_EQ(c->TypeCode(), 0);
    EXPECT_TRUE(OidIsAssigned(c->InitOid()));
  }
  // The messages of a constant's declaration.
  struct Row {
    const char* text;
    std::string message;
  } rows[] = {{"c : integer;", Msg(14)},
              {"c : double := true;", "Несовместимые типы"},
              {"c integer := 1;", Msg(8)},
              {"c : integer := 1", Msg(9)}};
  for (const Row& r : rows) {
    TStringScaner scanner(0xe000);
    scanner.SetText(r.text);
    TVarDefProc parser(db.get(), &scanner);
    try {
      parser.ParseConstant(c.get());
      // Reached only when the parser accepts the text, which for these rows is itself a failure.
      ADD_FAILURE() << r.text;
    } catch (const TideException& e) {
      EXPECT_EQ(e.Message(), r.message) << r.text;
    }
  }
}

}  // namespace
}  // namespace tq::testing
