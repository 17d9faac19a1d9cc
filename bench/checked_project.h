#pragma once
// The project the check benchmarks run over, written to a base file: classes Class0, Class1, ...
// each with 20 variables (5 parameters, inputs, outputs and states), 10 equations
// (x_i' = -x_i + p_i and y_i = x_i + u_i) and 5 instances of the class before it (the first class,
// the leaf, has none), and the model class "Model" with one instance of the last class, so that the
// model uses every class through the chain of instances.
#include <string>

#include <tq/base/list.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/model/model.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

namespace tq::bench {

// Writes the project file; false when a class's equations do not compile.
inline bool BuildCheckedProject(const std::string& path, int classes) {
  constexpr int kEach = 5;  // variables of each kind, equations of each form, instances
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};
  DerivAsPrimeScope primes{true};
  SilentModeScope silent;
  WriteProjectTemplate(path);
  TtqlBase db;
  db.Open(path);
  TideClassScopes scopes;
  auto addInstances = [&](TOID owner, TOID of, int count) {
    Owned<TideADOClass> fresh = FetchSchemaAs<TideADOClass>(&db, owner);
    fresh->SetComposite(true);
    for (int i = 0; i < count; ++i) {
      Owned<TDevInst> inst = MakeOwned<TDevInst>(&db);
      inst->SetNameText("i" + std::to_string(i));
      inst->ClassRef()->SetTarget(of);
      inst->Insert();
      fresh->Structure()->Instances()->Append(inst.get());
    }
    fresh->Update();
  };
  TOID previous = NullOid;
  for (int c = 0; c < classes; ++c) {
    Owned<TideADOClass> cls = TideADOClass::NewClass(&db);
    cls->SetNameText("Class" + std::to_string(c));
    cls->Update();
    db.CL()->Append(cls.get());
    TideVarProc scope(&db);
    auto declare = [&](const ClassInfo& kind, d_List* list, const char* prefix, const char* rest) {
      TStrings lines;
      for (int i = 0; i < kEach; ++i) lines.push_back(prefix + std::to_string(i) + rest);
      for (TVariable* v : TVarDefProc::ParseDeclarations(scope, kind, lines)) {
        list->Append(v);
        v->Update();
      }
    };
    declare(TParameter::StaticClass(), cls->PL(), "p", " : double := 1;");
    declare(TInput::StaticClass(), cls->IL(), "u", " : double;");
    declare(TOutput::StaticClass(), cls->OL(), "y", " : double;");
    declare(TState::StaticClass(), cls->SL(), "x", " : double := p0;");
    cls->Update();
    TStrings equations;
    for (int i = 0; i < kEach; ++i) {
      const std::string n = std::to_string(i);
      equations.push_back("x" + n + "' = -x" + n + " + p" + n + ";");
      equations.push_back("y" + n + " = x" + n + " + u" + n + ";");
    }
    std::string message;
    TideContinuous section(&db, cls->Oid(), scopes);
    if (section.CompileText(equations, message) != -1) return false;
    if (OidIsAssigned(previous)) addInstances(cls->Oid(), previous, kEach);
    previous = cls->Oid();
  }
  Owned<TideADOClass> model = TideADOClass::NewClass(&db);
  model->SetNameText("Model");
  model->Update();
  TProject& header = *db.PrjH();
  header.ModelClass()->SetTarget(model->Oid());
  header.RootInstance()->ClassRef()->SetTarget(model->Oid());
  header.Update();
  if (OidIsAssigned(previous)) addInstances(model->Oid(), previous, 1);
  db.CloseBase(true);
  return true;
}

}  // namespace tq::bench
