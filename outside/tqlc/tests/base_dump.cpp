/*
 * Renders a whole base as plain text, one line for each element, with references written as paths
 * instead of object ids. It goes over the classes twice: the first pass gives each element a path
 * in labels_, the second prints the records and looks the paths up, so a reference may point
 * forward. Printing a class covers its variables, functions, instances and links, then equations
 * unless it is hybrid, then its chart, then its local classes in the same way. Expressions are
 * rendered under whichever variable scope is current, so each part puts up its scope before it
 * asks for text.
 */
#include "base_dump.h"

#include <map>
#include <memory>
#include <sstream>

#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/model/behav_varproc.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_var.h>
#include <tq/model/model_class.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project.h>
#include <tq/model/statements.h>
#include <tq/project/project_base.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

namespace tq::tqlc::testing {

namespace {

// The separator goes before each line but the first: "a" and "b" give "a|b", and an empty list
// gives an empty string.
std::string Joined(const TStrings& lines, const char* between = "|") {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? between : "") + lines[i];
  return out;
}

class Dumper {
 public:
  // Keeps a reference, so the base must outlive the dumper.
  explicit Dumper(TtqlBase& db) : db_(db) {}

  std::string Run() {
    // Stays up until the return, so all text below is rendered under the same language setting.
    LanguageScope language("TQLKW", '"');
    std::vector<std::pair<TOID, std::string>> classes;
    for (TOID id : ElementIds(db_.CL())) classes.emplace_back(id, "");
    // The class of the model instance is reached from the header and not from the class list, so
    // it is added here. Otherwise it would not be printed, and references to it would come out as
    // "?". A base without a model has a null target and adds nothing.
    const TOID model = db_.PrjH()->ModelClass()->GetTarget();
    if (OidIsAssigned(model)) classes.emplace_back(model, "");
    // The paths of everything first, so that references name what they refer to.
    for (auto& [id, path] : classes) Label(id, "");
    {
      // Package constants and functions are rendered under the project scope. The block ends it
      // before the classes, which put up scopes of their own.
      TprjVarProc project(&db_);
      VarProcessorScope current(&project);
      Line("header name=" + db_.PrjH()->Name()->Value());
      for (TOID id : ElementIds(db_.CNL())) Variable("constant", "", id);
      for (TOID id : ElementIds(db_.FPL())) Function("", id, nullptr);
      for (TOID id : ElementIds(db_.CCL())) Line("taken " + db_.FetchOwnedAs<TNamedObject>(id)->NameText());
      // Cut keeps what stands before the first bar, so "Name|rest" gives "Name". An entry without
      // a bar is kept whole.
      for (TOID id : ElementIds(db_.LL())) Line("library " + Cut(db_.FetchOwnedAs<d_ChStr>(id)->Value()));
    }
    for (auto& [id, path] : classes) Class(id);
    TDevInst& root = *db_.PrjH()->RootInstance();
    // The actual values of the root instance are read in the project scope, since it belongs to
    // the package and not to a class.
    if (OidIsAssigned(root.ClassRef()->GetTarget())) {
      TprjVarProc project(&db_);
      VarProcessorScope current(&project);
      Line("model " + root.NameText() + " class=" + Name(root.ClassRef()->GetTarget()) + Actuals(root));
    }
    return out_.str();
  }

 private:
  // A library entry's name; its date is the file's.
  static std::string Cut(const std::string& entry) { return entry.substr(0, entry.find('|')); }
  void Line(const std::string& text) { out_ << text << "\n"; }
  // A null id gives "-", and an id outside the labelled elements gives "?". Class relies on the
  // "?" to recognise a superclass that is not in the base.
  std::string Name(TOID id) {
    if (OidIsNull(id)) return "-";
    auto found = labels_.find(id);
    return found != labels_.end() ? found->second : "?";
  }
  // Follows the same signs: "-" for no expression, "?" for an id from which none loads. A variable
  // scope must be current.
  std::string Text(TOID id) {
    if (OidIsNull(id)) return "-";
    Owned<TExpression> e = TExpression::LoadOwned(&db_, id);
    return e ? e->AsText() : "?";
  }
  std::string Comment(const d_SMemo* memo) { return Joined(memo->Lines()); }

