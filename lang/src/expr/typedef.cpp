#include <tq/lang/typedef.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/memos.h>
#include <tq/base/record_codec.h>
#include <tq/base/values.h>

#include "install_parts.h"
#include "size_nodes.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TTypeDef, d_Object, 0)

namespace {

// The database's loader gives a type definition in place of every binary memo of subtype 6.
d_Object* BuildFromMemo(d_Database*, d_Object* memo) {
  auto* m = dynamic_cast<d_AMemo*>(memo);
  if (m == nullptr || m->Subtype != memo_subtype::TypeDef) return nullptr;
  return TTypeDef::CreateFromMemo(m);
}

std::string InvalidAt(TOID id) { return "Invalid TTypeDef at " + OidToStr(id); }

// The id a negative count names (a damaged count of -2^31 names none).
TOID ExpressionId(std::int32_t count) {
  if (count >= 0 || count == std::numeric_limits<std::int32_t>::min()) return NullOid;
  return static_cast<TOID>(-count);
}

bool HasMembers(TExpType t) { return t == enumET || t == signalET; }
bool HasSizes(TExpType t) { return t == vectorET || t == matrixET; }

void ReleaseQuietly(d_Object* object) noexcept {
  try {
    d_Object::Release(object);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TTypeDef: a part could not be released: %s\n", e.what());
  }
}

// The definitions being read, outermost first. A damaged base can hold a definition that is its own
// member (directly or through others): reading it again inside its own read would never end.
std::vector<std::pair<d_Database*, TOID>>& Reading() {
  static std::vector<std::pair<d_Database*, TOID>> reading;
  return reading;
}

// Definitions nest no deeper than this (a signal's parameter types, their members, ...).
constexpr std::size_t kMaxNesting = 64;

struct ReadingGuard {
  ReadingGuard(d_Database* db, TOID id) {
    auto& r = Reading();
    if (r.size() >= kMaxNesting || std::find(r.begin(), r.end(), std::pair{db, id}) != r.end())
      throw TDefException(InvalidAt(id));
    r.emplace_back(db, id);
  }
  ~ReadingGuard() { Reading().pop_back(); }
  ReadingGuard(const ReadingGuard&) = delete;
  ReadingGuard& operator=(const ReadingGuard&) = delete;
};

// Stores a part: inserted when it has no id yet, else updated.
void Store(d_Object* part) {
  if (OidIsNull(part->Oid()))
    part->Insert();
  else
    part->Update();
}

// The definitions being deleted on this thread: a damaged base can hold one that is its own member.
std::vector<std::pair<d_Database*, TOID>>& Deleting() {
  thread_local std::vector<std::pair<d_Database*, TOID>> deleting;
  return deleting;
}

// Deletes the binary memo at id; a type definition goes with its members (literals, signal
// parameters with their parts, member types), its name and its size expressions. A definition met
// again inside its own deletion, or nested deeper than the stated limit, loses only its own record.
void RemoveStored(d_Database* db, TOID id) {
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db);
  memo->SetOid(id);
  memo->Load();
  auto& deleting = Deleting();
  const std::pair<d_Database*, TOID> key{db, id};
  if (std::find(deleting.begin(), deleting.end(), key) != deleting.end()) return;
  std::vector<TOID> parts;
  if (memo->Subtype == memo_subtype::TypeDef && deleting.size() < kMaxNesting) {
    try {
      const TTypeDefRecord r = TTypeDefRecord::Decode(memo->GetData(), memo->GetSize(), id);
      parts = r.members;
      for (TOID part : {r.nameId, ExpressionId(r.rows), ExpressionId(r.cols)})
        if (OidIsAssigned(part)) parts.push_back(part);
    } catch (const TDefException&) {
      parts.clear();  // a damaged record names nothing to follow
    }
  }
  memo->Delete();
  deleting.push_back(key);
  struct Done {
    std::vector<std::pair<d_Database*, TOID>>& deleting;
    ~Done() { deleting.pop_back(); }
  } done{deleting};
  for (TOID part : parts)
    if (part != id && db->GetKind(part) != 0) db->DeleteObjectById(part);
}

}  // namespace

