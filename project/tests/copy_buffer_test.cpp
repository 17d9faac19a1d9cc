// The copy buffer: a copy pasted as new variables read from its text in the scope pasted into, a
// cut pasted as the same stored object (converted to the kind asked for) and a copy from then on,
// text that does not read and conversions that are not allowed refused in the box with their
// reason and nothing changed, the empty buffer, classes that are not variables, the project scope.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <tq/model/class_varproc.h>
#include <tq/model/ide_base.h>
#include <tq/model/ide_var.h>
#include <tq/model/prj_varproc.h>
#include <tq/project/temp_obj.h>

#include "declaring_fixture.h"

namespace tq::testing {
namespace {

class CopyBufferTest : public DeclaringTest {
 protected:
  void SetUp() override {
    DeclaringTest::SetUp();
    a = AddClass("A");
    b = AddClass("B");
    p = Declare(*a, TParameter::StaticClass(), {"p : double := 1;"})[0];
    a->Update();
  }
  // The buffer as the class window fills it: the declaration text, and for a cut the element,
  // which then leaves its list.
  void Copy(TOID id) { buffer.Store(NullOid, nullptr, nullptr, Text(id)); }
  void Cut(TOID id, d_List* from) {
    Owned<d_Object> v = db->LoadOwned(id);
    buffer.Store(id, v->Class(), nullptr, Text(id));
    from->RemoveOID(id);
  }
  TideTempObj::TextWriter Text(TOID id) {
    return [this, id](TStrings& lines) {
      Owned<TVariable> v = OwnedCast<TVariable>(db->LoadOwned(id));
      lines.push_back(TidePhaseVar::GetVarText(v.get()));
    };
  }
  std::optional<std::vector<Owned<TVariable>>> Paste(TideADOClass* target, const ClassInfo& wanted) {
    return buffer.Paste(target, nullptr, wanted, &prompter);
  }

