// The text compiler on a package of n classes (about 1 KB of text each: 1 MB for 10^3), the whole
// run (the template copied, the skeleton read, every pass, the base saved and renamed), beside
// parsing the same declarations and expressions with the project's parsers alone (the baseline, in
// the same run): each class's declarations read by the declaration parser in a scope that gains
// the new names (and holds those of the classes it inherits from), its instances' actual values by
// the expression parser. Classes inherit in chains
// of five, so that the class scopes the compiler builds load their ancestors, and from the sixth on
// each holds an instance of an earlier class with a link. The class checks the compiler runs last
// are measured alone too.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/model/ide_base.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/model/project_template.h>
#include <tq/model/var_def_proc.h>
#include <tq/outside/diagnostics.h>
#include <tq/project/ide_class.h>
#include <tq/project/tide_base.h>
#include <tq/tqlc/compiler.h>
#include <tq/translate/check_mode.h>
#include <tq/translate/equation_section.h>

#include "scratch_project.h"

namespace {

using namespace tq;

// What the baseline parses of one class: its declaration lines by kind and its actual values.
struct ClassParts {
  std::vector<std::pair<const ClassInfo*, TStrings>> declarations;
  std::vector<std::string> values;
};

struct Package {
  std::string text;
  std::vector<ClassParts> classes;
};

Package MakePackage(int n) {
  Package p;
  p.text = "package big is\n-- A package of " + std::to_string(n) + " classes\n";
  for (int i = 0; i < n; ++i) {
    const std::string c = "C" + std::to_string(i);
    const std::string s = std::to_string(i) + "_";  // every class's names its own
    ClassParts parts;
    TStrings params, inputs, outputs, states, constants;
    for (int k = 1; k <= 6; ++k)
      params.push_back("k" + s + std::to_string(k) + ": double := " +
                       (k == 1 ? std::string("1.5") : "k" + s + std::to_string(k - 1) + "*2 + 0.5") + ";");
    for (int k = 1; k <= 2; ++k) {
      inputs.push_back("u" + s + std::to_string(k) + ": double;");
      outputs.push_back("y" + s + std::to_string(k) + ": double;");
    }
    for (int k = 1; k <= 6; ++k)
      states.push_back("x" + s + std::to_string(k) + ": double := k" + s + "1 + k" + s + "2*sin(k" + s + "3) - k" + s +
                       "4/2;");
    states.push_back("v" + s + ": vector[3] := [1; 2; 3];");
    for (int k = 1; k <= 2; ++k) constants.push_back("c" + s + std::to_string(k) + ": double := 2*k" + s + "1;");

    p.text += "continuous class " + c + (i % 5 != 0 ? " extends C" + std::to_string(i - 1) : "") + " is\n";
    p.text += "-- class number " + std::to_string(i) + "\n";
    for (const std::string& l : params) p.text += "  parameter " + l + "\n";
    for (const std::string& l : inputs) {
      p.text += "  input " + l + " -- an input\n";
      const std::string name = l.substr(0, l.find(':'));
      p.text += "    pragma input(" + name + ") position side=Left,disp=0.25;\n";
      p.text += "    pragma input(" + name + ") name point X=0,Y=0;\n";
    }
    for (const std::string& l : outputs) p.text += "  output " + l + "\n";
    for (const std::string& l : states) p.text += "  " + l + "\n";
    for (const std::string& l : constants) p.text += "  constant " + l + "\n";
    if (i >= 5) {
      const std::string of = std::to_string(i - 5) + "_";
      const std::string value = "k" + s + "2*3 + k" + s + "1";
      p.text += "  static a" + s + ": C" + std::to_string(i - 5) + "(k" + of + "1=" + value + ");\n";
      p.text += "    pragma object(a" + s + ") rectangle Top=10,Left=20,Height=30,Width=40;\n";
      p.text += "  link L" + s + " from u" + s + "1 to a" + s + ".u" + of + "1;\n";
      parts.values.push_back(value);
    }
    p.text += "  equations {\n    unknown ;\n  };\nend " + c + ";\n";
    parts.declarations = {{&TParameter::StaticClass(), params},
                          {&TInput::StaticClass(), inputs},
                          {&TOutput::StaticClass(), outputs},
                          {&TState::StaticClass(), states},
                          {&TConstant::StaticClass(), constants}};
    p.classes.push_back(std::move(parts));
  }
  p.text += "end big;\n";
  return p;
}

const Package& PackageOf(int n) {
  static std::map<int, Package> made;
  auto it = made.find(n);
  if (it == made.end()) it = made.emplace(n, MakePackage(n)).first;
  return it->second;
}

// A scratch installation with its template and the package's text written beside it.
struct Installation {
  explicit Installation(const Package& package) : folder("tqbench-tqlc") {
    std::filesystem::create_directories(folder.path() + "/inst/Lib");
    WriteProjectTemplate(folder.path() + "/inst/Lib/new.tqb");
    std::ofstream(text, std::ios::binary) << package.text;
  }
  bench::ScratchFolder folder;
  const std::string text = folder.path() + "/big.tql";
  const outside::InstallLayout install{folder.path() + "/inst"};
};

void BM_TextCompiler(benchmark::State& state) {
  const Package& package = PackageOf(static_cast<int>(state.range(0)));
  const Installation at(package);
  const std::string& text = at.text;
  const outside::InstallLayout& install = at.install;
  for (auto _ : state) {
    outside::DiagnosticList list;
    if (tqlc::Compile(tqlc::CompileRequest{text, "", true, false}, install, list) != 0) {
      state.SkipWithError(list.Text().c_str());
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(package.text.size());
  state.counters["classes"] = static_cast<double>(state.range(0));
}

void BM_ParsersAlone(benchmark::State& state) {
  const Package& package = PackageOf(static_cast<int>(state.range(0)));
  OwnElementsScope own(true);
  LanguageScope language("TQLKW", '"');
  for (auto _ : state) {
    state.PauseTiming();
    bench::ScratchFolder folder("tqbench-tqlc-parsers");
    auto db = std::make_unique<TTQP>();
    bench::OpenNewProject(*db, folder);
    state.ResumeTiming();
    // One scope for each chain of five classes, which gains every class's names: each class is read
    // with the names of the classes it inherits from in scope, as the compiler reads it.
    std::unique_ptr<TideVarProc> scopeOwner;
    for (std::size_t i = 0; i < package.classes.size(); ++i) {
      const ClassParts& c = package.classes[i];
      if (i % 5 == 0) scopeOwner = std::make_unique<TideVarProc>(db.get());
      TideVarProc& scope = *scopeOwner;
      for (const auto& [cls, lines] : c.declarations) TVarDefProc::ParseDeclarations(scope, *cls, lines);
      for (const std::string& value : c.values) {
        TStringScaner scanner(soCyrillic | soKeywordAsIs);
        scanner.SetText(value);
        VarProcessorScope current(&scope);
        TExpProcessor parser(db.get());
        Owned<TExpression> e = parser.ParseOwned(scanner, epf::AllowFor);
        if (!e) {
          state.SkipWithError(parser.Message().c_str());
          return;
        }
        e->Insert();
      }
    }
    state.PauseTiming();
    scopeOwner.reset();
    db->CloseBase(false);
    db.reset();
    state.ResumeTiming();
  }
  state.counters["classes"] = static_cast<double>(state.range(0));
}

// The class checks the compiler runs last, alone: every class of the compiled base checked as the
// environment checks before a build. The compiler's run is the parsers, these checks and its own
// passes.
void BM_ClassChecksAlone(benchmark::State& state) {
  const Installation at(PackageOf(static_cast<int>(state.range(0))));
  const std::string& text = at.text;
  outside::DiagnosticList list;
  if (tqlc::Compile(tqlc::CompileRequest{text, "", true, false}, at.install, list) != 0) {
    state.SkipWithError(list.Text().c_str());
    return;
  }
  OwnElementsScope own(true);
  LanguageScope language("TQLKW", '"');
  TideBase db;
  db.Open(text + ".tqb");
  SwitchScope<IdeBaseSwitch> ide(&db);
  SilentModeScope silent(true);
  FullCheckModeScope full(true);
  std::vector<TOID> classes;
  for (std::int32_t p = 1; p <= db.CL()->Count(); ++p) classes.push_back(db.CL()->GetOIDAt(p));
  for (auto _ : state) {
    for (TOID id : classes) {
      TErrorList items;
      FetchSchemaAs<TideADOClass>(&db, id)->Check(items);
    }
  }
  db.CloseBase(false);
  state.counters["classes"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_TextCompiler)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsersAlone)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassChecksAlone)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

#include "language_main.h"
