/*
 * Writes one package named rnd as text, line after line, with a seeded random engine choosing the
 * parts. Text runs in a fixed order: package constants and functions, elementary classes,
 * composite classes, hybrid classes, then the model class and its instance. The class writers
 * share the output string, the engine and a running class number. The first three also leave
 * records of the names they wrote, from which later classes take base classes, instances, ports,
 * states and transitions that exist. A draw added or moved changes what the same seed writes after
 * it.
 */
#include "random_project.h"

#include <random>
#include <vector>

namespace tq::tqlc::testing {

namespace {

// What the text holds of an elementary continuous class, for the classes that use it.
struct Elementary {
  std::string name;
  std::string param;   // a double parameter
  std::string state;   // a first-order state
  std::string second;  // a second-order state, or empty
  // Port names without an instance; a composite writes them behind one, as in a3.u1 and a3.y1.
  std::string input, output;
  bool subclass = false;  // a subclass is never extended: its own names do not tell what it inherits
};

// A composite class: its instances and links, for a subclass that redefines them.
struct Composite {
  std::string name;
  std::string instance;  // of class instanceOf
  // Points into the generator's elementary_ vector, which must not grow once a Composite exists.
  // Text keeps to this by writing the elementary classes first.
  const Elementary* instanceOf = nullptr;
  std::string link;    // a link to that instance
  std::string output;  // an instance's output the subclass may take
};

// A hybrid class as its later subclasses see it. The suffix is the class number as text, and
// Actions rebuilds variable names from it: suffix 4 gives n4, x4 and go4.
struct Hybrid {
  std::string name, suffix;
  // Holds A, B and C with the number of the class that wrote the full chart. A subclass copies its
  // base's list and leaves its own new state out.
  std::vector<std::string> states;       // named states
  std::vector<std::string> transitions;  // named transitions
};

// One object serves for one text: out_, classes_ and the records only grow, so a second call of
// Text would append a second package to the first.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string Text() {
    L(0, "package rnd is");
    if (Chance(50)) L(0, "-- Random project");
    if (Chance(60)) {
      L(1, "constant G1: double := " + Number() + ";");
      // G2 is computed from G1, so the two lines stand under the same draw.
      L(1, std::string(Chance(50) ? "private " : "") + "constant G2: double := G1*2; -- derived");
    }
    if (Chance(50)) {
      // pf calls pg, which is declared after it, so the text contains a forward call.
      L(1, "function pf(in a: double) return double is");
      L(1, "begin");
      L(2, "return pg(a) + 1;");
      L(1, "end pf;");
      L(1, "private function pg(in a: double) return double is");
      L(1, "begin");
      L(2, "return a*2;");
      L(1, "end pg;");
    }
    // Gives 1 to 3, not 0: the model and the composites pick an elementary class, and a pick from
    // an empty vector would ask Below for a number under 0. Composites and hybrids may be missing,
    // with 0 to 2 of each.
    const int elementary = 1 + Below(3);
    // The first class has no possible base. The empty check stands before Chance, so no draw is
    // spent on it; the two loops below do the same.
    for (int i = 0; i < elementary; ++i) ElementaryClass(!elementary_.empty() && Chance(35));
    const int composite = Below(3);
    for (int i = 0; i < composite; ++i) CompositeClass(!composite_.empty() && Chance(40));
    const int hybrid = Below(3);
    for (int i = 0; i < hybrid; ++i) HybridClass(!hybrid_.empty() && Chance(45));
    ModelClass();
    L(0, "end rnd;");
    return out_;
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1. The standard fixes the numbers of mt19937 but not
  // how the distribution maps them, so a seed's text can differ between standard libraries.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // For 40 percent the draws 0 to 39 of 0 to 99 count as true.
  bool Chance(int percent) { return Below(100) < percent; }
  std::string Number() {
    // Kept as text so that the literal reaches the package in exactly this form, the exponent form
    // included. The bound in Below must equal the count of entries.
    static const char* const numbers[] = {"1", "0.5", "2.25", "3", "10", "0.1", "1e-07"};
    return numbers[Below(7)];
  }
  // Both ends are included: Int(-3, 9) is -3 plus a draw of 0 to 12.
  std::string Int(int low, int high) { return std::to_string(low + Below(high - low + 1)); }
  void L(int level, const std::string& text) {
    out_ += std::string(2 * static_cast<std::size_t>(level), ' ') + text + "\n";
  }
  // The words carry their own trailing blank so that callers can put the result straight before
  // the class keyword. Draws 2 to 5 leave the access unstated.
  std::string Access() {
    const int a = Below(6);
    return a == 0 ? "private " : a == 1 ? "public " : "";
  }
  void Comments(int level) {
    const int n = Below(3);
    for (int i = 0; i < n; ++i) L(level, "-- comment " + std::to_string(i + 1) + " of the class");
  }
  // A declaration with no, one or several comment lines.
  void Declaration(int level, const std::string& text) {
    // Draw 1 puts a comment on the line itself and 3 puts two lines below it, one level deeper; 0
    // and 2 both leave the declaration bare, so half of them have no comment.
    const int comments = Below(4);
    if (comments == 1) {
      L(level, text + " -- about it");
      return;
    }
    L(level, text);
    if (comments == 3)
      for (const char* line : {"-- first line", "-- second line"}) L(level + 1, line);
  }
  // Continuous classes pass open as true. Hybrid classes pass false and can get the icon bytes,
  // but neither a rectangle nor an icon point.
  void ClassPragmas(const std::string& name, bool open) {
    if (open && Chance(60))
      L(2, "pragma class(" + name + ") rectangle Top=" + Int(0, 50) + ",Left=" + Int(-20, 50) +
               ",Height=" + Int(10, 90) + ",Width=" + Int(10, 90) + ";");
    if (Chance(20)) {
      // The 22 fixed numbers and the 8 drawn below make the 30 that value(30) announces, so a
      // change of either count has to change that number too.
      std::string bytes = "0,0,1,0,1,0,16,16,0,0,1,0,32,0,8,0,0,0,22,0,0,0";
      for (int i = 0; i < 8; ++i) bytes += "," + Int(0, 255);
      L(2, "pragma class(" + name + ") icon value(30) [" + bytes + "];");
      if (open) L(2, "pragma class(" + name + ") icon point X=" + Int(0, 9) + ",Y=" + Int(0, 9) + ";");
    }
  }
  // The path is the port's own name inside its class, or instance and port, as in a3.u1, when a
  // composite places the port of an instance.
  void PortPragmas(int level, const std::string& kind, const std::string& path) {
    static const char* const sides[] = {"", "Top", "Right", "Bottom", "Left"};
    if (Chance(70))
      L(level, "pragma " + kind + "(" + path + ") position side=" + sides[Below(5)] + ",disp=" + Number() + ";");
    if (Chance(50)) L(level, "pragma " + kind + "(" + path + ") name point X=" + Int(-5, 5) + ",Y=" + Int(-5, 5) + ";");
  }
  // Parameters of every other type, none used by the equations.
  void OtherParameters(const std::string& s) {
    // The enumeration's literals carry the class number like the parameter names, so class 3 gets
    // lo3 and hi3 and does not clash with an enumeration of a base class.
    const std::vector<std::string> kinds = {"i" + s + ": integer := " + Int(-3, 9),
                                            "b" + s + ": boolean := true",
                                            "t" + s + ": string := \"text\"",
                                            "c" + s + ": char",
                                            "by" + s + ": byte := 7",
                                            "sh" + s + ": short := -2",
                                            "e" + s + ": (lo" + s + ", hi" + s + ") := hi" + s,
                                            "v" + s + ": vector[2] := [1; 2]",
                                            "m" + s + ": matrix[2,2] := [1,0;0,1]"};
    for (const std::string& k : kinds)
      if (Chance(25)) Declaration(1, "parameter " + k + ";");
  }

