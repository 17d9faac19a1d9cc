#pragma once
// The analysis tests' world: a base on a temporary file, the modeling language's scanner setting, and
// a class scope of its own (the name context the analysis runs under): variables stored as short
// strings carrying their names, each with its kind (1 ordinary, 2 parameter or input, 3 output), and
// component instances whose ports a.u (input), a.y (output) and a.p (parameter) are qualified names.
// Equations are parsed from their texts with derivatives in prime form.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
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
#include <tq/lang/varref.h>
#include <tq/testing/fresh_base.h>
#include <tq/testing/recording_notice.h>
#include <tq/testing/temp_dir.h>
#include <tq/translate/equations_set.h>
#include <tq/translate/user_prompts.h>

namespace tq::testing {

class EqScope : public TVarProcessor, public IInstanceInputs {
 public:
  explicit EqScope(d_Database* db) : db_(db) { SetDatabase(db); }

  d_Object* Add(const std::string& name, int kind = 1) {
    Owned<d_ChStr> o = MakeOwned<d_ChStr>(db_);
    o->SetValue(name);
    o->Insert();
    d_Object* raw = o.get();
    kinds_[raw] = kind;
    byName_[name] = raw;
    objects_.push_back(std::move(o));
    return raw;
  }
  // An instance named name of a class with the input u, the output y and the parameter p.
  d_Object* AddInstance(const std::string& name) {
    if (ports_.empty()) {
      ports_["u"] = {Add("#u", 2), true};
      ports_["y"] = {Add("#y", 3), false};
      ports_["p"] = {Add("#p", 2), false};
    }
    d_Object* o = Add(name, 2);
    instances_[name] = o;
    return o;
  }
  d_Object* Object(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
  }
  // The qualified-name node of owner.member (one per name, kept by the scope as a class scope does).
  TQuaVar* Qualified(const std::string& owner, const std::string& member) {
    auto o = instances_.find(owner);
    auto m = ports_.find(member);
    if (o == instances_.end() || m == ports_.end()) return nullptr;
    auto& slot = qualified_[owner + "." + member];
    if (!slot) {
      slot = MakeOwned<TQuaVar>(db_);
      slot->SetVars(o->second, m->second.object);
    }
    return slot.get();
  }

  d_Object* FindName(const std::string& name) override {
    if (d_Object* local = TVarProcessor::FindName(name)) return local;
    return name.empty() || name[0] == '#' ? nullptr : Object(name);
  }
  d_Object* FindCompoundName(const std::vector<std::string>& parts) override {
    return parts.size() == 2 ? Qualified(parts[0], parts[1]) : nullptr;
  }
  TExpType GetVarType(d_Object* o) override {
    if (dynamic_cast<TQuaVar*>(o) != nullptr || kinds_.count(o) != 0) return doubleET;
    return TVarProcessor::GetVarType(o);
  }
  // A qualified name has the kind of its member, as the class scopes give it.
  int GetVarKind(d_Object* o) override {
    if (auto* q = dynamic_cast<TQuaVar*>(o)) o = q->Member();
    auto it = kinds_.find(o);
    return it != kinds_.end() ? it->second : TVarProcessor::GetVarKind(o);
  }
  std::string GetCodeName(d_Object* o) override {
    if (auto* q = dynamic_cast<TQuaVar*>(o)) return GetCodeName(q->Owner()) + "." + GetCodeName(q->Member());
    if (auto* s = dynamic_cast<d_ChStr*>(o)) return s->Value()[0] == '#' ? s->Value().substr(1) : s->Value();
    return TVarProcessor::GetCodeName(o);
  }
  bool IsInstanceInput(TQuaVar* name) override {
    for (const auto& [n, port] : ports_)
      if (port.object == name->Member()) return port.input;
    return false;
  }

