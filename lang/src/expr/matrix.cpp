// Matrix literal nodes.
#include <cstring>

#include <tq/base/database.h>
#include <tq/base/record_codec.h>
#include <tq/lang/literal.h>
#include <tq/lang/typedef.h>

#include "node_util.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(TMatrix, TExpression, 0)

TMatrix::TMatrix(d_Database* db) : TExpression(db) {
  typeDef_ = new TTypeDef(db);
  typeDef_->AfterCreate();
  typeDef_->SetOwner(this);
}

TMatrix::~TMatrix() {
  FreeElements();
  // The link back is cut before the release, so that the type definition does not point to a
  // matrix being destroyed.
  typeDef_->SetOwner(nullptr);
  ReleaseQuietly(typeDef_);
}

// Takes over the elements it places and stores them row by row. A short row or missing rows leave
// null slots; entries beyond rows or cols are not taken over. Negative sizes count as 0.
void TMatrix::SetElements(std::int32_t rows, std::int32_t cols,
                          const std::vector<std::vector<TExpression*>>& elements) {
  FreeElements();
  rows_ = rows > 0 ? rows : 0;
  cols_ = cols > 0 ? cols : 0;
  // One column makes a vector, whatever the number of rows, so a 1 by 1 matrix is a vector too.
  typeDef_->SetExpType(cols_ == 1 ? vectorET : matrixET);
  typeDef_->SetRows(rows_);
  typeDef_->SetCols(cols_);
  elements_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), nullptr);
  for (std::int32_t i = 0; i < rows_ && i < static_cast<std::int32_t>(elements.size()); ++i)
    for (std::int32_t j = 0; j < cols_ && j < static_cast<std::int32_t>(elements[i].size()); ++j) {
      TExpression* e = elements[i][j];
      // Indexes count from 0 here: in a matrix of 3 columns, i = 1 and j = 2 give slot 1 * 3 + 2 =
      // 5.
      elements_[static_cast<std::size_t>(i) * cols_ + j] = e;
      if (e != nullptr && e->HasDerivCall()) SetHasDerivCall(true);
    }
}

// Rows and columns count from 1 here, unlike in the storage; outside the matrix the answer is
// nullptr, the same as for an empty slot.
TExpression* TMatrix::GetElement(std::int32_t row, std::int32_t col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return nullptr;
  return elements_[static_cast<std::size_t>(row - 1) * cols_ + (col - 1)];
}

void TMatrix::FreeElements() {
  std::vector<TExpression*> old;
  // The member is emptied before the releases, so nothing that runs during them can reach a freed
  // element through it.
  old.swap(elements_);
  for (TExpression* e : old) ReleaseQuietly(e);
}

TypeDefPtr TMatrix::GetTypeDef() { return TypeDefPtr(typeDef_); }

// Goes row by row, and the first element without a plain number decides: an undefined one makes
// the whole result undefined, while a missing, valueless or non-numeric one gives nullptr.
// Exceptions also become nullptr; Check() is the method that tells which element is wrong.
ValuePtr TMatrix::Evaluate() {
  if (IsBroken()) return nullptr;
  try {
    TMatrixData data(rows_, cols_);
    for (std::int32_t i = 1; i <= rows_; ++i)
      for (std::int32_t j = 1; j <= cols_; ++j) {
        TExpression* e = GetElement(i, j);
        if (e == nullptr) return nullptr;
        // Holds an element's computed value while v points to it, so it must live until the number
        // has been read.
        ValuePtr holder;
        const TtqValue* v = PeekValue(e, holder);
        if (v == nullptr) return nullptr;
        TExpType t = v->ValType();
        if (t == undefET) return std::make_unique<TtqValue>();
        if (!NumericTypes.Contains(t)) return nullptr;
        data.At(i, j) = VariantToDouble(v->Value());
      }
    return std::make_unique<TtqMatrixValue>(std::move(data));
  } catch (const Exception&) {
    return nullptr;
  }
}

void TMatrix::RaiseElement(std::int32_t i, std::int32_t j, const std::string& message) {
  throw TExpError(std::string(ExpMessage(expmsg::MatrixBadElement)) + " [" + std::to_string(i) + "," +
                  std::to_string(j) + "]: " + message);
}

// A matrix with no rows or no columns has no elements and is refused by the methods that call
// this.
void TMatrix::RequireElements() const {
  if (elements_.empty()) Raise(expmsg::InvalidMatrix);
}