  // Builds the paths from the outside in. Members are joined with a dot and instances and links
  // with a slash, as in "Outer.Box", "Sys/a" and "Sys/a.u".
  void Label(TOID id, const std::string& above) {
    Owned<TActiveDynObjectClass> c = db_.FetchOwnedAs<TActiveDynObjectClass>(id);
    const std::string path = above.empty() ? c->NameText() : above + "." + c->NameText();
    labels_[id] = path;
    for (d_List* list : {c->PL(), c->IL(), c->OL(), c->SL(), c->CL()})
      for (TOID v : ElementIds(list)) labels_[v] = path + "." + db_.FetchOwnedAs<TNamedObject>(v)->NameText();
    for (TOID i : ElementIds(c->Structure()->Instances())) {
      Owned<TDevInst> inst = db_.FetchOwnedAs<TDevInst>(i);
      // Set before the loop over the ports, which extends this label.
      labels_[i] = path + "/" + inst->NameText();
      for (TOID p : ElementIds(inst->Ports()))
        labels_[p] = labels_[i] + "." + db_.FetchOwnedAs<TNamedObject>(p)->NameText();
    }
    for (TOID l : ElementIds(c->Structure()->Links()))
      labels_[l] = path + "/" + db_.FetchOwnedAs<TNamedObject>(l)->NameText();
    // States carry their position, starting at 1, as in "A#1:Name", so that states with equal
    // names remain distinct. Transitions restart the count and are marked with "#>".
    int n = 0;
    for (TOID s : ElementIds(c->Chart()->NL()))
      labels_[s] = path + "#" + std::to_string(++n) + ":" + db_.FetchOwnedAs<TNamedObject>(s)->NameText();
    n = 0;
    for (TOID t : ElementIds(c->Chart()->Transitions()))
      labels_[t] = path + "#>" + std::to_string(++n) + ":" + db_.FetchOwnedAs<TNamedObject>(t)->NameText();
    for (TOID local : ElementIds(c->LocalClasses())) Label(local, path);
  }

  // The caller must have the owner's scope up, since the declaration text is rendered here.
  // Package constants come with an empty path, so their lines begin with a dot.
  void Variable(const std::string& list, const std::string& path, TOID id) {
    Owned<TVariable> v = db_.FetchOwnedAs<TVariable>(id);
    std::string line = path + "." + v->NameText() + ": " + list + " kind=" + v->KindCode() +
                       " type=" + std::to_string(v->TypeCode()) + " decl=" + TidePhaseVar::GetVarText(v.get()) +
                       " comment=" + Comment(v->Comment());
    if (list == "input" || list == "output") line += Port(*v);
    Line(line);
  }
  static std::string Port(TVariable& v) {
    std::ostringstream s;
    // The cast makes the side print as a number; a char-sized type would come out as a character.
    s << " side=" << int(v.Side()) << " disp=" << v.Disp() << " at=" << v.X() << "," << v.Y();
    return s.str();
  }

  void Function(const std::string& path, TOID id, TActiveDynObjectClass* cls) {
    Owned<TideAlgFunction> f = db_.FetchOwnedAs<TideAlgFunction>(id);
    // A class function gets its class before its source is asked for. Package functions come with
    // null and use the project scope alone.
    if (cls != nullptr) f->SetContext(cls, nullptr);
    Line(path + "." + f->NameText() + ": function kind=" + f->KindCode() + " attr=" + std::to_string(f->Attribute()) +
         " source=" + Joined(f->GetSourceText()));
  }

  // Each value starts with a space, so the result can be appended as it is, and an instance
  // without values adds nothing. For a: Part(k=g*2, x=1) it gives " Part.k=g*2 Part.x=1".
  std::string Actuals(TActiveDynObject& inst) {
    std::string out;
    for (TOID id : ElementIds(inst.ActualParams())) {
      Owned<TAParameter> a = db_.FetchOwnedAs<TAParameter>(id);
      const TOID target = a->Parameter()->GetTarget();
      // A derivative's actual value sets a derivative of an initial-value equation.
      const std::string what = labels_.count(target) != 0 ? Name(target) : "d:" + Text(target);
      out += " " + what + "=" + Text(a->ValueOid());
    }
    return out;
  }

