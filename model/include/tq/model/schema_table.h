#pragma once
// The project schema as data: the 53 stored classes with their fixed class codes, parents, record
// sizes and own fields. Every field has one of a few kinds, and one engine (TSchemaObject) gives each
// kind its life under load, write, create, delete, copy and clear; a class only names its fields
// here. The table is checked at compile time: each class's own fields start where its parent's
// record ends, follow one another without gaps and end at the class's record size.
//
// Records are packed little-endian; a subclass record is the parent record followed by the
// subclass's own fields, so a field keeps its offset in every descendant.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tq::schema {

enum class FieldKind : std::uint8_t {
  I16,       // signed 16-bit scalar
  U16,       // unsigned 16-bit scalar
  I32,       // signed 32-bit scalar
  Byte,      // unsigned byte scalar
  Bool,      // boolean byte (0 or 1)
  Char,      // character byte
  Real,      // 64-bit IEEE real
  KindCode,  // 8 bytes: length byte and up to 7 coded characters
  Part,      // owned part: created with the owner, kept loaded, stored, copied and deleted with it
  Tree,      // owned id of a stored expression tree (copied as a stored copy of the tree)
  OwnedId,   // owned id of another stored object (copied as a stored copy of the object)
  Ref,       // reference part: the target is never copied or deleted with the owner
  PlainId,   // plain reference id: copied unchanged, never deleted with the owner
  LeftSide,  // left side of an equation: a plain id on delete, a stored copy of its tree on copy
};

// The class of an owned part.
enum class PartKind : std::uint8_t {
  None,
  String,      // d_String
  SMemo,       // d_SMemo
  AMemo,       // d_AMemo
  List,        // d_List whose elements go with it while lists own their elements
  SharedList,  // d_List that never owns its elements, whatever the own-elements switch says
  Schema,      // an object of the schema class partCode
};

struct FieldDef {
  std::string_view name;
  std::uint16_t offset;
  FieldKind kind;
  PartKind part = PartKind::None;
  std::uint8_t partCode = 0;
};

struct ClassDef {
  std::uint8_t code = 0;
  std::string_view name;
  std::uint8_t parent = 0;  // 0: d_Object
  std::uint16_t size = 0;
  std::span<const FieldDef> fields;  // own fields only
};

inline constexpr std::uint8_t FirstCode = 1;
inline constexpr std::uint8_t LastCode = 53;

constexpr std::uint16_t WidthOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::I16:
    case FieldKind::U16: return 2;
    case FieldKind::Byte:
    case FieldKind::Bool:
    case FieldKind::Char: return 1;
    case FieldKind::Real:
    case FieldKind::KindCode: return 8;
    default: return 4;
  }
}