bool TMatrix::Check() {
  bool result = TExpression::Check();
  RequireElements();
  for (std::int32_t i = 1; i <= rows_; ++i)
    for (std::int32_t j = 1; j <= cols_; ++j) {
      TExpression* e = GetElement(i, j);
      if (e == nullptr) Raise(expmsg::InvalidMatrix);
      TExpType t = nullET;
      try {
        // Once one element's check has returned false the later ones are not checked, but their
        // types are still asked for and tested.
        if (result) result = e->Check();
        t = e->GetExpType();
      } catch (const Exception& ex) {
        // The element's own message is kept, with its position in front, such as "[2,1]: ".
        RaiseElement(i, j, MessageOf(ex));
      }
      // Under the plain context references have no type: only a known type is tested there.
      bool typed = CurrentVarProcessor() != DefaultVarProcessor() || t != nullET;
      // An undefined type passes, as Evaluate() has a result for it. A null type passes under the
      // default processor only.
      if (typed && !NumericTypes.Contains(t) && t != undefET)
        RaiseElement(i, j, std::string(ExpMessage(expmsg::MatrixElementsNumeric)));
    }
  return result;
}

bool TMatrix::IsConstant() {
  RequireElements();
  for (std::int32_t i = 1; i <= rows_; ++i)
    for (std::int32_t j = 1; j <= cols_; ++j) {
      TExpression* e = GetElement(i, j);
      if (e == nullptr) return false;
      try {
        // One element that is missing or not constant settles the answer; the rest are not asked.
        if (!e->IsConstant()) return false;
      } catch (const Exception& ex) {
        RaiseElement(i, j, MessageOf(ex));
      }
    }
  return true;
}

bool TMatrix::RefersTo(d_Object* object) {
  RequireElements();
  for (TExpression* e : elements_)
    if (e != nullptr && e->RefersTo(object)) return true;
  return false;
}

void TMatrix::CollectDerivatives(TtqExpList& list) {
  RequireElements();
  for (TExpression* e : elements_)
    if (e != nullptr) e->CollectDerivatives(list);
}

void TMatrix::CollectVars(TtqExpList& list) {
  RequireElements();
  for (TExpression* e : elements_)
    if (e != nullptr) e->CollectVars(list);
}

TExpression* TMatrix::Replace(TExpression* a, TExpression* b) {
  RequireElements();
  // Each slot may be changed in place, hence the reference to the pointer. The matrix itself is
  // compared last, by the base class, whose answer tells the parent what belongs in its own slot.
  for (TExpression*& e : elements_) ReplaceChild(e, a, b);
  return TExpression::Replace(a, b);
}

// Commas part the columns and semicolons the rows, as in "[1,2; 3,4]"; an empty slot is written
// "?".
std::string TMatrix::AsText() {
  if (elements_.empty()) return "[]";
  std::string s = "[";
  for (std::int32_t i = 1; i <= rows_; ++i) {
    if (i > 1) s += "; ";
    for (std::int32_t j = 1; j <= cols_; ++j) {
      if (j > 1) s += ",";
      TExpression* e = GetElement(i, j);
      s += e != nullptr ? e->AsText() : "?";
    }
  }
  return s + "]";
}

void TMatrix::CopyTo(d_Object* target) {
  auto* t = dynamic_cast<TMatrix*>(target);
  if (t == nullptr) return;
  t->FreeElements();
  typeDef_->CopyTo(t->typeDef_);
  t->rows_ = rows_;
  t->cols_ = cols_;
  // The slots are made first and filled one by one, so if a copy throws, those already made belong
  // to the target and are freed with it.
  t->elements_.assign(elements_.size(), nullptr);
  for (std::size_t k = 0; k < elements_.size(); ++k)
    if (elements_[k] != nullptr) t->elements_[k] = elements_[k]->CopyInto(t->Database());
  t->SetHasDerivCall(HasDerivCall());
}

TExpression* TMatrix::CloneStored() {
  Owned<TMatrix> copy = MakeOwned<TMatrix>(Database());
  CopyTo(copy.get());
  copy->Insert();
  return copy.release();
}