  void Class(TOID id) {
    Owned<TActiveDynObjectClass> c = db_.FetchOwnedAs<TActiveDynObjectClass>(id);
    const std::string path = Name(id);
    const TOID super = c->Reference()->GetTarget();
    std::string superName = Name(super);
    // A superclass outside the labelled classes, such as one of the system library, becomes
    // "extern". A class without a superclass keeps "-".
    if (superName == "?") superName = "extern";
    Line(path + ": class kind=" + c->KindCode() + " attr=" + std::to_string(c->Attribute()) + " super=" + superName +
         " comment=" + Comment(c->Comment()) + " owner=" + Name(c->Owner()->GetTarget()));
    if (OidIsAssigned(c->LayoutOid())) {
      Owned<TDevClassEdInf> l = db_.FetchOwnedAs<TDevClassEdInf>(c->LayoutOid());
      std::ostringstream s;
      s << path << ": block " << l->Top() << "," << l->Left() << "," << l->Height() << "," << l->Width() << " icon at "
        << l->IconX() << "," << l->IconY();
      Line(s.str());
    }
    if (OidIsAssigned(c->IconOid())) {
      Owned<TtqbIcon> icon = MakeOwned<TtqbIcon>(&db_);
      icon->SetOid(c->IconOid());
      icon->Load();
      std::string bytes;
      for (std::uint32_t i = 0; i < icon->GetSize(); ++i) bytes += std::to_string(icon->GetData()[i]) + ",";
      Line(path + ": icon " + bytes);
    }
    // Declared outside the block because the equations below still need it after the class scope
    // has ended.
    TideClassScopes scopes;
    {
      std::unique_ptr<TVarProcessor> scope = scopes.MakeScope(*c);
      // Declared after the scope it installs, so it is destroyed first and the processor is no
      // longer current when it is freed.
      VarProcessorScope current(scope.get());
      const std::pair<d_List*, const char*> lists[] = {{c->PL(), "parameter"},
                                                       {c->IL(), "input"},
                                                       {c->OL(), "output"},
                                                       {c->SL(), "variable"},
                                                       {c->CL(), "constant"}};
      for (const auto& [list, kind] : lists)
        for (TOID v : ElementIds(list)) Variable(kind, path, v);
      for (TOID f : ElementIds(c->Functions())) Function(path, f, c.get());
      Structure(*c);
    }
    // A hybrid class has H as its first letter and is printed without an equations line.
    if (c->Letter(1) != 'H') Equations(*c, path, scopes);
    Chart(*c, path);
    for (TOID local : ElementIds(c->LocalClasses())) Class(local);
  }

  // Runs inside the scope that Class puts up, because the actual values of an instance are
  // expressions of the class that holds it.
  void Structure(TActiveDynObjectClass& c) {
    for (TOID i : ElementIds(c.Structure()->Instances())) {
      Owned<TDevInst> inst = db_.FetchOwnedAs<TDevInst>(i);
      const TDevClassEdInf& l = *inst->Layout();
      std::ostringstream s;
      s << Name(i) << ": instance class=" << Name(inst->ClassRef()->GetTarget())
        << " ref=" << Name(inst->Reference()->GetTarget()) << " attr=" << inst->Attribute() << " block=" << l.Top()
        << "," << l.Left() << "," << l.Height() << "," << l.Width() << " icon=" << l.IconX() << "," << l.IconY()
        << " at=" << inst->X() << "," << inst->Y() << Actuals(*inst);
      for (TOID p : ElementIds(inst->Ports())) {
        Owned<TItfInst> port = db_.FetchOwnedAs<TItfInst>(p);
        s << " port " << Name(port->ClassPort()->GetTarget()) << Port(*port);
      }
      Line(s.str());
    }
    for (TOID id : ElementIds(c.Structure()->Links())) {
      Owned<TLink> l = db_.FetchOwnedAs<TLink>(id);
      // An end is written as instance:port, and the class's own port has "-" for the instance. L1
      // from w to a.u in a class Sys gives "a=-:Sys.w b=Sys/a:Part.u".
      std::string line = Name(id) + ": link attr=" + std::to_string(l->Attribute()) +
                         " ref=" + Name(l->Reference()->GetTarget()) + " a=" + Name(l->InstanceA()->GetTarget()) + ":" +
                         Name(l->PortA()->GetTarget()) + " b=" + Name(l->InstanceB()->GetTarget()) + ":" +
                         Name(l->PortB()->GetTarget());
      line += Polyline(l->PolylineOid());
      Line(line);
    }
  }

  std::string Polyline(TOID id) {
    if (OidIsNull(id)) return "";
    Owned<TtqbPolyline> line = MakeOwned<TtqbPolyline>(&db_);
    line->SetOid(id);
    line->Load();
    std::string out = " line=";
    // Points (1,2) and (3,4) give " line=(1,2)(3,4)". A null id returns earlier with an empty
    // string, so a link without a line has no such field.
    for (const TPoint& p : line->Points()) out += "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
    return out;
  }

