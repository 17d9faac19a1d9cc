#pragma once
// The table of predefined-function bodies by code, and the install function of each group of bodies.
#include <array>

#include <tq/lang/predef.h>

namespace tq {

using PredefBodyTable = std::array<PredefBody, pdf::Count>;
using PredefRealBodyTable = std::array<PredefRealBody, pdf::Count>;

// ABS..PI, SIZE, SH..ARTH, LENGTH, MIN, MAX, MAINWINHANDLE, DERIV, NAN, INFINITY, ISNAN, ISINFINITE.
void InstallScalarBodies(PredefBodyTable& table);
// The in-place forms of ABS, SQRT, SIN, COS, TG, CTG, EXP, LN, LG, DEG, RAD and ARCTG.
void InstallScalarRealBodies(PredefBodyTable& bodies, PredefRealBodyTable& table);
// ZEROS..EYE, SCALAR, INV, the norms, ROW..SUBMATRIX, TOSTRING, PUTROW, PUTCOLUMN, INTEGRAL, ROOT,
// MINFUN, MAXFUN, INTERPOL, the table files, DET, TRANSP, MEAN, VARIANCE, SUM.
void InstallMatrixBodies(PredefBodyTable& table);

}  // namespace tq
