#pragma once
// Name contexts of classes for the equation section in benchmarks, fuzz targets and tests (header
// only: it needs the translate library, which every user of it links).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/class_records.h>
#include <tq/model/variables.h>
#include <tq/translate/equation_section.h>

namespace tq::testing {

// Makes every class's name context as a Scope built from the database and the class.
template <class Scope>
class ScopesOf : public IClassScopes {
 public:
  explicit ScopesOf(d_Database* db) : db_(db) {}
  std::unique_ptr<TVarProcessor> MakeScope(TActiveDynObjectClass& cls) override {
    return std::make_unique<Scope>(db_, cls);
  }

 private:
  d_Database* db_;
};

// A name context over the loaded objects it holds: local names first, then the held variables by
// name (the first held of a name wins); a variable's code name is its own name.
class HeldVariablesScope : public TVarProcessor {
 public:
  d_Object* FindName(const std::string& name) override {
    if (d_Object* local = TVarProcessor::FindName(name)) return local;
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
  }
  std::string GetCodeName(d_Object* o) override {
    if (auto* v = dynamic_cast<TVariable*>(o)) return v->NameText();
    return TVarProcessor::GetCodeName(o);
  }

 protected:
  // Keeps o alive for the scope's life, and names it when it is a variable.
  void Hold(Owned<d_Object> o) {
    if (auto* v = dynamic_cast<TVariable*>(o.get())) byName_.emplace(v->NameText(), v);
    held_.push_back(std::move(o));
  }

 private:
  std::map<std::string, d_Object*> byName_;
  std::vector<Owned<d_Object>> held_;
};

}  // namespace tq::testing
