#pragma once
// The texts the environment's project layer shows the user (the class, instance and link checks, the
// check driver, the editor-window base, the copy buffer, the class and package imports, the export
// and the function editor), one table:
// call sites name them; the texts are data, kept byte for byte as the system shows them.

namespace tq::projecttext {

inline constexpr char NoSuperclass[] = "Указанного суперкласса не существует";
inline constexpr char TooDeep[] = "Слишком глубокая вложенность локальных классов";
inline constexpr char BadInstance[] = "Неверный экземпляр устройства";
inline constexpr char BadValue[] = "Неверное выражение для параметра устройства";
inline constexpr char NoParameter[] = "Параметр отсутствует в определении класса";
inline constexpr char BadLink[] = "Неверная связь";
inline constexpr char Types[] = "Несовместимые типы";
inline constexpr char SignalCounts[] = "Сигналы имеют различное число параметров";
inline constexpr char SignalParams[] = "Несовместимые параметры сигналов";
inline constexpr char BadClassGiven[] = "Неправильное указание класса";
inline constexpr char InitialCycle[] = "Начальные присваивания содержат цикл: ";
inline constexpr char TakenNameCaption[] = "Ошибка";
inline constexpr char SuchNameTaken[] = "Такое имя уже используется: ";
inline constexpr char IsNoIdentifier[] = " - это не идентификатор";
inline constexpr char ProjectElement[] = "Элемент проекта ";
inline constexpr char AlreadyExists[] = " уже существует";

// Review and errors windows of a check run.
inline constexpr char ReviewCaption[] = "Project checking";
inline constexpr char ErrorsCaption[] = "Обнаружены ошибки";
inline constexpr char WarningsCaption[] = "Предупреждения";

// Review items of the project check, in the order the check reaches them.
inline constexpr char ReviewConstants[] = "global constants";
inline constexpr char ReviewFunctions[] = "global functions";
inline constexpr char ReviewClassPrefix[] = "class ";
inline constexpr char ReviewTestBench[] = "test bench";

// The loop among the initial values of the global constants; the names on it follow.
inline constexpr char ConstantCycle[] = "Определения глобальных констант содержат цикл";

// The box of an error shown and raised by the environment.
inline constexpr char ErrorCaption[] = "Error";

// The copy buffer's box, and the refusal of a cut element that cannot take the kind asked for.
inline constexpr char IllegalBufferCaption[] = "Illegal temporary buffer";
inline constexpr char KindNotConvertible[] = "Элемент нельзя преобразовать в переменную этого вида";

// Boxes of the class import and export.
inline constexpr char FailureCaption[] = "Ошибка";
inline constexpr char ClassPrefix[] = "Класс ";
inline constexpr char AttentionCaption[] = "Внимание !";
// An import that failed, with the class's name and the reason after it.
inline constexpr char ImportFailed[] = " не импортирован: ";
inline constexpr char ProjectPrefix[] = "Проект ";
inline constexpr char NotWritable[] = " недоступен для записи";
inline constexpr char ExportQuestion[] = "Вы действительно хотите экспортировать компоненту данного проекта ";
inline constexpr char ExportQuestionProject[] = " в проект ";
inline constexpr char ConfirmCaption[] = "Подтвердите";

// Why a class copy fails, followed by the name of what it could not copy (with NoSuperclass,
// NoParameter, BadClassGiven and BadLink above, after ": ").
inline constexpr char ImportLoop[] = "Класс импортируется внутри самого себя: ";
inline constexpr char ImportTooDeep[] = "Слишком глубокая вложенность импортируемых классов";
inline constexpr char NotAProjectBase[] = "Класс нельзя импортировать в базу, не являющуюся проектом: ";
inline constexpr char BadSignalParam[] = "Неверный параметр сигнала: ";
inline constexpr char NodeNotCopied[] = "Состояние перехода не найдено: ";

// The progress window of the package import; the package's name follows in double quotes.
inline constexpr char PackageImportCaption[] = "Импорт спецификаций из пакета ";

// The function editor's window.
inline constexpr char FunctionEditorCaption[] = "Алгоритмическая процедура или функция";
inline constexpr char FunctionHelpContext[] = "HELPID_DEFFUN";

}  // namespace tq::projecttext
