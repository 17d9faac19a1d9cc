// The base copier of the installation: dbcopy /1<old base> /2<new base> /H /M. It rewrites a
// project base of an earlier version into the new base (a copy of the installation's empty base of
// the current version), exits 0 when that base is complete and with another code and a message on
// standard error (and in the new base's log file) otherwise; the old base is never written.
#include <cstdio>
#include <fstream>
#include <fstream>

#include <tq/base/strings_buffer.h>
#include <tq/lang/install.h>
#include <tq/project/base_copier.h>
#include <tq/translate/install.h>

int main(int argc, char** argv) {
  tq::InstallLanguage();
  tq::InstallTranslation();
  const tq::TStrings args(argv, argv + argc);
  const tq::CopierResult result = tq::RunBaseCopier(args);
  if (result.exitCode != tq::copier_exit::Done) {
    std::fprintf(stderr, "dbcopy: %s\n", result.message.c_str());
    if (!result.newBase.empty()) std::ofstream(tq::CopierLogFile(result.newBase)) << result.message << "\n";
  }
  return result.exitCode;
}
