#pragma once
// The schema records of a base: one project record, and the definitions of its classes (types),
// their attributes (fields), its named variables and its constants. All are fixed little-endian
// records of class index 0; a "text" field holds the identifier of a stored short string and a
// "list" field that of a stored list. Each record owns the in-memory objects of those fields and
// loads, stores and deletes them with itself.
//
// The schema model (schema_model.h) is built from these records; the name context TtqbeVarProc lets
// a constant's expression use the other constants of the same base by name.
#include <cstdint>
#include <initializer_list>
#include <string>

#include <tq/base/database.h>
#include <tq/base/list.h>
#include <tq/base/values.h>
#include <tq/lang/varprocessor.h>

namespace tq {

namespace schema_kind {
inline constexpr std::uint8_t Project = 10;
inline constexpr std::uint8_t TypeDef = 11;
inline constexpr std::uint8_t FieldDef = 12;
inline constexpr std::uint8_t VarDef = 13;
inline constexpr std::uint8_t ConstDef = 16;
}  // namespace schema_kind

// Names are compared on their first 32 characters (bytes).
inline constexpr std::size_t SchemaNameLength = 32;

// What the schema records share: the owned text and list parts, bound, loaded, stored and deleted
// in field order.
class TSysRecord : public d_Object {
  TQ_STORED_CLASS(TSysRecord)

 public:
  explicit TSysRecord(d_Database* db) : d_Object(db) {}
  std::uint8_t ObjClassIndex() override { return 0; }

 protected:
  ~TSysRecord() override;
  d_ChStr* NewText();
  d_List* NewList();
  // Binds a part to a stored identifier and loads it; a null (or in-memory) identifier leaves it
  // empty without touching the base.
  void BindPart(d_Object* part, TOID id);
  // Stores a part: inserted when it has no identifier yet, else updated.
  void UpdatePart(d_Object* part);
  void InsertPart(d_Object* part);
  // Deletes a part that has an identifier and leaves it without one.
  void DeletePart(d_Object* part);
  // Reads the record (at most length bytes, the rest zero); false when it does not read.
  bool ReadOwn(std::uint8_t kind, std::uint8_t* buffer, std::uint32_t length);
  void WriteOwn(std::uint8_t kind, const std::vector<std::uint8_t>& bytes);
  void CreateOwn(std::uint8_t kind, const std::vector<std::uint8_t>& bytes);
  void DeleteOwn(std::uint8_t kind);
  // The record as stored, packed from its fields and the identifiers of its parts.
  virtual std::vector<std::uint8_t> Packed() const = 0;
  // The whole record of kind ObjKind() with the given parts, in the order given: an update stores
  // the parts and rewrites a stored record (nothing for one not stored yet); an insert stores the
  // parts not stored yet and creates the record; a delete deletes the parts and then the record.
  void UpdateWithParts(std::initializer_list<d_Object*> parts);
  void InsertWithParts(std::initializer_list<d_Object*> parts);
  void DeleteWithParts(std::initializer_list<d_Object*> parts);

 private:
  std::vector<d_Object*> parts_;
};

// The project record (kind 10, 28 bytes).
class TPRJ : public TSysRecord {
  TQ_STORED_CLASS(TPRJ)

 public:
  static constexpr std::uint32_t Size = 28;
  explicit TPRJ(d_Database* db);

  d_ChStr* Name() const { return name_; }
  d_List* Lists() const { return lists_; }  // carried, not interpreted
  d_List* Constants() const { return constants_; }
  d_List* Classes() const { return classes_; }
  d_List* Variables() const { return variables_; }
  d_ChStr* Text20() const { return text20_; }  // carried, not interpreted
  d_ChStr* Text() const { return text_; }      // the project text

  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;
  std::uint8_t ObjKind() override { return schema_kind::Project; }
  std::uint32_t RecordSize() override { return Size; }

 protected:
  ~TPRJ() override = default;

 private:
  std::vector<std::uint8_t> Packed() const override;
  d_ChStr* name_;
  d_List* lists_;
  d_List* constants_;
  d_List* classes_;
  d_List* variables_;
  d_ChStr* text20_;
  d_ChStr* text_;
};

// The base of the definitions.
class TSysTqbObj : public TSysRecord {
  TQ_STORED_CLASS(TSysTqbObj)

 public:
  explicit TSysTqbObj(d_Database* db) : TSysRecord(db) {}
  // A stored copy in the same base (its own texts and lists); the caller releases it.
  virtual TSysTqbObj* Duplicate() = 0;

 protected:
  ~TSysTqbObj() override = default;
};

// A class (type) definition (kind 11, 17 bytes).
class TTDF : public TSysTqbObj {
  TQ_STORED_CLASS(TTDF)

 public:
  static constexpr std::uint32_t Size = 17;
  explicit TTDF(d_Database* db);

  d_ChStr* Name() const { return name_; }
  d_List* Fields() const { return fields_; }
  d_ChStr* Comment() const { return comment_; }
  std::uint8_t Flag = 0;
  TOID Superclass = NullOid;

  void Load() override;
  void Update() override;
  void Insert() override;
  // The name, every field definition of the list (with its own parts), the list, the comment, the
  // record.
  void Delete() override;
  TSysTqbObj* Duplicate() override;
  std::uint8_t ObjKind() override { return schema_kind::TypeDef; }
  std::uint32_t RecordSize() override { return Size; }

 protected:
  ~TTDF() override = default;

