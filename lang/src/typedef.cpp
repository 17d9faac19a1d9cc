// Stored type definitions over binary memos of subtype 6.
#include <tq/lang/typedef.h>

#include <cstring>

#include <tq/base/database.h>
#include <tq/base/memos.h>
#include <tq/base/values.h>
#include <tq/lang/expression.h>
#include <tq/lang/literal.h>

namespace tq {

// Encodes a named type as one memo of 4-byte words: the type, the identifier of the name string,
// then either member identifiers or a row and a column count. A negative count is minus the
// identifier of a stored size expression, which SizeOf loads on demand and caches in the object.
// Load and CreateFromMemo decode through ReadFrom; Insert and Update encode through WriteInto,
// which expects the size expressions to have identifiers by then. The definition holds references
// to its members and size expressions and gives them up when they are replaced, cleared or
// destroyed with it.
TQ_DEFINE_STORED_CLASS(TTypeDef, d_Object, 0)

namespace {

constexpr std::uint8_t kTypeDefSubtype = 6;

// The destructor releases through this, and an exception leaving a destructor would end the
// program, so whatever Release throws is dropped.
void ReleaseQuietly(d_Object* o) noexcept {
  try {
    d_Object::Release(o);
  } catch (...) {
  }
}

// The index counts 4-byte words, so word 3 starts at byte 12. memcpy asks for no alignment of the
// memo buffer. Bounds are not checked here: ReadFrom compares the memo size before it asks for a
// word.
std::int32_t IntAt(const d_AMemo& memo, std::size_t index) {
  std::int32_t v = 0;
  std::memcpy(&v, memo.GetData() + 4 * index, 4);
  return v;
}

void PutInt(d_AMemo& memo, std::size_t index, std::int32_t v) { std::memcpy(memo.GetData() + 4 * index, &v, 4); }

bool HasMembers(TExpType t) { return t == enumET || t == signalET; }

}  // namespace

void TypeDefRelease::operator()(TTypeDef* def) const noexcept {
  try {
    TTypeDef::Release(def);
  } catch (...) {
  }
}

TTypeDef::TTypeDef(d_Database* db) : d_Object(db) {}

TTypeDef::~TTypeDef() {
  if (rowsExpr_ != nullptr) ReleaseQuietly(rowsExpr_);
  if (colsExpr_ != nullptr) ReleaseQuietly(colsExpr_);
  for (d_Object* m : members_) ReleaseQuietly(m);
}

// A definition that has an owner is left alone, since its owner still refers to it. TypeDefRelease
// goes through this check too.
void TTypeDef::Release(TTypeDef* def) {
  if (def == nullptr || def->owner_ != nullptr) return;
  d_Object::Release(def);
}

TypeDefPtr TTypeDef::Make(d_Database* db, TExpType type, std::int32_t rows, std::int32_t cols) {
  Owned<TTypeDef> def = MakeOwned<TTypeDef>(db);
  def->type_ = type;
  def->rows_ = rows;
  def->cols_ = cols;
  return TypeDefPtr(def.release());
}

// Takes over the caller's reference to e and drops the one held before. Passing the expression
// already held releases nothing, so the field does not end up pointing at a freed object.
void TTypeDef::SetRowsExpr(TExpression* e) {
  if (rowsExpr_ != nullptr && rowsExpr_ != e) ReleaseQuietly(rowsExpr_);
  rowsExpr_ = e;
}

void TTypeDef::SetColsExpr(TExpression* e) {
  if (colsExpr_ != nullptr && colsExpr_ != e) ReleaseQuietly(colsExpr_);
  colsExpr_ = e;
}

// The list is emptied before the first release, so code run by a release finds no half-freed
// members in it.
void TTypeDef::FreeMembers() {
  std::vector<d_Object*> old;
  old.swap(members_);
  for (d_Object* m : old) ReleaseQuietly(m);
}

// expr refers to the cached field, so an expression loaded here stays for later calls. With count
// -57 and nothing cached, the expression stored under 57 is loaded and its constant value
// returned. An expression that is present wins over the count.
std::int32_t TTypeDef::SizeOf(std::int32_t count, TExpression*& expr) {
  // Negated in 64 bits because the negation of -2147483648 does not fit in 32.
  if (count < 0 && expr == nullptr && Database() != nullptr)
    expr = TExpression::LoadStored(Database(), static_cast<TOID>(-static_cast<std::int64_t>(count)));
  if (expr != nullptr) return TExpression::ConstantInt(expr);
  // A stored size expression that is gone gives no size rather than a negative one.
  return count < 0 ? 0 : count;
}

std::int32_t TTypeDef::GetRows() { return SizeOf(rows_, rowsExpr_); }
std::int32_t TTypeDef::GetCols() { return SizeOf(cols_, colsExpr_); }

// Answers without reading the database: a negative count gives 0 even when its expression is
// already loaded, unlike GetRows.
std::int32_t TTypeDef::GetKnownRows() {
  if (rows_ < 0) return 0;
  if (rowsExpr_ != nullptr) return TExpression::ConstantInt(rowsExpr_);
  return rows_;
}

std::string TTypeDef::SizeText(std::int32_t count, TExpression*& expr) {
  if (count > 0) return std::to_string(count);
  if (count == 0) return {};
  // Called only to load the expression into expr; the number it returns is not needed for the
  // text.
  SizeOf(count, expr);
  return expr != nullptr ? expr->AsText() : std::string();
}

std::string TTypeDef::GetRowsText() { return SizeText(rows_, rowsExpr_); }
std::string TTypeDef::GetColsText() { return SizeText(cols_, colsExpr_); }

// Both sizes must have a text: 3 rows and 2 columns give [3,2], while 3 rows and 0 columns give an
// empty string.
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

// A failure while reading, even an unknown type, comes back as nullptr instead of an exception,
// and the half-read object is released. On success the caller receives the reference.
TTypeDef* TTypeDef::CreateFromMemo(d_AMemo* memo) {
  if (memo == nullptr || memo->Subtype != kTypeDefSubtype || memo->GetSize() == 0) return nullptr;
  TTypeDef* def = nullptr;
  try {
    def = new TTypeDef(memo->Database());
    def->AfterCreate();
    def->ReadFrom(*memo);
  } catch (...) {
    if (def != nullptr) ReleaseQuietly(def);
    return nullptr;
  }
  return def;
}

void TTypeDef::Clear() {
  d_Object::Clear();
  type_ = nullET;
  rows_ = cols_ = 0;
  SetRowsExpr(nullptr);
  SetColsExpr(nullptr);
  FreeMembers();
  name_.clear();
}

void TTypeDef::ReadFrom(d_AMemo& memo) {
  if (memo.Subtype != kTypeDefSubtype || memo.GetSize() < 8)
    throw TDefException("Invalid TTypeDef at " + OidToStr(memo.Oid()));
  FreeMembers();
  SetRowsExpr(nullptr);
  SetColsExpr(nullptr);
  SetOid(memo.Oid());
  std::int32_t t = IntAt(memo, 0);
  // The range is checked before the cast. A number outside it becomes nullET, which reaches the
  // default branch below and throws.
  type_ = t >= 0 && t < ExpTypeCount ? static_cast<TExpType>(t) : nullET;
  TOID nameId = static_cast<TOID>(IntAt(memo, 1));
  name_ = OidIsAssigned(nameId) ? d_String::ReadText(Database(), nameId) : std::string();
  std::uint32_t size = memo.GetSize();
  switch (type_) {
    case enumET:
    case signalET: {
      // The two header words take 8 bytes, so a memo under 12 bytes has no members. At 20 bytes n
      // is 20 / 4 - 2 = 3.
      if (size <= 11) break;
      std::size_t n = size / 4 - 2;
      for (std::size_t i = 0; i < n; ++i) {
        TOID id = static_cast<TOID>(IntAt(memo, 2 + i));
        if (type_ == enumET) {
          Owned<TLiteral> literal = MakeOwned<TLiteral>(Database());
          literal->SetOid(id);
          literal->Load();
          members_.push_back(literal.release());
        } else {
          // The stored object decides the class here, while enumeration members are created as
          // literals. An identifier that yields no object is skipped, so the list can be shorter
          // than n.
          d_Object* member = Database()->LoadObject(id);
          if (member != nullptr) members_.push_back(member);
        }
      }
      break;
    }
    case vectorET:
    case matrixET: {
      if (size < 16) throw TDefException("Invalid matrix type definition");
      rows_ = IntAt(memo, 2);
      cols_ = IntAt(memo, 3);
      // Size expressions are loaded now so that evaluation never reads the base.
      if (rows_ < 0) SizeOf(rows_, rowsExpr_);
      if (cols_ < 0) SizeOf(cols_, colsExpr_);
      break;
    }
    default:
      throw TDefException("Unknown compound type");
  }
}

void TTypeDef::WriteInto(d_AMemo& memo) {
  // Three members need 2 + 3 = 5 words, or 20 bytes; a type in MatrixTypes takes 4 words, the 16
  // bytes that ReadFrom demands.
  std::size_t n = HasMembers(type_) ? 2 + members_.size() : (MatrixTypes.Contains(type_) ? 4 : 2);
  memo.Subtype = kTypeDefSubtype;
  memo.SetSize(static_cast<std::uint32_t>(4 * n));
  PutInt(memo, 0, type_);
  TOID nameId = NullOid;
  if (!name_.empty()) {
    Owned<d_String> s = MakeOwned<d_String>(Database());
    s->SetValue(name_);
    s->Insert();
    nameId = s->Oid();
  }
  PutInt(memo, 1, static_cast<std::int32_t>(nameId));
  if (HasMembers(type_)) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      d_Object* m = members_[i];
      if (OidIsNull(m->Oid()))
        m->Insert();
      else
        m->Update();
      PutInt(memo, 2 + i, static_cast<std::int32_t>(m->Oid()));
    }
  } else if (MatrixTypes.Contains(type_)) {
    // The counts in memory change as well: an expression stored under 57 makes rows_ -57, the same
    // number the memo receives.
    if (rowsExpr_ != nullptr) rows_ = -static_cast<std::int32_t>(rowsExpr_->Oid());
    if (colsExpr_ != nullptr) cols_ = -static_cast<std::int32_t>(colsExpr_->Oid());
    PutInt(memo, 2, rows_);
    PutInt(memo, 3, cols_);
  }
}