  void Equations(TActiveDynObjectClass& c, const std::string& path, TideClassScopes& scopes) {
    TideContinuous section(&db_, c.Oid(), scopes);
    section.Load();
    TStrings lines;
    {
      // Writer mode covers the equations alone. The lines are declared outside the block to
      // survive it, and the unknowns and initial text are read after it has ended.
      EquationWriterModeScope writerMode;
      lines = section.GetText();
    }
    Line(path + ": equations " + Joined(lines) + " unknown " + section.GetUnknownsText() + " initial " +
         Joined(section.GetInitialText()));
  }

  void Chart(TActiveDynObjectClass& c, const std::string& path) {
    TBehavChart& chart = *c.Chart();
    // A class with neither states nor transitions adds no chart line.
    if (chart.NL()->Count() == 0 && chart.Transitions()->Count() == 0) return;
    Owned<TtqADOClass> model = db_.FetchOwnedAs<TtqADOClass>(c.Oid());
    TideBehavVarProc scope(*model, &chart);
    VarProcessorScope current(&scope);
    TAlgStmProc proc;
    Line(path + ": chart initial=" + Name(chart.InitialNode()->GetTarget()));
    for (TOID id : ElementIds(chart.NL())) {
      Owned<TBChartNode> n = db_.FetchOwnedAs<TBChartNode>(id);
      const TNodeEdInf& l = *n->Layout();
      std::ostringstream s;
      s << Name(id) << ": state kind=" << n->KindCode() << " attr=" << n->Attribute()
        << " ref=" << Name(n->Reference()->GetTarget()) << " at=" << n->X() << "," << n->Y() << " box=" << l.X() << ","
        << l.Y() << "," << l.Height() << "," << l.Width() << " note=" << l.NoteLeft() << "," << l.NoteTop() << ","
        << l.NoteWidth() << "," << l.NoteHeight();
      if (OidIsAssigned(n->Activity()->GetTarget())) {
        Owned<TtqActiveDynObject> a = db_.FetchOwnedAs<TtqActiveDynObject>(n->Activity()->GetTarget());
        // Rendered before the state is entered, so the values of the activity are read in the
        // scope of the chart and not of the state.
        s << " do=" << Name(a->ClassRef()->GetTarget()) << Actuals(*a);
      }
      // Entry and exit actions are rendered inside the state. The LeaveState after them must
      // match, or the next state would be entered from within this one.
      scope.EnterState(n.get());
      s << " entry=" << Joined(proc.RenderList(n->EntryActions(), 0))
        << " exit=" << Joined(proc.RenderList(n->ExitActions(), 0));
      scope.LeaveState();
      Line(s.str());
    }
    for (TOID id : ElementIds(chart.Transitions())) {
      Owned<TTransition> t = db_.FetchOwnedAs<TTransition>(id);
      const TTransEdInf& l = *t->Layout();
      std::ostringstream s;
      s << Name(id) << ": transition kind=" << t->KindCode() << " attr=" << t->Attribute()
        << " ref=" << Name(t->Reference()->GetTarget()) << " from=" << Name(t->FromNode()->GetTarget())
        << " to=" << Name(t->ToNode()->GetTarget());
      // A transition is rendered from within its source state, so the guard, times, signal and
      // actions can use names of that state.
      scope.EnterStateRef(t->FromNode());
      s << " guard=" << Text(t->GuardOid()) << " when=" << Text(t->WhenOid()) << " after=" << Text(t->AfterOid());
      const TOID signal = t->Signal()->GetTarget();
      // A signal that is a labelled element prints as its path; otherwise the id is read as an
      // expression. A null id has no label and so ends as "-" through Text.
      s << " signal=" << (labels_.count(signal) != 0 ? Name(signal) : Text(signal));
      s << " actions=" << Joined(proc.RenderList(t->Actions(), 0));
      scope.LeaveState();
      s << " note=" << l.NoteLeft() << "," << l.NoteTop() << "," << l.NoteWidth() << "," << l.NoteHeight()
        << Polyline(l.PolylineOid());
      Line(s.str());
    }
  }

  TtqlBase& db_;
  // Filled by Label before the first line is printed. An element missing here is not an error and
  // prints as "?".
  std::map<TOID, std::string> labels_;
  std::ostringstream out_;
};

}  // namespace

// Each call makes a new dumper, so labels and text of one base do not carry over to the next.
std::string DumpBase(TtqlBase& db) { return Dumper(db).Run(); }

}  // namespace tq::tqlc::testing