 private:
  std::vector<std::uint8_t> Packed() const override;
  d_ChStr* name_;
  d_List* fields_;
  d_ChStr* comment_;
};

// Element-type lists: the type argument of a reference or list attribute whose class selector is 0
// names a list of short strings.
bool HasElementTypeList(std::uint8_t typeCode, std::uint8_t selector, TOID argument);

// An attribute (field) definition (kind 12, 23 bytes).
class TFDF : public TSysTqbObj {
  TQ_STORED_CLASS(TFDF)

 public:
  static constexpr std::uint32_t Size = 23;
  explicit TFDF(d_Database* db);

  d_ChStr* Name() const { return name_; }
  d_ChStr* Comment() const { return comment_; }
  std::uint8_t TypeCode = 0;  // 22 and 23 read as 7 and 2
  std::uint32_t TypeArg = 0;
  std::uint8_t Secret = 0;
  std::uint8_t Selector = 0;    // class selector of codes 18, 19, 21, 27
  TOID InverseClass = NullOid;  // TTDF holding the inverse attribute
  TOID InverseField = NullOid;  // its TFDF

  void Load() override;
  void Update() override;
  void Insert() override;
  // The name, the comment, an element-type list (codes 18, 19, 21 with selector 0) with its strings,
  // the record.
  void Delete() override;
  TSysTqbObj* Duplicate() override;
  std::uint8_t ObjKind() override { return schema_kind::FieldDef; }
  std::uint32_t RecordSize() override { return Size; }

 protected:
  ~TFDF() override = default;

 private:
  std::vector<std::uint8_t> Packed() const override;
  d_ChStr* name_;
  d_ChStr* comment_;
};

// A variable definition (kind 13, 19 bytes).
class TVDF : public TSysTqbObj {
  TQ_STORED_CLASS(TVDF)

 public:
  static constexpr std::uint32_t Size = 19;
  explicit TVDF(d_Database* db);

  d_ChStr* Name() const { return name_; }
  d_ChStr* Text10() const { return text10_; }  // carried, not interpreted
  d_ChStr* Comment() const { return comment_; }
  std::uint8_t TypeCode = 0;
  std::uint32_t TypeArg = 0;
  std::uint8_t Listing = 0;
  std::uint8_t Selector = 0;

  void Load() override;
  void Update() override;
  void Insert() override;
  // The texts and the record; an element-type list stays.
  void Delete() override;
  TSysTqbObj* Duplicate() override;
  std::uint8_t ObjKind() override { return schema_kind::VarDef; }
  std::uint32_t RecordSize() override { return Size; }

 protected:
  ~TVDF() override = default;

 private:
  std::vector<std::uint8_t> Packed() const override;
  d_ChStr* name_;
  d_ChStr* text10_;
  d_ChStr* comment_;
};

// A constant definition (kind 16, 13 bytes): its value is a stored expression, which stays when the
// definition is deleted.
class TCDF : public TSysTqbObj {
  TQ_STORED_CLASS(TCDF)

 public:
  static constexpr std::uint32_t Size = 13;
  explicit TCDF(d_Database* db);

  d_ChStr* Name() const { return name_; }
  d_ChStr* Text2() const { return text2_; }
  std::uint8_t TypeCode = 0;
  TOID Expression = NullOid;

  void Load() override;
  void Update() override;
  void Insert() override;
  void Delete() override;
  // Copies the type byte too, so the copy keeps its expression type.
  TSysTqbObj* Duplicate() override;
  std::uint8_t ObjKind() override { return schema_kind::ConstDef; }
  std::uint32_t RecordSize() override { return Size; }

 protected:
  ~TCDF() override = default;

 private:
  std::vector<std::uint8_t> Packed() const override;
  d_ChStr* name_;
  d_ChStr* text2_;
};

// A class of the project's class list by name (first 32 characters, case-sensitive): the 1-based
// position and the identifier of its TTDF; id null and position = the list length when absent.
void FindTypeDefByName(d_Database* db, TPRJ* project, const std::string& name, std::uint16_t& position, TOID& id);
// A variable definition (an element of kind 13) of the variable list by name; null when absent.
void FindVarDefByName(d_Database* db, TPRJ* project, const std::string& name, TOID& id);

// The system objects of a base by stored kind: 9 a plain object, 11 TTDF, 12 TFDF, 13 TVDF, 16 TCDF,
// loaded; nullptr for any other kind. The caller releases the result.
d_Object* CreateSystemObject(d_Database* db, TOID id);

// The name context over the constants of a project record: the later of two equal names wins.
class TtqbeVarProc : public TVarProcessor {
 public:
  // The record is borrowed and must outlive the context.
  explicit TtqbeVarProc(TPRJ* project);
  ~TtqbeVarProc() override;

  d_Object* FindName(const std::string& name) override;
  std::string GetCodeName(d_Object* object) override;
  ValuePtr GetValue(d_Object* object) override;
  TExpType GetVarType(d_Object* object) override;
  d_Object* FindFunction(const std::string& name) override;
  TExpType GetFunctionType(d_Object* function) override;

 private:
  TPRJ* project_;
  std::int32_t count_;
  // The definitions handed out by FindName: expressions borrow them while the context lives.
  std::vector<Owned<TCDF>> found_;
  std::vector<TOID> evaluating_;
};

// A base that builds its own system objects: it switches the kernel's system mode on when it opens,
// and loads what the plain base cannot through CreateSystemObject.
class TSysTQBase : public d_Database {
 public:
  std::unique_ptr<d_Database> NewSameClass() const override { return std::make_unique<TSysTQBase>(); }
  bool OpenBase(const std::string& path, const std::string& keyword) override;
  d_Object* LoadObject(TOID id) override;
};

}  // namespace tq