  // A local continuous class with one parameter and no equations.
  void LocalClass(const std::string& name, const std::string& param) {
    L(1, "local continuous class " + name + " is");
    L(2, "parameter " + param + ": double := 1;");
    L(2, "equations {");
    L(3, "unknown ;");
    L(2, "};");
    L(1, "end " + name + ";");
  }

  // Writes the class from top to bottom and fills the record e on the way, so that the equations
  // and later classes use the names that were declared.
  void ElementaryClass(bool subclass) {
    Elementary e;
    // The counter is shared by the three kinds of class, so a number occurs once in the package:
    // E1, E2, K3, H4. Member names built from it stay distinct along an inheritance chain as well.
    const std::string s = std::to_string(++classes_);
    e.name = "E" + s;
    const Elementary* super = subclass ? &AnElementary() : nullptr;
    // When the draw hits a subclass, this class becomes a plain one, so inheritance is one level
    // deep here: with E2 extending E1, an E3 that draws E2 extends nothing.
    if (super != nullptr && super->subclass) super = nullptr;
    e.subclass = super != nullptr;
    L(1, Access() + "continuous class " + e.name + (super != nullptr ? " extends " + super->name : "") + " is");
    Comments(1);
    const bool override = super != nullptr && Chance(40);
    ClassPragmas(e.name, true);
    if (override) L(2, "pragma class(" + e.name + ") equations override;");
    e.param = "p" + s;
    Declaration(1, "parameter " + e.param + ": double := " + Number() + ";");
    OtherParameters(s);
    e.input = "u" + s;
    Declaration(1, "input " + e.input + ": double;");
    PortPragmas(2, "input", e.input);
    e.output = "y" + s;
    Declaration(1, "output " + e.output + ": double;");
    PortPragmas(2, "output", e.output);
    e.state = "x" + s;
    Declaration(1, e.state + ": double := " + Number() + ";");
    if (Chance(40)) {
      e.second = "w" + s;
      Declaration(1, e.second + ": double := 0;");
    }
    if (Chance(30)) Declaration(1, "constant k" + s + ": double := 2*" + e.param + ";");
    if (Chance(25)) {
      L(1, "function f" + s + "(in a: double) return double is");
      L(1, "begin");
      L(2, "return a*" + e.param + ";");
      L(1, "end f" + s + ";");
    }
    if (Chance(25)) {
      // A local class of a class that is not hybrid.
      LocalClass("Aux" + s, "a" + s);
    }
    L(1, "equations {");
    if (Chance(40)) L(2, "-- the motion");
    std::string unknowns;
    // Lists the variables this class declares, with a comma before all but the first. The base's
    // variables stay out even under override: E2 over E1 lists x2 and y2, not x1 and y1.
    auto add = [&](const std::string& name) { unknowns += (unknowns.empty() ? "" : ", ") + name; };
    if (override) {
      // The class's own lines replace the inherited ones, which they cover.
      L(2, super->state + "' = -2*" + super->state + ";");
      if (!super->second.empty()) L(2, super->second + "'' = -" + super->second + ";");
      L(2, super->output + " = " + super->state + ";");
    }
    L(2, e.state + "' = -" + e.param + "*" + e.state + " + " + e.input + ";" + (Chance(30) ? " -- decay" : ""));
    add(e.state);
    if (!e.second.empty()) {
      L(2, e.second + "'' = -" + e.param + "*" + e.second + ";");
      add(e.second);
    }
    L(2, e.output + " = " + e.state + "*2;");
    add(e.output);
    L(2, "unknown " + unknowns + ";");
    L(1, "};");
    // The declaration gives a second-order state its starting value; this section gives its
    // starting first derivative, which needs a line of its own.
    if (!e.second.empty() && Chance(70)) {
      L(1, "initial {");
      L(2, e.second + "' = " + Number() + ";");
      L(1, "};");
    }
    L(1, "end " + e.name + ";");
    // Comes after the last use of super, because push_back may move the vector's elements and
    // leave that pointer dangling.
    elementary_.push_back(e);
  }

