#include <tq/base/user_object.h>

#include <algorithm>
#include <cstring>

#include <tq/base/database.h>

#include "list_records.h"

namespace tq {

TQ_DEFINE_STORED_CLASS(struct_d_Object, d_Object, 0)
TQ_DEFINE_STORED_CLASS(user_d_Object, struct_d_Object, 0)
TQ_DEFINE_STORED_CLASS(s_user_d_Object, user_d_Object, 0)

void s_user_d_Object::Clear() {
  user_d_Object::Clear();
  kind_ = cls_ = 0;
  length_ = 0;
  buffer_.clear();
  typed_ = false;
}

void s_user_d_Object::Load() {
  if (typed_) return;  // typed objects are read through the schema model
  d_Database* db = &Db();
  kind_ = db->GetKind(Oid());
  if (kind_ != 9) return;
  cls_ = db->GetClassIndex(Oid());
  const std::uint32_t length = db->GetRecordLength(Oid());
  EnsureBuffer(length);
  std::fill(buffer_.begin(), buffer_.end(), 0);
  length_ = length;
  db->ReadRecord(this, Oid(), 9, cls_, buffer_.data(), length_);
}

void s_user_d_Object::Update() {
  if (typed_ || kind_ != 9) return;
  Db().WriteRecord(this, Oid(), 9, cls_, length_, buffer_.data());
}

void s_user_d_Object::PackRecord(void* buffer) {
  if (length_ > 0) std::memcpy(buffer, buffer_.data(), length_);
}

void s_user_d_Object::UnpackRecord(const void* buffer) {
  if (length_ > 0) std::memcpy(buffer_.data(), buffer, length_);
}

void s_user_d_Object::EnsureBuffer(std::uint32_t length) {
  if (buffer_.size() < length) buffer_.assign(length, 0);
}

TOID s_user_d_Object::RefAt(std::int32_t offset) const {
  if (offset < 1 || std::int64_t(offset) + 3 > std::int64_t(length_)) return NullOid;
  return listrec::GetU32(&buffer_[static_cast<std::size_t>(offset - 1)]);
}

bool s_user_d_Object::SetRefAt(std::int32_t offset, TOID value) {
  if (offset < 1 || std::int64_t(offset) + 3 > std::int64_t(length_)) return false;
  listrec::PutU32(&buffer_[static_cast<std::size_t>(offset - 1)], value);
  return true;
}

}  // namespace tq
