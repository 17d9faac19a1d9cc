#pragma once
// Models written into an open project base through the model API, the way the environment stores
// them: classes with their option letters, declarations read by the declaration parser in the class
// scope, equation sections compiled by the section, initial values of derivatives, component
// instances with their port records and actual values, links between ports, and the model's root
// instance. Every step that the project's parsers refuse raises tq::Exception with their message.
//
// The builder sets the language the parsers read (keyword set, quote character, derivatives written
// x') and the silent mode of the section for its own life, and lists own their elements meanwhile.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tq/base/oid.h>
#include <tq/base/switches.h>
#include <tq/lang/ambient.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

namespace tq {
class TtqlBase;
class TideClassVarProc;
}  // namespace tq

namespace tq::testing {

class ModelBuilder {
 public:
  enum class Kind { Parameter, Input, Output, State, Constant };
  using Actuals = std::vector<std::pair<std::string, std::string>>;

  explicit ModelBuilder(TtqlBase& db);
  ~ModelBuilder();
  ModelBuilder(const ModelBuilder&) = delete;
  ModelBuilder& operator=(const ModelBuilder&) = delete;

  TtqlBase& Db() { return db_; }

  // A new global class in the project's class list with its own option letters ("CEGI": continuous,
  // elementary, global, isolated; " CGI" a composite block diagram; "HEGI" hybrid) and superclass.
  TOID Class(const std::string& name, const std::string& options = "CEGI", TOID superclass = NullOid);
  // A continuous class written as its declarations of each kind ("k: double := 1;") and its
  // equation lines, compiled in that order.
  struct ClassText {
    std::vector<std::string> parameters = {}, inputs = {}, outputs = {}, states = {}, equations = {};
  };
  TOID Continuous(const std::string& name, const ClassText& text);
  // A block diagram made the model: instances of classes with their actual values, joined by links
  // from "instance.port" to "instance.port", and no equations of its own.
  struct Part {
    std::string name;
    TOID cls;
    Actuals actuals = {};
  };
  TOID Diagram(const std::string& name, const std::vector<Part>& parts,
               const std::vector<std::pair<std::string, std::string>>& links);
  // A new local class of owner ("CELI" by default).
  TOID LocalClass(TOID owner, const std::string& name, const std::string& options = "CELI");
  // Declarations ("g: double := 9.81;") of one kind, read in the class scope: later lines and later
  // calls see the names declared before.
  std::vector<TOID> Declare(TOID cls, Kind kind, const std::vector<std::string>& lines);
  // A function or procedure compiled from its whole text ("function f(in a: double) return double
  // is begin return a*a; end f;"): of the class, or of the project when cls is the null id.
  TOID Function(TOID cls, const std::string& text);
  // The class's equation section compiled from its lines ("x' = -x;", "unknown x;").
  void Equations(TOID cls, const std::vector<std::string>& lines);
  // The initial value of one derivative the section needs ("phi'" and "0.5"): the right side of its
  // initial equation replaced.
  void Initial(TOID cls, const std::string& derivative, const std::string& value);
  // A component instance of class of in owner's structure, one port record per port of its class,
  // and actual values ("R", "1000") read in owner's scope. The owner becomes composite.
  TOID Instance(TOID owner, const std::string& name, TOID of, const Actuals& actuals = {});
  // A link of owner's structure between two ends named "instance.port" or "port" (owner's own).
  TOID Link(TOID owner, const std::string& from, const std::string& to, const std::string& name = "");
  // The class becomes the model (the header's model class and the class of the root instance "model")
  // with the root instance's actual values.
  void SetModel(TOID cls, const Actuals& actuals = {});
  // The project's name in its header.
  void SetProjectName(const std::string& name);
  // The base saved.
  void Save();

  // A stored expression parsed in the class's scope; its id.
  TOID Expression(TOID cls, const std::string& text);

 private:
  TideClassVarProc& ScopeOf(TOID cls);
  // The port record (or, without an instance, the class's own port variable) at one end.
  std::pair<TOID, TOID> End(TOID owner, const std::string& end);
  void AppendActuals(d_List* list, TOID holder, TOID of, const Actuals& actuals);

  TtqlBase& db_;
  OwnElementsScope own_{true};
  LanguageScope language_{"TQLKW", '"'};
  DerivAsPrimeScope primes_{true};
  SilentModeScope silent_;
  TideClassScopes scopes_;
  std::map<TOID, std::unique_ptr<TideClassVarProc>> declaring_;
};

}  // namespace tq::testing