void InstallTypeDefLoader() { SetTypeDefHooks(TypeDefHooks{&BuildFromMemo, &TTypeDef::StaticClass(), &RemoveStored}); }

// ---------------------------------------------------------------------------------------------
// The record

std::vector<std::uint8_t> TTypeDefRecord::Encode() const {
  RecordWriter out(8 + 4 * std::max<std::size_t>(members.size(), 2));
  out.I32(type).Oid(nameId);
  if (HasMembers(type)) {
    for (TOID id : members) out.Oid(id);
  } else if (HasSizes(type)) {
    out.I32(rows).I32(cols);
  }
  return out.Take();
}

TTypeDefRecord TTypeDefRecord::Decode(const std::uint8_t* data, std::size_t size, TOID id) {
  // Fewer than the two leading integers: no record of a type definition.
  if (data == nullptr || size < 8) throw TDefException(InvalidAt(id));
  TTypeDefRecord r;
  RecordReader in(data, size);
  std::int32_t type = in.I32();
  r.nameId = in.Oid();
  if (type == enumET || type == signalET) {
    r.type = static_cast<TExpType>(type);
    // Every whole member id; a trailing part of one is ignored.
    while (in.remaining() >= 4) r.members.push_back(in.Oid());
  } else if (type == vectorET || type == matrixET) {
    r.type = static_cast<TExpType>(type);
    if (size < 16) throw TDefException("Invalid matrix type definition");
    r.rows = in.I32();
    r.cols = in.I32();
  } else {
    throw TDefException("Unknown compound type");
  }
  // A stored record never names an in-memory object: such an id is damage.
  bool inMemory = OidIsVirtual(r.nameId) || OidIsVirtual(ExpressionId(r.rows)) || OidIsVirtual(ExpressionId(r.cols));
  for (TOID m : r.members) inMemory = inMemory || OidIsVirtual(m);
  if (inMemory) throw TDefException(InvalidAt(id));
  return r;
}

// ---------------------------------------------------------------------------------------------
// TTypeDef

TTypeDef::~TTypeDef() { FreeParts(); }

void TTypeDef::FreeParts() noexcept {
  for (d_Object* m : members_) ReleaseQuietly(m);
  members_.clear();
  ReleaseQuietly(rowsExpr_);
  ReleaseQuietly(colsExpr_);
  rowsExpr_ = colsExpr_ = nullptr;
}

void TTypeDef::Release(TTypeDef* typeDef) {
  if (typeDef == nullptr || typeDef->owner_ != nullptr) return;
  d_Object::Release(typeDef);
}

TTypeDef* TTypeDef::CreateFromMemo(d_AMemo* memo) {
  if (memo == nullptr || memo->Subtype != memo_subtype::TypeDef || memo->GetSize() == 0) return nullptr;
  Owned<TTypeDef> t = MakeOwned<TTypeDef>(memo->Database());
  try {
    t->ReadFrom(*memo);
  } catch (const Exception&) {
    return nullptr;  // the half-read definition is released with its handle
  }
  return t.release();
}

void TTypeDef::SetRowsExpr(d_Object* expression) {
  if (expression != rowsExpr_) ReleaseQuietly(rowsExpr_);
  rowsExpr_ = expression;
}

void TTypeDef::SetColsExpr(d_Object* expression) {
  if (expression != colsExpr_) ReleaseQuietly(colsExpr_);
  colsExpr_ = expression;
}

void TTypeDef::ClearMembers() {
  for (d_Object* m : members_) ReleaseQuietly(m);
  members_.clear();
}

