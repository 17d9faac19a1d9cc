#pragma once
// The table of predefined-function bodies by code, and the install function of each group of bodies.
#include <array>

#include <tq/lang/predef.h>

namespace tq {

using PredefBodyTable = std::array<PredefBody, pdf::Count>;

// ABS..PI, SIZE, SH..ARTH, LENGTH, MIN, MAX, MAINWINHANDLE, DERIV, NAN, INFINITY, ISNAN, ISINFINITE.
void InstallScalarBodies(PredefBodyTable& table);

}  // namespace tq
