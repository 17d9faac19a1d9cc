#pragma once
// The seven option letters of a model class: what kind of behaviour it has, whether it has a
// structure, whether it is owned by another class, whether it has an interface, and whether it is
// private or public. A blank means "not set".
#include <cstdint>
#include <string>
#include <string_view>

namespace tq::options {

// Positions (1-based) in the option string.
inline constexpr int Behaviour = 1;  // 'H' hybrid, 'C' continuous, ' ' block diagram
inline constexpr int Structure = 2;  // 'E' elementary, 'C' composite
inline constexpr int Scope = 3;      // 'L' local, 'G' global
inline constexpr int Interface = 4;  // 'O' open, 'I' isolated
inline constexpr int Access = 7;     // 'R' private, 'P' public, ' ' neither

inline constexpr std::size_t Length = 7;

// Attribute bit of a class that holds its own option string; without it a class with a superclass
// follows the superclass's options.
inline constexpr std::int32_t OwnOptionsBit = 0x1000;

// The string of a class made by the constructor, and of a class made by the environment.
inline constexpr std::string_view Constructed = "    ";
inline constexpr std::string_view NewClass = "CEGI";

// The text cut or padded with blanks to seven letters.
inline std::string Padded(std::string_view text) {
  std::string out(text.substr(0, text.size() < Length ? text.size() : Length));
  out.resize(Length, ' ');
  return out;
}

// The letter at a 1-based position of an option string; blank past its end or outside 1 to 7.
inline char LetterOf(std::string_view text, int position) {
  if (position < 1 || position > static_cast<int>(Length)) return ' ';
  const auto at = static_cast<std::size_t>(position - 1);
  return at < text.size() ? text[at] : ' ';
}

}  // namespace tq::options
