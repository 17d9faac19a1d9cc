/*
 * Gives the class writer one way to report an element it cannot write and one way to tell inputs
 * from outputs. LeaveOut throws without a warning list, so code after it runs only when warnings
 * are collected. A port's kind is decided by its C++ type first, then by the stored class.
 */
#include "class_writer_util.h"

#include <memory>

#include <tq/base/exceptions.h>
#include <tq/base/oid.h>

namespace tq::class_writer {

void LeaveOut(const ClassWriterContext& context, std::string_view what, const std::string& name, TOID id,
              const std::string& why) {
  std::string message = std::string(what) + name;
  if (!why.empty()) message += ": " + why;
  if (context.warnings == nullptr) throw TClassWriterError(message, id);
  context.warnings->push_back(std::make_unique<TWarningInfo>(static_cast<std::int32_t>(id), message));
}

std::string NameOrId(const std::string& name, TOID id) { return name.empty() ? OidToStr(id) : name; }

bool StoredAs(d_Database* db, TOID id, const ClassInfo& cls) {
  if (db == nullptr || OidIsNull(id)) return false;
  try {
    const ClassInfo* stored = db->ClassOfOid(id);
    // A failed lookup counts as "not of this class", so the port tests answer false instead of
    // raising.
    return stored != nullptr && stored->InheritsFrom(&cls);
  } catch (const Exception&) {
    return false;
  }
}

namespace {

// The id whose stored class tells the port's kind: for a port of an instance the class port.
TOID KindId(TVariable& port) {
  // The instance's port does not tell the kind itself, so the class port it refers to is looked
  // up.
  if (auto* inst = dynamic_cast<TItfInst*>(&port)) return inst->ClassPort()->GetTarget();
  return port.Oid();
}

}  // namespace

bool IsInputPort(TVariable& port) {
  if (dynamic_cast<TInput*>(&port) != nullptr) return true;
  return StoredAs(port.Database(), KindId(port), TInput::StaticClass());
}

bool IsOutputPort(TVariable& port) {
  if (dynamic_cast<TOutput*>(&port) != nullptr) return true;
  return StoredAs(port.Database(), KindId(port), TOutput::StaticClass());
}

}  // namespace tq::class_writer
