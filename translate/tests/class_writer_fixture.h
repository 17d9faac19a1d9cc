#pragma once
// Classes built by hand for the class writer: options, declarations with values and comments,
// charts with states, activities, actions and transitions, structures with instances, ports and
// links, layouts and icons; and the written text of a class as one string, lines ended by "\n".
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <tq/base/memos.h>
#include <tq/base/text_writer.h>
#include <tq/lang/expression.h>
#include <tq/model/model_class.h>
#include <tq/model/option_letters.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/class_writer.h>

#include "section_fixture.h"

namespace tq::testing {

class WriterTest : public SectionTest {
 protected:
  template <class T>
  Owned<T> Get(TOID id) {
    return db.FetchOwnedAs<T>(id);
  }

  // A class with its own option letters ("HEGI" hybrid, elementary, global, isolated ...).
  TOID NewClass(const std::string& name, const std::string& options, TOID superclass = NullOid) {
    const TOID c = MakeClass(name, {}, superclass);
    Owned<TActiveDynObjectClass> cls = Get<TActiveDynObjectClass>(c);
    cls->SetKindCode(options);
    cls->SetAttribute(options::OwnOptionsBit);
    cls->Update();
    return c;
  }
  // A stored expression (or statement list) read under the class's scope.
  TOID Expr(TOID cls, const std::string& text) {
    Owned<TActiveDynObjectClass> c = Get<TActiveDynObjectClass>(cls);
    std::unique_ptr<TVarProcessor> scope = scopes.MakeScope(*c);
    std::string msg;
    Owned<TExpression> e = Own(TExpression::ParseText(text, &db, msg, scope.get()));
    EXPECT_TRUE(e) << text << ": " << msg;
    if (e && OidIsNull(e->Oid())) e->Insert();
    return e ? e->Oid() : NullOid;
  }
  void Statements(TOID cls, d_List* list, const std::string& text) {
    Owned<TActiveDynObjectClass> c = Get<TActiveDynObjectClass>(cls);
    std::unique_ptr<TVarProcessor> scope = scopes.MakeScope(*c);
    TAlgStmProc proc(scope.get());
    EXPECT_TRUE(proc.ParseText(list, text)) << text << ": " << proc.Message();
  }
  // A variable with an optional value (read under the class's scope) and comment lines.
  template <class V>
  TOID Var(TOID cls, const std::string& name, const std::string& value = "", const Lines& comment = {},
           std::uint16_t typeCode = 1) {
    const TOID id = Add<V>(cls, name, typeCode);
    if constexpr (std::is_same_v<V, TConstant>) {
      // The section's helper keeps constants with the states.
      Change<TActiveDynObjectClass>(cls, [&](TActiveDynObjectClass& c) {
        c.SL()->RemoveOID(id);
        c.CL()->Append(Get<V>(id).get());
      });
    }
    Owned<V> v = Get<V>(id);
    if (!value.empty()) v->SetInitOid(Expr(cls, value));
    v->Comment()->Lines() = comment;
    v->Update();
    return id;
  }
  void Comment(TOID id, const Lines& lines) {
    Owned<TNamedObject> o = Get<TNamedObject>(id);
    o->Comment()->Lines() = lines;
    o->Update();
  }
  template <class T, class F>
  void Change(TOID id, F f) {
    Owned<T> o = Get<T>(id);
    f(*o);
    o->Update();
  }

  // --- Charts ---------------------------------------------------------------------------------------
  TOID State(TOID cls, const std::string& name, const std::string& kind = "  ") {
    Owned<TActiveDynObjectClass> c = Get<TActiveDynObjectClass>(cls);
    Owned<TBChartNode> n = MakeOwned<TBChartNode>(&db);
    n->SetNameText(name);
    n->SetKindCode(kind);
    n->Insert();
    c->Chart()->NL()->Append(n.get());
    c->Update();
    return n->Oid();
  }
  TOID Transition(TOID cls, const std::string& name, const std::string& kind, TOID from, TOID to) {
    Owned<TActiveDynObjectClass> c = Get<TActiveDynObjectClass>(cls);
    Owned<TTransition> t = MakeOwned<TTransition>(&db);
    t->SetNameText(name);
    t->SetKindCode(kind);
    t->FromNode()->SetTarget(from);
    t->ToNode()->SetTarget(to);
    t->Insert();
    c->Chart()->Transitions()->Append(t.get());
    c->Update();
    return t->Oid();
  }
  // A stored actual parameter of ofClass's parameter param, the value parsed in cls, appended to the
  // actual parameters of inst.
  void AppendActual(TActiveDynObject& inst, TOID cls, TtqADOClass& ofClass, const std::string& param,
                    const std::string& value) {
    Owned<TAParameter> ap = MakeOwned<TAParameter>(&db);
    ap->Parameter()->SetTarget(ofClass.FindVariableOid(param));
    ap->SetValueOid(Expr(cls, value));
    ap->Insert();
    inst.ActualParams()->Append(ap.get());
  }
  // An activity of class of, named name, with actual parameters "param=value".
  TOID Activity(TOID cls, const std::string& name, TOID of,
                const std::vector<std::pair<std::string, std::string>>& actuals) {
    Owned<TActiveDynObject> a = MakeOwned<TActiveDynObject>(&db);
    a->SetNameText(name);
    a->ClassRef()->SetTarget(of);
    a->Insert();
    Owned<TtqADOClass> ofClass = Get<TtqADOClass>(of);
    for (const auto& [param, value] : actuals) AppendActual(*a, cls, *ofClass, param, value);
    a->Update();
    return a->Oid();
  }

