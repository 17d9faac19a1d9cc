#pragma once
// The start of every fuzz target that opens bases holding the language's objects: the language is
// plugged into the object base and the translation into the model once, before the first input, as
// every program that checks projects does. A target that needs more at its start defines
// TQ_FUZZ_OWN_START before including this and calls InstallLibraries() first in its own
// LLVMFuzzerInitialize.
#include <tq/lang/install.h>
#include <tq/translate/install.h>

namespace tq::fuzz {

inline void InstallLibraries() {
  InstallLanguage();
  InstallTranslation();
}

}  // namespace tq::fuzz

#ifndef TQ_FUZZ_OWN_START
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tq::fuzz::InstallLibraries();
  return 0;
}
#endif
