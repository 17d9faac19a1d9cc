/*
 * Gives callers one access point, chartServices(), to the operations on charts. It returns the
 * installed implementation, or a minimal one, made on first use, while none is installed. The
 * minimal one accepts every chart, empties charts and creates stored transitions.
 */
#include <tq/model/chart_services.h>

#include <tq/base/list.h>
#include <tq/model/chart.h>

namespace tq {

namespace {
ChartServices* g_installed = nullptr;
const bool g_registered = RegisterClassSwitch<ChartServicesSwitch>();
}  // namespace

bool MinimalChartServices::Check(TBehavChart& /*chart*/, TErrorList& /*items*/) { return true; }

void MinimalChartServices::DeleteContents(TBehavChart& chart) {
  // Transitions first: none is left pointing at a node that is gone.
  chart.Transitions()->DeleteAll();
  chart.NL()->DeleteAll();
  chart.InitialNode()->SetTarget(NullOid);
  if (OidIsAssigned(chart.Oid())) chart.Update();
}

Owned<TTransition> MinimalChartServices::NewModelTransition(TBehavChart& chart, TBChartNode& from, TBChartNode& to) {
  // The kind code is the start node's first letter, then U and two spaces: a node with letter N
  // gives "NU  ".
  Owned<TTransition> t = MakeOwned<TTransition>(&chart.Db());
  std::string kind(1, from.Letter(1));
  kind += "U  ";
  t->SetKindCode(kind);
  t->FromNode()->SetTarget(from.Oid());
  t->ToNode()->SetTarget(to.Oid());
  t->Insert();
  chart.Transitions()->Append(t.get());
  return t;
}

MinimalChartServices& MinimalChartServices::Instance() {
  static MinimalChartServices services;
  return services;
}

ChartServices& chartServices() {
  return g_installed != nullptr ? *g_installed : static_cast<ChartServices&>(MinimalChartServices::Instance());
}

ChartServicesSwitch::Type ChartServicesSwitch::Get() { return g_installed; }
// The pointer is borrowed, so the object must outlive its installation; null brings the minimal
// services back.
void ChartServicesSwitch::Set(Type services) noexcept { g_installed = services; }

}  // namespace tq
