// Bases the generator refuses, one for each of its messages: no program file is left in the model
// folder (not even one an earlier run wrote), the message is in the generator's log, and the
// environment's own check before a build catches those it can.
#include <gtest/gtest.h>

#include <functional>

#include <tq/base/list.h>
#include <tq/lang/typedef.h>
#include <tq/model/model.h>
#include <tq/project/ide_class.h>
#include <tq/testing/trees.h>
#include <tq/translate/check_mode.h>
#include <tq/translate/equation_section.h>

#include <tq/gen/messages.h>

#include "gen_fixture.h"

namespace tq::testing {
namespace {

using K = ModelBuilder::Kind;

struct BadCase {
  const char* name;
  std::function<void(ModelBuilder&)> build;
  gen::msg::Number message;
  const char* text;   // a part of the log's line
  bool checkCatches;  // the environment's check of the used classes finds a fault first
};

// A block with an input and an output: y = u.
TOID Pass(ModelBuilder& b, const std::string& name = "Pass") {
  return b.Continuous(name, {.inputs = {"u: double;"}, .outputs = {"y: double;"}, .equations = {"y = u;"}});
}

void TwoLinksIntoOneInput(ModelBuilder& b) {
  const TOID pass = Pass(b);
  b.Diagram("Model", {{"a", pass}, {"b", pass}, {"c", pass}}, {{"a.y", "c.u"}, {"b.y", "c.u"}});
}

void LinkAndEquationForOneInput(ModelBuilder& b) {
  const TOID pass = Pass(b);
  const TOID m = b.Class("Model", "CCGI");
  b.Instance(m, "a", pass);
  b.Instance(m, "b", pass);
  b.Link(m, "a.y", "b.u", "L1");
  b.Equations(m, {"b.u = 1;", "unknown b.u;"});
  b.SetModel(m);
}

void RecursiveStructure(ModelBuilder& b) {
  const TOID node = Pass(b, "Node");
  b.Instance(node, "inner", node);
  b.Diagram("Model", {{"top", node}}, {});
}

void NeedsDifferentiation(ModelBuilder& b) {
  const TOID m = b.Class("Model");
  b.Declare(m, K::State, {"x: double;"});
  b.Declare(m, K::Output, {"y: double;"});
  b.Equations(m, {"x = sin(Time);", "y = x';", "unknown x, y;"});
  b.SetModel(m);
}

void UnsupportedFunction(ModelBuilder& b) {
  const TOID m = b.Class("Model");
  b.Declare(m, K::Output, {"y: double;"});
  b.Equations(m, {"y = integral(t, t*t, 0, Time, 1E-6);", "unknown y;"});
  b.SetModel(m);
}

// A class whose vector's size is its parameter n (a size expression, as a structure diagram's port
// sized by a parameter stores it).
TOID SizedClass(ModelBuilder& b) {
  const TOID sized = b.Class("Sized");
  const TOID n = b.Declare(sized, K::Parameter, {"n: integer := 3;"})[0];
  const TOID v = b.Declare(sized, K::State, {"v: vector[3];"})[0];
  d_Database& db = b.Db();
  Owned<TParameter> param = FetchSchemaAs<TParameter>(&db, n);
  TypeDefPtr def = MakeTypeDef(&db, vectorET, 0, 1);
  def->SetRowsExpr(MakeRef(&db, param.get()));
  def->Insert();
  Owned<TState> state = FetchSchemaAs<TState>(&db, v);
  if (OidIsAssigned(state->TypeDefOid())) db.DeleteObjectById(state->TypeDefOid());
  state->SetTypeDefOid(def->Oid());
  state->Update();
  b.Equations(sized, {"v' = -v;", "unknown v;"});
  return sized;
}

// The instance sets the size to a value known only while the model runs.
void SizeNotComputable(ModelBuilder& b) { b.Diagram("Model", {{"s", SizedClass(b), {{"n", "trunc(Time)"}}}}, {}); }

void LocalClassOutside(ModelBuilder& b) {
  const TOID owner = b.Class("Owner");
  const TOID local = b.LocalClass(owner, "Part");
  b.Declare(local, K::Output, {"y: double;"});
  b.Equations(local, {"y = 1;"});
  b.Diagram("Model", {{"p", local}}, {});
}

void ClassNotFound(ModelBuilder& b) {
  const TOID gone = Pass(b, "Gone");
  b.Diagram("Model", {{"g", gone}}, {});
  Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(&b.Db(), gone);
  cls->DeleteContents();
  b.Db().CL()->RemoveOID(gone);
  b.Db().DeleteObjectById(gone);
}

void IterationLiteral(ModelBuilder& b) {
  const TOID m = b.Class("Model");
  b.Declare(m, K::Output, {"w: vector[3];"});
  b.Equations(m, {"w = [for i in 1..3 | i*Time];", "unknown w;"});
  b.SetModel(m);
}

// A section whose equation list lost one equation after it was compiled (a damaged base): two
// declared unknowns for the one equation left.
void SectionLostAnEquation(ModelBuilder& b) {
  const TOID m = b.Class("Model");
  b.Declare(m, K::State, {"x: double := 1;"});
  b.Declare(m, K::Output, {"y: double;"});
  b.Equations(m, {"x' = -x;", "y = x;", "unknown x, y;"});
  b.SetModel(m);
  Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(&b.Db(), m);
  d_List* equations = c->Equations()->EquationList();
  const TOID first = equations->GetOIDAt(1);
  equations->RemoveOID(first);
  c->Equations()->Update();
}

void ParametersDefiningEachOther(ModelBuilder& b) {
  const TOID m = b.Class("Model");
  b.Declare(m, K::Parameter, {"a: double := 1;", "b: double := a;"});
  b.Declare(m, K::Output, {"y: double;"});
  b.Equations(m, {"y = a + b;"});
  // a := b now: each needs the other.
  Owned<TVariable> a = FetchSchemaAs<TVariable>(&b.Db(), FetchSchemaAs<TtqADOClass>(&b.Db(), m)->FindVariableOid("a"));
  TExpression::DeleteStored(&b.Db(), a->InitOid());
  a->SetInitOid(b.Expression(m, "b"));
  a->Update();
  b.SetModel(m);
}

class BadInput : public GenTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadInput, IsRefusedWithItsMessage) {
  ASSERT_NO_THROW(GetParam().build(*build));
  // What an earlier run left must not be taken for this run's program.
  dir.Write("Tmp/model.dpr", "program stale; begin end.\n");
  dir.Write("Tmp/mdl_desc.pas", "unit mdl_desc; interface implementation end.\n");
  const gen::GenerateResult r = Generate();
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.errors.size(), 1u);
  const std::string log = Read(gen::LogFileName);
  EXPECT_NE(log.find(GetParam().text), std::string::npos) << log;
  EXPECT_NE(log.find(": error: "), std::string::npos) << log;
  // The message's own words (before its first place) are in the line.
  const std::string pattern = gen::Message(GetParam().message, {});
  EXPECT_NE(log.find(pattern.substr(0, pattern.find('%'))), std::string::npos) << log;
  EXPECT_FALSE(Exists("model.dpr"));
  EXPECT_FALSE(Exists("mdl_desc.pas"));
  EXPECT_FALSE(Exists("dll.tmp"));

