#pragma once
// The class scope of a class whose declarations are being read. A new name that repeats one of the
// class's own (a variable, a local class, an instance) is refused as the class scope refuses it; one
// that only hides an element of a superclass or of an enclosing class is accepted, and the refusal
// the class scope would have given is kept as a warning: the environment keeps such classes (they
// come from a superclass that gained the name later) and its class check reports them.
#include <set>
#include <string>
#include <vector>

#include <tq/model/class_varproc.h>

namespace tq::tqlc {

class DeclarationScope : public TideClassVarProc {
 public:
  using TideClassVarProc::TideClassVarProc;

  // Names of the class's own elements made so far (a later one of the same name is refused).
  void AddOwn(const std::string& name) {
    own_.insert(name);
    suspicious_.insert(name);
  }
  // Names of local classes, states and instances the class inherits or its enclosing classes hold:
  // only a new name among these, the class's own and the class's and its enclosing class's names
  // needs the class scope's whole test, which walks those elements of the whole chain.
  void AddInherited(const std::string& name) { suspicious_.insert(name); }
  // The warnings about hidden names since the last call.
  std::vector<std::string> TakeHidden() {
    std::vector<std::string> out;
    out.swap(hidden_);
    return out;
  }

  bool CheckNewIdentifier(TNamedObject* object) override;

 private:
  std::set<std::string> own_;
  std::set<std::string> suspicious_;
  std::vector<std::string> hidden_;
};

}  // namespace tq::tqlc
