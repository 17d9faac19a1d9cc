#pragma once
// Plugs the translation into the model: the loop finder that the project scope's cycle check of the
// global constants asks through <tq/model/formula_cycle_finder.h>, and the variables a user function
// refers to (its locals' initial values, then its body), so that calls in equations and initial
// values see through the functions' bodies; and the equation sections that a behaviour chart's scope
// asks where a derivative may be written (TideDerivativeUnknowns). Every program that checks
// projects calls it once at start, after InstallLanguage(); calling it again does no harm.
namespace tq {

void InstallTranslation();

}  // namespace tq
