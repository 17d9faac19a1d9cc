#pragma once
// The texts the check driver, the editor-window base, the copy buffer, the imports and the function
// editor show the user, in one place: captions of the review and errors windows, the review items of
// the project check, the project check's own findings, the boxes and failures of the class and
// package imports and of the export, and the function editor's window.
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

// Boxes of the class import and export.
inline constexpr const char* ClassPrefix = "Класс ";
inline constexpr const char* AlreadyExists = " уже существует";
inline constexpr const char* AttentionCaption = "Внимание !";
inline constexpr const char* FailureCaption = "Ошибка";
// An import that failed, with the class's name and the reason after it.
inline constexpr const char* ImportFailed = " не импортирован: ";
inline constexpr const char* ProjectPrefix = "Проект ";
inline constexpr const char* NotWritable = " недоступен для записи";
inline constexpr const char* ExportQuestion = "Вы действительно хотите экспортировать компоненту данного проекта ";
inline constexpr const char* ExportQuestionProject = " в проект ";
inline constexpr const char* ConfirmCaption = "Подтвердите";

// Why a class copy fails, followed by the name of what it could not copy.
inline constexpr const char* NoSuperclass = "Указанного суперкласса не существует";
inline constexpr const char* ImportLoop = "Класс импортируется внутри самого себя: ";
inline constexpr const char* ImportTooDeep = "Слишком глубокая вложенность импортируемых классов";
inline constexpr const char* NotAProjectBase = "Класс нельзя импортировать в базу, не являющуюся проектом: ";
inline constexpr const char* BadClassRef = "Неправильное указание класса: ";
inline constexpr const char* BadSignalParam = "Неверный параметр сигнала: ";
inline constexpr const char* NodeNotCopied = "Состояние перехода не найдено: ";
inline constexpr const char* NoParameter = "Параметр отсутствует в определении класса: ";
inline constexpr const char* LinkNotRebound = "Неверная связь: ";

// The progress window of the package import; the package's name follows in double quotes.
inline constexpr const char* PackageImportCaption = "Импорт спецификаций из пакета ";

// The function editor's window.
inline constexpr const char* FunctionEditorCaption = "Алгоритмическая процедура или функция";
inline constexpr const char* FunctionHelpContext = "HELPID_DEFFUN";

}  // namespace tq::texts
