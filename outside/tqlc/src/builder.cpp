// The driver of the passes, and the passes over the package frame and the classes themselves: the
// project's name, imports, the class records, superclasses and option letters.
#include "builder.h"

#include <algorithm>

#include <tq/base/files.h>
#include <tq/base/memos.h>
#include <tq/base/values.h>
#include <tq/model/option_letters.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project.h>
#include <tq/tqlc/messages.h>
#include <tq/translate/equation_section.h>

#include "declaration_scope.h"

namespace tq::tqlc {

namespace {
// A parser's message for an undefined name carries a second part after a zero character.
std::string Shown(const std::string& message) { return message.substr(0, message.find('\0')); }
}  // namespace

// The place is computed here from the byte offset, so callers pass only offsets into the text, and
// the message is cut at its first zero character before it is stored.
void Reporter::Add(std::size_t at, outside::Severity severity, const std::string& message) {
  const Place place = source_.PlaceOf(at);
  list_.Add({file_, place.line, place.column, severity, Shown(message)});
}

// Compares against the list as Add filled it: the same line and column, and the message after the
// same cut at the zero character. Without that cut an undefined-name message would not match its
// own earlier entry. Severity is not compared, so a warning with the same text at the same place
// also counts.
bool Reporter::Reported(std::size_t at, const std::string& message) const {
  const Place place = source_.PlaceOf(at);
  const std::string shown = Shown(message);
  for (const outside::Diagnostic& d : list_.Items())
    if (d.line == place.line && d.column == place.column && d.message == shown) return true;
  return false;
}

Builder::Builder(TtqlBase& db, const SourceText& source, const PackageText& package, const BuildOptions& options,
                 Reporter& report)
    : db_(db), source_(source), package_(package), options_(options), report_(report) {
  // classes_ runs parallel to package.classes, so one index serves both, including
  // ClassText::parent. Each entry keeps a pointer into the package, which must therefore outlive
  // the builder and must not have its class list resized.
  classes_.resize(package.classes.size());
  for (std::size_t i = 0; i < classes_.size(); ++i) classes_[i].text = &package.classes[i];
}

Builder::~Builder() = default;

// Does not return. The thrown Fault carries nothing because the message is already in the list;
// ForClass catches it and gives up only the class at hand.
void Builder::Fail(std::size_t at, const std::string& message) {
  report_.Error(at, message);
  throw Fault{};
}

void Builder::PragmaProblem(std::size_t at) {
  if (options_.strict) Fail(at, Message(msg::BadPragma));
  report_.Warning(at, Message(msg::BadPragma));
}

// Looks one step away only: the class itself, its enclosing class and its superclass in the text.
// Longer chains work because ForClass copies the failure onto each dependent class. With C
// extending B and B extending A, a failed A marks B, and B then marks C, provided they are visited
// in that order.
bool Builder::DependsOnFailed(int index) {
  const ClassState& c = classes_[static_cast<std::size_t>(index)];
  if (c.failed) return true;
  const int parent = c.text->parent;
  if (parent >= 0 && classes_[static_cast<std::size_t>(parent)].failed) return true;
  return c.super.kind == ClassTarget::Text && classes_[static_cast<std::size_t>(c.super.index)].failed;
}

// Runs one pass's work for one class and confines a Fault to it, so the other classes still get
// their diagnostics. Exceptions of other types pass through.
template <class F>
void Builder::ForClass(int index, F&& work) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  if (DependsOnFailed(index)) {
    // Marked without a message: the cause was reported where it arose, and repeating it for each
    // dependent class would bury it.
    c.failed = true;
    return;
  }
  // A full report skips the work without marking the class failed.
  if (report_.Full()) return;
  try {
    work();
  } catch (const Fault&) {
    c.failed = true;
  }
}

