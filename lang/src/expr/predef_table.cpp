// The bodies of the predefined functions by code. Each group of bodies lives in a file of its own
// and is installed here, one line per group.
#include <random>

#include <tq/lang/predef.h>

#include "predef_bodies.h"

namespace tq {

namespace {

PredefBodyTable MakeTable() {
  PredefBodyTable t{};
  InstallScalarBodies(t);
  InstallMatrixBodies(t);
  return t;
}

// The bodies as installed, and the in-place forms that go with them.
const PredefBodyTable& Installed() {
  static const PredefBodyTable t = MakeTable();
  return t;
}
const PredefRealBodyTable& RealBodies() {
  static const PredefRealBodyTable t = [] {
    PredefBodyTable bodies = Installed();
    PredefRealBodyTable r{};
    InstallScalarRealBodies(bodies, r);
    return r;
  }();
  return t;
}

PredefBodyTable& Table() {
  static PredefBodyTable t = Installed();
  return t;
}

std::mt19937& Generator() {
  static std::mt19937 g(std::random_device{}());
  return g;
}

}  // namespace

std::string_view PredefFunctionName(int index) {
  if (index < 0 || index >= pdf::Count) return {};
  return PredefFunctionNames[static_cast<std::size_t>(index)];
}

PredefBody PredefBodyOf(int index) {
  if (index < 0 || index >= pdf::Count) return nullptr;
  return Table()[index];
}

namespace {
// The in-place forms in effect: a code's form only while its installed body is the one in the table.
PredefRealBodyTable& EffectiveRealBodies() {
  static PredefRealBodyTable t = RealBodies();
  return t;
}
}  // namespace

PredefRealBody PredefRealBodyOf(int index) {
  if (index < 0 || index >= pdf::Count) return nullptr;
  return EffectiveRealBodies()[static_cast<std::size_t>(index)];
}

PredefBody SetPredefBody(int index, PredefBody body) {
  if (index < 0 || index >= pdf::Count) return nullptr;
  PredefBody old = Table()[index];
  Table()[index] = body;
  EffectiveRealBodies()[static_cast<std::size_t>(index)] = body == Installed()[index] ? RealBodies()[index] : nullptr;
  return old;
}

void SeedPredefRandom(std::uint32_t seed) { Generator().seed(seed); }

double PredefRandom() {
  std::uniform_int_distribution<int> d(0, 999999);
  return d(Generator()) / 1000000.0;
}

}  // namespace tq
