#pragma once
// The user functions a model calls, as Pascal functions of the unit mdl_func: a function of the
// project once, a function of a class once for each node whose variables its body reads (the node of
// the class, or of the enclosing class, that holds it). Their statements map one to one onto Pascal's.
// An external function becomes a Pascal function that calls its library's entry through the unit
// mdl_ext, which finds the entry when it is first called; the libraries go to the list dll.tmp.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <tq/base/oid.h>
#include <tq/gen/code.h>
#include <tq/translate/class_scopes.h>

namespace tq {
class TFunction;
class TtqlBase;
}  // namespace tq

namespace tq::gen {

class Flattener;
struct FlatModel;

class FunctionUnit {
 public:
  FunctionUnit(TtqlBase& db, const Flattener& flat, const FlatModel& model);

  // The Pascal name of the function as called from a hole filled at node; the function is emitted
  // for the node that binds it. Raises GenError for a function the model cannot call.
  std::string NameOf(TOID function, int node);
  bool Empty() const { return bindings_.empty(); }
  // The unit with every function asked for and every function they call; header is the units' own
  // first lines (mode and checks).
  std::string Unit(const std::string& header);
  // After Unit: the unit of the external functions' calls (empty when there are none), and the lines
  // of dll.tmp, one a library, each once: the library as written for a function of the project,
  // "<package>|<library>" for one imported from a package.
  std::string ExternalUnit(const std::string& header) const;
  const std::vector<std::string>& Libraries() const { return libraries_; }

 private:
  struct Binding {
    TOID function;
    int node;  // -1: a function of the project
    std::string name;
    bool done = false;
  };
  int BindingNodeOf(TOID function, int node);
  std::string Translate(Binding& b);
  // The Pascal heading of the function under its Pascal name; locals gets the parameters' names.
  std::string Heading(TFunction& f, const std::string& name, std::map<TOID, std::string>& locals,
                      PasType* result) const;
  std::string TranslateExternal(TFunction& f, const Binding& b);

  TtqlBase& db_;
  const Flattener& flat_;
  const FlatModel& model_;
  TideClassScopes scopes_;
  std::vector<Binding> bindings_;
  std::map<std::pair<TOID, int>, std::size_t> index_;
  // Per node: the ids of the functions of its class and its ancestors.
  std::map<int, std::vector<TOID>> classFunctions_;
  // The external functions' declarations and bodies in mdl_ext.
  std::string externalInterface_, externalImplementation_;
  std::vector<std::string> libraries_;
};

}  // namespace tq::gen
