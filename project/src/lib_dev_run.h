#pragma once
// What one class copy keeps while it reads texts: the source class's scope, in which every text is
// written, and the copy's, in which it is read again; and the look-up of the nodes and transitions
// the copy's chart can name.
#include <memory>
#include <string_view>

#include <tq/model/chart.h>
#include <tq/model/class_varproc.h>
#include <tq/project/lib_dev_class.h>

namespace tq {

struct TLibDevClass::Run {
  // The copy's scope over the copy as stored now.
  Run(TLibDevClass& copy, TideADOClass& source);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  TideADOClass& source;
  d_Database& from;
  TideClassVarProc sourceScope;
  std::unique_ptr<TideClassVarProc> copyScope;
};

// The nodes and transitions a chart of the copy can name: its own, then those of the charts of its
// superclass chain (each class met once, external references followed), found by exact name, own
// ones first. It reads the chart as it is now, so nodes appended meanwhile are found too. What is
// found may lie in another base; the callers take only what lies in the copy's.
class TLibBChart {
 public:
  explicit TLibBChart(TLibDevClass& cls) : class_(cls) {}
  Owned<TBChartNode> FindNodeByName(std::string_view name) const;
  Owned<TTransition> FindTransitionByName(std::string_view name) const;
  // For an element of the source that overrides the one its reference (of from) names: the
  // inherited node (transition) of that name when the copy's base holds it; else null.
  TOID OverriddenNode(d_Database& from, TOID reference) const;
  TOID OverriddenTransition(d_Database& from, TOID reference) const;

 private:
  template <class T>
  Owned<T> Find(std::string_view name, d_List* (*listOf)(TBehavChart&)) const;
  template <class T>
  TOID Overridden(d_Database& from, TOID reference, d_List* (*listOf)(TBehavChart&)) const;
  TLibDevClass& class_;
};

}  // namespace tq
