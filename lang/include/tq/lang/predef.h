#pragma once
// The predefined functions: their names and codes, and the table of bodies that
// TVarProcessor::EvalPredef dispatches to by function code. The table is filled at start-up by the
// install functions listed in lang/src/predef_table.cpp (one line per group of bodies); a body may
// also be replaced at run time (PredefBodyScope, for tests).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <tq/lang/typeptr.h>

namespace tq {

class TVarProcessor;

// Function codes (stored in call nodes: never change them).
namespace pdf {
inline constexpr int ABS = 1, SIGN = 2, SQRT = 3, SIN = 4, COS = 5, TG = 6, CTG = 7, EXP = 8, LN = 9, LG = 10, DEG = 11,
                     RAD = 12, ARCSIN = 13, ARCCOS = 14, ARCTG = 15, ROUND = 16, TRUNC = 17, UNIFORM = 18, NORMAL = 19,
                     EXPON = 20, PI = 21, SIZE = 22, ZEROS = 23, ONES = 24, EYE = 25, SCALAR = 26, SH = 27, CH = 28,
                     TH = 29, ARSH = 30, ARCH = 31, ARTH = 32, INV = 33, NORM1 = 34, NORME = 35, NORMINF = 36, ROW = 37,
                     COLUMN = 38, SUBMATRIX = 39, NORMSPECTR = 40, NORM_M = 41, VNORM1 = 42, VNORM2 = 43, VNORMINF = 44,
                     LENGTH = 45, TOSTRING = 46, MIN = 47, MAX = 48, MAINWINHANDLE = 49, PUTROW = 50, PUTCOLUMN = 51,
                     INTEGRAL = 52, ROOT = 53, MINFUN = 54, INTERPOL = 55, VECTORFROMFILE = 56, MATRIXFROMFILE = 57,
                     DERIV = 58, DET = 59, MAXFUN = 60, TRANSP = 61, NAN_ = 62, INFINITY_ = 63, ISNAN = 64,
                     ISINFINITE = 65, MEAN = 66, VARIANCE = 67, SUM = 68;
inline constexpr int Count = 69;  // codes 0..68
// The code of a call of a user function (and the answer "no predefined function" of a name lookup).
inline constexpr int UserFunction = 0;
inline constexpr int MESSAGE = 301, STOP = 302, CLEARDIAGRAMS = 303, BREAKDIAGRAMS = 304, MATRIXTOFILE = 305;
}  // namespace pdf

// The names of the predefined functions, index = function code (0 is "?"). The codes are stored in
// call nodes, so neither the order nor the names ever change.
inline constexpr std::array<std::string_view, pdf::Count> PredefFunctionNames = {
    "?",
    "ABS",
    "SIGN",
    "SQRT",
    "SIN",
    "COS",
    "TG",
    "CTG",
    "EXP",
    "LN",
    "LG",
    "DEG",
    "RAD",
    "ARCSIN",
    "ARCCOS",
    "ARCTG",
    "ROUND",
    "TRUNC",
    "UNIFORM",
    "NORMAL",
    "EXPON",
    "PI",
    "SIZE",
    "ZEROS",
    "ONES",
    "EYE",
    "SCALAR",
    "SH",
    "CH",
    "TH",
    "ARSH",
    "ARCH",
    "ARTH",
    "INV",
    "NORM1",
    "NORME",
    "NORMINF",
    "ROW",
    "COLUMN",
    "SUBMATRIX",
    "NORMSPECTR",
    "NORM_M",
    "VNORM1",
    "VNORM2",
    "VNORMINF",
    "LENGTH",
    "TOSTRING",
    "MIN",
    "MAX",
    "MAINWINHANDLE",
    "PUTROW",
    "PUTCOLUMN",
    "INTEGRAL",
    "ROOT",
    "MINFUN",
    "INTERPOL",
    "VECTORFROMFILE",
    "MATRIXFROMFILE",
    "DERIV",
    "DET",
    "MAXFUN",
    "TRANSP",
    "NAN",
    "INFINITY",
    "ISNAN",
    "ISINFINITE",
    "MEAN",
    "VARIANCE",
    "SUM",
};
static_assert(PredefFunctionNames[pdf::ABS] == "ABS" && PredefFunctionNames[pdf::SIZE] == "SIZE" &&
              PredefFunctionNames[pdf::INTEGRAL] == "INTEGRAL" && PredefFunctionNames[pdf::DERIV] == "DERIV" &&
              PredefFunctionNames[pdf::NAN_] == "NAN" && PredefFunctionNames[pdf::SUM] == "SUM");

// The table name of a code ("?" for 0, "ABS"...), or "" outside 0..68.
std::string_view PredefFunctionName(int index);

// What a body receives. The first two arguments are already evaluated (x and y; nullptr when the
// call has fewer arguments or, for SIZE only, when the first yields nothing); the first is never
// the unassigned value (EvalPredef answers that itself). Further arguments are evaluated by the
// body from args. The numerical methods (INTEGRAL, ROOT, MINFUN, MAXFUN) get nothing evaluated: their
// first two arguments are the independent variable and the expression of it.
struct PredefCall {
  TVarProcessor& context;
  int index;
  const TArgList& args;
  const TtqValue* x;
  const TtqValue* y;
};
// Computes the result: a new value, or nullptr for no value. Raises for bad arguments.
using PredefBody = ValuePtr (*)(const PredefCall& call);

// The body of a code, or nullptr (EvalPredef then raises NotAvailable).
PredefBody PredefBodyOf(int index);
// The in-place form of a scalar function of one real argument that gives a real: true with the
// result, false for an argument outside the function's domain (the boxed body then raises the
// argument error). nullptr for a code without one, and while the code's body has been replaced.
using PredefRealBody = bool (*)(double x, double& result);
PredefRealBody PredefRealBodyOf(int index);
// Replaces the body of a code; returns the previous one.
PredefBody SetPredefBody(int index, PredefBody body);

// A body for the scope (tests).
class PredefBodyScope {
 public:
  PredefBodyScope(int index, PredefBody body) : index_(index), saved_(SetPredefBody(index, body)) {}
  ~PredefBodyScope() { SetPredefBody(index_, saved_); }
  PredefBodyScope(const PredefBodyScope&) = delete;
  PredefBodyScope& operator=(const PredefBodyScope&) = delete;

 private:
  int index_;
  PredefBody saved_;
};

// Conversions of argument values for the bodies (EConvertError when the value does not convert).
double ArgReal(const TtqValue& v);
std::int32_t ArgInt(const TtqValue& v);
std::string ArgText(const TtqValue& v);
// Evaluates argument n (0-based) of the call: nullptr when it is missing or yields no value.
ValuePtr EvalArg(const PredefCall& call, std::size_t n);

// The generator of UNIFORM, NORMAL and EXPON: seeded from the clock at start; tests fix the seed.
void SeedPredefRandom(std::uint32_t seed);
// A draw of 0..999999 divided by 1000000.
double PredefRandom();

}  // namespace tq
