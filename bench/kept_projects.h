#pragma once
// The project bases a benchmark fills once per size and keeps for the whole run, in one scratch
// folder removed when the program ends, and the parameters their classes are filled with.
#include <map>
#include <memory>
#include <string>

#include <tq/base/list.h>
#include <tq/model/model.h>

#include "scratch_project.h"

namespace tq::bench {

// The project of classes classes, made on first use as Project(path, classes) with path a new file
// in the run's scratch folder; prefix names that folder, as "tqbench-project".
template <class Project>
Project& KeptProject(const std::string& prefix, int classes) {
  // The projects are kept past the end of main: the kernel's state may be gone by the time statics
  // are destroyed; the scratch folder (made first, so removed last) takes the files with it.
  static ScratchFolder scratch(prefix);
  static auto* projects = new std::map<int, std::unique_ptr<Project>>;
  std::unique_ptr<Project>& p = (*projects)[classes];
  if (!p) p = std::make_unique<Project>(scratch / ("project" + std::to_string(classes) + ".tqb"), classes);
  return *p;
}

// count stored parameters p0, p1, ... appended to the class's parameter list.
template <class Class>
void AppendParameters(d_Database* db, Class& cls, int count) {
  for (int v = 0; v < count; ++v) {
    Owned<TParameter> p = MakeOwned<TParameter>(db);
    p->SetNameText("p" + std::to_string(v));
    p->Insert();
    cls.PL()->Append(p.get());
  }
}

}  // namespace tq::bench