// Each pass finishes for all classes before the next starts, so a pass may rely on what the
// earlier ones recorded for any class that has not failed. The first two class passes go in text
// order, because Order needs the superclasses they resolve; from then on order_ puts a class after
// its superclass and its enclosing class.
void Builder::Run() {
  ProjectName();
  Imports();
  Constants();
  Functions();
  Classes();
  Superclasses();
  Order();
  for (int i : order_) ForClass(i, [&] { OptionLetters(i); });
  for (int i : order_) ForClass(i, [&] { Declarations(i); });
  for (int i : order_) ForClass(i, [&] { Values(i); });
  for (int i : order_) ForClass(i, [&] { Structure(i); });
  for (int i : order_) ForClass(i, [&] { ClassFunctionHeaders(i); });
  for (int i : order_) ForClass(i, [&] { ClassFunctionBodies(i); });
  for (int i : order_) ForClass(i, [&] { Equations(i); });
  for (int i : order_) ForClass(i, [&] { InstanceValues(i); });
  for (int i : order_) ForClass(i, [&] { ChartStates(i); });
  for (int i : order_) ForClass(i, [&] { ChartTransitions(i); });
  ModelInstance();
  // Runs only without errors, since a failed class may have been left half built by the passes
  // above.
  if (!report_.HasErrors()) ClassChecks();
}

// --- P1, P2: the project's name and the imports ----------------------------------------------------

void Builder::ProjectName() {
  if (!package_.projectName) return;
  db_.PrjH()->Name()->SetValue(*package_.projectName);
  db_.PrjH()->Update();
}

void Builder::ClaimProjectName(TNamedObject& element, std::size_t at) {
  // The first claim of a name in this run succeeds at once. Only a repeated name goes to
  // CheckNewName, whose message is then reported at the claiming element.
  if (projectNames_.insert(element.NameText()).second) return;
  std::string message;
  if (!TprjVarProc::CheckNewName(&db_, &element, message)) Fail(at, message);
}

void Builder::Imports() {
  for (const Word& name : package_.imports) {
    const std::string path = db_.FindInSearchFolders(name.text + ".tqb");
    if (path.empty()) {
      // The loop goes on after a fault, so one run reports every import that cannot be used.
      report_.Error(name.at, Message(msg::PackageNotFound, {name.text}));
      continue;
    }
    // A file of that name that does not open as a base is no package.
    auto* package = dynamic_cast<TtqlBase*>(db_.Externals().OpenBase(name.text));
    if (package == nullptr) {
      report_.Error(name.at, Message(msg::PackageNotImported, {name.text}));
      continue;
    }
    // As the environment connects a package.
    if (!db_.ConnectPackage(*package, path)) report_.Error(name.at, Message(msg::PackageNotImported, {name.text}));
  }
}

// --- P5: the class records ---------------------------------------------------------------------------

void Builder::Classes() {
  // Keyed by enclosing class and name, so equal names clash only within one scope: (-1, "A") and
  // (0, "A") may coexist, while a second (0, "A") is an error.
  std::map<std::pair<int, std::string>, int> seen;
  for (int i = 0; i < static_cast<int>(classes_.size()); ++i) {
    ClassState& c = classes_[static_cast<std::size_t>(i)];
    const ClassText& t = *c.text;
    ForClass(i, [&] {
      // These checks come before the record is created, so a class refused here has a null cls.
      // Superclasses tests for exactly that.
      if (!seen.emplace(std::make_pair(t.parent, t.name.text), i).second)
        Fail(t.name.at, Message(msg::ClassDefinedTwice, {t.name.text}));
      if (t.hybrid && t.equations.present) Fail(t.equations.at, Message(msg::EquationsInHybridClass));
      if (!t.hybrid && t.chart.present) Fail(t.chart.at, Message(msg::ChartInContinuousClass));
      c.cls = TideADOClass::NewClass(&db_);
      c.cls->SetNameText(t.name.text);
      c.cls->Comment()->Lines() = TtqStringList(t.comments);
      Remember(c.cls->Oid(), t.name.at);
      if (t.parent >= 0) {
        // The enclosing class stands earlier in the text, so its record exists by now; had it
        // failed, ForClass would have skipped this local class.
        ClassState& enclosing = classes_[static_cast<std::size_t>(t.parent)];
        c.cls->Owner()->SetTarget(enclosing.cls->Oid());
        c.cls->Update();
        enclosing.cls->LocalClasses()->Append(c.cls.get());
        return;
      }
      // Local classes have returned above, so only package classes claim a project-wide name, and
      // a local class called "Model" is an ordinary one.
      if (t.name.text != "Model") ClaimProjectName(*c.cls, t.name.at);
      c.cls->Update();
      if (t.name.text == "Model") {
        // The model class is reached from the header only.
        modelClass_ = i;
        db_.PrjH()->ModelClass()->SetTarget(c.cls->Oid());
        db_.PrjH()->Update();
      } else {
        db_.CL()->Append(c.cls.get());
      }
    });
  }
}