 private:
  struct Port {
    d_Object* object = nullptr;
    bool input = false;
  };
  d_Database* db_;
  std::map<d_Object*, int> kinds_;
  std::map<std::string, d_Object*> byName_;
  std::map<std::string, d_Object*> instances_;
  std::map<std::string, Port> ports_;
  std::map<std::string, Owned<TQuaVar>> qualified_;
  std::vector<Owned<d_ChStr>> objects_;
};

// The prompts double: answers from a script and records what it was asked (the boxes in notice).
class ScriptedPrompts : public IUserPrompts {
 public:
  struct ChooserCall {
    std::vector<std::string> free, chosen;
    std::int32_t count = 0;
  };
  Answer Show(Kind kind, const std::string& caption, const std::string& text, Buttons buttons) override {
    if (kind == Kind::Question) {
      bool a = yes;
      if (!answers.empty()) {
        a = answers.front();
        answers.pop_front();
      }
      notice.answers = {a ? Answer::Yes : Answer::No};
    }
    return notice.Show(kind, caption, text, buttons);
  }
  // The warnings and the questions shown, each as "caption|text".
  std::vector<std::string> Warnings() const { return Texts("warning"); }
  std::vector<std::string> Questions() const { return Texts("question"); }
  bool ChooseUnknowns(TtqExpList& free, TtqExpList& chosen, std::int32_t count) override {
    ChooserCall call;
    for (TExpression* e : free) call.free.push_back(e->AsText());
    for (TExpression* e : chosen) call.chosen.push_back(e->AsText());
    call.count = count;
    calls.push_back(call);
    if (pick) pick(free, chosen);
    return confirm;
  }

  RecordingNotice notice;
  std::deque<bool> answers;  // the answers to the questions in turn; then yes
  bool yes = false;
  bool confirm = true;
  std::function<void(TtqExpList& free, TtqExpList& chosen)> pick;
  std::vector<ChooserCall> calls;

 private:
  std::vector<std::string> Texts(const std::string& kind) const {
    std::vector<std::string> r;
    for (const RecordingNotice::Box& b : notice.boxes)
      if (b.kind == kind) r.push_back(b.caption + "|" + b.text);
    return r;
  }
};

// Moves the free entry whose text is name to the chosen list.
inline void MoveToChosen(TtqExpList& free, TtqExpList& chosen, const std::string& name) {
  for (auto it = free.begin(); it != free.end(); ++it)
    if ((*it)->AsText() == name) {
      chosen.push_back(*it);
      free.erase(it);
      return;
    }
}

class EquationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenFreshBase(db, dir_ / "t.tqb");
    scope = std::make_unique<EqScope>(&db);
    for (const char* v : {"x", "y", "z", "w"}) scope->Add(v);
    scope->Add("p", 2);
    scope->Add("q", 3);
    in_ = std::make_unique<VarProcessorScope>(scope.get());
  }
  void TearDown() override {
    in_.reset();
    scope.reset();
    if (db.IsOpen()) db.CloseBase(false);
  }

  Owned<TExpression> Parse(const std::string& text) {
    TStringScaner sc(soCyrillic | soComments | soKeywordAsIs);
    sc.SetText(text);
    TExpProcessor parser(&db);
    Owned<TExpression> root = parser.ParseOwned(sc, 0);
    EXPECT_TRUE(root) << text << ": " << parser.Message();
    return root;
  }
  // Adds "left = right" equations given as texts.
  void Fill(TtqEquationsSet& set, const std::vector<std::string>& equations) {
    for (const std::string& e : equations) {
      std::size_t at = e.find(" = ");
      ASSERT_NE(at, std::string::npos) << e;
      set.AddEquation(Parse(e.substr(0, at)), Parse(e.substr(at + 3)));
    }
  }
  static std::vector<std::string> Texts(const TtqExpList& list) {
    std::vector<std::string> t;
    for (TExpression* e : list) t.push_back(e->AsText());
    return t;
  }

  TempDir dir_{"tq-eq"};
  d_Database db;
  LanguageScope language_{"TQLKW", '"'};
  DerivAsPrimeScope primes_{true};
  std::unique_ptr<EqScope> scope;
  std::unique_ptr<VarProcessorScope> in_;
};

using Lines = std::vector<std::string>;

}  // namespace tq::testing
