// What the class names of a text name: a local class of the class being read and of its ancestors
// and enclosing classes, a class of the text, the root class "CDevice" of the system library, or,
// with a dotted name whose first part is a library base, a library class.
#include <set>

#include <tq/base/notice.h>
#include <tq/tqlc/messages.h>

#include "builder.h"

namespace tq::tqlc {

namespace {

std::vector<std::string> Parts(const std::string& dotted) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t dot = dotted.find('.', from);
    parts.push_back(dotted.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
    if (dot == std::string::npos) return parts;
    from = dot + 1;
  }
}

// The reason the class import gives for a failure, as its error box would show it.
class ImportFailure : public UserNotice {
 public:
  Answer Show(Kind kind, const std::string&, const std::string& text, Buttons buttons) override {
    if (kind == Kind::Error) reason = text;
    return DefaultAnswer(buttons);
  }
  std::string reason;
};

}  // namespace

TOID Builder::ImportLibraryClass(const Word& name, const std::vector<std::string>& parts) {
  if (parts.size() != 2) return NullOid;
  auto* library = dynamic_cast<TtqlBase*>(db_.Externals().OpenBase(parts.front()));
  if (library == nullptr) return NullOid;
  const TOID id = library->FindClassOid(parts.back());
  if (OidIsNull(id)) return NullOid;
  Owned<TideADOClass> cls = FetchSchemaAs<TideADOClass>(library, id);
  ImportFailure failure;
  Owned<TideADOClass> copy = db_.ImportClass(cls.get(), &failure);
  if (!copy) Fail(name.at, failure.reason.empty() ? Message(msg::UnknownClass, {name.text}) : failure.reason);
  return copy->Oid();
}

int Builder::FindLocalClass(int cls, const std::string& name) {
  // The class's own local classes, then those of its ancestors in the text, each class once.
  std::set<int> met;
  for (int at = cls; at >= 0 && met.insert(at).second;) {
    const ClassState& c = classes_[static_cast<std::size_t>(at)];
    for (int local : c.text->locals)
      if (package_.classes[static_cast<std::size_t>(local)].name.text == name) return local;
    at = c.super.kind == ClassTarget::Text ? c.super.index : -1;
  }
  return -1;
}

int Builder::FindGlobalClass(const std::string& name) const {
  for (std::size_t i = 0; i < package_.classes.size(); ++i)
    if (package_.classes[i].parent < 0 && package_.classes[i].name.text == name) return static_cast<int>(i);
  return -1;
}

ClassTarget Builder::ResolveClass(const Word& name, int from, bool forExtends) {
  const std::vector<std::string> parts = Parts(name.text);
  // The first part: a local class where the name is written (a superclass is never one of the
  // class's own), then of the enclosing classes, nearest first; then a class of the package.
  int found = -1;
  if (from >= 0 && !forExtends) found = FindLocalClass(from, parts.front());
  std::set<int> met;
  for (int at = from >= 0 ? package_.classes[static_cast<std::size_t>(from)].parent : -1;
       found < 0 && at >= 0 && met.insert(at).second; at = package_.classes[static_cast<std::size_t>(at)].parent)
    found = FindLocalClass(at, parts.front());
  if (found < 0) found = FindGlobalClass(parts.front());
  if (found < 0) {
    if (parts.size() == 1 && parts.front() == TtqlBase::RootClassName) return {ClassTarget::Root, -1};
    if (parts.size() > 1 && !db_.FindInSearchFolders(parts.front() + ".tqb").empty()) {
      const TOID id = ImportLibraryClass(name, parts);
      if (OidIsNull(id)) return {};
      return {ClassTarget::Library, -1, id};
    }
    return {};
  }
  for (std::size_t i = 1; i < parts.size() && found >= 0; ++i) found = FindLocalClass(found, parts[i]);
  if (found < 0) return {};
  return {ClassTarget::Text, found};
}

TOID Builder::ClassOid(const ClassTarget& target) {
  switch (target.kind) {
    case ClassTarget::Text: {
      const ClassState& c = classes_[static_cast<std::size_t>(target.index)];
      return c.cls ? c.cls->Oid() : NullOid;
    }
    case ClassTarget::Root: return db_.FindRootClassOid();
    case ClassTarget::Library: return target.id;
    default: return NullOid;
  }
}

bool Builder::IsComposite(int index) {
  std::set<int> met;
  for (int at = index; at >= 0 && met.insert(at).second;) {
    const ClassState& c = classes_[static_cast<std::size_t>(at)];
    if (!c.text->instances.empty() || !c.text->links.empty()) return true;
    at = c.super.kind == ClassTarget::Text ? c.super.index : -1;
  }
  return false;
}

bool Builder::IsOpen(int index) {
  std::set<int> met;
  for (int at = index; at >= 0 && met.insert(at).second;) {
    const ClassState& c = classes_[static_cast<std::size_t>(at)];
    for (const Declaration& d : c.text->members)
      if (d.role == Role::Input || d.role == Role::Output) return true;
    for (const Pragma& p : c.text->pragmas)
      if (p.kind == PragmaKind::Class && (p.part == PragmaPart::Rectangle || p.part == PragmaPart::IconPoint))
        return true;
    at = c.super.kind == ClassTarget::Text ? c.super.index : -1;
  }
  return false;
}

}  // namespace tq::tqlc