  // Needs a non-empty vector. The reference holds until the next push_back to elementary_.
  const Elementary& AnElementary() {
    return elementary_[static_cast<std::size_t>(Below(static_cast<int>(elementary_.size())))];
  }

  // An instance of an elementary class with actual values.
  void InstanceLine(const std::string& name, const Elementary& of, const std::string& holderParam) {
    // The first value opens the parenthesis and the later ones add a comma. Two values give a3:
    // E1(p1=g3*2,x1=0.5), and none gives a3: E1 without parentheses.
    std::string actuals;
    auto add = [&](const std::string& a) { actuals += (actuals.empty() ? "(" : ",") + a; };
    if (Chance(60)) add(of.param + "=" + holderParam + "*2");
    if (Chance(30)) add(of.state + "=" + Number());
    // Sets the derivative of the second-order state, written with the prime, as in w1'=3.
    if (!of.second.empty() && Chance(40)) add(of.second + "'=" + Number());
    L(1, "static " + name + ": " + of.name + (actuals.empty() ? "" : actuals + ")") + ";");
    if (Chance(50))
      L(2, "pragma object(" + name + ") rectangle Top=" + Int(0, 99) + ",Left=" + Int(0, 99) + ",Height=30,Width=40;");
    if (Chance(40)) L(2, "pragma object(" + name + ") name point X=" + Int(0, 9) + ",Y=" + Int(0, 9) + ";");
    if (Chance(30)) PortPragmas(3, "input", name + "." + of.input);
  }

