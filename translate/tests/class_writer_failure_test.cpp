// Elements that cannot be written: the export never reports success with them missing. With a
// warning list they are left out and named there; without one the export of the class fails.
#include <gtest/gtest.h>

#include "class_writer_fixture.h"

namespace tq::testing {
namespace {

class WriterFailureTest : public WriterTest {
 protected:
  // A list entry that names a stored object of the wrong class: it cannot be read as what the list
  // holds.
  TOID Wrong(const std::string& name) {
    Owned<TParameter> p = MakeOwned<TParameter>(&db);
    p->SetNameText(name);
    p->Insert();
    return p->Oid();
  }
};

TEST_F(WriterFailureTest, FunctionOrLinkThatCannotBeWrittenIsNamed) {
  struct Row {
    const char* what;
    std::string_view text;
    bool function;
  };
  for (const Row& row : {Row{"function", kFunctionNotWritten, true}, Row{"link", kLinkNotWritten, false}}) {
    SCOPED_TRACE(row.what);
    const TOID c = NewClass("C", "CCGI");
    TOID bad = NullOid;
    if (row.function) {
      // A function whose formal parameter is no longer stored.
      Owned<TFunction> f = MakeOwned<TFunction>(&db);
      f->SetNameText("broken");
      f->SetResultType(1);
      f->Insert();
      Owned<TFParam> param = MakeOwned<TFParam>(&db);
      param->SetNameText("a");
      param->SetTypeCode(1);
      param->Insert();
      f->Params()->Append(param.get());
      f->Update();
      param->Delete();
      bad = f->Oid();
      Change<TActiveDynObjectClass>(c, [&](TActiveDynObjectClass& cls) { cls.Functions()->Append(f.get()); });
    } else {
      const TOID block = NewClass("A", "CEGO");
      Var<TInput>(block, "u");
      const TOID a = Instance(c, "a", block);
      // The far end names a port that is not stored any more.
      bad = Link(c, "broken", a, PortOf(a, "u"), NullOid, 0x7FFF0001u);
    }
    try {
      Write(c);
      ADD_FAILURE() << "the export reported success";
    } catch (const TClassWriterError& e) {
      EXPECT_EQ(e.Element(), bad);
      EXPECT_EQ(e.Message().rfind(std::string(row.text) + "broken", 0), 0u) << e.Message();
    }
    TErrorList warnings;
    const std::string text = Write(c, {}, &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(dynamic_cast<TWarningInfo*>(warnings[0].get()), nullptr);
    EXPECT_EQ(warnings[0]->Code(), static_cast<std::int32_t>(bad));
    EXPECT_EQ(warnings[0]->Message().rfind(std::string(row.text) + "broken", 0), 0u) << warnings[0]->Message();
    EXPECT_EQ(text.find("broken"), std::string::npos) << text;
    EXPECT_NE(text.find("end C;"), std::string::npos) << text;
  }
}

TEST_F(WriterFailureTest, InstanceOfAClassThatIsNotStoredIsNamed) {
  const TOID c = NewClass("C", "CCGI");
  Owned<TDevInst> inst = MakeOwned<TDevInst>(&db);
  inst->SetNameText("lost");
  inst->ClassRef()->SetTarget(0x7FFF0002u);
  inst->Insert();
  Change<TActiveDynObjectClass>(c,
                                [&](TActiveDynObjectClass& cls) { cls.Structure()->Instances()->Append(inst.get()); });
  EXPECT_THROW(Write(c), TClassWriterError);
  TErrorList warnings;
  const std::string text = Write(c, {}, &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0]->Message(), std::string(kInstanceNotWritten) + "lost");
  EXPECT_EQ(text.find("static"), std::string::npos) << text;
}

TEST_F(WriterFailureTest, SuperclassThatIsNotStoredFailsTheHeader) {
  const TOID c = NewClass("C", "CEGI", 0x7FFF0003u);
  EXPECT_THROW(Write(c), TClassWriterError);
}

TEST_F(WriterFailureTest, LocalClassesThatContainEachOtherFailInsteadOfRecursing) {
  const TOID outer = NewClass("Outer", "HEGI");
  const TOID inner = NewClass("Inner", "HELI");
  Change<TActiveDynObjectClass>(
      outer, [&](TActiveDynObjectClass& c) { c.LocalClasses()->Append(Get<TActiveDynObjectClass>(inner).get()); });
  EXPECT_EQ(Write(outer),
            "hybrid class Outer is\n"
            "  local hybrid class Inner is\n"
            "    bchart {\n"
            "    };\n"
            "  end Inner;\n"
            "  bchart {\n"
            "  };\n"
            "end Outer;\n");
  Change<TActiveDynObjectClass>(
      inner, [&](TActiveDynObjectClass& c) { c.LocalClasses()->Append(Get<TActiveDynObjectClass>(outer).get()); });
  EXPECT_THROW(Write(outer), TClassWriterError);
}

// A class that fails leaves the writer at its level on a new line: the next class is written whole.
TEST_F(WriterFailureTest, TheNextClassIsWrittenWhereTheFailedOneBegan) {
  const TOID bad = NewClass("Bad", "HEGI");
  const TOID s = State(bad, "S");
  Change<TBChartNode>(s, [](TBChartNode& n) { n.Activity()->SetTarget(0x7FFF0004u); });
  const TOID good = NewClass("Good", "CEGI");
  TStringsTextWriter writer;
  const ClassWriterContext context{&scopes, Pragmas(), nullptr};
  writer.Indent();
  EXPECT_THROW(WriteClassText(&db, bad, writer, context), Exception);
  WriteClassText(&db, good, writer, context);
  const std::string text = Joined(writer.Lines());
  EXPECT_EQ(text.substr(text.find("  continuous class Good")),
            "  continuous class Good is\n"
            "    equations {\n"
            "      unknown ;\n"
            "    };\n"
            "  end Good;\n");
}

// A port whose declaration cannot be made (its signal's stored definition is gone) is left out with
// its pragmas.
TEST_F(WriterFailureTest, DeclarationThatCannotBeMadeIsNamedAndItsPragmasGoWithIt) {
  const TOID c = NewClass("C", "CEGO");
  const TOID u = Var<TInput>(c, "u", "", {}, 11);
  Change<TInput>(u, [](TInput& p) {
    p.SetTypeDefOid(0x7FFF0006u);
    p.SetSide(1);
  });
  EXPECT_THROW(Write(c, Pragmas()), TClassWriterError);
  TErrorList warnings;
  const std::string text = Write(c, Pragmas(), &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0]->Message(), std::string(kDeclarationNotWritten) + "u");
  EXPECT_EQ(text.find("input"), std::string::npos) << text;
}

TEST_F(WriterFailureTest, WriterWithoutScopesRefuses) {
  const TOID c = NewClass("C", "CEGI");
  TStringsTextWriter writer;
  EXPECT_THROW(WriteClassText(&db, c, writer, ClassWriterContext{}), Exception);
}

}  // namespace
}  // namespace tq::testing
