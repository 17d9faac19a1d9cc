#pragma once
// The base copier of the installation ("dbcopy /1<old base> /2<new base> /H /M"): it rewrites a
// project base whose version record is not the current one into the current record format. The new
// base, a copy of the installation's empty base of the current version when the copier starts,
// then holds every record of the old base under the same identifier (the references inside the
// records are identifiers), with the new base's version record, the current schema records and
// every project root (an empty list for one the old base lacks). The old base is only read: it is
// opened read-only and never written, whatever happens. The result is written beside the new base
// and renamed over it only when it is complete.
#include <string>

namespace tq {

// What became of a copy. The base copier program ends with the exit code of the outside programs
// that each stands for (0, 1, 2, 3, 4 in this order).
enum class CopyOutcome {
  Done,
  BadInput,     // the old base is damaged, not a project base, or holds unknown records
  MissingFile,  // a base named is missing, or old and new are one file
  NotCurrent,   // the new base is not an empty base of the current version
  Internal,     // anything else (the exception's text in the message)
};

struct CopierResult {
  CopyOutcome outcome = CopyOutcome::Done;
  std::string message;  // empty on success
};

// The file the copier writes before it renames it over the new base.
std::string CopierWorkFile(const std::string& newBase);
// The file beside the new base into which the program writes why it failed (one line, UTF-8), so
// that the environment can tell the user.
std::string CopierLogFile(const std::string& newBase);

// Copies the old base into the new one as the copier does.
CopierResult CopyOldBase(const std::string& oldBase, const std::string& newBase);

}  // namespace tq
