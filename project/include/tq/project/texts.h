#pragma once
// The texts the environment's project layer shows the user (the class, instance and link checks), one table:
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
inline constexpr char ErrorCaption[] = "Ошибка";
inline constexpr char SuchNameTaken[] = "Такое имя уже используется: ";
inline constexpr char IsNoIdentifier[] = " - это не идентификатор";
inline constexpr char ProjectElement[] = "Элемент проекта ";
inline constexpr char AlreadyExists[] = " уже существует";

}  // namespace tq::projecttext
