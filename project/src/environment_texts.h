#pragma once
// The texts the check driver, the editor-window base and the copy buffer show the user, in one
// place: captions of the review and errors windows, the review items of the project check, the
// project check's own findings and the captions of their message boxes.
namespace tq::texts {

// Review and errors windows of a check run.
inline constexpr const char* ReviewCaption = "Project checking";
inline constexpr const char* ErrorsCaption = "Обнаружены ошибки";
inline constexpr const char* WarningsCaption = "Предупреждения";

// Review items of the project check, in the order the check reaches them.
inline constexpr const char* ReviewConstants = "global constants";
inline constexpr const char* ReviewFunctions = "global functions";
inline constexpr const char* ReviewClassPrefix = "class ";
inline constexpr const char* ReviewTestBench = "test bench";

// The loop among the initial values of the global constants; the names on it follow.
inline constexpr const char* ConstantCycle = "Определения глобальных констант содержат цикл";

// The box of an error shown and raised by the environment.
inline constexpr const char* ErrorCaption = "Error";

// The copy buffer's box, and the refusal of a cut element that cannot take the kind asked for.
inline constexpr const char* IllegalBufferCaption = "Illegal temporary buffer";
inline constexpr const char* KindNotConvertible = "Элемент нельзя преобразовать в переменную этого вида";

}  // namespace tq::texts
