#pragma once
// The text compiler "bin/tqlc.exe": "/M<text file>" [ "/L<libraries>" ] [ "/H" [ "/T" ] ]. It reads a
// package text (the package writer's, or one a person wrote) and writes the complete project base it
// describes beside the text, under the text's name + ".tqb", ending with exit code 0 exactly when
// that base is complete. Without /H the text is read leniently (the package frame may be missing,
// pragmas of unknown kinds are passed over with a warning); /H reads it strictly; /T (a superclass
// change) turns an override whose inherited element is gone into an own element, with a warning.
//
// The base is built in "<text>.tqb.part" from the installation's template "Lib/new.tqb", opened as
// the environment opens a project (TideBase), and renamed only when complete; a base of an earlier
// run is removed first. Diagnostics go to standard error and to "<text>.err" (removed after a run
// without any). Exit codes: 0 done, 1 the text is wrong, 2 the command line is, 3 the installation
// lacks the template, 4 an internal error.
#include <iosfwd>
#include <string>
#include <vector>

#include <tq/outside/diagnostics.h>
#include <tq/outside/install_layout.h>

namespace tq {
class TtqlBase;
}

namespace tq::tqlc {

struct CompileRequest {
  std::string textFile;
  std::string libraries;  // the /L text: folders separated by ";"
  bool strict = false;    // /H
  bool tolerant = false;  // /T
};

// The request of a command line; raises outside::UsageError.
CompileRequest ParseCommandLine(const std::vector<std::string>& args);

// The search folders of the project base: the /L folders (a leading "..\" or "../" standing for the
// parent of the text's folder), then the installation's "Lib" folder unless listed already.
std::string SearchFolders(const CompileRequest& request, const outside::InstallLayout& install);

// The whole run: the exit code. Diagnostics are echoed to err (may be nullptr) and kept in list.
int Compile(const CompileRequest& request, const outside::InstallLayout& install, outside::DiagnosticList& list);

// The program's body over its arguments.
int Main(const std::vector<std::string>& args, const outside::InstallLayout& install, std::ostream& err);

// The text built into an open project base (a fresh copy of the template, its search folders set):
// false when the text has faults, which are in the list. Faults of the base itself raise.
bool BuildText(TtqlBase& db, const std::string& text, const std::string& fileName, const CompileRequest& request,
               outside::DiagnosticList& list);

}  // namespace tq::tqlc
