#pragma once
// The schema model of a base: the in-memory picture of its schema records, with the classes and
// their attributes laid out as fields of the fixed record of a user object (kind 9 with the class's
// index), the named variables and the evaluated constants. Typed user objects read and write their
// records through it; the query processors resolve names against it.
//
// Class indexes count from 1 in the order of the project's class list (0: no schema class); every
// list below keeps an empty entry at position 0 so that positions equal indexes.
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <tq/base/collection.h>
#include <tq/base/schema_access.h>
#include <tq/base/text_writer.h>
#include <tq/lang/schema_records.h>
#include <tq/lang/value.h>
#include <tq/lang/varprocessor.h>

namespace tq {

class TtqbProject;
class TtqbClass;
class TtqbAttr;
class TClassAttrProcessor;

// A set of kind codes (bit k for kind k).
using KindMask = std::uint32_t;
inline constexpr KindMask KindBit(unsigned kind) { return kind < 32 ? KindMask{1} << kind : 0; }

// Attribute type codes: the width of the field in a user-object record, the kind the code stands
// for as a collection element, the expression type, and the code that stands for a kind.
std::uint32_t AttrCodeWidth(std::uint8_t code, std::uint32_t maxLength);
std::uint8_t KindOfAttrCode(std::uint8_t code);
std::uint8_t AttrCodeOfKind(std::uint8_t kind);
TExpType ExpTypeOfAttrCode(std::uint8_t code);

class TtqbProjectElement {
 public:
  explicit TtqbProjectElement(TtqbProject* project) : project_(project) {}
  virtual ~TtqbProjectElement() = default;
  TtqbProjectElement(const TtqbProjectElement&) = delete;
  TtqbProjectElement& operator=(const TtqbProjectElement&) = delete;

  // The tagged description of the element; nothing here.
  virtual void WriteTagged(TTextWriter& /*writer*/) {}

  std::string Name;
  TtqbProject* Project() const { return project_; }

 protected:
  // "<comment>", the comment one level deeper, "</comment>"; nothing for an empty comment.
  static void WriteComment(TTextWriter& writer, const std::string& comment);

 private:
  TtqbProject* project_;
};

class TtqbVariable : public TtqbProjectElement {
 public:
  using TtqbProjectElement::TtqbProjectElement;
  std::string Comment;
  std::uint8_t TypeCode = 0;
  TExpType ExpType = nullET;
  std::uint8_t ClassIndex = 0;  // code 20: the embedded class; OQL range variables: the element class
  KindMask Kinds = 0;           // kinds admitted as elements
  ClassSet Classes;             // class indexes admitted as elements
  d_Class Element;              // element kind and class index
  d_Object* Bound = nullptr;    // an object the variable stands for (borrowed)
};

class TtqbAttr : public TtqbVariable {
 public:
  using TtqbVariable::TtqbVariable;
  TOID FieldId = NullOid;
  bool Inherited = false;
  std::int32_t Offset = 0;      // 1-based first byte in the record
  std::uint32_t MaxLength = 0;  // code 11
  std::uint16_t ArrayCode = 0;  // code 14
  bool Secret = false;
  std::int32_t Position = 0;
  std::int32_t InverseClass = 0;
  std::int32_t InverseAttr = 0;

  std::uint32_t Width() const { return AttrCodeWidth(TypeCode, MaxLength); }
  // The value at the attribute's offset in the record (empty for codes without one, and for a
  // field that does not lie wholly inside the record).
  Variant ReadValue(std::span<const std::uint8_t> record) const;
  // ReadValue of the codes it reads as a 32-bit integer (1 to 4, 18 to 21) or as a real (7, 24),
  // without making a Variant: false for any other code and for a field outside the record.
  bool ReadInt32(std::span<const std::uint8_t> record, std::int32_t& value) const;
  bool ReadReal(std::span<const std::uint8_t> record, double& value) const;
  // ReadValue of a short text (code 11) without making a Variant: the text where the record holds
  // it, or, in a base whose texts are coded, decoded into hold. False for any other code and for a
  // field outside the record.
  bool ReadShortText(std::span<const std::uint8_t> record, std::string_view& text, std::string& hold) const;
  // Stores a value at the offset; a text longer than a code-11 field is cut to its maximum length.
  // Nothing is written outside the field or the record.
  void WriteValue(std::span<std::uint8_t> record, const Variant& value) const;
  // A new attribute object built from the record (table of codes), or nullptr; the caller
  // releases it.
  d_Object* BuildObject(std::span<const std::uint8_t> record) const;
  void WriteTagged(TTextWriter& writer) override;