  void CompositeClass(bool subclass) {
    Composite k;
    const std::string s = std::to_string(++classes_);
    k.name = "K" + s;
    // Unlike an elementary base, this one may itself be a subclass: its record names the instance
    // and link that it declares under its own number, so nothing has to be known about what it
    // inherits.
    const Composite* super =
        subclass ? &composite_[static_cast<std::size_t>(Below(static_cast<int>(composite_.size())))] : nullptr;
    L(1, Access() + "continuous class " + k.name + (super != nullptr ? " extends " + super->name : "") + " is");
    Comments(1);
    ClassPragmas(k.name, true);
    const std::string g = "g" + s;
    Declaration(1, "parameter " + g + ": double := " + Number() + ";");
    const std::string in = "in" + s, out = "out" + s;
    Declaration(1, "input " + in + ": double;");
    Declaration(1, "output " + out + ": double;");
    const bool own = Chance(40);
    if (own) Declaration(1, "r" + s + ": double;");
    if (super != nullptr) {
      // The inherited instance redefined, the inherited link with a route of its own.
      InstanceLine(super->instance, *super->instanceOf, g);
      L(1, "override link " + super->link + ";");
      L(2, "pragma link(" + super->link + ") line [(" + Int(0, 9) + "," + Int(0, 9) + "),(" + Int(10, 20) + ",5)];");
    }
    // The two draws may give the same class, which is fine because the instances have different
    // names. The references stay valid since no elementary class is added any more.
    const Elementary& first = AnElementary();
    const Elementary& second = AnElementary();
    k.instance = "a" + s;
    k.instanceOf = &first;
    InstanceLine(k.instance, first, g);
    const std::string b = "b" + s;
    InstanceLine(b, second, g);
    const bool local = Chance(30);
    // The instance stands before the text of its local class, which is written after the links
    // under the same flag, so the name is used ahead of its declaration.
    if (local) L(1, "static l" + s + ": Part" + s + ";");
    k.link = "L" + s;
    // The three links form a chain: for class 3, in3 feeds a3, a3 feeds b3 and b3 feeds out3. The
    // optional local instance stays unlinked.
    L(1, "link " + k.link + " from " + in + " to " + k.instance + "." + first.input + ";");
    if (Chance(50)) L(2, "pragma link(" + k.link + ") line [(1,2),(3," + Int(-9, 9) + ")];");
    L(1, "link Link_" + s + " from " + k.instance + "." + first.output + " to " + b + "." + second.input + ";");
    L(1, "link M" + s + " from " + b + "." + second.output + " to " + out + ";");
    if (local) LocalClass("Part" + s, "q" + s);
    L(1, "equations {");
    // The variable r is declared under the same flag, so its equation and its place in the unknown
    // list depend on it too.
    if (own) {
      L(2, "r" + s + " = " + k.instance + "." + first.output + " + " + g + ";");
      L(2, "unknown r" + s + ";");
    } else {
      L(2, "unknown ;");
    }
    L(1, "};");
    L(1, "end " + k.name + ";");
    composite_.push_back(k);
  }