namespace fields {
using K = FieldKind;
using P = PartKind;
constexpr FieldDef Scalar(std::string_view n, std::uint16_t at, K k) { return {n, at, k}; }
constexpr FieldDef Part(std::string_view n, std::uint16_t at, P p, std::uint8_t code = 0) {
  return {n, at, K::Part, p, code};
}
constexpr FieldDef List(std::string_view n, std::uint16_t at) { return Part(n, at, P::List); }
constexpr FieldDef Ref(std::string_view n, std::uint16_t at) { return {n, at, K::Ref}; }
constexpr FieldDef Tree(std::string_view n, std::uint16_t at) { return {n, at, K::Tree}; }
constexpr FieldDef Owned(std::string_view n, std::uint16_t at) { return {n, at, K::OwnedId}; }

inline constexpr FieldDef Project[] = {Part("Name", 0, P::String),
                                       Ref("ModelClass", 4),
                                       Part("RootInstance", 8, P::Schema, 13),
                                       Part("Memo", 12, P::AMemo),
                                       Scalar("VersionMajor", 16, K::Byte),
                                       Scalar("VersionMinor", 17, K::Byte),
                                       Scalar("NoBuild", 18, K::Bool)};
inline constexpr FieldDef NamedObject[] = {Part("Name", 0, P::String), Scalar("Attribute", 4, K::I32),
                                           Ref("Reference", 8), Scalar("KindCode", 12, K::KindCode),
                                           Part("Comment", 20, P::SMemo)};
inline constexpr FieldDef ActiveDynObjectClass[] = {Scalar("Imported", 24, K::Bool),
                                                    Ref("Owner", 25),
                                                    List("IL", 29),
                                                    List("OL", 33),
                                                    List("AuxList1", 37),
                                                    List("AuxList2", 41),
                                                    List("PL", 45),
                                                    List("SL", 49),
                                                    List("CL", 53),
                                                    List("Functions", 57),
                                                    Part("Chart", 61, P::Schema, 31),
                                                    Part("Equations", 65, P::Schema, 34),
                                                    List("LocalClasses", 69),
                                                    Part("Structure", 73, P::Schema, 7),
                                                    List("ExtraItems", 77),
                                                    Owned("IconOid", 81),
                                                    Owned("LayoutOid", 85)};
inline constexpr FieldDef DevClass[] = {Owned("BC", 89), List("LBC", 93), List("LCF", 97)};
inline constexpr FieldDef LocalStructure[] = {Ref("Owner", 0), List("Instances", 4), List("Links", 8)};
inline constexpr FieldDef DevClassEdInf[] = {Scalar("Top", 0, K::I16),    Scalar("Left", 2, K::I16),
                                             Scalar("Height", 4, K::I16), Scalar("Width", 6, K::I16),
                                             Scalar("IconX", 8, K::I16),  Scalar("IconY", 10, K::I16)};
inline constexpr FieldDef VisNamedObject[] = {Scalar("X", 24, K::I16), Scalar("Y", 26, K::I16)};
inline constexpr FieldDef AParameter[] = {Ref("Parameter", 0), Tree("ValueOid", 4)};
inline constexpr FieldDef ActiveDynObject[] = {Ref("ClassRef", 28), List("ActualParams", 32)};
inline constexpr FieldDef DevInst[] = {Part("Layout", 36, P::Schema, 9), List("Ports", 40)};
inline constexpr FieldDef Link[] = {Ref("InstanceA", 24), Ref("InstanceB", 28), Ref("PortA", 32), Ref("PortB", 36),
                                    Owned("PolylineOid", 40)};
inline constexpr FieldDef Variable[] = {Scalar("TypeCode", 28, K::U16), Owned("TypeDefOid", 30), Tree("InitOid", 34),
                                        Scalar("Side", 38, K::Byte), Scalar("Disp", 39, K::Real)};
inline constexpr FieldDef ItfInst[] = {Ref("ClassPort", 47)};
inline constexpr FieldDef FParam[] = {Scalar("Mode", 47, K::Byte)};
inline constexpr FieldDef SParam[] = {Ref("Signal", 47)};
inline constexpr FieldDef Function[] = {
    List("Params", 24), List("Locals", 28),  Scalar("ResultType", 32, K::U16), Owned("ResultTypeDefOid", 34),
    List("Body", 38),   Owned("TextOid", 42)};
inline constexpr FieldDef Behavior[] = {Ref("Owner", 24), List("Params", 28), List("Variables", 32),
                                        List("Functions", 36)};
inline constexpr FieldDef BChart[] = {List("NL", 40), List("Transitions", 44),
                                      FieldDef{"InitialNodeOid", 48, K::PlainId}, Part("Position", 52, P::Schema, 39),
                                      Scalar("Reserved", 56, K::I16)};
inline constexpr FieldDef Behav[] = {Ref("Owner", 0)};
inline constexpr FieldDef BehavChart[] = {List("NL", 4), List("Transitions", 8), Ref("InitialNode", 12),
                                          Part("Position", 16, P::Schema, 39), Scalar("Reserved", 20, K::I16)};
inline constexpr FieldDef BChartNode[] = {List("EntryActions", 28), List("ExitActions", 32), Ref("Behavior", 36),
                                          Ref("Activity", 40), Part("Layout", 44, P::Schema, 40)};
inline constexpr FieldDef Transition[] = {
    Ref("FromNode", 24), Ref("ToNode", 28),        Tree("GuardOid", 32),
    Ref("Signal", 36),   List("SignalParams", 40), Tree("AfterOid", 44),
    Tree("WhenOid", 48), List("Actions", 52),      Part("Layout", 56, P::Schema, 41)};
inline constexpr FieldDef EquationsSet[] = {List("EquationList", 4), Part("Unknowns", 8, P::SharedList),
                                            List("Initials", 12)};
inline constexpr FieldDef CFunction[] = {List("EquationList", 40), List("Unknowns", 44)};
inline constexpr FieldDef Equation[] = {Scalar("Kind", 24, K::Char), Ref("Owner", 25),
                                        FieldDef{"LeftOid", 29, K::LeftSide}, Tree("RightOid", 33)};
inline constexpr FieldDef CSuperposition[] = {List("Items", 24)};
inline constexpr FieldDef Position[] = {Scalar("X", 0, K::I16), Scalar("Y", 2, K::I16)};
inline constexpr FieldDef NodeEdInf[] = {Scalar("Height", 4, K::I16),     Scalar("Width", 6, K::I16),
                                         Scalar("NoteLeft", 8, K::I16),   Scalar("NoteTop", 10, K::I16),
                                         Scalar("NoteWidth", 12, K::I16), Scalar("NoteHeight", 14, K::I16)};
inline constexpr FieldDef TransEdInf[] = {Owned("PolylineOid", 0), Scalar("NoteLeft", 4, K::I16),
                                          Scalar("NoteTop", 6, K::I16), Scalar("NoteWidth", 8, K::I16),
                                          Scalar("NoteHeight", 10, K::I16)};
inline constexpr FieldDef AssignStm[] = {Ref("Target", 0), Tree("ExprOid", 4)};
inline constexpr FieldDef ProcCall[] = {Ref("Proc", 0), List("Args", 4), Scalar("ProcCode", 8, K::U16)};
inline constexpr FieldDef LoopStm[] = {Owned("LoopVarOid", 0), Tree("FromOid", 4), Tree("ToOid", 8),
                                       Tree("WhileOid", 12), List("Body", 16)};
inline constexpr FieldDef IfAlt[] = {Tree("CondOid", 0), List("Stms", 4)};
inline constexpr FieldDef IfStm[] = {List("Alts", 0), List("ElseStms", 4)};
inline constexpr FieldDef CaseStm[] = {Ref("Selector", 0), List("Alts", 4), List("Others", 8)};
inline constexpr FieldDef WhenAlt[] = {List("Choices", 0), List("Stms", 4)};
inline constexpr FieldDef ExitStm[] = {Tree("CondOid", 0)};
inline constexpr FieldDef ReturnStm[] = {Tree("ExprOid", 0)};
inline constexpr FieldDef SendStm[] = {Ref("Signal", 0), List("Args", 4)};
inline constexpr FieldDef Comment[] = {Part("Text", 0, P::String)};
}  // namespace fields