std::int32_t TTypeDef::SizeOf(std::int32_t count, d_Object*& expression) {
  if (count < 0 && expression == nullptr && db_ != nullptr) {
    TOID id = ExpressionId(count);
    if (OidIsAssigned(id)) expression = db_->LoadObject(id);
  }
  if (expression != nullptr) {
    std::unique_ptr<TtqValue> v = EvaluateSize(expression);
    return v ? VariantToInt32(v->Value()) : 0;
  }
  return count;
}

std::int32_t TTypeDef::GetRows() { return SizeOf(rows_, rowsExpr_); }
std::int32_t TTypeDef::GetCols() { return SizeOf(cols_, colsExpr_); }

std::int32_t TTypeDef::GetKnownRows() {
  if (rows_ < 0) return 0;
  if (rowsExpr_ != nullptr) return SizeOf(0, rowsExpr_);
  return rows_;
}

std::string TTypeDef::SizeText(std::int32_t count, d_Object*& expression) {
  if (count > 0) return std::to_string(count);
  if (count == 0) return {};
  if (expression == nullptr && db_ != nullptr) {
    TOID id = ExpressionId(count);
    if (OidIsAssigned(id)) expression = db_->LoadObject(id);
  }
  if (expression == nullptr) return {};
  return expression->AsText();
}

std::string TTypeDef::GetRowsText() { return SizeText(rows_, rowsExpr_); }
std::string TTypeDef::GetColsText() { return SizeText(cols_, colsExpr_); }

std::string TTypeDef::GetMatrixSizeText() {
  std::string r = GetRowsText(), c = GetColsText();
  if (r.empty() || c.empty()) return {};
  return "[" + r + "," + c + "]";
}

std::string TTypeDef::GetVectorSizeText() {
  std::string r = GetRowsText();
  return r.empty() ? std::string() : "[" + r + "]";
}

void TTypeDef::SetMatrixSize(std::int32_t rows, std::int32_t cols) {
  if (type_ != matrixET) return;
  rows_ = rows;
  cols_ = cols;
}

void TTypeDef::Clear() {
  FreeParts();
  type_ = nullET;
  rows_ = cols_ = 0;
  name_.clear();
  d_Object::Clear();
}

void TTypeDef::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TTypeDef*>(target);
  if (t == nullptr || t == this) return;
  t->name_ = name_;
  t->type_ = type_;
  auto copySize = [&](std::int32_t count, d_Object*& expression, std::int32_t& targetCount,
                      d_Object*& targetExpression) {
    if (count < 0 && expression == nullptr && db_ != nullptr) {
      TOID id = ExpressionId(count);
      if (OidIsAssigned(id)) expression = db_->LoadObject(id);
    }
    d_Object* copy = nullptr;
    // The size expression travels with the count; one a declaration set in memory (count 0) too.
    if (expression != nullptr) copy = CopySize(expression, t->db_);
    if (targetExpression != copy) ReleaseQuietly(targetExpression);
    targetExpression = copy;
    targetCount = count;
  };
  copySize(rows_, rowsExpr_, t->rows_, t->rowsExpr_);
  copySize(cols_, colsExpr_, t->cols_, t->colsExpr_);
  t->ClearMembers();
  for (d_Object* m : members_) {
    Owned<d_Object> copy = Own(m->Class()->New(t->db_));
    m->CopyTo(copy.get());
    copy->SetOid(NullOid);
    copy->Insert();
    t->members_.push_back(copy.release());
  }
}