  // The attribute of a structure class or the "Value" pseudo-attribute.
  static std::unique_ptr<TtqbAttr> CreateForKind(TtqbProject* project, std::uint8_t cls, std::uint8_t kind);

 private:
  // The field's bytes when they lie wholly inside the record.
  std::optional<std::span<const std::uint8_t>> Field(std::span<const std::uint8_t> record) const;
};

class TtqbClass : public TtqbVariable {
 public:
  using TtqbVariable::TtqbVariable;
  std::uint8_t Index = 0;
  std::uint8_t SuperIndex = 0;
  TOID DefId = NullOid;
  std::uint32_t RecordSize = 0;
  // Position 0 empty; inherited attributes first.
  std::vector<std::unique_ptr<TtqbAttr>> Attrs;

  std::int32_t AttrCount() const { return static_cast<std::int32_t>(Attrs.size()) - 1; }
  TtqbAttr* Attr(std::int32_t position) const;
  TtqbAttr* FindAttr(const std::string& name) const;
  std::int32_t AttrIndex(const std::string& name) const;
  std::int32_t AttrIndexOfFieldId(TOID fieldId) const;
  // True when cls is a proper ancestor.
  bool IsDerivedFrom(std::uint8_t cls) const;
  void WriteTagged(TTextWriter& writer) override;
};

class TtmpClass : public TtqbClass {
 public:
  using TtqbClass::TtqbClass;
};

// The class of an OQL structure result: no definition, no name, record size 0.
class TstructClass : public TtmpClass {
 public:
  using TtmpClass::TtmpClass;
};

class TtqbVar : public TtqbVariable {
 public:
  using TtqbVariable::TtqbVariable;
  TOID RootId = NullOid;  // the base's named root of the same name
};

class TtqbConst : public TtqbProjectElement {
 public:
  using TtqbProjectElement::TtqbProjectElement;
  std::string Text2;
  std::uint8_t TypeCode = 0;
  ValuePtr Value;
};

// Raised for schema records that cannot be one schema (a class chain that runs in a circle).
class TSchemaError : public tqb_Error {
 public:
  using tqb_Error::tqb_Error;
};

class TtqbProject : public UserSchema {
 public:
  // Binds the project record of the base and loads the model from it.
  explicit TtqbProject(d_Database* db);
  ~TtqbProject() override;
  TtqbProject(const TtqbProject&) = delete;
  TtqbProject& operator=(const TtqbProject&) = delete;

  d_Database* Database() const { return db_; }
  TPRJ* Record() const { return record_.get(); }
  const std::string& ProjectName() const { return name_; }
  const std::string& ProjectText() const { return text_; }
  std::int32_t ClassCount() const { return static_cast<std::int32_t>(classes_.size()) - 1; }
  TtqbClass* Class(std::int32_t index) const;
  const std::vector<std::unique_ptr<TtqbVar>>& Variables() const { return variables_; }
  const std::vector<std::unique_ptr<TtqbConst>>& Constants() const { return constants_; }

  std::uint8_t FindClassIndex(const std::string& name) const;     // 0 when none
  std::uint8_t ClassIndexOfId(TOID defId) const;                  // 0 when none
  std::int32_t FindVariableIndex(const std::string& name) const;  // -1 when none
  ClassSet SubclassSet(std::uint8_t cls) const;
  // The element type that a class selector and a type argument admit.
  d_Class ElementTypeOf(std::uint8_t selector, std::uint32_t argument, ClassSet& classes, KindMask& kinds) const;
  // A new structure class with one attribute per (name, kind, class index); its index. Raises
  // TSchemaError when no class index is left.
  std::uint8_t RegisterStructClass(const std::vector<std::tuple<std::string, std::uint8_t, std::uint8_t>>& attrs);
  // The kept attribute context for a class (or, with index 0, for elements of a kind).
  TClassAttrProcessor* GetClassProcessor(std::uint8_t kind, std::uint8_t cls);
  // --- UserSchema ----------------------------------------------------------------------------------
  TtqbProject* Project() override { return this; }
  std::optional<std::uint32_t> RecordSizeOf(std::uint8_t cls) override;
  std::int32_t AttrCountOf(std::uint8_t cls) override;
  std::int32_t AttrOffsetOf(std::uint8_t cls, std::int32_t position) override;
  Variant ReadAttrValue(std::uint8_t cls, std::int32_t position, std::span<const std::uint8_t> record) override;
  void WriteAttrValue(std::uint8_t cls, std::int32_t position, std::span<std::uint8_t> record,
                      const Variant& value) override;
  d_Object* BuildAttrObject(std::uint8_t cls, std::int32_t position, std::span<const std::uint8_t> record) override;
  std::optional<InverseAttribute> InverseAttributeOf(d_Database& db, std::int32_t cls, std::int32_t attr) override;
  ClassSet SubclassSet(d_Database& db, std::uint8_t cls) override;

