#pragma once
// The exception tree of the object base. Every exception of the system is rooted in tq::Exception,
// which carries the whole message text.
#include <exception>
#include <stdexcept>
#include <string>

#include <tq/base/oid.h>

namespace tq {

// A message may hold zero bytes (an unknown identifier's message carries the name after one), so
// what() may stop short of it: Message() is all of it.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// The message of any exception as the user is shown it: the whole message of ours, what() of others.
std::string MessageOf(const std::exception& e);

// Numbered errors of the database object.
class tqb_Error : public Exception {
 public:
  tqb_Error(int number, TOID id, int sysError);
  // The same, its message followed by ": " and why the error happened (when why is not empty).
  tqb_Error(int number, TOID id, int sysError, const std::string& why);
  // A tqb_Error with a message of its own (local-object misuse, controllers, external queries).
  explicit tqb_Error(const std::string& message) : Exception(message) {}
  int Number() const { return number_; }
  TOID Oid() const { return oid_; }
  int SysError() const { return sysError_; }

 private:
  int number_ = 0;
  TOID oid_ = NullOid;
  int sysError_ = 0;
};

class tqbTriggerException : public tqb_Error {
 public:
  using tqb_Error::tqb_Error;
};

class TtqbException : public Exception {
 public:
  using Exception::Exception;
};
class TtqbAccessExc : public TtqbException {
 public:
  using TtqbException::TtqbException;
};

class odmgException : public Exception {
 public:
  using Exception::Exception;
};

#define TQ_ODMG_EXCEPTION(Name, Parent) \
  class Name : public Parent {          \
   public:                              \
    using Parent::Parent;               \
  };
TQ_ODMG_EXCEPTION(DatabaseClosed, odmgException)
TQ_ODMG_EXCEPTION(DatabaseOpen, odmgException)
TQ_ODMG_EXCEPTION(DatabaseNotFound, odmgException)
TQ_ODMG_EXCEPTION(TransactionInProgress, odmgException)
TQ_ODMG_EXCEPTION(TransactionNotInprogress, odmgException)
TQ_ODMG_EXCEPTION(ObjectNameNotUnique, odmgException)
TQ_ODMG_EXCEPTION(ObjectNameNotFound, odmgException)
TQ_ODMG_EXCEPTION(CollectionError, odmgException)
TQ_ODMG_EXCEPTION(InvalidCollectionType, CollectionError)
TQ_ODMG_EXCEPTION(ElementNotFound, CollectionError)
TQ_ODMG_EXCEPTION(NotMoreElements, CollectionError)
TQ_ODMG_EXCEPTION(InvalidIndex, CollectionError)
#undef TQ_ODMG_EXCEPTION

// The numbers of tqb_Error in use.
namespace tqberr {
inline constexpr int ListElement = 66;      // list element missing or of the wrong class
inline constexpr int NotOpen = 69;          // the base is not open
inline constexpr int ExtContextKind = 71;   // wrong kind behind an external reference's context
inline constexpr int ListChain = 73;        // list node chain does not match the header
inline constexpr int ListPosition = 74;     // list position out of range
inline constexpr int MemoNoOid = 76;        // binary memo without identifier
inline constexpr int MatrixRecord = 77;     // stored matrix literal does not fit its size
inline constexpr int VersionMismatch = 81;  // version record does not match the schema signature
inline constexpr int OpenFailed = 82;       // the base file did not open
inline constexpr int ReadOnly = 83;         // write in a read-only base
inline constexpr int CopyFailed = 84;       // a copy of the base could not be written
inline constexpr int SaveFailed = 85;       // the base could not be saved
inline constexpr int TooManyVirtual = 86;   // no in-memory identifier left
inline constexpr int SchemaRecord = 87;     // schema record missing, short, of another class or damaged
}  // namespace tqberr

// "Error: N=" number ", OID=" identifier ", SysError=" system error, cut to 255 bytes.
std::string TqbErrorMessage(int number, TOID id, int sysError);

}  // namespace tq