// Little-endian identifiers of 4 bytes: the type definition's, then each element's row by row, so
// a 2 by 2 matrix takes 4 * (1 + 4) = 20 bytes. The sizes are not in it; Load() gets them from the
// type definition.
std::vector<std::uint8_t> TMatrix::Record() const {
  std::vector<std::uint8_t> rec(4 * (1 + elements_.size()));
  TOID id = typeDef_->Oid();
  PutLE<std::uint32_t>(rec.data(), id);
  for (std::size_t k = 0; k < elements_.size(); ++k) {
    TOID e = elements_[k] != nullptr ? elements_[k]->Oid() : NullOid;
    PutLE<std::uint32_t>(rec.data() + 4 * (k + 1), e);
  }
  return rec;
}

void TMatrix::Load() {
  if (Database() == nullptr || OidIsNull(Oid())) return;
  FreeElements();
  ClearBroken();
  // Set to 0 until the record has been checked, so that a failed load leaves an empty matrix whose
  // sizes agree with its elements.
  rows_ = cols_ = 0;
  std::uint32_t length = Database()->GetRecordLength(Oid());
  if (length < 4 || length % 4 != 0) Database()->RaiseErrorAt(tqberr::MatrixRecord, Oid());
  std::vector<std::uint8_t> rec(length);
  if (!ReadNodeRecord(rec.data(), length)) Database()->RaiseErrorAt(tqberr::MatrixRecord, Oid());
  const TOID defId = GetLE<std::uint32_t>(rec.data());
  // A record names stored objects only; an in-memory id in it is damage.
  if (OidIsNull(defId) || OidIsVirtual(defId)) Database()->RaiseErrorAt(tqberr::MatrixRecord, Oid());
  // The identifier goes in first, since the type definition loads itself by it.
  typeDef_->SetOid(defId);
  typeDef_->Load();
  std::int64_t rows = typeDef_->Rows(), cols = typeDef_->Cols();
  // The sizes come from another record and must account for this one's exact length. The product
  // is taken in 64 bits, where two 32-bit sizes cannot overflow it.
  if (rows < 0 || cols < 0 || 4 * (1 + rows * cols) != static_cast<std::int64_t>(length))
    Database()->RaiseErrorAt(tqberr::MatrixRecord, Oid());
  rows_ = static_cast<std::int32_t>(rows);
  cols_ = static_cast<std::int32_t>(cols);
  std::size_t n = static_cast<std::size_t>(rows * cols);
  elements_.assign(n, nullptr);
  for (std::size_t k = 0; k < n; ++k) {
    const TOID id = GetLE<std::uint32_t>(rec.data() + 4 * (k + 1));
    TExpression* e = LoadStored(Database(), id);
    if (e == nullptr) Database()->RaiseErrorAt(tqberr::MatrixRecord, Oid());
    // Each element is stored in its slot as soon as it is loaded, so an error at a later one
    // leaves it owned by the matrix.
    elements_[k] = e;
    if (e->HasDerivCall()) SetHasDerivCall(true);
  }
}

void TMatrix::Update() {
  if (Database() == nullptr || elements_.empty()) return;
  if (OidIsNull(Oid())) {
    Insert();
    return;
  }
  // Only the matrix's own record is rewritten. Elements and type definition are not saved here and
  // need their identifiers already.
  std::vector<std::uint8_t> rec = Record();
  WriteNodeRecord(rec.data(), static_cast<std::uint32_t>(rec.size()));
}

void TMatrix::Insert() {
  if (Database() == nullptr || elements_.empty()) return;
  if (OidIsAssigned(Oid()) && Database()->AutoCreate()) {
    Update();
    return;
  }
  TExpression::Insert();
  // The type definition and the elements must be stored before Record() is called, because it
  // writes their identifiers. An element that already has one is referred to as it is.
  if (OidIsNull(typeDef_->Oid()))
    typeDef_->Insert();
  else
    typeDef_->Update();
  for (TExpression* e : elements_)
    if (e != nullptr && OidIsNull(e->Oid())) e->Insert();
  std::vector<std::uint8_t> rec = Record();
  CreateNodeRecord(rec.data(), static_cast<std::uint32_t>(rec.size()));
}

void TMatrix::Delete() {
  // The elements and the type definition belong to the literal: they go with it, so that no edit
  // leaves them behind in the base.
  for (TExpression* e : elements_)
    if (e != nullptr && OidIsAssigned(e->Oid())) e->Delete();
  // The parts go before the matrix's own record; parts that were not stored are skipped.
  if (OidIsAssigned(typeDef_->Oid())) typeDef_->Delete();
  DeleteNodeRecord();
}

}  // namespace tq
