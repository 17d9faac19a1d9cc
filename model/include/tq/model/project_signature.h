#pragma once
// The schema signature: the version record every project base carries, 666 bytes, compared byte for
// byte when a base is opened as a project. It is 333 unsigned 16-bit little-endian words in rows,
// each a record size followed by one field code per stored field in record order. It is written out
// here as the bases hold it and is never computed: a test derives it from the class table, so a
// record that changes shape shows up there instead of silently locking every existing base out.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tq {

inline constexpr std::size_t ProjectSignatureWordCount = 333;
inline constexpr std::size_t ProjectSignatureSize = 2 * ProjectSignatureWordCount;

// clang-format off
inline constexpr std::array<std::uint16_t, ProjectSignatureWordCount> ProjectSignatureWords = {
    19, 9, 21, 33, 26, 2, 2, 5,                                                  // TProject
    24, 9, 4, 21, 11, 17,                                                        // TNamedObject
    89, 9, 4, 21, 11, 17, 5, 21, 19, 19, 19, 19, 19, 19, 19, 19, 51, 54, 19, 27, 19, 27, 27,  // TActiveDynObjectClass
    89, 9, 4, 21, 11, 17, 5, 21, 19, 19, 19, 19, 19, 19, 19, 19, 51, 54, 19, 27, 19, 27, 27,  // TLocalClass
    12, 21, 19, 19,                                                              // TLocalStructure
    12, 21, 19, 19,                                                              // TDevStr
    0,                                                                           // TEdInf
    12, 1, 1, 1, 1, 1, 1,                                                        // TDevClassEdInf
    28, 9, 4, 21, 11, 17, 1, 1,                                                  // TVisNamedObject
    8, 21, 29,                                                                   // TAParameter
    36, 9, 4, 21, 11, 17, 1, 1, 21, 19,                                          // TActiveDynObject
    44, 9, 4, 21, 11, 17, 1, 1, 21, 19, 29, 19,                                  // TDevInst
    44, 9, 4, 21, 11, 17, 21, 21, 21, 21, 27,                                    // TLink
    47, 9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7,                                 // TVariable
    51, 9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7, 21,                             // TItfInst
    48, 9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7, 2,                              // TFParam
    51, 9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7, 21,                             // TSParam
    47, 9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7,                                 // TLVar
    46, 9, 4, 21, 11, 17, 19, 19, 3, 27, 19, 27,                                 // TFunction
    4, 21,                                                                       // TBehav
    22, 21, 19, 19, 21, 59, 3,                                                   // TBehavChart
    48, 9, 4, 21, 11, 17, 1, 1, 19, 19, 21, 21, 60,                              // TBChartNode
    60, 9, 4, 21, 11, 17, 21, 21, 29, 21, 19, 29, 29, 19, 61,                    // TTransition
    16, 21, 19, 19, 19,                                                          // TEquationsSet
    37, 9, 4, 21, 11, 17, 10, 21, 18, 29,                                        // TEquation
    28, 9, 4, 21, 11, 17, 19,                                                    // TCSuperposition
    0,                                                                           // TStatement
    4, 1, 1,                                                                     // TPosition
    16, 1, 1, 1, 1, 1, 1, 1, 1,                                                  // TNodeEdInf
    12, 27, 1, 1, 1, 1,                                                          // TTransEdInf
    8, 21, 29,                                                                   // TAssignStm
    10, 21, 19, 3,                                                               // TProcCall
    47, 9, 4, 21, 11, 17, 1, 1, 3, 27, 29, 2, 7,                                 // TLoopParam
    20, 27, 29, 29, 29, 19,                                                      // TLoopStm
    8, 29, 19,                                                                   // TIfAlt
    8, 19, 19,                                                                   // TIfStm
    12, 21, 19, 19,                                                              // TCaseStm
    8, 19, 19,                                                                   // TWhenAlt
    4, 29,                                                                       // TExitStm
    4, 29,                                                                       // TReturnStm
    8, 21, 19,                                                                   // TSendStm
    4, 9,                                                                        // TComment
    276, 19, 19, 19, 19, 19, 19,                                                 // the six root lists
};
// clang-format on

// The signature as the version record holds it.
const std::array<std::uint8_t, ProjectSignatureSize>& ProjectSignatureBytes();

}  // namespace tq
