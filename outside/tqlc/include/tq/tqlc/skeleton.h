#pragma once
// The skeleton of a package text: every construct of the modeling language with its kind, its names
// and the byte range of each part that a later pass hands to the project's own parsers
// (declarations, values, functions, statement blocks, equation blocks, expressions), and the layout
// pragmas already read into numbers. The skeleton parser reads the whole text once; it checks the
// frame of each construct and nothing that needs a name to be known.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tq/tqlc/source_text.h>

namespace tq::tqlc {

// A name as written (dotted names joined with ".") and where it starts.
struct Word {
  std::string text;
  std::size_t at = 0;
  bool Empty() const { return text.empty(); }
};

enum class PragmaKind { Class, Input, Output, Object, State, Transition, Link };
enum class PragmaPart {
  Rectangle,
  NamePoint,
  IconPoint,
  IconValue,
  FootnoteRectangle,
  Line,
  Position,
  EquationsOverride,
  UnknownsOverride
};

struct Pragma {
  std::size_t at = 0;  // the word "pragma"
  PragmaKind kind = PragmaKind::Class;
  PragmaPart part = PragmaPart::Rectangle;
  Word target;                                   // the element named in parentheses ("a.p" for a port of an instance)
  int top = 0, left = 0, height = 0, width = 0;  // rectangles
  int x = 0, y = 0;                              // points
  std::vector<std::uint8_t> bytes;               // an icon's bytes
  std::vector<std::pair<std::int32_t, std::int32_t>> points;  // a line
  int side = 0;                                               // 0 none, 1 Top, 2 Right, 3 Bottom, 4 Left
  double disp = 0;
};

enum class Role { Parameter, Input, Output, State, Constant };

struct Declaration {
  std::size_t at = 0;  // the first token (the role word, or the first name)
  Role role = Role::State;
  bool isPrivate = false;  // a package constant written "private constant"
  std::vector<Word> names;
  Span declaration;  // the names and the type, as the declaration parser reads them
  Span value;        // after ":=" up to the ";"; empty when there is no value
  std::size_t semicolon = 0;
  std::vector<std::string> comments;  // the comment lines after the ";", each without its "--"
};

// "name = value" of an instance, an activity or the model instance.
struct Actual {
  Word target;  // the parameter or variable; for a derivative, its text
  bool derivative = false;
  Span targetText;  // what stands before "="
  Span value;
};

struct Instance {
  std::size_t at = 0;  // "static"
  Word name;
  Word className;
  std::vector<Actual> actuals;
};

// "p" (a port of the class itself) or "a.p" (port p of instance a).
struct PortRef {
  Word instance;
  Word port;
  std::string Text() const { return instance.Empty() ? port.text : instance.text + "." + port.text; }
};

struct Link {
  std::size_t at = 0;
  bool override = false;
  Word name;
  bool hasEnds = false;
  PortRef from, to;
};

struct FunctionText {
  std::size_t at = 0;
  Word name;
  Span text;  // from the first word to the final ";" included
};

// An "equations { ... };" or "initial { ... };" block.
struct Block {
  bool present = false;
  std::size_t at = 0;
  Span inner;         // between the braces
  bool empty = true;  // holds nothing but comments (and, for equations, "unknown ;")
  bool blank = true;  // holds not even a comment
  // Each statement at the block's top level, from its first token to its ";" included.
  std::vector<Span> statements;
};

struct StateText {
  std::size_t at = 0;
  bool override = false;
  char kind = 'O';  // 'O' state, 'I' initial, 'F' final, 'S' switch (branch point)
  bool probabilistic = false;
  Word name;
  bool hasActivity = false;
  Word activityClass;
  std::vector<Actual> actuals;
  std::optional<Span> entryActions, exitActions;  // between the braces
};

struct Trigger {
  enum Kind { When, After } kind = When;
  std::size_t at = 0;
  Span expression;
};

struct TransitionText {
  std::size_t at = 0;
  bool override = false;
  bool inner = false;
  Word name;
  Word from, to;              // empty when not given
  bool elseGuard = false;     // "[else]"
  bool bracketGuard = false;  // "[g]"
  std::optional<Span> guard;  // of "[g]" or "guard g"
  std::vector<Trigger> triggers;
  std::optional<Span> actions;
};

struct Chart {
  bool present = false;
  std::size_t at = 0;
  std::vector<StateText> states;
  std::vector<TransitionText> transitions;
};

enum class ClassAccess { None, Local, Private, Public };

struct ClassText {
  std::size_t at = 0;  // the header's first word
  int parent = -1;     // the index of the enclosing class; -1 for a class of the package
  std::vector<int> locals;
  ClassAccess access = ClassAccess::None;
  bool hybrid = false;
  Word name;
  Word superclass;                    // empty without "extends"
  std::vector<std::string> comments;  // the comment lines right after the header
  std::vector<Pragma> pragmas;        // every pragma inside the class, whatever it names
  std::vector<Declaration> members;
  std::vector<Instance> instances;
  std::vector<Link> links;
  std::vector<FunctionText> functions;
  Block equations, initial;
  Chart chart;
};

struct PackageText {
  bool framed = false;  // written inside "package N is ... end N;"
  Word name;
  std::optional<std::string> projectName;  // the comment right after "package N is"
  std::vector<Word> imports;
  std::vector<Declaration> constants;
  std::vector<FunctionText> functions;
  std::vector<ClassText> classes;  // every class in text order, local ones after their enclosing class's header
  std::optional<Instance> model;
};

}  // namespace tq::tqlc
