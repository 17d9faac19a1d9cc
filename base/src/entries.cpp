// Named-root entries (kind 14) and the records of external references (kind 19).
#include <cstdio>
#include <cstring>

#include <tq/base/kinds.h>
#include <tq/base/memos.h>

#include "value_records.h"

namespace tq {

using namespace values_detail;

TQ_DEFINE_KIND_CLASS(TGO, pdf_d_Object, kinds::RootEntry)
TQ_DEFINE_KIND_CLASS(TtqbExtObj, pdf_d_Object, kinds::ExternalRef)

// --- TGO -------------------------------------------------------------------------------------------

TGO::TGO(d_Database* db) : pdf_d_Object(db), name_(CreateLocal<d_ChStr>(db, this)) {}

// An exception must not leave a destructor, so a failed release is only reported on stderr.
TGO::~TGO() {
  try {
    name_->ReleaseLocal(this);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TGO: releasing the name failed: %s\n", e.what());
  }
}

void TGO::Clear() {
  pdf_d_Object::Clear();
  name_->Clear();
  Named = NullOid;
}

// Copies the text into the target's own name object, not the name's identifier, so that the copy
// does not come to share a name record. A target of another class is left alone.
void TGO::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<TGO*>(target)) {
    t->name_->SetValue(name_->Value());
    t->Named = Named;
  }
}

void TGO::Load() {
  if (NullLoad(this)) return;
  std::uint8_t b[8] = {};
  DbOf(this).ReadRecord(this, Oid(), kinds::RootEntry, 0, b, sizeof b);
  TOID nameId = GetLE<std::uint32_t>(b);
  Named = GetLE<std::uint32_t>(b + 4);
  // Cleared before the test below, so that no earlier name remains when the stored identifier is
  // not used.
  name_->Clear();
  // A damaged entry without a name id must not make a name record (auto-create would), and one
  // whose name id names an in-memory object must not bind the name to it.
  if (OidIsAssigned(nameId) && !OidIsVirtual(nameId)) {
    name_->SetOid(nameId);
    name_->Load();
  }
}

// The name's identifier and the named one.
std::vector<std::uint8_t> TGO::Packed() const { return RecordWriter(8).Oid(name_->Oid()).Oid(Named).Take(); }

void TGO::Update() {
  if (OidIsNull(Oid())) return;
  // The name is stored before Packed runs, because the entry's record holds the name's identifier,
  // which a new name gets only on insertion.
  if (OidIsNull(name_->Oid()))
    name_->InsertLocal(this);
  else
    name_->Update();
  Rewrite(this, kinds::RootEntry, Packed());
}

void TGO::Insert() {
  // The name is inserted inside the callback for the same reason: Packed must find its identifier
  // already set.
  InsertOwnRecord(this, kinds::RootEntry, [&] {
    name_->InsertLocal(this);
    return Packed();
  });
}

// The name record belongs to the entry and goes with it; the object under Named is not touched.
void TGO::Delete() {
  if (OidIsAssigned(name_->Oid())) name_->DeleteLocal(this);
  DbOf(this).DeleteRecord(this, Oid(), kinds::RootEntry, 0);
}

// --- TtqbExtObj ------------------------------------------------------------------------------------

void TtqbExtObj::Clear() {
  pdf_d_Object::Clear();
  BaseName.clear();
  Query.clear();
  Context = NullOid;
  UseCount = 0;
  Target = NullOid;
  TargetBase = nullptr;
}

// Target and TargetBase are not copied; the target keeps its own.
void TtqbExtObj::CopyTo(d_Object* target) {
  if (auto* t = dynamic_cast<TtqbExtObj*>(target)) {
    t->BaseName = BaseName;
    t->Query = Query;
    t->Context = Context;
    t->UseCount = UseCount;
  }
}

// The record holds the use count, the context and a text ended by a zero byte.
void TtqbExtObj::Load() {
  if (NullLoad(this)) return;
  auto buf = ReadWhole(this, kinds::ExternalRef);
  std::vector<std::uint8_t> b = buf ? std::move(*buf) : std::vector<std::uint8_t>();
  // A short record: the fields it does not reach are zero, the text empty.
  std::uint8_t head[8] = {};
  if (!b.empty()) std::memcpy(head, b.data(), std::min<std::size_t>(b.size(), 8));
  UseCount = GetLE<std::int32_t>(head);
  Context = GetLE<std::uint32_t>(head + 4);
  std::string text;
  for (std::size_t i = 8; i < b.size() && b[i] != 0; ++i) text += static_cast<char>(b[i]);
  // The first colon divides the text: "db:a:b" gives the base name "db" and the query "a:b".
  // Without a colon all of it is the query.
  std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    BaseName.clear();
    Query = text;
  } else {
    BaseName = text.substr(0, colon);
    Query = text.substr(colon + 1);
  }
}

std::vector<std::uint8_t> TtqbExtObj::Packed() const {
  // The colon is written even for an empty base name; otherwise a query such as "a:b" would be
  // split on the next Load.
  std::string text = BaseName + ":" + Query;
  RecordWriter w(8 + text.size() + 1);
  w.I32(UseCount).Oid(Context).Bytes(text.data(), text.size()).U8(0);
  return w.Take();
}

void TtqbExtObj::Update() {
  if (OidIsNull(Oid())) return;
  // A context must itself be an external reference; this is tested before the record is rewritten.
  if (OidIsAssigned(Context) && DbOf(this).GetKind(Context) != kinds::ExternalRef)
    DbOf(this).RaiseErrorAt(tqberr::ExtContextKind, Oid());
  Rewrite(this, kinds::ExternalRef, Packed());
}

void TtqbExtObj::Insert() {
  std::vector<std::uint8_t> b = Packed();
  std::uint8_t dummy = 0;
  SetOid(DbOf(this).CreateOwnRecord(this, NullOid, b.empty() ? &dummy : b.data(), kinds::ExternalRef, 0,
                                    static_cast<std::uint32_t>(b.size())));
}

void TtqbExtObj::Delete() {
  // While the use count is above zero the record stays, and the caller gets no error.
  if (UseCount > 0) return;
  DbOf(this).DeleteRecord(this, Oid(), kinds::ExternalRef, 0);
}

}  // namespace tq