void TTypeDef::Load() {
  if (OidIsNull(Oid()) || Database() == nullptr) return;
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(Database());
  memo->SetOid(Oid());
  memo->Load();
  ReadFrom(*memo);
}

void TTypeDef::Update() {
  if (OidIsNull(Oid()) || Database() == nullptr) return;
  if (rowsExpr_ != nullptr) rowsExpr_->Update();
  if (colsExpr_ != nullptr) colsExpr_->Update();
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(Database());
  memo->SetOid(Oid());
  WriteInto(*memo);
  memo->Update();
}

// The memo is inserted empty to obtain the identifier of the definition. Members and size
// expressions come next, because WriteInto records their identifiers, and the filled memo then
// replaces the empty one.
void TTypeDef::Insert() {
  if (Database() == nullptr) return;
  Owned<d_AMemo> memo = MakeOwned<d_AMemo>(Database());
  memo->Subtype = kTypeDefSubtype;
  memo->Insert();
  SetOid(memo->Oid());
  for (std::size_t i = 0; i < members_.size(); ++i) {
    d_Object* m = members_[i];
    if (auto* literal = dynamic_cast<TLiteral*>(m)) literal->SetOrdinal(static_cast<std::int32_t>(i));
    if (OidIsNull(m->Oid()))
      m->Insert();
    else
      m->Update();
  }
  if (rowsExpr_ != nullptr && OidIsNull(rowsExpr_->Oid())) rowsExpr_->Insert();
  if (colsExpr_ != nullptr && OidIsNull(colsExpr_->Oid())) colsExpr_->Insert();
  WriteInto(*memo);
  memo->Update();
}

