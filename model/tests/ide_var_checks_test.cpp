// The checks of initial values, of stored types and of element names.
#include <gtest/gtest.h>

#include <tq/base/list.h>
#include <tq/model/schema_database.h>

#include "ide_var_fixture.h"

namespace tq::testing {
namespace {

// Runs three checks, CheckInitialValue, CheckTypeDefinition and CheckName, over tables of cases
// and compares the verdict, the message and the box shown to a recording prompter. In the tables
// the message starts as "old", so a pass has to clear it and a failure has to replace it.
// Variables come from text through Declare, which leaves them in the scope, or are built by hand
// outside it, and this decides how a row lets go of them. SetUp stores the state y and the
// constant n for the texts to use.
class IdeVarChecks : public IdeVarTest {
 protected:
  void SetUp() override {
    IdeVarTest::SetUp();
    y = AddVar<TState>("y", 1);
    // n has no value, so the row with n * 2 shows that a static expression can pass without a
    // known result.
    n = AddVar<TConstant>("n", 2);
  }
  TVariable* y = nullptr;
  TVariable* n = nullptr;
};

TEST_F(IdeVarChecks, InitialValueTable) {
  // The id stays assigned after its tree is deleted, which gives a value that cannot be loaded.
  const TOID gone = Tree("3");
  TExpression::DeleteStored(db.get(), gone);
  TState* dropped = AddVar<TState>("dropped", 1);
  struct Row {
    const char* what;
    // A declaration, or a stored variable of the class with a value tree text ("" none).
    const char* declaration;
    const ClassInfo* cls;
    const char* value;
    // Whether the object is being created. For a state with the value y, true fails because y is
    // not known yet, while false passes; a function local passes even with true.
    bool creation;
    const char* message;  // "" passes
  };
  const ClassInfo* state = &TState::StaticClass();
  const ClassInfo* parameter = &TParameter::StaticClass();
  const ClassInfo* constant = &TConstant::StaticClass();
  const ClassInfo* local = &TLVar::StaticClass();
  const Row rows[] = {
      {"literal", "a : double := 1;", state, nullptr, true, ""},
      {"no value", "a : double;", state, nullptr, true, ""},
      {"constant without value", nullptr, constant, "", false, "Константа должна иметь значение"},
      {"static parameter", "p : integer := n * 2;", parameter, nullptr, false, ""},
      {"parameter using a state", "p : double := y + 1;", parameter, nullptr, false,
       "Должно быть статическое выражение"},
      {"constant using a state", nullptr, constant, "y", true, "Должно быть статическое выражение"},
      {"boolean into double", nullptr, state, "true", false, "Значение переменной несовместимо с ее типом"},
      {"vector into double", nullptr, state, "[1, 2]", false, "Значение переменной несовместимо с ее типом"},
      {"global class: not known at creation", "a : double := y;", state, nullptr, true,
       "Выражение не определено на момент создания объекта"},
      {"local class: the same value", "a : double := y;", state, nullptr, false, ""},
      {"function local: never evaluated", "a : double := y;", local, nullptr, true, ""},
      {"constant expression at creation", "a : double := 2 * 3;", state, nullptr, true, ""},
      {"enumeration", "e : (lo, hi);", state, nullptr, true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TVariable* v = nullptr;
    if (r.declaration != nullptr) {
      v = Declare(r.declaration, *r.cls);
    } else {
      Owned<d_Object> made = Own(r.cls->New(db.get()));
      v = static_cast<TVariable*>(made.release());
      v->SetNameText("v");
      // Type code 1 is double, so the values true and [1, 2] do not fit the variable.
      v->SetTypeCode(1);
      if (*r.value != '\0') v->SetInitOid(Tree(r.value));
      v->Insert();
    }
    ASSERT_NE(v, nullptr);
    std::string message = "old";
    RecordingNotice prompter;
    const bool ok = TideVar::CheckInitialValue(v, r.creation, message, &prompter);
    EXPECT_EQ(ok, *r.message == '\0');
    EXPECT_EQ(message, r.message);
    if (ok) {
      EXPECT_TRUE(prompter.boxes.empty());
    } else {
      EXPECT_EQ(prompter.boxes, (std::vector<RecordingNotice::Box>{{"error", "Неверное значение", r.message}}));
    }
    // Silent without a prompter, with the same verdict.
    std::string again;
    EXPECT_EQ(TideVar::CheckInitialValue(v, r.creation, again), ok);
    EXPECT_EQ(again, message);
    // A hand-built variable never joined the scope and is only released; a declared one must be
    // taken out of it first.
    if (r.declaration == nullptr)
      d_Object::Release(v);
    else
      Forget(v);
  }

  // A value that does not load, and one that loads but names a variable no longer there.
  TVariable* lost = Declare("l : double := 1;");
  lost->SetInitOid(gone);
  std::string message;
  EXPECT_FALSE(TideVar::CheckInitialValue(lost, false, message));
  EXPECT_EQ(message, "Неверное начальное значение");
  TVariable* broken = Declare("b : double := dropped + 1;");
  // The declaration above needs dropped to exist when its text is parsed, so the record is deleted
  // only afterwards. The stored tree then loads, but its reference leads nowhere.
  db->DeleteUserObject(dropped->Oid());
  EXPECT_FALSE(TideVar::CheckInitialValue(broken, false, message));
  EXPECT_EQ(message, "Неверное выражение");
}

TEST_F(IdeVarChecks, ASignalPassesAtOnceAndKeepsTheMessage) {
  TVariable* s = Declare("s : signal(p: double);");
  s->SetInitOid(Tree("true"));  // whatever it holds
  // A signal leaves the message as it was, while a pass in the tables clears it to an empty
  // string.
  std::string message = "kept";
  RecordingNotice prompter;
  EXPECT_TRUE(TideVar::CheckInitialValue(s, true, message, &prompter));
  EXPECT_EQ(message, "kept");
  EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(IdeVarChecks, TypeDefinitionTable) {
  AddVar<TConstant>("open", 2);  // a constant without a value: its size is not known
  // k is an integer state, so a size that uses it is not static; the rows with k declare locals.
  AddVar<TState>("k", 2);
  struct Row {
    const char* declaration;
    const ClassInfo* cls;
    bool passes;
  };
  const ClassInfo* state = &TState::StaticClass();
  const ClassInfo* local = &TLVar::StaticClass();
  // A vector or matrix with no size written passes, while a written size that has no value fails.
  const Row rows[] = {
      {"a : double;", state, true},           {"v : vector[3];", state, true},
      {"v : vector;", state, true},           {"m : matrix[2, 4];", state, true},
      {"m : matrix;", state, true},           {"m : matrix[k, 2];", local, false},  // not static
      {"v : vector[k + 1];", local, false},                                         // not static
      {"v : vector[open];", state, false},                                          // static, but no size at all
      {"m : matrix[2, open];", state, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.declaration);
    TVariable* v = Declare(r.declaration, *r.cls);
    ASSERT_NE(v, nullptr);
    std::string message = "old";
    RecordingNotice prompter;
    EXPECT_EQ(TideVar::CheckTypeDefinition(v, message, &prompter), r.passes);
    EXPECT_EQ(message, r.passes ? "" : "Неверное определение типа");
    EXPECT_EQ(prompter.boxes.size(), r.passes ? 0u : 1u);
    if (!r.passes) {
      EXPECT_EQ(prompter.boxes[0].caption, "Неверное значение");
    }
    Forget(v);
  }
  // A vector whose stored definition does not load.
  TVariable* v = Declare("w : vector[2];");
  // The variable keeps its vector type code, but its definition id now leads to a text that is no
  // type definition.
  db->DeleteUserObject(v->TypeDefOid());
  v->SetTypeDefOid(Text("not a type"));
  std::string message;
  EXPECT_FALSE(TideVar::CheckTypeDefinition(v, message));
  EXPECT_EQ(message, "Неверное определение типа");
}

TEST_F(IdeVarChecks, NameTable) {
  TVariable* x = AddVar<TState>("x", 1);
  TVariable* z = AddVar<TState>("z", 1);
  Owned<TState> fresh = MakeOwned<TState>(db.get());
  // A second object with the id of x: it may bear the name x, because the check tells stored
  // elements apart by id and not by address.
  Owned<TideVar> sameX = FetchSchemaAs<TideVar>(db.get(), x->Oid());
  // Neither this object nor fresh has an id. Two missing ids must not count as the same element,
  // so fresh named q is a clash.
  Owned<TState> unstoredTwin = MakeOwned<TState>(db.get());
  unstoredTwin->SetNameText("q");
  struct Row {
    const char* name;
    TNamedObject* object;
    const char* message;
  };
  const Row rows[] = {
      {"1x", fresh.get(), "Неверный идентификатор: 1x"},
      {"", fresh.get(), "Неверный идентификатор: "},
      {"a b", fresh.get(), "Неверный идентификатор: a b"},
      {"x", fresh.get(), "Идентификатор уже используется: x"},
      {"q", fresh.get(), "Идентификатор уже используется: q"},  // another object without an id
      {"X", fresh.get(), ""},                                   // names compare exactly
      {"begin", fresh.get(), ""},                               // keywords are not tested here
      {"free", fresh.get(), ""},
      {"x", sameX.get(), ""},  // the element itself, loaded again
      {"x", x, ""},
      {"y_1", z, ""},
  };
  const std::vector<TNamedObject*> list{x, z, unstoredTwin.get(), nullptr};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Rows share their objects, and a name stays set until a later row changes it; the last row
    // leaves z named y_1.
    r.object->SetNameText(r.name);
    std::string message = "old";
    RecordingNotice prompter;
    const bool ok = TideNamedObject::CheckName(r.object, list, message, &prompter);
    EXPECT_EQ(ok, *r.message == '\0');
    EXPECT_EQ(message, r.message);
    if (!ok) {
      EXPECT_EQ(prompter.boxes, (std::vector<RecordingNotice::Box>{{"error", "Неверное имя элемента", r.message}}));
    }
  }
  // Puts back the names that the list checks below count on.
  x->SetNameText("x");
  z->SetNameText("z");
  // Against a stored list.
  Owned<d_List> stored = MakeOwned<d_List>(db.get());
  stored->Insert();
  stored->Append(x);
  stored->Append(z);
  std::string message;
  fresh->SetNameText("z");
  EXPECT_FALSE(TideNamedObject::CheckName(fresh.get(), stored.get(), message));
  EXPECT_EQ(message, "Идентификатор уже используется: z");
  // z meets its own entry under this name, which is no clash, and the earlier failure's message is
  // cleared.
  EXPECT_TRUE(TideNamedObject::CheckName(z, stored.get(), message));
  EXPECT_EQ(message, "");
  fresh->SetNameText("9");
  EXPECT_FALSE(TideNamedObject::CheckName(fresh.get(), stored.get(), message));
  EXPECT_EQ(message, "Неверный идентификатор: 9");
}

}  // namespace
}  // namespace tq::testing