  TideTempObj buffer;
  RecordingNotice prompter;
  Owned<TideADOClass> a, b;
  TOID p = NullOid;
};

TEST_F(CopyBufferTest, ACopyIsReadAgainAsNewVariablesOfTheKindAskedFor) {
  Copy(p);
  EXPECT_EQ(buffer.lines, (TStrings{"p: double := 1;"}));
  auto pasted = Paste(b.get(), TInput::StaticClass());
  ASSERT_TRUE(pasted);
  ASSERT_EQ(pasted->size(), 1u);
  TVariable& input = *pasted->front();
  EXPECT_NE(input.Oid(), p);
  EXPECT_TRUE(Stored(input.Oid()));
  EXPECT_EQ(db->ClassOfOid(input.Oid()), &TInput::StaticClass());
  EXPECT_EQ(input.NameText(), "p");
  EXPECT_EQ(TidePhaseVar::GetVarText(&input), "p: double := 1;");
  EXPECT_TRUE(prompter.boxes.empty());
  // Pasted again, a copy gives another new variable.
  auto again = Paste(b.get(), TState::StaticClass());
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 1u);
  EXPECT_NE(again->front()->Oid(), input.Oid());
  EXPECT_NE(again->front()->Oid(), p);
}

TEST_F(CopyBufferTest, ACopyIntoTheClassThatHasTheNameIsRefused) {
  Copy(p);
  const std::size_t records = Records();
  EXPECT_FALSE(Paste(a.get(), TInput::StaticClass()));
  EXPECT_EQ(
      prompter.boxes,
      (std::vector<RecordingNotice::Box>{{"error", "Illegal temporary buffer", "Идентификатор уже используется: p"}}));
  EXPECT_EQ(Records(), records);
}

TEST_F(CopyBufferTest, ACutMovesTheSameObjectAndLeavesACopy) {
  Cut(p, a->PL());
  auto pasted = Paste(a.get(), TInput::StaticClass());
  ASSERT_TRUE(pasted);
  ASSERT_EQ(pasted->size(), 1u);
  EXPECT_EQ(pasted->front()->Oid(), p);
  EXPECT_EQ(db->ClassOfOid(p), &TInput::StaticClass());
  EXPECT_EQ(pasted->front()->NameText(), "p");
  // The object is used: a second paste is read from the text and makes another one.
  EXPECT_EQ(buffer.ElementOid(), NullOid);
  EXPECT_EQ(buffer.ElementClass(), nullptr);
  EXPECT_EQ(buffer.lines, (TStrings{"p: double := 1;"}));
  auto second = Paste(b.get(), TInput::StaticClass());
  ASSERT_TRUE(second);
  ASSERT_EQ(second->size(), 1u);
  EXPECT_NE(second->front()->Oid(), p);
}

TEST_F(CopyBufferTest, ACutPastedAsItsOwnKindIsTheObjectItself) {
  Cut(p, a->PL());
  auto pasted = Paste(b.get(), TParameter::StaticClass());
  ASSERT_TRUE(pasted);
  ASSERT_EQ(pasted->size(), 1u);
  EXPECT_EQ(pasted->front()->Oid(), p);
  EXPECT_EQ(db->ClassOfOid(p), &TParameter::StaticClass());
}

TEST_F(CopyBufferTest, WhatCannotBePastedIsRefusedAndChangesNothing) {
  const TOID c = Declare(*a, TConstant::StaticClass(), {"c : double := 2;"})[0];
  struct Case {
    const char* name;
    std::function<void()> fill;
    const ClassInfo* wanted;
    std::string message;  // empty: the parser's own message for the lines
    bool keepsElement;
  } cases[] = {
      {"a constant cannot become a port", [&] { Cut(c, a->CL()); }, &TInput::StaticClass(),
       "Элемент нельзя преобразовать в переменную этого вида", true},
      {"text that is no declaration", [&] { buffer.lines = {"this is : not ; a declaration"}; },
       &TParameter::StaticClass(), "", false},
      {"a declaration that breaks off",
       [&] {
         buffer.lines = {"q : double := 1;", "r : vector["};
       },
       &TState::StaticClass(), "", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    buffer.Clear();
    prompter.boxes.clear();
    k.fill();
    std::string message = k.message;
    if (message.empty()) {
      TideClassVarProc scope(*b);
      EXPECT_ANY_THROW(TVarDefProc::ParseDeclarations(scope, *k.wanted, buffer.lines));
      message = scope.Message();
      ASSERT_FALSE(message.empty());
    }
    const std::size_t records = Records();
    const TOID element = buffer.ElementOid();
    EXPECT_FALSE(buffer.Paste(b.get(), nullptr, *k.wanted, &prompter));
    EXPECT_EQ(prompter.boxes, (std::vector<RecordingNotice::Box>{{"error", "Illegal temporary buffer", message}}));
    EXPECT_EQ(Records(), records);
    EXPECT_EQ(buffer.ElementOid(), k.keepsElement ? element : NullOid);
  }
}

TEST_F(CopyBufferTest, ACutElementThatIsGoneIsRefused) {
  Cut(p, a->PL());
  Owned<TVariable> v = FetchSchemaAs<TVariable>(db.get(), p);
  v->Delete();
  EXPECT_FALSE(Paste(b.get(), TInput::StaticClass()));
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Illegal temporary buffer");
  EXPECT_FALSE(prompter.boxes[0].text.empty());
}

TEST_F(CopyBufferTest, AnEmptyBufferAndClassesThatAreNoVariablesGiveNothing) {
  for (const ClassInfo* wanted : {&TParameter::StaticClass(), &TInput::StaticClass(), &TConstant::StaticClass()}) {
    auto pasted = Paste(b.get(), *wanted);
    ASSERT_TRUE(pasted);
    EXPECT_TRUE(pasted->empty());
  }
  // A cut element is not handed out as something that is no variable, and stays in the buffer.
  Cut(p, a->PL());
  auto pasted = Paste(b.get(), TFunction::StaticClass());
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(pasted->empty());
  EXPECT_EQ(buffer.ElementOid(), p);
  EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(CopyBufferTest, WithoutATargetTheTextIsReadInTheProjectScope) {
  SwitchScope<IdeBaseSwitch> project(db.get());
  TprjVarProc globals(db.get());
  for (TVariable* k : TVarDefProc::ParseDeclarations(globals, TConstant::StaticClass(), {"k : double := 2;"}))
    db->CNL()->Append(k);
  buffer.lines = {"g : double := k * 3;"};
  auto pasted = buffer.Paste(nullptr, nullptr, TConstant::StaticClass(), &prompter);
  ASSERT_TRUE(pasted) << (prompter.boxes.empty() ? "" : prompter.boxes.back().text);
  ASSERT_EQ(pasted->size(), 1u);
  EXPECT_EQ(TidePhaseVar::GetVarText(pasted->front().get()), "g: double := k*3;");
  // The text is read in the scope of the class pasted into: p is a name of A only.
  buffer.lines = {"q : double := p;"};
  EXPECT_FALSE(buffer.Paste(b.get(), nullptr, TParameter::StaticClass(), &prompter));
  EXPECT_TRUE(buffer.Paste(a.get(), nullptr, TParameter::StaticClass(), &prompter));
}

TEST_F(CopyBufferTest, ABehaviourIsPastedIntoInTheScopeOfItsChart) {
  Owned<TideADOClass> hybrid = TideADOClass::NewClassWithChart(db.get(), true);
  hybrid->SetNameText("H");
  hybrid->Update();
  db->CL()->Append(hybrid.get());
  buffer.lines = {"s : double := 0;"};
  auto pasted = buffer.Paste(hybrid.get(), hybrid->Chart(), TState::StaticClass(), &prompter);
  ASSERT_TRUE(pasted) << (prompter.boxes.empty() ? "" : prompter.boxes.back().text);
  ASSERT_EQ(pasted->size(), 1u);
  EXPECT_EQ(db->ClassOfOid(pasted->front()->Oid()), &TState::StaticClass());
}

TEST_F(CopyBufferTest, StoreEmptiesTheBufferFirstAndClearEmptiesItAll) {
  Cut(p, a->PL());
  buffer.Store(NullOid, nullptr, nullptr);
  EXPECT_EQ(buffer.ElementOid(), NullOid);
  EXPECT_TRUE(buffer.lines.empty());
  Copy(p);
  buffer.Clear();
  EXPECT_TRUE(buffer.lines.empty());
  EXPECT_EQ(buffer.ElementClass(), nullptr);
}

}  // namespace
}  // namespace tq::testing