void TTypeDef::Delete() {
  if (Database() == nullptr) return;
  for (d_Object* m : members_)
    if (OidIsAssigned(m->Oid())) m->Delete();
  // A loaded size expression is deleted through its object, one that was never loaded straight
  // from the base by the identifier in the count.
  auto deleteSize = [this](std::int32_t count, TExpression* expr) {
    if (expr != nullptr)
      expr->Delete();
    else if (count < 0)
      TExpression::DeleteStored(Database(), static_cast<TOID>(-static_cast<std::int64_t>(count)));
  };
  deleteSize(rows_, rowsExpr_);
  deleteSize(cols_, colsExpr_);
  if (OidIsAssigned(Oid())) {
    Owned<d_AMemo> memo = MakeOwned<d_AMemo>(Database());
    memo->SetOid(Oid());
    memo->Delete();
    // Without an identifier a later Load or Update returns at once instead of addressing the
    // deleted memo.
    SetOid(NullOid);
  }
}

void TTypeDef::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TTypeDef*>(target);
  if (t == nullptr) return;
  t->name_ = name_;
  t->type_ = type_;
  // The source expression is loaded first, so one that was never used is copied too. targetCount
  // starts with the source's number; once the target is stored, WriteInto puts the identifier of
  // the copied expression there.
  auto copySize = [this, t](std::int32_t count, TExpression*& expr, std::int32_t& targetCount,
                            TExpression*& targetExpr) {
    targetCount = count;
    if (count < 0) SizeOf(count, expr);
    TExpression* copy = expr != nullptr ? expr->CopyInto(t->Database()) : nullptr;
    if (targetExpr != nullptr && targetExpr != copy) ReleaseQuietly(targetExpr);
    targetExpr = copy;
  };
  copySize(rows_, rowsExpr_, t->rows_, t->rowsExpr_);
  copySize(cols_, colsExpr_, t->cols_, t->colsExpr_);
  t->FreeMembers();
  for (d_Object* m : members_) {
    // The copy gets the class of the member itself and is inserted into the target's database at
    // once, before the target definition is stored.
    Owned<d_Object> copy = Own(m->Class()->New(t->Database()));
    m->CopyTo(copy.get());
    copy->Insert();
    t->members_.push_back(copy.release());
  }
}

}  // namespace tq