  // --- Structures -----------------------------------------------------------------------------------
  // An instance with a layout and one port instance per port of its class.
  TOID Instance(TOID cls, const std::string& name, TOID of) {
    Owned<TActiveDynObjectClass> c = Get<TActiveDynObjectClass>(cls);
    Owned<TDevInst> inst = MakeOwned<TDevInst>(&db);
    inst->SetNameText(name);
    inst->ClassRef()->SetTarget(of);
    inst->Insert();
    Owned<TActiveDynObjectClass> ofClass = Get<TActiveDynObjectClass>(of);
    for (d_List* ports : {ofClass->IL(), ofClass->OL()})
      for (std::int32_t p = 1; p <= ports->Count(); ++p) {
        Owned<TVariable> classPort = Get<TVariable>(ports->GetOIDAt(p));
        Owned<TItfInst> port = MakeOwned<TItfInst>(&db);
        port->SetNameText(classPort->NameText());
        port->SetTypeCode(classPort->TypeCode());
        port->ClassPort()->SetTarget(classPort->Oid());
        port->Insert();
        inst->Ports()->Append(port.get());
      }
    inst->Update();
    c->Structure()->Instances()->Append(inst.get());
    c->Update();
    return inst->Oid();
  }
  // The port instance of an instance by name.
  TOID PortOf(TOID instance, const std::string& name) {
    Owned<TDevInst> inst = Get<TDevInst>(instance);
    for (std::int32_t p = 1; p <= inst->Ports()->Count(); ++p) {
      Owned<TItfInst> port = Get<TItfInst>(inst->Ports()->GetOIDAt(p));
      if (port->NameText() == name) return port->Oid();
    }
    ADD_FAILURE() << "no port " << name;
    return NullOid;
  }
  TOID Link(TOID cls, const std::string& name, TOID instanceA, TOID portA, TOID instanceB, TOID portB) {
    Owned<TActiveDynObjectClass> c = Get<TActiveDynObjectClass>(cls);
    Owned<TLink> l = MakeOwned<TLink>(&db);
    l->SetNameText(name);
    l->InstanceA()->SetTarget(instanceA);
    l->PortA()->SetTarget(portA);
    l->InstanceB()->SetTarget(instanceB);
    l->PortB()->SetTarget(portB);
    l->Insert();
    c->Structure()->Links()->Append(l.get());
    c->Update();
    return l->Oid();
  }
  TOID Polyline(const std::vector<TPoint>& points) {
    Owned<TtqbPolyline> p = MakeOwned<TtqbPolyline>(&db);
    p->SetPointList(points);
    p->Insert();
    return p->Oid();
  }
  // An ".ico" file of n bytes: one image entry, the rest the image's bytes (0, 1, 2 ...).
  static std::vector<std::uint8_t> IconBytes(std::uint32_t n) {
    std::vector<std::uint8_t> b(n, 0);
    b[2] = 1;   // type icon
    b[4] = 1;   // one image
    b[6] = 16;  // 16 x 16
    b[7] = 16;
    const std::uint32_t size = n - 22;
    for (int i = 0; i < 4; ++i) b[14 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    b[18] = 22;  // the image follows the entry
    for (std::uint32_t i = 22; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
  }
  TOID Icon(std::uint32_t n) {
    Owned<TtqbIcon> icon = MakeOwned<TtqbIcon>(&db);
    icon->SetIcon(IconBytes(n));
    icon->Insert();
    return icon->Oid();
  }
  // An open class: a stored block layout with these values.
  void Block(TOID cls, int top, int left, int height, int width, int iconX = 0, int iconY = 0) {
    Owned<TDevClassEdInf> l = MakeOwned<TDevClassEdInf>(&db);
    l->SetTop(static_cast<std::int16_t>(top));
    l->SetLeft(static_cast<std::int16_t>(left));
    l->SetHeight(static_cast<std::int16_t>(height));
    l->SetWidth(static_cast<std::int16_t>(width));
    l->SetIconX(static_cast<std::int16_t>(iconX));
    l->SetIconY(static_cast<std::int16_t>(iconY));
    l->Insert();
    Change<TActiveDynObjectClass>(cls, [&](TActiveDynObjectClass& c) { c.SetLayoutOid(l->Oid()); });
  }

  // --- Writing --------------------------------------------------------------------------------------
  static std::string Joined(TStrings& lines) {
    std::string out;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) out += lines[i] + "\n";
    if (!lines.empty() && !lines.back().empty()) out += lines.back();
    return out;
  }
  std::string Write(TOID cls, WriterSettings settings = {}, TErrorList* warnings = nullptr,
                    const std::string& replacementSuper = "") {
    TStringsTextWriter writer;
    ClassWriterContext context{&scopes, settings, warnings};
    if (replacementSuper.empty()) {
      WriteClassText(&db, cls, writer, context);
    } else {
      Owned<TtqlADOClass> c = Get<TtqlADOClass>(cls);
      c->SetWriterContext(context);
      c->SetReplacementSuperName(replacementSuper);
      c->WriteText(writer, settings.pragma ? &writer : nullptr);
    }
    return Joined(writer.Lines());
  }
  static WriterSettings Pragmas(bool iconsAsText = true) { return WriterSettings{iconsAsText, true}; }
  static std::string Id(TOID id) { return std::to_string(static_cast<std::int32_t>(id)); }
};

}  // namespace tq::testing

namespace tq::testing {

// The class's names with a function's formal parameters as local names, as its compile sees them.
class FunctionScope : public StoredClassScope {
 public:
  using StoredClassScope::StoredClassScope;
  d_Object* FindName(const std::string& name) override {
    for (d_Object* o : Locals())
      if (auto* v = dynamic_cast<TVariable*>(o); v != nullptr && v->NameText() == name) return o;
    return StoredClassScope::FindName(name);
  }
};

// Functions and actual parameters of instances, for the models of the round trips.
class ModelWriterTest : public WriterTest {
 protected:
  // A function of the class with formal parameters (mode in, double) and a body read in function
  // mode with the parameters as local names.
  TOID Function(TOID cls, const std::string& name, const std::vector<std::string>& params, const std::string& body) {
    Owned<TActiveDynObjectClass> c = Get<TActiveDynObjectClass>(cls);
    Owned<TFunction> f = MakeOwned<TFunction>(&db);
    f->SetNameText(name);
    f->SetResultType(1);
    f->Insert();
    std::vector<Owned<TFParam>> formals;
    for (const std::string& p : params) {
      Owned<TFParam> v = MakeOwned<TFParam>(&db);
      v->SetNameText(p);
      v->SetTypeCode(1);
      v->Insert();
      f->Params()->Append(v.get());
      formals.push_back(std::move(v));
    }
    formals.clear();
    f->Update();
    Body(cls, f->Oid(), body);
    c->Functions()->Append(f.get());
    c->Update();
    return f->Oid();
  }
  // Reads the body of the function anew, in function mode with its parameters as local names.
  void Body(TOID cls, TOID function, const std::string& body) {
    Owned<TActiveDynObjectClass> c = Get<TActiveDynObjectClass>(cls);
    Owned<TFunction> f = Get<TFunction>(function);
    auto scope = std::make_unique<FunctionScope>(&db, *c);
    std::vector<std::unique_ptr<LocalNameScope>> names;
    // The scope's local names own their entries.
    for (std::int32_t p = 1; p <= f->Params()->Count(); ++p)
      names.push_back(std::make_unique<LocalNameScope>(scope.get(), Get<TFParam>(f->Params()->GetOIDAt(p)).release()));
    TAlgStmProc proc(scope.get());
    proc.SetFunctionMode(true);
    EXPECT_TRUE(proc.ParseText(f->Body(), body)) << body << ": " << proc.Message();
    names.clear();
    f->Update();
  }
  // An actual parameter of an instance (or activity) of class of.
  void Actual(TOID instance, TOID cls, TOID of, const std::string& param, const std::string& value) {
    Owned<TActiveDynObject> inst = Get<TActiveDynObject>(instance);
    AppendActual(*inst, cls, *Get<TtqADOClass>(of), param, value);
    inst->Update();
  }
  // The lines of text between the line that ends with open and the next line (after it) that is
  // exactly close, without their indentation.
  static Lines Between(const std::string& text, const std::string& open, const std::string& close) {
    Lines out;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
      const std::string bare =
          line.substr(line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
      if (inside && bare == close) break;
      if (inside) out.push_back(bare);
      if (!inside && line.size() >= open.size() && line.compare(line.size() - open.size(), open.size(), open) == 0)
        inside = true;
    }
    return out;
  }
  static std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
  }
};

}  // namespace tq::testing
