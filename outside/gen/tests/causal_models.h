#pragma once
// Small models, one rule of the sort each: chains of explicit blocks, an algebraic loop across two
// instances, a loop through a link back into the same instance, affine and non-affine scalar
// equations, and vector equations.
#include <string>

#include <tq/testing/model_builder.h>

namespace tq::testing {

// src.y = c; amp.y = k*u; snk.s' = u: one explicit block after the other.
inline void BuildChain(ModelBuilder& b) {
  const TOID source =
      b.Continuous("Source", {.parameters = {"c: double := 1;"}, .outputs = {"y: double;"}, .equations = {"y = c;"}});
  const TOID gain = b.Continuous("Gain", {.parameters = {"k: double := 2;"},
                                          .inputs = {"u: double;"},
                                          .outputs = {"y: double;"},
                                          .equations = {"y = k*u;"}});
  const TOID sink =
      b.Continuous("Sink", {.inputs = {"u: double;"}, .states = {"s: double := 0;"}, .equations = {"s' = u;"}});
  b.Diagram("Chain", {{"snk", sink}, {"amp", gain, {{"k", "2.5"}}}, {"src", source}},
            {{"amp.y", "snk.u"}, {"src.y", "amp.u"}});
}

// a.x = 2 - a.u and b.y = b.u with a.x -> b.u and b.y -> a.u: x = y = 1, one Newton block.
inline void BuildLoop(ModelBuilder& b) {
  const TOID first =
      b.Continuous("First", {.inputs = {"u: double;"}, .outputs = {"x: double;"}, .equations = {"x = 2 - u;"}});
  const TOID second =
      b.Continuous("Second", {.inputs = {"u: double;"}, .outputs = {"y: double;"}, .equations = {"y = u;"}});
  b.Diagram("Loop", {{"a", first}, {"b", second}}, {{"a.x", "b.u"}, {"b.y", "a.u"}});
}

// g.y = 0.5*g.u + 1 with its output fed back into its input: y = 2, a Newton block of one.
inline void BuildFeedback(ModelBuilder& b) {
  const TOID half =
      b.Continuous("Half", {.inputs = {"u: double;"}, .outputs = {"y: double;"}, .equations = {"y = 0.5*u + 1;"}});
  b.Diagram("Feedback", {{"g", half}}, {{"g.y", "g.u"}});
}

// 2*v' = -v (affine in v'), 0 = w - sin(Time) (affine in w), z*z*z + z = w + 2 (Newton in z).
inline void BuildScalarForms(ModelBuilder& b) {
  using K = ModelBuilder::Kind;
  const TOID m = b.Class("Forms");
  b.Declare(m, K::State, {"v: double := 1;", "z: double := 1;"});
  b.Declare(m, K::Output, {"w: double;"});
  b.Equations(m, {"2*v' = -v;", "0 = w - sin(Time);", "z*z*z + z = w + 2;", "unknown v, w, z;"});
  b.SetModel(m);
}

// v' = -v and w = 2*v + [1; 1; 1] over vectors of three.
inline void BuildVectors(ModelBuilder& b) {
  using K = ModelBuilder::Kind;
  const TOID m = b.Class("Vectors");
  b.Declare(m, K::State, {"v: vector[3] := [1; 2; 3];"});
  b.Declare(m, K::Output, {"w: vector[3];", "s: double;"});
  b.Equations(m, {"v' = -v;", "w = 2*v + [1; 1; 1];", "s = w[2];", "unknown v, w, s;"});
  b.SetModel(m);
}

// Equations calling a function of their class and functions of the project with conditions, loops
// and locals: y = sq(x) + clip(x, -1, 1) + sumto(3) with x' = 1, x(0) = -2.
inline void BuildFunctions(ModelBuilder& b) {
  using K = ModelBuilder::Kind;
  b.Function(NullOid,
             "function clip(in x: double; in lo: double; in hi: double) return double is\n"
             "begin\n  if x < lo then return lo; elsif x > hi then return hi; end if;\n  return x;\nend clip;");
  b.Function(NullOid,
             "function sumto(in n: integer) return double is s: double := 0;\n"
             "begin\n  for i in 1..n loop s := s + i; end loop;\n  return s;\nend sumto;");
  const TOID m = b.Class("Functions");
  b.Declare(m, K::State, {"x: double := -2;"});
  b.Declare(m, K::Output, {"y: double;"});
  b.Function(m, "function sq(in a: double) return double is\nbegin\n  return a*a;\nend sq;");
  b.Equations(m, {"x' = 1;", "y = sq(x) + clip(x, -1, 1) + sumto(3);", "unknown x, y;"});
  b.SetModel(m);
}

// Cyrillic names, a string variable and a brace in a text of the model: none of them may reach the
// compiler as anything but data.
inline void BuildNamesAndTexts(ModelBuilder& b) {
  using K = ModelBuilder::Kind;
  const TOID m = b.Class("Текст");
  b.Declare(m, K::State, {"скорость: double := 1;", "s: string := \"}{\";"});
  b.Declare(m, K::Output, {"путь: double;"});
  b.Equations(m, {"скорость' = -скорость;", "путь = if s = \"}{\" then 2*скорость else 0;", "unknown скорость, путь;"});
  b.SetModel(m);
}

}  // namespace tq::testing
