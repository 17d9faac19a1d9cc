#pragma once
// Seeded random block diagrams: up to 50 instances of five small classes (a source, a gain, a sum of
// two inputs, a first-order lag whose output is a state, a cubic that needs Newton's method), each
// input linked, or left open, to a random output of a random instance, itself included, so that
// chains, algebraic loops across instances and loops through one instance all occur.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <tq/testing/model_builder.h>

namespace tq::testing {

struct RandomDiagram {
  int instances = 0;
  int links = 0;
};

inline RandomDiagram BuildRandomDiagram(ModelBuilder& b, std::uint32_t seed, int maxInstances = 50) {
  std::mt19937 rng(seed);
  struct Kind {
    TOID cls;
    std::vector<std::string> inputs;
  };
  const std::vector<Kind> kinds = {
      {b.Continuous("Src", {.parameters = {"c: double := 1;"}, .outputs = {"y: double;"}, .equations = {"y = c;"}}),
       {}},
      {b.Continuous("Gain", {.parameters = {"k: double := 0.5;"},
                             .inputs = {"u: double;"},
                             .outputs = {"y: double;"},
                             .equations = {"y = k*u;"}}),
       {"u"}},
      {b.Continuous(
           "Sum",
           {.inputs = {"a: double;", "b: double;"}, .outputs = {"y: double;"}, .equations = {"y = 0.5*(a + b);"}}),
       {"a", "b"}},
      {b.Continuous(
           "Lag",
           {.inputs = {"u: double;"}, .outputs = {"y: double := 0;"}, .equations = {"y' = u - y;", "unknown y;"}}),
       {"u"}},
      {b.Continuous(
           "Cubic",
           {.inputs = {"u: double;"}, .outputs = {"y: double;"}, .equations = {"y + 0.1*y*y*y = u;", "unknown y;"}}),
       {"u"}},
  };
  const TOID m = b.Class("Diagram", " CGI");
  RandomDiagram d;
  d.instances = std::uniform_int_distribution<int>(1, maxInstances)(rng);
  std::vector<int> kindOf;
  for (int i = 0; i < d.instances; ++i) {
    const int k = std::uniform_int_distribution<int>(0, static_cast<int>(kinds.size()) - 1)(rng);
    kindOf.push_back(k);
    b.Instance(m, "i" + std::to_string(i), kinds[k].cls);
  }
  for (int i = 0; i < d.instances; ++i)
    for (const std::string& input : kinds[kindOf[i]].inputs) {
      if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) continue;  // left open
      const int from = std::uniform_int_distribution<int>(0, d.instances - 1)(rng);
      b.Link(m, "i" + std::to_string(from) + ".y", "i" + std::to_string(i) + "." + input);
      ++d.links;
    }
  b.Equations(m, {"unknown ;"});
  b.SetModel(m);
  return d;
}

}  // namespace tq::testing
