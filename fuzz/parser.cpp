// The expression parser over arbitrary text under the modeling-language keyword set: the first byte
// chooses the option flags, the rest is the text. A parse either gives a tree, which prints, checks,
// evaluates, stores, loads back and deletes, or a message; nothing crashes, hangs or
// leaks, and no local name stays behind in the context.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tq/base/database.h>
#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/values.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typedef.h>
#include <tq/lang/varprocessor.h>
#include <tq/testing/fresh_base.h>

#include "start.h"

namespace {

using namespace tq;

class Scope : public TVarProcessor {
 public:
  explicit Scope(d_Database* db) : db_(db) {
    SetDatabase(db);
    for (auto [name, type] : {std::pair{"x", doubleET},
                              {"n", integerET},
                              {"v", vectorET},
                              {"m", matrixET},
                              {"s", stringET},
                              {"c", booleanET},
                              {"d", doubleET}}) {
      Owned<d_ChStr> o = MakeOwned<d_ChStr>(db);
      o->SetValue(name);
      types_.push_back(type);
      vars_.push_back(std::move(o));
    }
  }
  d_Object* FindName(const std::string& name) override {
    if (d_Object* local = TVarProcessor::FindName(name)) return local;
    for (auto& v : vars_)
      if (v->Value() == name) return v.get();
    return nullptr;
  }
  d_Object* FindCompoundName(const std::vector<std::string>& parts) override {
    return parts.size() == 2 && parts[0] == "rec" ? FindName(parts[1]) : nullptr;
  }
  TExpType GetVarType(d_Object* o) override {
    for (std::size_t i = 0; i < vars_.size(); ++i)
      if (vars_[i].get() == o) return types_[i];
    return TVarProcessor::GetVarType(o);
  }
  TypeDefPtr GetVarTypeDef(d_Object* o) override {
    TExpType t = GetVarType(o);
    if (t == vectorET) return MakeTypeDef(db_, t, 3, 1);
    if (t == matrixET) return MakeTypeDef(db_, t, 2, 2);
    return nullptr;
  }
  std::string GetCodeName(d_Object* o) override {
    if (auto* s = dynamic_cast<d_ChStr*>(o)) return s->Value();
    return TVarProcessor::GetCodeName(o);
  }

 private:
  d_Database* db_;
  std::vector<Owned<d_ChStr>> vars_;
  std::vector<TExpType> types_;
};

struct World {
  // The base is open for the whole run, its files already gone.
  World() : dbHolder(testing::OpenDetachedBase("tq-fuzz-parser")), db(*dbHolder) {
    scope = std::make_unique<Scope>(&db);
  }
  std::unique_ptr<d_Database> dbHolder;
  d_Database& db;
  std::unique_ptr<Scope> scope;
  LanguageScope language{"TQLKW", '"'};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World* world = new World();  // lives for the whole run
  if (size == 0) return 0;
  const std::uint32_t flags = data[0] & 0x3F;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  VarProcessorScope in(world->scope.get());
  TStringScaner sc(soCyrillic | soComments | soKeywordAsIs);
  sc.SetText(text);
  TExpProcessor parser(&world->db);
  try {
    Owned<TExpression> root = parser.ParseOwned(sc, flags);
    if (root) {
      (void)root->AsText();
      (void)root->GetExpType();
      // Whatever parses also checks, evaluates, stores, loads and deletes, at any length or depth.
      std::string message;
      TExpression::Validate(root.get(), message);
      try {
        (void)root->Evaluate();
      } catch (const Exception&) {}
      root->Insert();
      const TOID id = root->Oid();
      {
        Owned<TExpression> loaded = TExpression::LoadOwned(&world->db, id);
        if (loaded) (void)loaded->AsText();
      }
      root.reset();
      TExpression::DeleteStored(&world->db, id);
    } else if (parser.Message().empty()) {
      std::abort();  // a failed parse always says why
    }
  } catch (const Exception&) {
    // Errors of other classes (a node kind not in the build) pass on by design.
  }
  if (!world->scope->Locals().empty()) std::abort();
  return 0;
}
