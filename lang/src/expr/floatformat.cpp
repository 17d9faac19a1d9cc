/*
 * Formats a double as text in general, exponent, fixed or grouped style. FormatFloat handles NaN
 * and infinity, limits precision and digits, and picks the style. Except for a general zero, the
 * helpers start from Decompose, which rounds to significant digits. A fixed number too large for
 * its precision falls back to General.
 */
#include <tq/lang/floatformat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tq {

namespace {

// |value| rounded to `sig` significant digits as 0.d1d2...dsig x 10^exponent.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal Decompose(double magnitude, int sig) {
  char buf[64];
  // Printf does the rounding: 123.456 at 4 digits prints as 1.235e+02, giving digits "1235" and
  // exponent 3, that is 0.1235 x 10^3.
  std::snprintf(buf, sizeof buf, "%.*e", sig - 1, magnitude);
  Decimal d;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
  d.exponent = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;
  return d;
}

std::string Exponent(int e, bool alwaysSign, int minDigits) {
  std::string s = "E";
  if (e < 0)
    s += '-';
  else if (alwaysSign)
    s += '+';
  std::string n = std::to_string(std::abs(e));
  if (static_cast<int>(n.size()) < minDigits) n.insert(0, static_cast<std::size_t>(minDigits) - n.size(), '0');
  return s + n;
}

std::string General(double v, int precision, int digits) {
  if (v == 0) return "0";
  Decimal d = Decompose(std::fabs(v), precision);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  std::string s = v < 0 ? "-" : "";
  int n = static_cast<int>(d.digits.size());
  // Plain notation covers exponents from -4 up to the precision: 0.00001 is written out, while
  // 0.000001 becomes 1E-6. At precision 3, 1500 becomes 1.5E3.
  if (d.exponent <= precision && d.exponent >= -4) {
    if (d.exponent <= 0) {
      s += "0.";
      s.append(static_cast<std::size_t>(-d.exponent), '0');
      s += d.digits;
    } else if (d.exponent >= n) {
      s += d.digits;
      s.append(static_cast<std::size_t>(d.exponent - n), '0');
    } else {
      s += d.digits.substr(0, static_cast<std::size_t>(d.exponent));
      s += '.';
      s += d.digits.substr(static_cast<std::size_t>(d.exponent));
    }
    return s;
  }
  s += d.digits[0];
  if (n > 1) {
    s += '.';
    s.append(d.digits, 1, std::string::npos);
  }
  return s + Exponent(d.exponent - 1, false, digits);
}

std::string Scientific(double v, int precision, int digits) {
  Decimal d = Decompose(std::fabs(v), precision);
  std::string s = v < 0 ? "-" : "";
  // For example, 1234.5 with precision 3 and 2 exponent digits gives 1.23E+03.
  s += d.digits[0];
  if (d.digits.size() > 1) {
    s += '.';
    s.append(d.digits, 1, std::string::npos);
  }
  if (v == 0) d.exponent = 1;
  return s + Exponent(d.exponent - 1, true, digits);
}

// Fixed with `digits` decimals, or nothing when the integer part needs more than precision digits.
bool Fixed(double v, int precision, int digits, std::string& out) {
  double m = std::fabs(v);
  Decimal d = Decompose(m, precision);
  if (m != 0 && d.exponent > precision) return false;
  char buf[512];
  if (m == 0 || d.exponent + digits <= precision) {
    // The rounding falls at the last decimal.
    std::snprintf(buf, sizeof buf, "%.*f", digits, m);
    out = buf;
  } else {
    // The rounding falls at the precision-th significant digit; pad with zeros.
    std::string intPart, frac;
    if (d.exponent <= 0) {
      intPart = "0";
      frac = std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
    } else {
      intPart =
          d.digits.substr(0, static_cast<std::size_t>(std::min<int>(d.exponent, static_cast<int>(d.digits.size()))));
      if (static_cast<int>(intPart.size()) < d.exponent)
        intPart.append(static_cast<std::size_t>(d.exponent) - intPart.size(), '0');
      if (static_cast<int>(d.digits.size()) > d.exponent) frac = d.digits.substr(static_cast<std::size_t>(d.exponent));
    }
    // In this branch frac is shorter than digits, so this only pads: 1234.567 at precision 5 with
    // 2 decimals gives 1234.60.
    frac.resize(static_cast<std::size_t>(digits), '0');
    out = intPart;
    if (digits > 0) {
      out += '.';
      out += frac;
    }
  }
  // A negative number that rounds to zero loses its sign: -0.001 with 2 decimals is 0.00.
  bool zero = out.find_first_not_of("0.") == std::string::npos;
  if (v < 0 && !zero) out = std::string(1, '-').append(out);
  return true;
}

std::string Group(const std::string& fixed) {
  std::size_t start = fixed[0] == '-' ? 1 : 0;
  std::size_t point = fixed.find('.');
  if (point == std::string::npos) point = fixed.size();
  std::string s = fixed.substr(0, start);
  for (std::size_t i = start; i < point; ++i) {
    // Commas are counted back from the decimal point, and none precedes the first digit:
    // 1234567.89 becomes 1,234,567.89.
    if (i > start && (point - i) % 3 == 0) s += ',';
    s += fixed[i];
  }
  return s + fixed.substr(point);
}

}  // namespace

std::string FormatFloat(double v, int format, int precision, int digits) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  // At least one digit is needed, because Decompose asks printf for one decimal fewer than the
  // precision.
  precision = std::clamp(precision, 1, 17);
  switch (format) {
    case ffExponent: return Scientific(v, precision, std::clamp(digits, 0, 4));
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      std::string s;
      // Here the exponent is not padded, whatever digits says.
      if (!Fixed(v, precision, std::clamp(digits, 0, 18), s)) return General(v, precision, 0);
      return format == ffFixed ? s : Group(s);
    }
    default: return General(v, precision, std::clamp(digits, 0, 4));
  }
}

}  // namespace tq