// --- P6: superclasses -------------------------------------------------------------------------------------

void Builder::Superclasses() {
  for (int i = 0; i < static_cast<int>(classes_.size()); ++i) {
    ClassState& c = classes_[static_cast<std::size_t>(i)];
    const Word& name = c.text->superclass;
    if (name.Empty()) continue;
    // All class records exist before this pass, so a class may extend one that is defined later in
    // the text.
    ForClass(i, [&] {
      c.super = ResolveClass(name, i, true);
      // A superclass that failed already was reported where it failed.
      if (c.super.kind == ClassTarget::Text && !classes_[static_cast<std::size_t>(c.super.index)].cls) throw Fault{};
      const TOID id = ClassOid(c.super);
      if (OidIsNull(id)) Fail(name.at, Message(msg::UnknownClass, {name.text}));
      c.cls->Reference()->SetTarget(id);
      c.cls->Update();
    });
  }
}

void Builder::Order() {
  // Depth-first over "needs": the superclass of the text and the enclosing class, walked with an
  // explicit stack. A class met again while it is on the stack closes a cycle.
  const int n = static_cast<int>(classes_.size());
  // State 1 tells a cycle from a class merely reached twice: meeting a class in state 2 again is
  // harmless, as when two classes share a superclass.
  std::vector<int> state(static_cast<std::size_t>(n), 0);  // 0 new, 1 on the stack, 2 done
  auto needs = [&](int i) {
    std::vector<int> out;
    const ClassState& c = classes_[static_cast<std::size_t>(i)];
    if (c.text->parent >= 0) out.push_back(c.text->parent);
    if (c.super.kind == ClassTarget::Text) out.push_back(c.super.index);
    return out;
  };
  for (int start = 0; start < n; ++start) {
    if (state[static_cast<std::size_t>(start)] != 0) continue;
    std::vector<std::pair<int, std::size_t>> stack{{start, 0}};
    state[static_cast<std::size_t>(start)] = 1;
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      const std::vector<int> deps = needs(node);
      if (next < deps.size()) {
        // The position is advanced before the push below, because emplace_back may move the
        // stack's storage and leave node and next dangling. Nothing may use them after that push.
        const int dep = deps[next++];
        if (state[static_cast<std::size_t>(dep)] == 0) {
          state[static_cast<std::size_t>(dep)] = 1;
          stack.emplace_back(dep, 0);
        } else if (state[static_cast<std::size_t>(dep)] == 1) {
          // The cycle, from the class where it closes: it needs dep, which needs the next class on
          // the stack, and so on back to it.
          auto from = std::find_if(stack.begin(), stack.end(), [&](const auto& e) { return e.first == dep; });
          // For A extends B and B extends A, started at A, the stack is A, B and B needs A again,
          // which gives "B => A => B".
          std::string names = classes_[static_cast<std::size_t>(node)].text->name.text;
          for (auto it = from; it != stack.end(); ++it)
            names += " => " + classes_[static_cast<std::size_t>(it->first)].text->name.text;
          const ClassState& at = classes_[static_cast<std::size_t>(node)];
          // A cycle can also close through nesting: if P extends its own local class L, L needs P
          // as its enclosing class. L may have no superclass word to point at, so its name is
          // used.
          const Word& where = at.text->superclass.Empty() ? at.text->name : at.text->superclass;
          if (!report_.Full()) report_.Error(where.at, Message(msg::InheritanceCycle, {names}));
          // Only the members of the cycle are marked here, even when the report is full. Classes
          // that lead into it fail later through ForClass.
          for (auto it = from; it != stack.end(); ++it) classes_[static_cast<std::size_t>(it->first)].failed = true;
        }
        continue;
      }
      state[static_cast<std::size_t>(node)] = 2;
      // A class is appended once everything it needs has been handled: if class 0 extends class 1,
      // order_ becomes 1, 0. Members of a cycle are appended too, but ForClass skips them.
      order_.push_back(node);
      stack.pop_back();
    }
  }
}