  // Statements of an action block, of one of the forms the language has.
  std::string Actions(const Hybrid& h) {
    // The names come from h, not from the class being written: a subclass passes its base, so its
    // override actions work on inherited variables.
    const std::string n = "n" + h.suffix, x = "x" + h.suffix;
    switch (Below(9)) {
      case 0: return n + " := " + n + " + 1;";
      case 1:
        return "if " + x + " > 1 then " + n + " := 0; elsif " + x + " > 0 then " + n + " := 2; else " + n +
               " := 1; end if;";
      case 2: return "for k in 1..3 loop " + n + " := " + n + " + k; end loop;";
      case 3: return "send go" + h.suffix + ";";
      case 4: return "case " + n + " of when 1 ! 2 => " + x + " := 1; when others => " + x + " := 2; end case;";
      // Counts n up to the limit in its own condition, so the loop ends whatever n was before.
      case 5: return "while " + n + " < 3 loop " + n + " := " + n + " + 1; end loop;";
      case 6: return "loop exit when " + n + " > 2; " + n + " := " + n + " + 1; end loop;";
      // The line break is needed: callers append the closing brace directly, and without it the
      // brace would become part of the comment.
      case 7: return n + " := 1; -- counted\n";
      default: return x + " := 0; " + n + " := 2;";
    }
  }

