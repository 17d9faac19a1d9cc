#pragma once
// Text read from files written on the desktop platform (ini files, tables): UTF-8 stays as it is,
// anything else is taken as Windows-1251, the single-byte Cyrillic code page of the original
// installation.
#include <string>
#include <string_view>

namespace tq {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no cut sequence.
bool IsValidUtf8(std::string_view bytes);
// Every byte as the Windows-1251 character it stands for, in UTF-8 (0x98, which the code page
// leaves undefined, becomes U+FFFD).
std::string Cp1251ToUtf8(std::string_view bytes);
// A file's text as UTF-8: after a UTF-8 byte-order mark (dropped) or when valid UTF-8, as it is;
// anything else through Cp1251ToUtf8.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace tq
