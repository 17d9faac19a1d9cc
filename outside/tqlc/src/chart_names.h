#pragma once
// What the text of a behaviour chart implies for its stored states and transitions: the default
// names the class writer gives elements without a name, the bits of an override telling which parts
// it makes its own, and the footnotes pragmas give.
#include <cstdint>
#include <string_view>

#include <tq/tqlc/skeleton.h>

namespace tq::tqlc::chart {

// Parts an overriding state makes its own.
inline constexpr std::int32_t kActivityBit = 1;
inline constexpr std::int32_t kLayoutBit = 4;
inline constexpr std::int32_t kEntryBit = 8;
inline constexpr std::int32_t kExitBit = 16;
// Parts an overriding transition makes its own (and kLayoutBit).
inline constexpr std::int32_t kEventBit = 32;
inline constexpr std::int32_t kGuardBit = 64;
inline constexpr std::int32_t kActionsBit = 128;

// The name the writer gives a state of this first kind letter when it has none: such a name in a
// text stands for a state without a name.
bool IsDefaultStateName(std::string_view name, char kind);
// The same for a transition whose first kind letter is given.
bool IsDefaultTransitionName(std::string_view name, char kind);

// The footnote rectangle of a state's or transition's layout record as a pragma gives it.
template <class Layout>
void SetFootnote(Layout& l, const Pragma& p) {
  l.SetNoteLeft(static_cast<std::int16_t>(p.left));
  l.SetNoteTop(static_cast<std::int16_t>(p.top));
  l.SetNoteWidth(static_cast<std::int16_t>(p.width));
  l.SetNoteHeight(static_cast<std::int16_t>(p.height));
}

}  // namespace tq::tqlc::chart
