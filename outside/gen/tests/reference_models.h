#pragma once
// The reference models of the simulation tests, built through the model API: the pendulum (a
// second-order nonlinear equation), the RC circuit (a composite of three components joined by links)
// and the RLC circuit (a composite whose own equation sets an input of a component).
#include <string>

#include <tq/testing/model_builder.h>

namespace tq::testing {

using Kind = ModelBuilder::Kind;

// phi'' = -g/L*sin(phi), x = L*sin(phi), phi(0) = phi0 (the root's actual value when given).
inline void BuildPendulum(ModelBuilder& b, const std::string& phi0 = "") {
  b.SetProjectName("Pendulum");
  const TOID m = b.Class("Pendulum", "CEGI");
  b.Declare(m, Kind::Parameter, {"g: double := 9.81;", "L: double := 1;"});
  b.Declare(m, Kind::State, {"phi: double := 0.1;"});
  b.Declare(m, Kind::Output, {"x: double;"});
  b.Equations(m, {"phi'' = -g/L*sin(phi);", "x = L*sin(phi);", "unknown phi, x;"});
  b.Initial(m, "phi'", "0");
  if (phi0.empty())
    b.SetModel(m);
  else
    b.SetModel(m, {{"phi", phi0}});
}

// The source and the capacitor both circuits are made of.
inline TOID Source(ModelBuilder& b) {
  return b.Continuous(
      "Source", {.parameters = {"V: double := 1;"}, .outputs = {"v: double;"}, .equations = {"v = V;", "unknown v;"}});
}
inline TOID Capacitor(ModelBuilder& b) {
  return b.Continuous("Capacitor", {.parameters = {"C: double := 1;"},
                                    .inputs = {"i: double;"},
                                    .outputs = {"v: double := 0;"},
                                    .equations = {"C*v' = i;", "unknown v;"}});
}

inline void BuildRC(ModelBuilder& b) {
  b.SetProjectName("RC");
  const TOID source = Source(b);
  const TOID resistor = b.Continuous("Resistor", {.parameters = {"R: double := 1;"},
                                                  .inputs = {"va: double;", "vb: double;"},
                                                  .outputs = {"i: double;"},
                                                  .equations = {"i = (va - vb)/R;", "unknown i;"}});
  const TOID capacitor = Capacitor(b);
  const TOID m = b.Class("RC", " CGI");
  b.Declare(m, Kind::Output, {"vc: double;"});
  b.Instance(m, "src", source, {{"V", "5"}});
  b.Instance(m, "r", resistor, {{"R", "1000"}});
  b.Instance(m, "c", capacitor, {{"C", "0.001"}});
  b.Link(m, "src.v", "r.va", "L1");
  b.Link(m, "c.v", "r.vb", "L2");
  b.Link(m, "r.i", "c.i", "L3");
  b.Link(m, "c.v", "vc", "L4");
  b.Equations(m, {"unknown ;"});
  b.SetModel(m);
}

inline void BuildRLC(ModelBuilder& b) {
  b.SetProjectName("RLC");
  const TOID source = Source(b);
  const TOID inductor = b.Continuous("Inductor", {.parameters = {"L: double := 1;"},
                                                  .inputs = {"u: double;"},
                                                  .outputs = {"i: double := 0;"},
                                                  .equations = {"L*i' = u;", "unknown i;"}});
  const TOID drop = b.Continuous("Drop", {.parameters = {"R: double := 1;"},
                                          .inputs = {"i: double;"},
                                          .outputs = {"u: double;"},
                                          .equations = {"u = R*i;", "unknown u;"}});
  const TOID capacitor = Capacitor(b);
  const TOID m = b.Class("RLC", "CCGI");
  b.Declare(m, Kind::Output, {"vc: double;"});
  b.Instance(m, "src", source, {{"V", "1"}});
  b.Instance(m, "ind", inductor, {{"L", "1"}});
  b.Instance(m, "res", drop, {{"R", "1"}});
  b.Instance(m, "cap", capacitor, {{"C", "1"}});
  b.Link(m, "ind.i", "res.i", "L1");
  b.Link(m, "ind.i", "cap.i", "L2");
  b.Link(m, "cap.v", "vc", "L3");
  b.Equations(m, {"ind.u = src.v - res.u - cap.v;", "unknown ind.u;"});
  b.SetModel(m);
}

}  // namespace tq::testing
