// The equation analysis over arbitrary systems: the input's lines are equations "left = right" (or
// "unknown name"), parsed under a small class scope; the first byte sets whether unknowns count as
// declared and whether a chooser answers. The analysis gives a message for every failure, a complete
// assignment of distinct unknowns from each equation's incidence for every success, and, for
// systems small enough for it, exactly what the backtracking search gives. Nothing crashes or leaks.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/values.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/scanner.h>
#include <tq/lang/varprocessor.h>
#include <tq/testing/fresh_base.h>
#include <tq/translate/equations_set.h>

#include "start.h"

namespace {

using namespace tq;

class Scope : public TVarProcessor {
 public:
  explicit Scope(d_Database* db) {
    SetDatabase(db);
    for (auto [name, kind] : {std::pair{"x", 1}, {"y", 1}, {"z", 1}, {"w", 1}, {"p", 2}, {"q", 3}}) {
      Owned<d_ChStr> o = MakeOwned<d_ChStr>(db);
      o->SetValue(name);
      kinds_.push_back(kind);
      vars_.push_back(std::move(o));
    }
  }
  d_Object* FindName(const std::string& name) override {
    if (d_Object* local = TVarProcessor::FindName(name)) return local;
    for (auto& v : vars_)
      if (v->Value() == name) return v.get();
    return nullptr;
  }
  TExpType GetVarType(d_Object* o) override { return Index(o) >= 0 ? doubleET : TVarProcessor::GetVarType(o); }
  int GetVarKind(d_Object* o) override {
    int i = Index(o);
    return i >= 0 ? kinds_[static_cast<std::size_t>(i)] : TVarProcessor::GetVarKind(o);
  }
  std::string GetCodeName(d_Object* o) override {
    if (auto* s = dynamic_cast<d_ChStr*>(o)) return s->Value();
    return TVarProcessor::GetCodeName(o);
  }

 private:
  int Index(d_Object* o) const {
    for (std::size_t i = 0; i < vars_.size(); ++i)
      if (vars_[i].get() == o) return static_cast<int>(i);
    return -1;
  }
  std::vector<Owned<d_ChStr>> vars_;
  std::vector<int> kinds_;
};

struct World {
  // The base is open for the whole run, its files already gone.
  World() : dbHolder(testing::OpenDetachedBase("tq-fuzz-eq")), db(*dbHolder) { scope = std::make_unique<Scope>(&db); }
  std::unique_ptr<d_Database> dbHolder;
  d_Database& db;
  std::unique_ptr<Scope> scope;
  LanguageScope language{"TQLKW", '"'};
  DerivAsPrimeScope primes{true};
};

Owned<TExpression> Parse(World& w, const std::string& text) {
  TStringScaner sc(soCyrillic | soComments | soKeywordAsIs);
  sc.SetText(text);
  TExpProcessor parser(&w.db);
  return parser.ParseOwned(sc, 0);
}

struct Result {
  bool ok = false;
  std::string message;
  std::vector<std::string> solved;
  std::int32_t differentiations = 0;
  bool operator==(const Result&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World* world = new World();  // lives for the whole run
  if (size == 0 || size > 4096) return 0;
  const std::uint8_t mode = data[0];
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 1; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  VarProcessorScope in(world->scope.get());

  auto run = [&](TtqEquationsSet::Matcher matcher, std::size_t& equations) {
    Result r;
    TtqEquationsSet set(&world->db);
    set.SetMatcher(matcher);
    set.SetUnknownsDeclared((mode & 1) != 0);
    if ((mode & 2) != 0)
      set.SetChooser([](TtqExpList& free, TtqExpList& chosen, std::int32_t count) {
        while (static_cast<std::int32_t>(chosen.size()) < count && !free.empty()) {
          chosen.push_back(free.back());
          free.pop_back();
        }
        return true;
      });
    for (const std::string& l : lines) {
      if (l.rfind("unknown ", 0) == 0) {
        set.AddUnknown(world->scope->FindName(l.substr(8)));
        continue;
      }
      std::size_t at = l.find('=');
      if (at == std::string::npos) continue;
      Owned<TExpression> left = Parse(*world, l.substr(0, at));
      Owned<TExpression> right = Parse(*world, l.substr(at + 1));
      if (left && right) set.AddEquation(std::move(left), std::move(right));
    }
    r.ok = set.Analyse();
    r.message = set.Message();
    r.differentiations = set.Differentiations();
    equations = set.Equations().size();
    if (!r.ok) {
      if (r.message.empty()) std::abort();  // a failure always says why
      return r;
    }
    // Every equation has its own unknown, one it mentions.
    std::vector<bool> used(set.Variables().size(), false);
    if (set.Variables().size() != set.Equations().size()) std::abort();
    for (const auto& eq : set.Equations()) {
      const std::int32_t a = eq->AssignedUnknown();
      if (a < 0 || static_cast<std::size_t>(a) >= used.size() || used[static_cast<std::size_t>(a)]) std::abort();
      used[static_cast<std::size_t>(a)] = true;
      bool mentioned = false;
      for (std::int32_t v : eq->Incidence()) mentioned = mentioned || v == a;
      if (!mentioned) std::abort();
    }
    r.solved = set.GetSolvedText();
    return r;
  };
  try {
    std::size_t equations = 0;
    const Result fast = run(TtqEquationsSet::Matcher::LexFirst, equations);
    if (equations <= 10) {
      std::size_t again = 0;
      if (!(run(TtqEquationsSet::Matcher::Backtracking, again) == fast)) std::abort();
    }
  } catch (const Exception&) {
    // Errors of other classes (a node kind not in the build) pass on by design.
  }
  return 0;
}