// The class table, indexed by class code (row 0 is empty).
inline constexpr std::array<ClassDef, LastCode + 1> Classes = {{
    {},
    {1, "TProject", 0, 19, fields::Project},
    {2, "TNamedObject", 0, 24, fields::NamedObject},
    {3, "TActiveDynObjectClass", 2, 89, fields::ActiveDynObjectClass},
    {4, "TLocalClass", 3, 89, {}},
    {5, "TDevClass", 3, 101, fields::DevClass},
    {6, "TLocalStructure", 0, 12, fields::LocalStructure},
    {7, "TDevStr", 6, 12, {}},
    {8, "TEdInf", 0, 0, {}},
    {9, "TDevClassEdInf", 8, 12, fields::DevClassEdInf},
    {10, "TVisNamedObject", 2, 28, fields::VisNamedObject},
    {11, "TAParameter", 0, 8, fields::AParameter},
    {12, "TActiveDynObject", 10, 36, fields::ActiveDynObject},
    {13, "TDevInst", 12, 44, fields::DevInst},
    {14, "TLink", 2, 44, fields::Link},
    {15, "TVariable", 10, 47, fields::Variable},
    {16, "TPhaseVar", 15, 47, {}},
    {17, "TConstant", 15, 47, {}},
    {18, "TItfComp", 16, 47, {}},
    {19, "TItfInst", 18, 51, fields::ItfInst},
    {20, "TInput", 18, 47, {}},
    {21, "TOutput", 18, 47, {}},
    {22, "TParameter", 15, 47, {}},
    {23, "TState", 15, 47, {}},
    {24, "TFParam", 15, 48, fields::FParam},
    {25, "TSParam", 15, 51, fields::SParam},
    {26, "TLVar", 15, 47, {}},
    {27, "TFunction", 2, 46, fields::Function},
    {28, "TBehavior", 2, 40, fields::Behavior},
    {29, "TBChart", 28, 58, fields::BChart},
    {30, "TBehav", 0, 4, fields::Behav},
    {31, "TBehavChart", 30, 22, fields::BehavChart},
    {32, "TBChartNode", 10, 48, fields::BChartNode},
    {33, "TTransition", 2, 60, fields::Transition},
    {34, "TEquationsSet", 30, 16, fields::EquationsSet},
    {35, "TCFunction", 28, 48, fields::CFunction},
    {36, "TEquation", 2, 37, fields::Equation},
    {37, "TCSuperposition", 2, 28, fields::CSuperposition},
    {38, "TStatement", 0, 0, {}},
    {39, "TPosition", 0, 4, fields::Position},
    {40, "TNodeEdInf", 39, 16, fields::NodeEdInf},
    {41, "TTransEdInf", 0, 12, fields::TransEdInf},
    {42, "TAssignStm", 38, 8, fields::AssignStm},
    {43, "TProcCall", 38, 10, fields::ProcCall},
    {44, "TLoopParam", 15, 47, {}},
    {45, "TLoopStm", 38, 20, fields::LoopStm},
    {46, "TIfAlt", 38, 8, fields::IfAlt},
    {47, "TIfStm", 38, 8, fields::IfStm},
    {48, "TCaseStm", 38, 12, fields::CaseStm},
    {49, "TWhenAlt", 38, 8, fields::WhenAlt},
    {50, "TExitStm", 38, 4, fields::ExitStm},
    {51, "TReturnStm", 38, 4, fields::ReturnStm},
    {52, "TSendStm", 38, 8, fields::SendStm},
    {53, "TComment", 38, 4, fields::Comment},
}};

