#pragma once
// Expression trees: every node is a persistent object of kind 18 whose class index is its node kind;
// its children are separate stored objects referenced by id from the node's record. TExpression is
// what all nodes share: the protocol of types, checks, evaluation and text, loading a node by id, deep
// copies, the stack of current name contexts and the class-wide switches of the language.
//
// Loading resolves everything evaluation needs (children, referenced objects, size expressions), so
// Evaluate never reads the base.
#include <cstdint>
#include <string>
#include <vector>

#include <tq/base/object.h>
#include <tq/base/small_blocks.h>
#include <tq/lang/ambient.h>
#include <tq/lang/experror.h>
#include <tq/lang/exptype.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typeptr.h>
#include <tq/lang/value.h>

namespace tq {

class TTypeDef;
class TVarProcessor;

// Node kinds: the class index under which a node is stored.
enum TNodeKind : std::uint8_t {
  nkOpResult = 1,
  nkLiteral = 2,
  nkVarRef = 3,
  nkFunCall = 4,
  nkMatrix = 5,
  nkVarIndexed = 6,
  nkIteration = 7,
  nkQuaVar = 8,
  nkIfExpression = 9,
  nkDerivative = 10,
};

// A value during evaluation that keeps numbers off the heap: a 32-bit integer or a real in place,
// any other value boxed, either owned or borrowed from a node that keeps it (a literal's value) and
// outlives the evaluation. None stands for "no value" (Evaluate's nullptr).
struct TEvalValue {
  enum class Kind : std::uint8_t { None, Int, Real, Boxed };
  Kind kind = Kind::None;
  std::int32_t i = 0;
  double d = 0;
  const TtqValue* value = nullptr;  // Boxed
  ValuePtr owned;                   // Boxed and owned: value points into it

  void SetInt(std::int32_t v) {
    kind = Kind::Int;
    i = v;
  }
  void SetReal(double v) {
    kind = Kind::Real;
    d = v;
  }
  void SetOwned(ValuePtr v) {
    owned = std::move(v);
    value = owned.get();
    kind = value != nullptr ? Kind::Boxed : Kind::None;
  }
  void SetBorrowed(const TtqValue* v) {
    owned.reset();
    value = v;
    kind = v != nullptr ? Kind::Boxed : Kind::None;
  }
  // A Boolean borrows one of two values that live as long as the program: a condition evaluated per
  // element makes no value of its own.
  void SetBool(bool b) { SetBorrowed(b ? &True() : &False()); }
  static const TtqValue& True();
  static const TtqValue& False();
  // The value as Evaluate gives it (a borrowed one cloned).
  ValuePtr Box() &&;
};

class TExpression : public d_Object {
  TQ_STORED_CLASS(TExpression)
 public:
  explicit TExpression(d_Database* db);

  // Nodes come from the thread's small blocks: trees are made and freed in great numbers.
  TQ_IN_SMALL_BLOCKS

  // --- The node protocol (base behaviour in the comments) ---------------------------------------
  // A new value owned by the caller, or nullptr when the node cannot be evaluated. Base: unassigned.
  virtual ValuePtr Evaluate();
  // The same value into out, numbers in place where the node can: what the operator node's
  // evaluation asks of its operands. Base: Evaluate's value, boxed.
  virtual void EvaluateInto(TEvalValue& out);
  virtual bool RefersTo(d_Object* object);  // false
  // A deep copy of the tree in the same base, already inserted; the caller releases it. Base: nullptr.
  virtual TExpression* CloneStored();
  virtual TExpType GetExpType();    // nullET
  virtual TypeDefPtr GetTypeDef();  // nullptr (scalars)
  // The type the expected-type check compares, with in def the definition whose size it compares
  // for a matrix type. Base: GetTypeDef's definition and its type, else GetExpType.
  virtual TExpType CheckedType(TypeDefPtr& def);
  // The expected-type check (raises message 0 when the node has no type).
  virtual bool CheckType(TExpType expected, TTypeDef* expectedDef);
  // Raises TExpError. Base: message 0 for a node whose stored child did not load, else true.
  virtual bool Check();
  virtual bool IsConstant();                          // false
  virtual void CollectDerivatives(TtqExpList& list);  // nothing
  // The root of the result of replacing every subtree equal to a by b. Base: b when this IsEqual a.
  virtual TExpression* Replace(TExpression* a, TExpression* b);
  virtual void CollectVars(TtqExpList& list);  // nothing

  // The node kind stored as class index (0 for the base class).
  virtual std::uint8_t NodeKind() const { return 0; }

  // --- d_Object overrides -----------------------------------------------------------------------
  // The base's text is that of the stored node with the same id ("" for the null id).
  std::string AsText() override;
  bool IsEqual(d_Object* /*other*/) override { return false; }
  void Update() override {}
  // Inserts the auxiliary objects that have no id (the node has no record of its own).
  void Insert() override;
  std::uint8_t ObjKind() override { return StaticClass().kind; }
  std::uint8_t ObjClassIndex() override { return NodeKind(); }

  // --- Fields -----------------------------------------------------------------------------------
  // The subtree calls DERIV.
  bool HasDerivCall() const { return hasDerivCall_; }
  void SetHasDerivCall(bool on) { hasDerivCall_ = on; }
  // Auxiliary objects that belong to the node (released with it, inserted with it).
  void AddAuxObject(d_Object* object) { aux_.push_back(object); }
  const std::vector<d_Object*>& AuxObjects() const { return aux_; }
  // A non-null child id did not load: the node is broken (Check raises message 0, Evaluate gives
  // nothing) instead of running with the child missing.
  bool IsBroken() const { return broken_; }