 private:
  // What the model takes from one field definition, read once however many classes inherit it.
  struct FieldInfo {
    TOID id = NullOid;
    std::string name, comment;
    std::uint8_t code = 0, selector = 0;
    std::uint32_t arg = 0;
    bool secret = false;
    TOID inverseClass = NullOid, inverseField = NullOid;
    bool typed = false;  // element type worked out
    d_Class element;
    ClassSet classes;
    KindMask kinds = 0;
    std::uint8_t classIndex = 0;
  };
  // One class definition: its superclass and its own fields.
  struct DefInfo {
    bool isTypeDef = false;
    TOID super = NullOid;
    std::vector<FieldInfo> fields;
  };
  void Load();
  DefInfo& Def(TOID id);
  void BuildAttributes(TtqbClass& cls);
  std::unique_ptr<TtqbAttr> MakeAttr(bool inherited, FieldInfo& field);
  void ResolveInverse(TtqbAttr& attr);
  void LoadVariables();
  void LoadConstants();

  d_Database* db_;
  Owned<TPRJ> record_;
  std::string name_;
  std::string text_;
  std::vector<std::unique_ptr<TtqbClass>> classes_;
  std::vector<std::unique_ptr<TClassAttrProcessor>> processors_;
  std::vector<std::unique_ptr<TtqbVar>> variables_;
  std::vector<std::unique_ptr<TtqbConst>> constants_;
  // The TTDF identifiers of the class list, by position.
  std::vector<TOID> classDefs_;
  // Definitions read while loading (dropped when the load ends).
  std::unordered_map<TOID, std::unique_ptr<DefInfo>> defs_;
  std::unordered_map<TOID, const FieldInfo*> fields_;
};

// The name context over the attributes of one class, or over the single pseudo-attribute "Value"
// of elements of a plain kind. Names resolve to the model's TtqbAttr objects wrapped as d_Objects.
class TClassAttrProcessor : public TVarProcessor {
 public:
  // Raises ToqlError "TClassAttrProcessor: SD=<kind>" for index 0 and a kind whose class is no
  // stored value class. The context serves the given model (a private one of a query processor),
  // else the base's own.
  TClassAttrProcessor(d_Database* db, std::uint8_t cls, std::uint8_t kind, TtqbProject* project = nullptr);
  ~TClassAttrProcessor() override;

  std::uint8_t ClassIndex() const { return cls_; }
  std::uint8_t Kind() const { return kind_; }
  // The attribute a name object found here stands for, or nullptr.
  TtqbAttr* AttrOf(d_Object* object) const;

  d_Object* FindName(const std::string& name) override;
  d_Object* FindCompoundName(const std::vector<std::string>& parts) override;
  TExpType GetVarType(d_Object* object) override;
  std::string GetCodeName(d_Object* object) override;
  ValuePtr GetValue(d_Object* object) override;

 private:
  d_Object* NameObject(TtqbAttr* attr);
  TtqbProject* project_ = nullptr;
  TtqbClass* class_ = nullptr;
  std::uint8_t cls_;
  std::uint8_t kind_;
  std::unique_ptr<TtqbAttr> value_;  // the pseudo-attribute of index 0
  // One in-memory name object per attribute handed out (borrowed by expression nodes).
  std::vector<std::pair<TtqbAttr*, Owned<d_Object>>> names_;
  std::vector<Owned<d_Object>> qualified_;
};

// The query error of the schema layer.
class ToqlError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tq
