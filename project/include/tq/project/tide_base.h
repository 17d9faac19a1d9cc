#pragma once
// The project base as the environment holds it: the project base with the check of the whole
// project, and the same check restricted to the classes a build of the model needs. Each is a
// checker for the check driver: it appends its findings to the caller's list and returns whether
// the project passed; it never raises for an ordinary failure, which becomes a project-wide item.
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <tq/model/diagnostics.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>

namespace tq {

class TideBase : public TtqlBase {
 public:
  TideBase();
  ~TideBase() override;

  // The inherited close; a renamed superclass waiting for the next package text goes with the
  // project (package_writer.h).
  void CloseBase(bool save) override;

  // The whole-project check, with the project scope current throughout, naming each part in the
  // review window as it is reached:
  //   "global constants": the cycle search among the constants' initial values first: a cycle gives
  //     one project-wide item "Определения глобальных констант содержат цикл: " with the names on
  //     it joined by " => ", and no value is worked out; without one, each constant's initial value
  //     is checked as at creation (an item for the constant on failure);
  //   "global functions": the functions in list order while the result is still true (after the
  //     first failure the rest are passed over);
  //   "class <name>": every class of the project (only those in the used-class set while one
  //     exists), whatever the results before;
  //   "test bench": the model class, when the header names one and the result is still true.
  // A failure raised on the way ends the check with one project-wide item carrying its message.
  bool CheckProject(TErrorList& items);
  // CheckProject with its class step restricted to the classes the model uses: the classes of the
  // component instances of the model's structure, and of theirs, followed through every class met
  // (the structures of its local classes included), with the superclasses of all of them, so that
  // a faulty ancestor of a used class is reported before a build uses it. The model class itself
  // is checked as the test bench. The set is gone afterwards, also when the check raises.
  bool CheckUsedClasses(TErrorList& items);

  // True while no used-class set exists; else whether the class (by base and id) is in it.
  bool IsClassUsed(const d_Object& cls) const;
  // Adds the classes used by cls to the set (nothing while none exists), depth first in list
  // order, each once; cls itself is not added. Walks without recursion.
  void CollectUsedClasses(TideADOClass& cls);
  // The ids of the classes in the used-class set, in the order they were met; nullptr while none
  // exists. The classes are read while they are collected and not kept loaded.
  const std::vector<TOID>* UsedClassSet() const { return used_ ? &used_->order : nullptr; }

 private:
  struct UsedClasses {
    std::vector<TOID> order;
    std::set<std::pair<const d_Database*, TOID>> keys;
  };
  std::unique_ptr<UsedClasses> used_;
};

}  // namespace tq
