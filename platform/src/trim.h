#pragma once
// Trimming of names and key paths, shared by the registry stores, ini files and font texts.
#include <string_view>

namespace tq {

// Without blanks and tabs at either end.
inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A registry key path without the separators '\' at either end.
inline std::string_view TrimKeyPath(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return key;
}

// Whether the path is the key or lies below it (parts separated by sep); every path lies below "".
inline bool IsKeyBelow(std::string_view path, std::string_view key, char sep) {
  return key.empty() || path == key || (path.size() > key.size() && path.starts_with(key) && path[key.size()] == sep);
}

}  // namespace tq