constexpr bool IsCode(unsigned code) { return code >= FirstCode && code <= LastCode; }

// True when the class code inherits from (or is) the class code base.
constexpr bool Inherits(unsigned code, unsigned base) {
  if (!IsCode(code) || !IsCode(base)) return false;
  for (unsigned c = code; c != 0; c = Classes[c].parent)
    if (c == base) return true;
  return false;
}

// Every field of a class, its ancestors' first: the class's whole record in field order.
inline constexpr std::size_t MaxFields = 25;
struct FlatClass {
  std::uint8_t count = 0;
  std::array<const FieldDef*, MaxFields> fields{};
  constexpr const FieldDef& operator[](std::size_t i) const { return *fields[i]; }
};

namespace detail {
consteval std::array<FlatClass, LastCode + 1> Flatten() {
  std::array<FlatClass, LastCode + 1> out{};
  for (unsigned code = FirstCode; code <= LastCode; ++code) {
    std::array<unsigned, 8> chain{};
    unsigned depth = 0;
    for (unsigned c = code; c != 0; c = Classes[c].parent) chain[depth++] = c;
    FlatClass& flat = out[code];
    while (depth > 0) {
      for (const FieldDef& f : Classes[chain[--depth]].fields) flat.fields[flat.count++] = &f;
    }
  }
  return out;
}
}  // namespace detail

inline constexpr std::array<FlatClass, LastCode + 1> Flat = detail::Flatten();

constexpr std::uint16_t RecordSizeOf(unsigned code) { return IsCode(code) ? Classes[code].size : 0; }

// The class code of a class name (a compile error when the name is not in the table).
consteval std::uint8_t CodeOf(std::string_view name) {
  for (const ClassDef& c : Classes)
    if (c.code != 0 && c.name == name) return c.code;
  throw "not a class of the project schema";
}

// The position of a field in the class's whole record (a compile error when there is none).
consteval int SlotOf(unsigned code, std::string_view name) {
  const FlatClass& flat = Flat[code];
  // The class's own field wins over an inherited one of the same name.
  for (int i = flat.count - 1; i >= 0; --i)
    if (flat[static_cast<std::size_t>(i)].name == name) return i;
  throw "no such field in the class";
}

namespace detail {
consteval bool Valid() {
  for (unsigned code = FirstCode; code <= LastCode; ++code) {
    const ClassDef& c = Classes[code];
    if (c.code != code) return false;
    if (c.parent >= code && c.parent != 0) return false;  // parents come first in the table
    std::uint16_t at = c.parent == 0 ? 0 : Classes[c.parent].size;
    for (const FieldDef& f : c.fields) {
      if (f.offset != at) return false;
      if ((f.kind == FieldKind::Part) != (f.part != PartKind::None)) return false;
      if (f.part == PartKind::Schema && !IsCode(f.partCode)) return false;
      at = static_cast<std::uint16_t>(at + WidthOf(f.kind));
    }
    if (at != c.size) return false;
    if (Flat[code].count > MaxFields) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::Valid(), "the schema table is not contiguous");

inline constexpr std::uint16_t MaxRecordSize = [] {
  std::uint16_t m = 0;
  for (const ClassDef& c : Classes) m = c.size > m ? c.size : m;
  return m;
}();

}  // namespace tq::schema
