#pragma once
// The configuration's fonts as Qt fonts. The stored names of the original ("MS Sans Serif",
// "Courier New") are kept; the system finds its nearest font for them, helped by the style hint
// (sans serif, or typewriter for a fixed pitch).
#include <QFont>

#include <tq/platform/font_spec.h>

namespace tq {

// A negative height is the pixel size of the characters; a positive one (the height of their cells)
// is taken as the pixel size too, the nearest Qt has.
QFont ToQFont(const FontSpec& font);
// The font in the configuration's form, with the colour and the pixels per inch it is shown with.
FontSpec FromQFont(const QFont& font, std::int32_t color, std::int32_t pixelsPerInch);

}  // namespace tq
