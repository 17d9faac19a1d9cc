#pragma once
// Pascal text with holes: what the generator makes of an expression once per class, to be filled with
// the slots of each node of the class. A hole names a variable as the class sees it (its own or an
// enclosing class's variable, a derivative of one, a port of one of its component instances), a
// temporary of the statement it belongs to, or a user function.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tq/base/oid.h>

namespace tq::gen {

struct Ref {
  enum class Kind : std::uint8_t {
    Variable,      // variable (and order) of the class or of an enclosing class
    InstancePort,  // port variable of the instance of the class's structure
    Temp,          // a temporary of the statement: its number among those of its type (in row)
    Function,      // a user function (variable: the function's id)
    StateVar,      // a variable of the activity of a chart state (instance: the state's node)
    Time,          // TIME
    LocalTime,     // LOCALTIME (row 1: in a chart's texts, the time since its state was entered)
    Finalized,     // FINALIZED (row 0: of the instance; row 1: of the activity of the state; 2: none)
    Delay,         // the delay line of a variable (named as via says)
    Relation,      // a relation of a condition (row: its number in the class's relations)
    Route,         // where a SEND of a signal variable delivers (named as via says)
  };
  // What a Variable or InstancePort hole stands for.
  enum class Part : std::uint8_t {
    Slot,   // its slot (the element row, column from 1; column 0 for a vector; row 0: a scalar)
    Base,   // its first slot, as a number (indexes computed at run time)
    Rows,   // the rows of a vector or matrix, as a number
    Cols,   // its columns
    Input,  // what INPUTVAR passes: the slot array's kind, the slot and the dotted name
  };
  Kind kind = Kind::Variable;
  Part part = Part::Slot;
  // A Delay or Route hole: how its variable is named (Variable, InstancePort, StateVar).
  Kind via = Kind::Variable;
  TOID instance = NullOid;
  TOID variable = NullOid;
  std::int32_t order = 0;
  std::int32_t row = 0, column = 0;

  bool SameVariable(const Ref& o) const {
    return kind == o.kind && instance == o.instance && variable == o.variable && order == o.order;
  }
  // The same variable, another part of it.
  Ref As(Part p) const {
    Ref r = *this;
    r.part = p;
    r.row = r.column = 0;
    return r;
  }
  // A hole of kind k about the variable this names (a Delay, a Route).
  Ref About(Kind k) const {
    Ref r = *this;
    r.via = kind;
    r.kind = k;
    r.part = Part::Slot;
    r.row = r.column = 0;
    return r;
  }
  // The variable a Delay or Route hole is about.
  Ref Target() const {
    Ref r = *this;
    r.kind = via;
    r.via = Kind::Variable;
    return r;
  }
  bool operator==(const Ref&) const = default;
};

// The Pascal type of a translated value.
enum class PasType : std::uint8_t { Real, Int, Bool, Str, Mat, None };
// The Pascal name of the type ("Double", "LongInt", "Boolean", "string", "TMatrix").
const char* PasTypeName(PasType t);

class Code {
 public:
  Code() : text_(1) {}
  explicit Code(std::string text) : text_{std::move(text)} {}

  Code& operator+=(const std::string& text);
  Code& operator+=(const Code& other);
  Code& Add(const Ref& ref);
  friend Code operator+(Code a, const Code& b) { return a += b; }
  friend Code operator+(Code a, const std::string& b) { return a += b; }
  friend Code operator+(const std::string& a, const Code& b) { return Code(a) += b; }

  bool Empty() const { return refs_.empty() && text_.size() == 1 && text_[0].empty(); }
  const std::vector<Ref>& Refs() const { return refs_; }
  // The text with every hole replaced by what fill gives for it.
  std::string Fill(const std::function<std::string(const Ref&)>& fill) const;
  // The same, appended to out.
  void FillTo(std::string& out, const std::function<std::string(const Ref&)>& fill) const;
  // The text without a hole (nothing to fill).
  bool Plain() const { return refs_.empty(); }
  const std::string& PlainText() const { return text_[0]; }

 private:
  // text_[k] comes before refs_[k]; the last text after the last hole.
  std::vector<std::string> text_;
  std::vector<Ref> refs_;
};

}  // namespace tq::gen