  // Writes one of two charts after the same declarations and local classes: a full one for a class
  // without a base, or overrides plus one new state for a subclass, which then returns early.
  void HybridClass(bool subclass) {
    Hybrid h;
    h.suffix = std::to_string(++classes_);
    const std::string& s = h.suffix;
    h.name = "H" + s;
    const Hybrid* super =
        subclass ? &hybrid_[static_cast<std::size_t>(Below(static_cast<int>(hybrid_.size())))] : nullptr;
    L(1, Access() + "hybrid class " + h.name + (super != nullptr ? " extends " + super->name : "") + " is");
    Comments(1);
    ClassPragmas(h.name, false);
    const std::string x = "x" + s, n = "n" + s, lim = "lim" + s;
    Declaration(1, "parameter " + lim + ": double := " + Number() + ";");
    Declaration(1, x + ": double := 0;");
    Declaration(1, n + ": integer := 0;");
    Declaration(1, "go" + s + ": signal;");
    const bool port = Chance(50);
    if (port) Declaration(1, "input sig" + s + ": signal (k" + s + ": integer);");
    if (Chance(30)) {
      L(1, "function f" + s + "(in a: double) return double is");
      L(1, "begin");
      L(2, "return g" + s + "(a) + 1;");
      L(1, "end f" + s + ";");
      L(1, "function g" + s + "(in a: double) return double is");
      L(1, "begin");
      L(2, "return a*2;");
      L(1, "end g" + s + ";");
    }
    // The local class solves for x, which the hybrid class around it declares, so the state that
    // runs Up makes x grow while the one that runs Down makes it fall.
    L(1, "local continuous class Up" + s + " is");
    L(2, "equations {");
    L(3, x + "' = 1;");
    L(3, "unknown " + x + ";");
    L(2, "};");
    L(1, "end Up" + s + ";");
    L(1, "local continuous class Down" + s + " is");
    L(2, "parameter rate" + s + ": double := 1;");
    L(2, "t" + s + ": double := 0;");
    L(2, "equations {");
    L(3, x + "' = -rate" + s + ";");
    L(3, "t" + s + "' = 1;");
    L(3, "unknown " + x + ", t" + s + ";");
    L(2, "};");
    L(1, "end Down" + s + ";");
    L(1, "bchart {");
    const std::string a = "A" + s, b = "B" + s, c = "C" + s, p = "P" + s;
    // The number is drawn and has no meaning; WithoutIds replaces the digits after this prefix
    // before texts are compared.
    const std::string unnamed = "_State_" + Int(1, 999);
    if (super != nullptr) {
      // Overrides of the inherited chart, and new states reached from inherited ones.
      const std::string& state = super->states[static_cast<std::size_t>(Below(static_cast<int>(super->states.size())))];
      // The base declares n, x and go under its own number even when it is a subclass itself, so
      // these actions find their variables at any depth.
      L(2, "override state " + state + " exit actions {" + Actions(*super) + "};");
      if (Chance(50)) L(3, "pragma state(" + state + ") name point X=" + Int(0, 9) + ",Y=" + Int(0, 9) + ";");
      if (Chance(50)) L(2, "override state _InitState;");
      const std::string& t =
          super->transitions[static_cast<std::size_t>(Below(static_cast<int>(super->transitions.size())))];
      if (Chance(50))
        L(2, "override transition " + t + " actions {" + Actions(*super) + "};");
      else
        L(2, "override transition " + t + ";");
      L(2, "state " + a + " do Up" + s + ";");
      // The front of the list is the A state of the class that wrote the full chart, reached
      // through however many subclasses lie between.
      L(2, "transition T" + s + "_1 from " + super->states.front() + " to " + a + " after " + Number() + ";");
      // Copied unchanged, so a further subclass overrides states and transitions of the full
      // chart, not the ones added here.
      h.states = super->states;
      h.transitions = super->transitions;
      L(1, "};");
      L(1, "end " + h.name + ";");
      hybrid_.push_back(h);
      return;
    }
    L(2, "initial state _InitState;");
    if (Chance(40)) L(3, "pragma state(_InitState) rectangle Top=10,Left=20,Height=20,Width=20;");
    L(2, "state " + a + " do Up" + s + (Chance(50) ? " entry actions {" + Actions(h) + "}" : "") + ";");
    if (Chance(60))
      L(3, "pragma state(" + a + ") rectangle Top=" + Int(0, 99) + ",Left=" + Int(0, 99) + ",Height=20,Width=40;");
    if (Chance(40)) L(3, "pragma state(" + a + ") footnote rectangle Top=1,Left=2,Height=3,Width=" + Int(1, 9) + ";");
    L(2,
      "state " + b + " do Down" + s + (Chance(50) ? "(rate" + s + "=2)" : "") + " exit actions {" + Actions(h) + "};");
    L(2, "switch state " + c + ";");
    L(2, "switch probabilistic state " + p + ";");
    L(2, "state " + unnamed + ";");
    const std::string final = Chance(60) ? "_FinalState" : "F" + s;
    L(2, "final state " + final + ";");
    L(2, "transition _InitTran from _InitState to " + a + ";");
    L(2,
      "transition T" + s + "_1 from " + a + " to " + b + " when " + x + " > " + lim + " actions {" + Actions(h) + "};");
    if (Chance(50)) L(3, "pragma transition(T" + s + "_1) line [(1,2),(" + Int(3, 9) + ",4)];");
    if (Chance(30)) L(3, "pragma transition(T" + s + "_1) footnote rectangle Top=1,Left=1,Height=5,Width=5;");
    // The second chance is drawn when the first fails: half of the transitions are guarded by n, a
    // quarter by the variable t of the Down instance in state B, and a quarter have no guard.
    L(2, "transition T" + s + "_2 from " + b + " to " + c + " after " + Number() +
             (Chance(50)   ? " guard " + n + " < 3"
              : Chance(50) ? " guard " + b + ".t" + s + " > 1"
                           : "") +
             ";");
    // Depends on the declaration of the signal input above, whose parameter k the action copies
    // into n.
    if (port)
      L(2, "transition T" + s + "_9 from " + a + " to " + b + " when sig" + s + " actions {" + n + " := sig" + s +
               ".k" + s + ";};");
    L(2, "transition T" + s + "_3 from " + c + " to " + a + " [" + x + " < 0];");
    L(2, "transition T" + s + "_4 from " + c + " to " + p + " [else];");
    // The two branches out of the probabilistic state carry 0.4 and 0.6, which add up to 1.
    L(2, "transition T" + s + "_5 from " + p + " to " + a + " [0.4];");
    L(2, "transition T" + s + "_6 from " + p + " to " + unnamed + " [0.6];");
    L(2, "transition _Tran_" + Int(1, 999) + " from " + unnamed + " to " + final + " when go" + s + ";");
    L(2,
      "inner transition T" + s + "_7 from " + a + " to " + a + " when " + x + " > 0.5 actions {" + Actions(h) + "};");
    if (Chance(50)) L(2, "transition T" + s + "_8 from " + b + " to " + a + " [" + n + " > 1];");
    L(1, "};");
    L(1, "end " + h.name + ";");
    // Names offered for overriding must exist in every full chart, so the optional transitions 8
    // and 9 are not listed.
    h.states = {a, b, c};
    h.transitions = {"T" + s + "_1", "T" + s + "_2", "T" + s + "_3", "_InitTran"};
    hybrid_.push_back(h);
  }