void TTypeDef::ReadFrom(d_AMemo& memo) {
  if (memo.Subtype != memo_subtype::TypeDef) throw TDefException(InvalidAt(memo.Oid()));
  ReadingGuard guard(db_, memo.Oid());
  TTypeDefRecord r = TTypeDefRecord::Decode(memo.GetData(), memo.GetSize(), memo.Oid());
  FreeParts();
  rows_ = cols_ = 0;
  SetOid(memo.Oid());
  type_ = r.type;
  name_ = OidIsAssigned(r.nameId) ? d_String::ReadText(db_, r.nameId) : std::string();
  if (HasMembers(type_)) {
    for (TOID id : r.members) {
      d_Object* member = nullptr;
      if (type_ == enumET) {
        Owned<d_Object> literal = Own(NewEnumLiteral(db_));
        literal->SetOid(id);
        literal->Load();
        member = literal.release();
      } else {
        member = db_ != nullptr ? db_->LoadObject(id) : nullptr;
        if (type_ == signalET && member != nullptr && dynamic_cast<TTypeDef*>(member) == nullptr) {
          ReleaseQuietly(member);
          member = nullptr;
        }
      }
      // A member that does not load would change the type silently: the record is unreadable.
      if (member == nullptr) throw TDefException(InvalidAt(memo.Oid()));
      members_.push_back(member);
    }
  } else {
    rows_ = r.rows;
    cols_ = r.cols;
    if (db_ != nullptr) {
      if (TOID id = ExpressionId(rows_); OidIsAssigned(id)) rowsExpr_ = db_->LoadObject(id);
      if (TOID id = ExpressionId(cols_); OidIsAssigned(id)) colsExpr_ = db_->LoadObject(id);
    }
  }
}

void TTypeDef::WriteTo(d_AMemo& memo) {
  TTypeDefRecord r;
  r.type = type_;
  if (!name_.empty()) {
    Owned<d_String> s = MakeOwned<d_String>(db_);
    s->SetValue(name_);
    s->Insert();
    r.nameId = s->Oid();
  }
  if (HasMembers(type_)) {
    for (d_Object* m : members_) {
      Store(m);
      r.members.push_back(m->Oid());
    }
  } else if (HasSizes(type_)) {
    auto size = [](std::int32_t& count, d_Object* expression) {
      if (expression == nullptr) return;
      if (OidIsNull(expression->Oid())) expression->Insert();
      if (OidIsAssigned(expression->Oid())) count = -static_cast<std::int32_t>(expression->Oid());
    };
    size(rows_, rowsExpr_);
    size(cols_, colsExpr_);
    r.rows = rows_;
    r.cols = cols_;
  }
  std::vector<std::uint8_t> bytes = r.Encode();
  memo.Subtype = memo_subtype::TypeDef;
  memo.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void TTypeDef::Load() {
  if (OidIsNull(Oid()) || db_ == nullptr) return;
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db_);
  memo->SetOid(Oid());
  memo->Load();
  ReadFrom(*memo);
}

void TTypeDef::Update() {
  if (OidIsNull(Oid())) return;
  if (rowsExpr_ != nullptr) Store(rowsExpr_);
  if (colsExpr_ != nullptr) Store(colsExpr_);
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db_);
  memo->SetOid(Oid());
  WriteTo(*memo);
  memo->Update();
}

void TTypeDef::Insert() {
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db_);
  memo->Subtype = memo_subtype::TypeDef;
  memo->Insert();
  SetOid(memo->Oid());
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (type_ == enumET) SetEnumOrdinal(members_[i], static_cast<std::int32_t>(i));
    Store(members_[i]);
  }
  if (rowsExpr_ != nullptr) Store(rowsExpr_);
  if (colsExpr_ != nullptr) Store(colsExpr_);
  WriteTo(*memo);
  memo->Update();
}

void TTypeDef::Delete() {
  if (db_ == nullptr) return;
  // What the stored record holds goes with it; parts held only here were never stored.
  if (OidIsAssigned(Oid())) {
    RemoveStored(db_, Oid());
    SetOid(NullOid);
  }
  for (d_Object* m : members_)
    if (OidIsAssigned(m->Oid()) && db_->GetKind(m->Oid()) != 0) m->Delete();
  for (d_Object* size : {rowsExpr_, colsExpr_})
    if (size != nullptr && OidIsAssigned(size->Oid()) && db_->GetKind(size->Oid()) != 0) size->Delete();
}

}  // namespace tq