  // --- Storage, class operations -----------------------------------------------------------------
  // The node class of a node kind, nullptr for 0 and kinds above 10 or not built in.
  static const ClassInfo* ClassOfKind(std::uint8_t kind);
  // The node at id, loaded; nullptr for the null id, another kind, a class index outside 1..10 or a
  // load that fails. Raises NotAvailable for a node kind whose class is not part of the build. The
  // caller releases the result.
  static TExpression* LoadStored(d_Database* db, TOID id);
  static Owned<TExpression> LoadOwned(d_Database* db, TOID id) { return Own(LoadStored(db, id)); }
  // A new node of the same class in db, deep-copied by CopyTo and inserted; nullptr for classes that
  // are never stored. The caller releases it.
  TExpression* CopyInto(d_Database* db);
  // The id of a stored deep copy (the same id while ShareOnCopy is on; the null id when nothing loads).
  static TOID CopyStored(d_Database* db, TOID id);
  // Deletes the stored tree at id (with LoadCheck off); nothing for an id that does not load.
  static void DeleteStored(d_Database* db, TOID id);
  // Parses one expression of text into a stored tree in db (the context, when given, current for the
  // parse). Never raises for a parse error: nullptr and the parser's message.
  static TExpression* ParseText(const std::string& text, d_Database* db, std::string& message, TVarProcessor* context);

  // --- The context stack --------------------------------------------------------------------------
  // Prefer VarProcessorScope. Push: nullptr is allowed and leaves no context current.
  static void PushVarProcessor(TVarProcessor* context);
  // Takes the current context off; returns the new current one.
  static TVarProcessor* PopVarProcessor();
  static TVarProcessor* CurrentVarProcessor();
  // Pops when context is current, else removes it from the stack wherever it lies.
  static void RemoveVarProcessor(TVarProcessor* context);
  // The plain context at the bottom of the stack for the whole run.
  static TVarProcessor* DefaultVarProcessor();
  // Number of contexts below the current one.
  static std::size_t ContextStackDepth();

  // --- Class-wide switches (changed through their scopes, <tq/lang/ambient.h>) -----------------------
  static bool GetShareOnCopy();
  static bool GetLoadCheck();
  static bool GetDerivAsPrime();

  // --- Helpers -------------------------------------------------------------------------------------
  // TExpError with text n of the message table ("" outside 0..33); n = 25 returns without raising.
  static void RaiseError(int n);
  [[noreturn]] static void Raise(int n);
  static TExpType FieldTypeToExpType(int code);
  // Reads tokens until one of kinds stands outside square brackets, or the end of the text.
  static void SkipOutsideBrackets(TScaner& scanner, TLexemKinds kinds);
  // Compatibility of two stored value types with the ids of their type definitions in their bases.
  static bool TypesCompatible(d_Database* db1, d_Database* db2, TExpType type1, TOID def1, TExpType type2, TOID def2);
  // Runs Check; an exception gives false and its message.
  static bool Validate(TExpression* node, std::string& message);
  static bool IsZeroLiteral(TExpression* node);
  // GetTypeDef, or for a numeric node a new 1 x 1 definition of its type in its base; else nullptr.
  static TypeDefPtr MakeResultTypeDef(TExpression* node);
  // The node's value read as an integer (0 when it yields nothing or does not convert): the
  // "constant argument" of size expressions and result types.
  static std::int32_t ConstantInt(TExpression* node);

 protected:
  // Releases the auxiliary objects.
  ~TExpression() override;

  // The child stored at id (nullptr for the null id). A non-null id that gives no node raises
  // message 0 under LoadCheck and otherwise marks this node broken. ORs the child's HasDerivCall.
  TExpression* LoadChild(TOID id);
  void MarkBroken() { broken_ = true; }
  void ClearBroken() { broken_ = false; }
  // The record of this node's kind at its id into buffer (exactly length bytes); false when missing.
  bool ReadNodeRecord(void* buffer, std::uint32_t length);
  // Writes (when the node has an id) or creates the record; the id is taken when created.
  void WriteNodeRecord(const void* buffer, std::uint32_t length);
  void CreateNodeRecord(const void* buffer, std::uint32_t length);
  void DeleteNodeRecord();
  // The current context when it is a client one (neither none nor DefaultVarProcessor), else none.
  static TVarProcessor* ClientVarProcessor();
  // True while DeleteStored loads a tree to delete it: a node whose variable or function is gone
  // loads without it then, so that its records still go.
  static bool LoadingToDelete();
  // Releases a child node (nullptr: nothing) and clears the pointer.
  static void ReleaseChild(TExpression*& child);

 private:
  friend struct ShareOnCopySwitch;
  friend struct LoadCheckSwitch;
  friend struct DerivAsPrimeSwitch;
  static void SetShareOnCopy(bool on);
  static void SetLoadCheck(bool on);
  static void SetDerivAsPrime(bool on);

  bool hasDerivCall_ = false;
  bool broken_ = false;
  std::vector<d_Object*> aux_;
};

// The node classes of kinds built outside this library's core register themselves here (kinds 1,
// 4, 7, 9, 10); until then loading such a node raises NotAvailable. Returns true.
bool RegisterNodeClass(std::uint8_t kind, const ClassInfo* cls);

}  // namespace tq
