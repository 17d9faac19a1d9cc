// The class import over classes built from the input, one line an element: "p <declaration>" a
// parameter, "s <declaration>" a state, "e <line>" a line of the equation section, "g <expression>"
// the guard of the chart's transition from S1 to itself, "a <statements>" S1's entry actions. What
// does not read in the library is left out. The class is imported from the library base into a
// project base, each inside a temporary level dropped afterwards.
//
// The import either fails with the project's records exactly as they were, or the copy writes every
// value, equation, guard and action as the source does, each naming elements of the project only.
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varref.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/chart_services.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/project_template.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/testing/record_snapshot.h>
#include <tq/testing/temp_dir.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

#include "input_lines.h"
#include "start.h"

namespace {

using namespace tq;
using fuzz::Check;

// The run's scratch folder, removed at exit.
const testing::TempDir& Dir() {
  static testing::TempDir dir("tq-fuzz-import");
  return dir;
}

struct World {
  World() {
    // The bases are copies of the template project in the scratch folder.
    WriteProjectTemplate(Dir() / "lib.tqb");
    WriteProjectTemplate(Dir() / "project.tqb");
    lib.Open(Dir() / "lib.tqb");
    project.Open(Dir() / "project.tqb");
  }
  TtqlBase lib, project;
};

World& TheWorld() {
  static World* world = new World;
  return *world;
}

// The value texts of a list of variables, each in the scope.
std::vector<std::string> ValueTexts(d_Database& db, d_List* list, TVarProcessor& scope) {
  VarProcessorScope current(&scope);
  std::vector<std::string> out;
  for (TOID id : ElementIds(list)) {
    Owned<TVariable> v = FetchSchemaAs<TVariable>(&db, id);
    Owned<TExpression> value = TExpression::LoadOwned(&db, v->InitOid());
    out.push_back(v->NameText() + "=" + (value ? value->AsText() : std::string("-")));
  }
  return out;
}

// Every variable reference of the stored tree names an element of db.
bool NamesOnly(d_Database& db, TOID tree) {
  Owned<TExpression> e = TExpression::LoadOwned(&db, tree);
  if (!e) return true;
  TtqExpList refs;
  e->CollectVars(refs);
  for (TExpression* r : refs)
    if (auto* v = dynamic_cast<TAnyVarRef*>(r);
        v != nullptr && v->Target() != nullptr && v->Target()->Database() != &db)
      return false;
  return true;
}

// What the chart of a class writes: the guard of its last transition and the entry actions of S1.
std::vector<std::string> ChartTexts(d_Database& db, TideADOClass& cls) {
  std::vector<std::string> out;
  TideBehavVarProc scope(cls, cls.Chart());
  VarProcessorScope current(&scope);
  for (TOID id : ElementIds(cls.Chart()->Transitions())) {
    Owned<TTransition> t = FetchSchemaAs<TTransition>(&db, id);
    Owned<TExpression> guard = TExpression::LoadOwned(&db, t->GuardOid());
    out.push_back(guard ? guard->AsText() : "-");
    Check(NamesOnly(db, t->GuardOid()));
  }
  for (TOID id : ElementIds(cls.Chart()->NL())) {
    Owned<TBChartNode> n = FetchSchemaAs<TBChartNode>(&db, id);
    TAlgStmProc render(&scope);
    for (const std::string& line : render.RenderList(n->EntryActions(), 0)) out.push_back(line);
  }
  return out;
}

void Build(TtqlBase& lib, TideADOClass& cls, const TStrings& input) {
  TideVarProc declarations(&lib);
  TStrings equations;
  for (const std::string& line : input) {
    if (line.size() < 2 || line[1] != ' ') continue;
    const std::string text = line.substr(2);
    try {
      switch (line[0]) {
        case 'p':
        case 's':
          for (TVariable* v : TVarDefProc::ParseDeclarations(
                   declarations, line[0] == 'p' ? TParameter::StaticClass() : TState::StaticClass(), {text})) {
            (line[0] == 'p' ? cls.PL() : cls.SL())->Append(v);
            v->Update();
          }
          break;
        case 'e': equations.push_back(text); break;
        default: break;
      }
    } catch (const std::exception&) {
      // A declaration that does not read is left out.
    }
  }
  cls.Update();
  if (!equations.empty()) {
    TideClassScopes scopes;
    TideContinuous section(&lib, cls.Oid(), scopes);
    std::string message;
    section.CompileText(equations, message);
  }
  Owned<TideADOClass> k = FetchSchemaAs<TideADOClass>(&lib, cls.Oid());
  TideBehavVarProc scope(*k, k->Chart());
  Owned<TBChartNode> s1 = FetchSchemaAs<TBChartNode>(&lib, k->Chart()->NL()->GetOIDAt(2));
  for (const std::string& line : input) {
    if (line.size() < 2 || line[1] != ' ') continue;
    const std::string text = line.substr(2);
    if (line[0] == 'g') {
      std::string message;
      scope.EnterState(s1.get());
      Owned<TExpression> guard = Own(TExpression::ParseText(text, &lib, message, &scope));
      scope.LeaveState();
      if (!guard) continue;
      guard->Insert();
      Owned<TTransition> t = chartServices().NewModelTransition(*k->Chart(), *s1, *s1);
      t->SetGuardOid(guard->Oid());
      t->Update();
    } else if (line[0] == 'a') {
      TAlgStmProc actions(&scope);
      if (actions.ParseText(s1->EntryActions(), text)) s1->Update();
    }
  }
  k->Update();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  World& w = TheWorld();
  OwnElementsScope own(true);
  LanguageScope language("TQLKW", '"');
  DerivAsPrimeScope primes(true);
  SilentModeScope silent;
  const TStrings input = fuzz::SplitLines(std::string_view(reinterpret_cast<const char*>(data), size));

  w.lib.Levels().Open();
  w.project.Levels().Open();
  try {
    Owned<TideADOClass> source = TideADOClass::NewClassWithChart(&w.lib, true);
    source->SetNameText("K");
    source->Update();
    w.lib.CL()->Append(source.get());
    Build(w.lib, *source, input);
    source = FetchSchemaAs<TideADOClass>(&w.lib, source->Oid());

    const testing::RecordSnapshot before = testing::SnapshotRecords(w.project);
    Owned<TideADOClass> copy = w.project.ImportClass(source.get(), nullptr);
    if (!copy) {
      Check(testing::SnapshotRecords(w.project) == before);
    } else {
      TideClassVarProc theirs(*source), ours(*copy);
      Check(ValueTexts(w.lib, source->PL(), theirs) == ValueTexts(w.project, copy->PL(), ours));
      Check(ValueTexts(w.lib, source->SL(), theirs) == ValueTexts(w.project, copy->SL(), ours));
      for (d_List* list : {copy->PL(), copy->SL()})
        for (TOID id : ElementIds(list))
          Check(NamesOnly(w.project, FetchSchemaAs<TVariable>(&w.project, id)->InitOid()));
      TideClassScopes scopes;
      Check(TideContinuous(&w.lib, source->Oid(), scopes).GetText() ==
            TideContinuous(&w.project, copy->Oid(), scopes).GetText());
      Check(ChartTexts(w.lib, *source) == ChartTexts(w.project, *copy));
    }
  } catch (const std::exception&) {
    // Building the library class may fail on the way; the import itself never raises.
  }
  w.project.Levels().Drop();
  w.lib.Levels().Drop();
  return 0;
}
