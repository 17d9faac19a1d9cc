#pragma once
// The exit codes every outside program ends with. The environment itself tests only for 0; the
// others tell a person (and the tests) what went wrong.
namespace tq::outside {

enum ExitCode : int {
  ExitSuccess = 0,
  ExitInputError = 1,     // the input is wrong; the diagnostics say where
  ExitUsageError = 2,     // switches or arguments wrong, a named file missing
  ExitInstallError = 3,   // a part of the installation (template, compiler) is missing
  ExitInternalError = 4,  // something that should not happen; the message says what
};

}  // namespace tq::outside
