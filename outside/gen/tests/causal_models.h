#pragma once
// Small models, one rule of the sort each: chains of explicit blocks, an algebraic loop across two
// instances, a loop through a link back into the same instance, affine and non-affine scalar
// equations, and vector equations.
#include <string>

#include <tq/testing/model_builder.h>

namespace tq::testing {

// src.y = c; amp.y = k*u; snk.s' = u: one explicit block after the other.
inline void BuildChain(ModelBuilder& b) {
  using K = ModelBuilder::Kind;
  const TOID source = b.Class("Source");
  b.Declare(source, K::Parameter, {"c: double := 1;"});
  b.Declare(source, K::Output, {"y: double;"});
  b.Equations(source, {"y = c;"});
  const TOID gain = b.Class("Gain");
  b.Declare(gain, K::Parameter, {"k: double := 2;"});
  b.Declare(gain, K::Input, {"u: double;"});
  b.Declare(gain, K::Output, {"y: double;"});
  b.Equations(gain, {"y = k*u;"});
  const TOID sink = b.Class("Sink");
  b.Declare(sink, K::Input, {"u: double;"});
  b.Declare(sink, K::State, {"s: double := 0;"});
  b.Equations(sink, {"s' = u;"});
  const TOID m = b.Class("Chain", " CGI");
  b.Instance(m, "snk", sink);
  b.Instance(m, "amp", gain, {{"k", "2.5"}});
  b.Instance(m, "src", source);
  b.Link(m, "amp.y", "snk.u");
  b.Link(m, "src.y", "amp.u");
  b.Equations(m, {"unknown ;"});
  b.SetModel(m);
}

// a.x = 2 - a.u and b.y = b.u with a.x -> b.u and b.y -> a.u: x = y = 1, one Newton block.
inline void BuildLoop(ModelBuilder& b) {
  using K = ModelBuilder::Kind;
  const TOID first = b.Class("First");
  b.Declare(first, K::Input, {"u: double;"});
  b.Declare(first, K::Output, {"x: double;"});
  b.Equations(first, {"x = 2 - u;"});
  const TOID second = b.Class("Second");
  b.Declare(second, K::Input, {"u: double;"});
  b.Declare(second, K::Output, {"y: double;"});
  b.Equations(second, {"y = u;"});
  const TOID m = b.Class("Loop", " CGI");
  b.Instance(m, "a", first);
  b.Instance(m, "b", second);
  b.Link(m, "a.x", "b.u");
  b.Link(m, "b.y", "a.u");
  b.Equations(m, {"unknown ;"});
  b.SetModel(m);
}

// g.y = 0.5*g.u + 1 with its output fed back into its input: y = 2, a Newton block of one.
inline void BuildFeedback(ModelBuilder& b) {
  using K = ModelBuilder::Kind;
  const TOID half = b.Class("Half");
  b.Declare(half, K::Input, {"u: double;"});
  b.Declare(half, K::Output, {"y: double;"});
  b.Equations(half, {"y = 0.5*u + 1;"});
  const TOID m = b.Class("Feedback", " CGI");
  b.Instance(m, "g", half);
  b.Link(m, "g.y", "g.u");
  b.Equations(m, {"unknown ;"});
  b.SetModel(m);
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
