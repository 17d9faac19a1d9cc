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
  using K = ModelBuilder::Kind;
  std::mt19937 rng(seed);
  struct Kind {
    TOID cls;
    std::vector<std::string> inputs;
  };
  std::vector<Kind> kinds;
  {
    const TOID c = b.Class("Src");
    b.Declare(c, K::Parameter, {"c: double := 1;"});
    b.Declare(c, K::Output, {"y: double;"});
    b.Equations(c, {"y = c;"});
    kinds.push_back({c, {}});
  }
  {
    const TOID c = b.Class("Gain");
    b.Declare(c, K::Parameter, {"k: double := 0.5;"});
    b.Declare(c, K::Input, {"u: double;"});
    b.Declare(c, K::Output, {"y: double;"});
    b.Equations(c, {"y = k*u;"});
    kinds.push_back({c, {"u"}});
  }
  {
    const TOID c = b.Class("Sum");
    b.Declare(c, K::Input, {"a: double;", "b: double;"});
    b.Declare(c, K::Output, {"y: double;"});
    b.Equations(c, {"y = 0.5*(a + b);"});
    kinds.push_back({c, {"a", "b"}});
  }
  {
    const TOID c = b.Class("Lag");
    b.Declare(c, K::Input, {"u: double;"});
    b.Declare(c, K::Output, {"y: double := 0;"});
    b.Equations(c, {"y' = u - y;", "unknown y;"});
    kinds.push_back({c, {"u"}});
  }
  {
    const TOID c = b.Class("Cubic");
    b.Declare(c, K::Input, {"u: double;"});
    b.Declare(c, K::Output, {"y: double;"});
    b.Equations(c, {"y + 0.1*y*y*y = u;", "unknown y;"});
    kinds.push_back({c, {"u"}});
  }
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