  // The check the environment runs before a build.
  TErrorList items;
  bool passed = false;
  {
    SilentModeScope silent;
    FullCheckModeScope full;
    passed = db->CheckUsedClasses(items);
  }
  EXPECT_EQ(!passed, GetParam().checkCatches) << "findings: " << items.size();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BadInput,
    ::testing::Values(
        BadCase{"two_links_into_one_input", TwoLinksIntoOneInput, gen::msg::DefinedTwice, "c.u", false},
        BadCase{"link_and_equation_for_one_input", LinkAndEquationForOneInput, gen::msg::DefinedTwice, "b.u", false},
        BadCase{"recursive_structure", RecursiveStructure, gen::msg::RecursiveStructure, "Node => Node", false},
        BadCase{"needs_differentiation", NeedsDifferentiation, gen::msg::NeedsDifferentiation, "(1)", false},
        BadCase{"unsupported_function", UnsupportedFunction, gen::msg::UnsupportedFunction, "INTEGRAL", false},
        BadCase{"size_not_computable", SizeNotComputable, gen::msg::SizeNotComputable, "s.v", false},
        BadCase{"local_class_outside", LocalClassOutside, gen::msg::LocalClassOutside, "Part", false},
        BadCase{"class_not_found", ClassNotFound, gen::msg::ClassNotFound, "model (Model)", true},
        BadCase{"iteration_literal", IterationLiteral, gen::msg::UnsupportedConstruct, "итеративный литерал", false},
        BadCase{"section_lost_an_equation", SectionLostAnEquation, gen::msg::AnalysisFailed, "Недоопределенная", true},
        BadCase{"parameters_defining_each_other", ParametersDefiningEachOther, gen::msg::InitialCycle, "a", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each instance gives the size its own actual value.
TEST_F(GenTest, SizesComeFromTheInstancesActualValues) {
  const TOID sized = SizedClass(*build);
  build->Diagram("Model", {{"a", sized, {{"n", "2"}}}, {"b", sized, {{"n", "4"}}}, {"c", sized}}, {});
  const gen::GenerateResult r = Generate();
  ASSERT_TRUE(r.ok) << ErrorsOf(r);
  std::vector<std::pair<std::string, int>> sizes;
  for (const gen::FlatVar& v : r.model.vars)
    if (v.array) sizes.push_back({v.name, v.rows});
  EXPECT_EQ(sizes, (std::vector<std::pair<std::string, int>>{
                       {"a.v", 2}, {"a.v'", 2}, {"b.v", 4}, {"b.v'", 4}, {"c.v", 3}, {"c.v'", 3}}));
}

// An input that nothing drives keeps its initial value: a warning, and the model is generated.
TEST_F(GenTest, AnInputLeftOpenIsAWarning) {
  build->Diagram("Model", {{"a", Pass(*build)}}, {});
  const gen::GenerateResult r = Generate();
  ASSERT_TRUE(r.ok) << ErrorsOf(r);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].Text(true), "model.a (Pass): warning: " + gen::Message(gen::msg::InputNotConnected, {"a.u"}));
  EXPECT_NE(Read(gen::LogFileName).find(r.warnings[0].Text(true)), std::string::npos);
  EXPECT_TRUE(Exists("model.dpr"));
}

}  // namespace
}  // namespace tq::testing
