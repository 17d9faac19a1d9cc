#pragma once
// The program's named icons ("UMLCLASS", "CONICO", "PARICO" ...), by which trees and lists show what
// kind of element a node stands for. The pictures are painted, not stored: a small coloured badge
// with a sign of the kind. Tool buttons take theirs by the same names.
#include <string_view>

#include <QIcon>
#include <QPixmap>

namespace tq {

inline constexpr int NamedIconSize = 16;

// The icon of that name; a null icon for a name the program has none of.
QIcon NamedIcon(std::string_view name);
// Its picture, NamedIconSize pixels square; a null pixmap for an unknown name.
QPixmap NamedIconPixmap(std::string_view name);

}  // namespace tq
