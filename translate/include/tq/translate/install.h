#pragma once
// Plugs the translation into the model: the loop finder that the project scope's cycle check of the
// global constants asks through <tq/model/formula_cycle_finder.h>. Every program that checks
// projects calls it once at start, after InstallLanguage(); calling it again does no harm.
namespace tq {

void InstallTranslation();

}  // namespace tq