void Builder::OptionLetters(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  const ClassText& t = *c.text;
  std::string letters = options::Padded("");
  const bool composite = IsComposite(index);
  // The option positions are 1-based, hence the "- 1". A continuous composite class without
  // equations gets a blank, while a non-composite one gets 'C' even when its equations are empty.
  // An absent block counts as empty.
  letters[options::Behaviour - 1] = t.hybrid ? 'H' : composite && t.equations.empty ? ' ' : 'C';
  letters[options::Structure - 1] = composite ? 'C' : 'E';
  letters[options::Scope - 1] = t.parent >= 0 || t.access == ClassAccess::Local ? 'L' : 'G';
  letters[options::Interface - 1] = 'I';
  letters[options::Access - 1] = t.access == ClassAccess::Private ? 'R' : t.access == ClassAccess::Public ? 'P' : ' ';
  c.cls->SetKindCode(letters);
  // A text states every class's kind: the letters of a subclass are its own.
  if (c.super.kind != ClassTarget::None) c.cls->SetAttribute(c.cls->Attribute() | options::OwnOptionsBit);
  if (IsOpen(index)) c.cls->SetOpen(true);
  ClassPragmas(index);
  // ClassPragmas changes the record but does not write it, so this Update must stay after it.
  c.cls->Update();
}

void Builder::ClassPragmas(int index) {
  ClassState& c = classes_[static_cast<std::size_t>(index)];
  for (const Pragma& p : c.text->pragmas) {
    if (p.kind != PragmaKind::Class) continue;
    if (p.target.text != c.text->name.text) {
      PragmaProblem(p.at);
      continue;
    }
    TDevClassEdInf* layout = c.cls->EdInf();
    const bool needsLayout = p.part == PragmaPart::Rectangle || p.part == PragmaPart::IconPoint;
    // Without a layout record the rectangle and icon point are dropped silently; the icon itself
    // and the override flags do not need one.
    if (needsLayout && layout == nullptr) continue;
    switch (p.part) {
      case PragmaPart::Rectangle:
        layout->SetTop(static_cast<std::int16_t>(p.top));
        layout->SetLeft(static_cast<std::int16_t>(p.left));
        layout->SetHeight(static_cast<std::int16_t>(p.height));
        layout->SetWidth(static_cast<std::int16_t>(p.width));
        break;
      case PragmaPart::IconPoint:
        layout->SetIconX(static_cast<std::int16_t>(p.x));
        layout->SetIconY(static_cast<std::int16_t>(p.y));
        break;
      case PragmaPart::IconValue: {
        Owned<TtqbIcon> icon = MakeOwned<TtqbIcon>(&db_);
        try {
          // The bytes are tried before the old icon is deleted, so in lenient mode a refused icon
          // leaves the class with the one it had.
          icon->SetIcon(p.bytes);
        } catch (const IconError&) {
          PragmaProblem(p.at);
          break;
        }
        if (OidIsAssigned(c.cls->IconOid())) db_.DeleteObjectById(c.cls->IconOid());
        icon->Insert();
        c.cls->SetIconOid(icon->Oid());
        break;
      }
      case PragmaPart::EquationsOverride:
        // The bit is added to the attribute, which may already hold OwnOptionsBit from
        // OptionLetters; a plain assignment would lose it.
        c.cls->SetAttribute(c.cls->Attribute() | TideContinuous::EquationsOverrideBit);
        break;
      case PragmaPart::UnknownsOverride:
        c.cls->SetAttribute(c.cls->Attribute() | TideContinuous::UnknownsOverrideBit);
        break;
      default: break;
    }
  }
}

}  // namespace tq::tqlc
