#include <tq/shell/name_snapshot.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <utility>

#include <tq/model/chart.h>
#include <tq/model/chart_lookup.h>
#include <tq/model/ide_var.h>
#include <tq/model/model_class.h>
#include <tq/model/project.h>
#include <tq/model/schema_database.h>
#include <tq/project/ide_class.h>
#include <tq/project/tide_base.h>

namespace tq {

namespace {

// A place of the walk: an instance (none for the model class itself), the class it instantiates,
// its dotted name, and the classes on the path down to it, itself included.
struct WalkItem {
  TOID instance = NullOid;
  Owned<TtqADOClass> cls;
  std::string name;
  std::vector<std::pair<const d_Database*, TOID>> path;
};

std::string Dotted(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "." + name;
}

bool OnPath(const WalkItem& item, const TtqADOClass& cls) {
  for (const auto& [db, id] : item.path)
    if (db == &cls.Db() && id == cls.Oid()) return true;
  return false;
}

// The instances below a place, in the walk's order: the activities of the chart's states, each
// named after its state, then the component instances of the structure.
std::vector<WalkItem> Children(const WalkItem& item) {
  std::vector<WalkItem> children;
  auto add = [&](TOID instance, Owned<TtqADOClass> cls, const std::string& name) {
    WalkItem child{instance, nullptr, Dotted(item.name, name), item.path};
    // A class met again on its own path has no end; nothing below it is walked.
    if (cls && !OnPath(item, *cls)) {
      child.path.emplace_back(&cls->Db(), cls->Oid());
      child.cls = std::move(cls);
    }
    children.push_back(std::move(child));
  };
  TtqADOClass& cls = *item.cls;
  if (cls.IsHybrid()) {
    for (Owned<TtqBChartNode>& node : ListChartNodes(cls.Chart(), 4)) {
      Owned<TActiveDynObject> activity = FetchSchemaAs<TActiveDynObject>(&node->Db(), node->Activity()->GetTarget());
      if (activity) add(activity->Oid(), ClassNamedBy(*activity->ClassRef()), node->NameText());
    }
  }
  if (cls.IsComposite())
    for (Owned<TDevInst>& inst : cls.GetInstances(0))
      add(inst->Oid(), ClassNamedBy(*inst->ClassRef()), inst->NameText());
  return children;
}

bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsNameByte(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// The end of the run of name bytes from i.
std::size_t WordEnd(const std::string& s, std::size_t i) {
  while (i < s.size() && IsNameByte(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// The value of a name=value line with every dotted name that begins with a renamed one replaced;
// the line itself when it is no such line.
std::string Renamed(const std::string& line, const std::map<std::string, std::string>& renamed) {
  const std::size_t eq = line.find('=');
  const std::size_t first = line.find_first_not_of(" \t");
  if (eq == std::string::npos || first == eq || line[first] == ';' || line[first] == '#') return line;
  std::string out = line.substr(0, eq + 1);
  for (std::size_t i = eq + 1; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (!IsNameByte(c)) {
      out += line[i++];
      continue;
    }
    if (!IsNameStart(c)) {
      // A number, with its fraction: no name begins inside it.
      std::size_t j = WordEnd(line, i);
      while (j + 1 < line.size() && line[j] == '.' && IsNameByte(static_cast<unsigned char>(line[j + 1])))
        j = WordEnd(line, j + 1);
      out.append(line, i, j - i);
      i = j;
      continue;
    }
    // A dotted name: its identifiers' ends, the first, then one after each dot.
    std::vector<std::size_t> ends{WordEnd(line, i)};
    while (ends.back() + 1 < line.size() && line[ends.back()] == '.' &&
           IsNameStart(static_cast<unsigned char>(line[ends.back() + 1])))
      ends.push_back(WordEnd(line, ends.back() + 1));
    std::size_t done = i;
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
      const auto found = renamed.find(line.substr(i, *end - i));
      if (found == renamed.end()) continue;
      out += found->second;
      done = *end;
      break;
    }
    out.append(line, done, ends.back() - done);
    i = ends.back();
  }
  return out;
}

}  // namespace

void CollectNames(NameSnapshot& list, TtqADOClass& modelClass) {
  try {
    std::vector<WalkItem> stack;
    WalkItem root{NullOid, MakeOwned<TtqADOClass>(&modelClass.Db()), "", {{&modelClass.Db(), modelClass.Oid()}}};
    root.cls->SetOid(modelClass.Oid());
    root.cls->Load();
    stack.push_back(std::move(root));
    while (!stack.empty()) {
      WalkItem item = std::move(stack.back());
      stack.pop_back();
      if (OidIsAssigned(item.instance)) list.push_back({item.name, item.instance, NullOid});
      if (!item.cls) continue;
      for (Owned<TVariable>& v : item.cls->GetVariables(0)) {
        if (dynamic_cast<TConstant*>(v.get()) != nullptr) continue;
        list.push_back({Dotted(item.name, v->NameText()), v->Oid(), item.instance});
      }
      std::vector<WalkItem> children = Children(item);
      for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(std::move(*child));
    }
  } catch (const std::exception&) {
    // A class that does not load ends the walk; the names met before it still count.
  }
}

void BuildNameSnapshot(NameSnapshot& list, TideBase& base) {
  list.clear();
  try {
    TProject* header = base.PrjH();
    if (header == nullptr) return;
    if (Owned<TideADOClass> model = base.FetchOwnedAs<TideADOClass>(header->ModelClass()->GetTarget()))
      CollectNames(list, *model);
  } catch (const std::exception&) {
    // No model class that loads: no names.
  }
}

int IndexOfSnapshotEntry(const TEmNamedObj& entry, const NameSnapshot& list, int occurrence) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == entry.id && list[i].owner == entry.owner && occurrence-- == 0) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> ReadVisualModelIni(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<std::string> lines{path};
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of("\r") != std::string::npos) lines.push_back(line);
  if (in.bad()) return {};
  return lines;
}

bool ReplaceRenamedNames(std::vector<std::string>& lines, const NameSnapshot& old, const NameSnapshot& current) {
  std::map<std::string, std::string> renamed;
  std::map<std::pair<TOID, TOID>, int> seen;
  for (const TEmNamedObj& entry : old) {
    const int index = IndexOfSnapshotEntry(entry, current, seen[{entry.id, entry.owner}]++);
    if (index >= 0 && current[static_cast<std::size_t>(index)].name != entry.name)
      renamed.emplace(entry.name, current[static_cast<std::size_t>(index)].name);
  }
  if (renamed.empty()) return false;
  bool changed = false;
  for (std::string& line : lines) {
    std::string now = Renamed(line, renamed);
    if (now == line) continue;
    line = std::move(now);
    changed = true;
  }
  return changed;
}

void SyncVisualModelNames(const NameSnapshot& snapshot, TideBase& base, const std::string& path) {
  try {
    if (snapshot.empty()) return;
    std::vector<std::string> lines = ReadVisualModelIni(path);
    if (lines.empty()) return;
    lines.erase(lines.begin());
    NameSnapshot current;
    BuildNameSnapshot(current, base);
    if (!ReplaceRenamedNames(lines, snapshot, current)) return;
    const std::string written = path + ".new";
    {
      std::ofstream out(written, std::ios::binary | std::ios::trunc);
      for (const std::string& line : lines) out << line << '\n';
      out.close();
      if (!out) {
        std::remove(written.c_str());
        return;
      }
    }
    if (std::rename(written.c_str(), path.c_str()) != 0) std::remove(written.c_str());
  } catch (const std::exception&) {
    // The settings stay as they were.
  }
}

}  // namespace tq
