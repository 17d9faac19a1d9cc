#pragma once
// Text of real numbers in the fixed formats of the system ("." as decimal separator), written the way
// the original runtime's float formatter writes them, never through printf's own rules.
#include <string>

namespace tq {

enum TFloatFormatKind : int {
  ffGeneral = 0,   // shortest of fixed and scientific; precision significant digits, no trailing zeros
  ffExponent = 1,  // d.ddd...E+ddd: precision digits in all, digits = least exponent digits (0..4)
  ffFixed = 2,     // digits after the point; more integer digits than precision -> general
  ffNumber = 3,    // fixed with "," between groups of three integer digits
  ffCurrency = 4,  // as ffNumber (no currency sign: the system writes none)
};

// General format: fixed when the rounded value has at most precision integer digits and is at least
// 0.00001 in magnitude, otherwise scientific ("1E20", "5E-6", at least `digits` exponent digits).
std::string FormatFloat(double value, int format, int precision, int digits);

}  // namespace tq
