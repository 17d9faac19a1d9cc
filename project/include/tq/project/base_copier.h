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

#include <tq/base/strings_buffer.h>

namespace tq {

// Exit codes of the copier (those of every outside program of the installation).
namespace copier_exit {
inline constexpr int Done = 0;
inline constexpr int BadInput = 1;      // the old base is damaged, not a project base, or holds unknown records
inline constexpr int Usage = 2;         // switches, or a file that is missing
inline constexpr int Installation = 3;  // the new base is not an empty base of the current version
inline constexpr int Internal = 4;      // anything else (the exception's text in the message)
}  // namespace copier_exit

struct CopierResult {
  int exitCode = copier_exit::Done;
  std::string message;  // empty on success
  std::string newBase;  // the new base the switches named (empty when they named none)
};

// The file the copier writes before it renames it over the new base.
std::string CopierWorkFile(const std::string& newBase);
// The file beside the new base into which the program writes why it failed (one line, UTF-8), so
// that the environment can tell the user.
std::string CopierLogFile(const std::string& newBase);

// Copies the old base into the new one as the copier does.
CopierResult CopyOldBase(const std::string& oldBase, const std::string& newBase);

// The program's work on its arguments (element 0 the program): the switches "1" and "2" with the
// paths, attached or in the next argument, one pair of surrounding double quotes taken off, and the
// switches "H" (copy the header and the named roots) and "M" (keep the new base's version and schema
// records), all required; letters in either case, "-" for "/". Anything else is a usage error.
CopierResult RunBaseCopier(const TStrings& args);

}  // namespace tq
