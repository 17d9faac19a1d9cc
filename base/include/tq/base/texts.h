#pragma once
// The texts the object base shows the user or a program's author, one table: call sites name them.
#include <string_view>

namespace tq::basetext {

// The caption of the notice of an external reference that no search folder resolves.
inline constexpr std::string_view UnresolvedExternal = "Unresolved external reference";
// Before the path of a base that holds expression trees, opened by a program that did not install
// the language.
inline constexpr std::string_view LanguageNotInstalled =
    "The expression language is not installed (tq::InstallLanguage() must be called before a base "
    "holding expressions is opened): ";

}  // namespace tq::basetext
