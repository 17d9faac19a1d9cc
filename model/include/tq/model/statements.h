#pragma once
// Stored statements of the algorithmic language: the bodies of functions and the actions of chart
// states and transitions are d_List objects whose elements are these statement objects.
#include <cstdint>

#include <tq/base/list.h>
#include <tq/base/values.h>
#include <tq/model/variables.h>

namespace tq {

// The base of the statements; no fields.
class TStatement : public TSchemaObject {
  TQ_SCHEMA_CLASS(TStatement, TSchemaObject)
};

// target := expression; the target is a variable or a stored target node (indexed, qualified,
// derivative), which the statement only references.
// The target names the variable itself or a stored target node (indexed, qualified or derivative),
// which belongs to the statement: it is deleted with it and a copy gets a stored copy of its own.
class TAssignStm : public TStatement {
  TQ_SCHEMA_CLASS(TAssignStm, TStatement)
  TQ_SCHEMA_REF(Target)
  TQ_SCHEMA_ID(ExprOid)

 public:
  void DeleteParts() override;
  void CopyTo(d_Object* target) override;
};

// p(args); the procedure is a user function (null for a predefined one, whose code is ProcCode).
class TProcCall : public TStatement {
  TQ_SCHEMA_CLASS(TProcCall, TStatement)
  TQ_SCHEMA_REF(Proc)
  TQ_SCHEMA_PART(d_List, Args)
  TQ_SCHEMA_NUM(std::uint16_t, ProcCode)
};

// FOR, WHILE and plain loops: null ids for what the loop has not.
class TLoopStm : public TStatement {
  TQ_SCHEMA_CLASS(TLoopStm, TStatement)
  TQ_SCHEMA_ID(LoopVarOid)
  TQ_SCHEMA_ID(FromOid)
  TQ_SCHEMA_ID(ToOid)
  TQ_SCHEMA_ID(WhileOid)
  TQ_SCHEMA_PART(d_List, Body)
};

// The IF or one ELSIF branch.
class TIfAlt : public TStatement {
  TQ_SCHEMA_CLASS(TIfAlt, TStatement)
  TQ_SCHEMA_ID(CondOid)
  TQ_SCHEMA_PART(d_List, Stms)
};

class TIfStm : public TStatement {
  TQ_SCHEMA_CLASS(TIfStm, TStatement)
  TQ_SCHEMA_PART(d_List, Alts)
  TQ_SCHEMA_PART(d_List, ElseStms)
};

class TCaseStm : public TStatement {
  TQ_SCHEMA_CLASS(TCaseStm, TStatement)
  TQ_SCHEMA_REF(Selector)
  TQ_SCHEMA_PART(d_List, Alts)
  TQ_SCHEMA_PART(d_List, Others)
};

class TWhenAlt : public TStatement {
  TQ_SCHEMA_CLASS(TWhenAlt, TStatement)
  TQ_SCHEMA_PART(d_List, Choices)
  TQ_SCHEMA_PART(d_List, Stms)
};

class TExitStm : public TStatement {
  TQ_SCHEMA_CLASS(TExitStm, TStatement)
  TQ_SCHEMA_ID(CondOid)
};

class TReturnStm : public TStatement {
  TQ_SCHEMA_CLASS(TReturnStm, TStatement)
  TQ_SCHEMA_ID(ExprOid)
};

// The signal names the variable itself or a stored qualified node, which belongs to the statement
// as an assignment's target node does.
class TSendStm : public TStatement {
  TQ_SCHEMA_CLASS(TSendStm, TStatement)
  TQ_SCHEMA_REF(Signal)
  TQ_SCHEMA_PART(d_List, Args)

 public:
  void DeleteParts() override;
  void CopyTo(d_Object* target) override;
};

// A comment line among statements; a comment that stood on a line of its own begins with CR.
class TComment : public TStatement {
  TQ_SCHEMA_CLASS(TComment, TStatement)
  TQ_SCHEMA_PART(d_String, Text)
};

// The owner of the class-level operations on statement lists.
class TideStatement : public TStatement {
 public:
  // Walks the list and, in every statement reached through nested statement lists, empties the
  // argument lists of calls and SEND statements and the choice lists of WHEN alternatives with
  // DeleteAll (their expression trees go with them). Statements, the ids in their records and the
  // lists themselves stay. Walks iteratively; a statement reached twice is walked once.
  static void DeleteStatementLists(d_List* list);
};

}  // namespace tq
