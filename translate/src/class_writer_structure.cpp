// The class writer's structure diagram: the component instances with their layout pragmas and the
// links between ports, named where they need a name.
#include <unordered_set>

#include <tq/base/list.h>
#include <tq/base/text_writer.h>
#include <tq/model/ide_var.h>
#include <tq/model/schema_database.h>
#include <tq/translate/class_writer.h>

#include "class_writer_util.h"

namespace tq {

// Each writer class is defined with the kCode of its model class, so both go by one stored code.
TQ_DEFINE_STORED_CLASS(TtqlDevStr, TDevStr, TDevStr::kCode)
TQ_DEFINE_STORED_CLASS(TtqlDevInst, TDevInst, TDevInst::kCode)
TQ_DEFINE_STORED_CLASS(TtqlLink, TLink, TLink::kCode)

namespace {

// CollectStructureLinks stops its climb at this name, so links of this class take no part in the
// check for unique names.
constexpr std::string_view kRootClass = "CDevice";
// Both the test for a default name and the making of one use this prefix; if they differed, a
// generated name would no longer be recognised as default.
constexpr std::string_view kDefaultLinkPrefix = "Link_";

// One end of a link: the instance (none for the class itself) and the port, each loaded.
struct LinkEnd {
  Owned<TDevInst> instance;
  Owned<d_Object> portObject;
  // Points into portObject and is valid only while that lives. Swapping two ends moves both
  // members together, so the pair stays matched.
  TVariable* port = nullptr;
};

LinkEnd LoadEnd(d_Database* db, TOID instance, TOID port) {
  LinkEnd end;
  if (OidIsAssigned(instance)) end.instance = FetchSchemaAs<TDevInst>(db, instance);
  if (OidIsAssigned(port)) {
    end.portObject = db->LoadOwned(port);
    // The cast also gives null when the stored object loads but is not a variable, and that is
    // raised as a schema error too.
    end.port = dynamic_cast<TVariable*>(end.portObject.get());
    // A port that does not load would drop an end of the link from the text.
    if (end.port == nullptr) db->RaiseErrorAt(tqberr::SchemaRecord, port);
  }
  return end;
}

std::string EndText(const LinkEnd& end) {
  std::string s;
  // A port name that already holds a dot is taken as qualified: instance "pump1" and port "out"
  // give "pump1.out", while port "a.out" stays "a.out".
  if (end.instance && end.port && end.port->NameText().find('.') == std::string::npos)
    s = end.instance->NameText() + ".";
  if (end.port) s += end.port->NameText();
  return s;
}

// The text source: an instance's output or the class's own input.
bool IsSink(const LinkEnd& end) {
  // An end without a port is neither sink nor source, so by itself it never causes WriteLink to
  // swap the ends.
  if (end.port == nullptr) return false;
  // Seen from inside the diagram the class's own ports play the opposite part: its output receives
  // a value, as an instance's input does.
  return end.instance ? class_writer::IsInputPort(*end.port) : class_writer::IsOutputPort(*end.port);
}
bool IsSource(const LinkEnd& end) {
  if (end.port == nullptr) return false;
  return end.instance ? class_writer::IsOutputPort(*end.port) : class_writer::IsInputPort(*end.port);
}

}  // namespace

// --- Links ----------------------------------------------------------------------------------------

bool IsDefaultLinkName(std::string_view name) {
  // At least one character must follow the prefix, and the loop then accepts digits only:
  // "Link_12" is a default name, "Link_" and "Link_1a" are not.
  if (name.size() <= kDefaultLinkPrefix.size() || name.substr(0, kDefaultLinkPrefix.size()) != kDefaultLinkPrefix)
    return false;
  for (char c : name.substr(kDefaultLinkPrefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsLinkNameUnique(std::string_view name, TOID oid, const std::vector<CollectedLink>& links) {
  // The link's own entry is skipped by its id, so a link does not clash with itself.
  for (const CollectedLink& l : links)
    if (l.oid != oid && l.name == name) return false;
  return true;
}

void AssignLinkName(TLink& link, std::vector<CollectedLink>& links) {
  std::string name;
  // Takes the lowest free number: with Link_1 and Link_3 held by other links the result is Link_2.
  // The list is finite, so the search ends.
  for (std::size_t n = 1;; ++n) {
    name = std::string(kDefaultLinkPrefix) + std::to_string(n);
    if (IsLinkNameUnique(name, link.Oid(), links)) break;
  }
  link.SetNameText(name);
  // The collected entry takes the new name as well; without this the next link named in the same
  // run could be given the same number.
  for (CollectedLink& l : links)
    if (l.oid == link.Oid()) l.name = name;
}

std::vector<CollectedLink> CollectStructureLinks(TtqADOClass& owner) {
  d_Database* db = owner.Database();
  // The chain from the owner up to (not including) the root class, each class once.
  std::vector<TOID> chain;
  std::unordered_set<TOID> met;
  // A failed insert means the class was met before, so a reference chain that runs in a circle
  // ends here instead of looping.
  for (TOID id = owner.Oid(); OidIsAssigned(id) && met.insert(id).second;) {
    Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(db, id);
    if (!c || c->NameText() == kRootClass) break;
    chain.push_back(id);
    id = c->Reference()->GetTarget();
  }
  std::vector<CollectedLink> out;
  // Walks the chain backwards, so links of the topmost class come first and the owner's own come
  // last.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(db, *it);
    d_List& links = *c->Structure()->Links();
    for (std::int32_t p = 1; p <= links.Count(); ++p) {
      const TOID id = links.GetOIDAt(p);
      try {
        if (Owned<TLink> l = FetchSchemaAs<TLink>(db, id)) out.push_back({id, l->NameText()});
      } catch (const Exception&) {
        // Named when its own class is written; here it only takes no name.
      }
    }
  }
  return out;
}

void WriteLink(TLink& link, TTextWriter& text, TTextWriter* layout) {
  d_Database* db = link.Database();
  std::string line;
  // A link with a nonzero attribute is written as "override link L;" alone; its ends are neither
  // loaded nor written.
  if (link.Attribute() != 0) line = "override ";
  line += "link " + link.NameText();
  if (link.Attribute() == 0) {
    LinkEnd from = LoadEnd(db, link.InstanceA()->GetTarget(), link.PortA()->GetTarget());
    LinkEnd to = LoadEnd(db, link.InstanceB()->GetTarget(), link.PortB()->GetTarget());
    // One sure end is enough to set the direction. With A at pump1.in and B at tank1.out the ends
    // are swapped and the text reads "from tank1.out to pump1.in"; ends of unclear kind keep the
    // stored order.
    if (IsSink(from) || IsSource(to)) std::swap(from, to);
    if (from.instance || from.port) line += " from " + EndText(from);
    if (to.instance || to.port) line += " to " + EndText(to);
  }
  // Everything the link's lines need is read before the first is written.
  const std::vector<TPoint> points = layout != nullptr ? PolylinePoints(db, link.PolylineOid()) : std::vector<TPoint>{};
  text.WriteLn(line + ";");
  text.Indent();
  WriteLinePoints("link", link.NameText(), points, layout);
  text.Unindent();
}

// --- Instances ------------------------------------------------------------------------------------

void WriteInstance(TDevInst& instance, TTextWriter& text, TTextWriter* layout, const ClassWriterContext& context) {
  d_Database* db = instance.Database();
  // "?" stands for no usable text, whether the fetch or AsText raises an exception or AsText
  // itself returns "?". The instance is then left out before any line of it is written.
  std::string activity = "?";
  try {
    activity = FetchSchemaAs<TtqActiveDynObject>(db, instance.Oid())->AsText();
  } catch (const Exception&) {}
  if (activity == "?") {
    // LeaveOut throws when the context has no warning list, so the return is reached only when a
    // warning was recorded.
    class_writer::LeaveOut(context, kInstanceNotWritten, class_writer::NameOrId(instance.NameText(), instance.Oid()),
                           instance.Oid(), "");
    return;
  }
  text.WriteLn("static " + activity + ";");
  if (instance.NameText() == "model") return;
  text.Indent();
  const std::string& name = instance.NameText();
  TDevClassEdInf& l = *instance.Layout();
  WriteRectPragma("object", name, "", layout, l.Top(), l.Left(), l.Height(), l.Width());
  WritePointPragma("object", name, "name", layout, instance.X(), instance.Y());
  // Stays empty when the class cannot be fetched; the icon point is then written, as there is no
  // class icon to compare with.
  Owned<TtqADOClass> cls;
  try {
    cls = FetchSchemaAs<TtqADOClass>(db, instance.ClassRef()->GetTarget());
  } catch (const Exception&) {}
  const bool classEdInf = cls && OidIsAssigned(cls->LayoutOid()) && cls->EdInf() != nullptr;
  if (!classEdInf || cls->EdInf()->IconX() != l.IconX() || cls->EdInf()->IconY() != l.IconY())
    WriteIconPointPragma("object", name, l.IconX(), layout, l.IconY());
  d_List& ports = *instance.Ports();
  for (std::int32_t p = 1; p <= ports.Count(); ++p) {
    Owned<TItfInst> port = FetchSchemaAs<TItfInst>(db, ports.GetOIDAt(p));
    if (port) WritePortPragmas(&instance, *port, layout);
  }
  text.Unindent();
}

// --- The structure --------------------------------------------------------------------------------

void WriteStructure(TDevStr& structure, TTextWriter& text, TTextWriter* layout, TtqlADOClass& owner) {
  d_Database* db = structure.Database();
  const ClassWriterContext& context = owner.WriterContext();
  d_List& instances = *structure.Instances();
  d_List& links = *structure.Links();
  if (instances.Count() == 0 && links.Count() == 0) return;
  for (std::int32_t p = 1; p <= instances.Count(); ++p) {
    const TOID id = instances.GetOIDAt(p);
    Owned<TtqlDevInst> instance;
    try {
      instance = FetchSchemaAs<TtqlDevInst>(db, id);
    } catch (const Exception& e) {
      // The instance did not load, so its id in text form takes the place of the name.
      class_writer::LeaveOut(context, kInstanceNotWritten, OidToStr(id), id, e.what());
      continue;
    }
    // Stands outside the try, so an exception from it passes to the caller instead of being turned
    // into a left-out element here.
    WriteInstance(*instance, text, layout, context);
  }
  // Gathered once before the first link is written, and kept current by AssignLinkName while the
  // loop runs.
  std::vector<CollectedLink> collected = CollectStructureLinks(owner);
  for (std::int32_t p = 1; p <= links.Count(); ++p) {
    const TOID id = links.GetOIDAt(p);
    // Declared outside the try so that the handler can name the link; it is still empty if the
    // load failed, and NameOrId then gives the id.
    std::string name;
    try {
      Owned<TtqlLink> link = FetchSchemaAs<TtqlLink>(db, id);
      name = link->NameText();
      // An override keeps the name it shares with the link it redefines: "override link L" finds
      // that link by name when the text is read back.
      const bool overrides = link->Attribute() != 0 && OidIsAssigned(link->Reference()->GetTarget());
      // A link is renamed if it has no name, or if its generated name is also used by another link
      // here or in a superclass. With an inherited Link_1, an own Link_1 becomes the next free
      // one. A duplicate name that does not have the generated form is left as it is.
      if (name.empty() || (!overrides && IsDefaultLinkName(name) && !IsLinkNameUnique(name, id, collected)))
        AssignLinkName(*link, collected);
      name = link->NameText();
      WriteLink(*link, text, layout);
    } catch (const Exception& e) {
      class_writer::LeaveOut(context, kLinkNotWritten, class_writer::NameOrId(name, id), id, e.what());
    }
  }
}

}  // namespace tq
