#pragma once
// The arithmetic of the wallpaper panel, which paints a tiled picture or a colour gradient behind
// its controls: how far its bevels and border reach in, where the tiles go and which colour each
// band of a gradient has. The panel widget paints what these give.
#include <array>
#include <cstdint>

namespace tq {

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// One band of a gradient: from begin (included) to end (excluded) along the gradient, measured from
// the start of the painted rectangle, in one colour. Bands of a rectangle shorter than 256 pixels
// may be empty.
struct GradientBand {
  int begin = 0, end = 0;
  Rgb color;
  bool operator==(const GradientBand&) const = default;
};
inline constexpr int GradientBandCount = 256;

// The 256 bands of a gradient across extent pixels: band k runs from MulDiv(k, extent, 256) to
// MulDiv(k + 1, extent, 256), in the colour whose channels are from + MulDiv(k, to - from, 255), so
// that the first band has the start colour and the last the end colour exactly.
std::array<GradientBand, GradientBandCount> GradientBands(int extent, Rgb from, Rgb to);

// How far the painted area lies inside the panel's edge: the border width, plus the bevel width once
// for an outer bevel and once more for an inner one.
int PanelInset(int borderWidth, int bevelWidth, bool outerBevel, bool innerBevel);

// The tiles of a picture over an area of that size: columns 0 to areaWidth div pictureWidth and rows
// 0 to areaHeight div pictureHeight, so that the last partial tiles are drawn too (clipped to the
// area); none for an area or picture without width or height.
struct TileGrid {
  int columns = 0, rows = 0;
  bool operator==(const TileGrid&) const = default;
};
TileGrid TileCounts(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight);

}  // namespace tq