  // Either extends the last hybrid class or holds instances of the classes written before. Both
  // forms declare size, which the instance line may set.
  void ModelClass() {
    const bool hybridModel = !hybrid_.empty() && Chance(30);
    if (hybridModel) {
      const Hybrid& h = hybrid_.back();
      L(1, "hybrid class Model extends " + h.name + " is");
      L(2, "parameter size: double := " + Number() + ";");
      // An empty chart: the model takes its states and transitions from the base.
      L(2, "bchart {");
      L(2, "};");
      L(1, "end Model;");
      L(1, "static model: Model" + std::string(Chance(50) ? "(size=2)" : "") + ";");
      return;
    }
    L(1, "continuous class Model is");
    L(2, "parameter size: double := " + Number() + ";");
    if (!composite_.empty()) L(2, "static top: " + composite_.back().name + ";");
    // An elementary class is available in any text, so this instance needs no check, unlike the
    // composite and hybrid ones around it.
    const Elementary& e = AnElementary();
    L(2, "static el: " + e.name + "(" + e.param + "=size);");
    if (!hybrid_.empty()) L(2, "static hy: " + hybrid_.back().name + ";");
    L(2, "equations {");
    L(3, "unknown ;");
    L(2, "};");
    L(1, "end Model;");
    L(1, "static model: Model" + std::string(Chance(50) ? "(size=3)" : "") + ";");
  }

  std::mt19937 rng_;
  std::string out_;
  int classes_ = 0;
  std::vector<Elementary> elementary_;
  std::vector<Composite> composite_;
  std::vector<Hybrid> hybrid_;
};

}  // namespace

// Each call has its own generator, so calls share no state and their order does not matter.
std::string RandomPackageText(unsigned seed) { return Generator(seed).Text(); }

}  // namespace tq::tqlc::testing
