/*
 * Computes the geometry of painted backgrounds: colour bands of a gradient, the inset of a
 * bevelled border and the number of picture tiles.
 */
#include <tq/platform/wall_paint.h>

#include <tq/platform/font_spec.h>

namespace tq {

std::array<GradientBand, GradientBandCount> GradientBands(int extent, Rgb from, Rgb to) {
  std::array<GradientBand, GradientBandCount> bands;
  const int last = GradientBandCount - 1;
  for (int k = 0; k < GradientBandCount; ++k) {
    GradientBand& band = bands[k];
    // A band's end is computed like the next one's begin, so rounding leaves neither gap nor
    // overlap.
    band.begin = MulDiv(k, extent, GradientBandCount);
    band.end = MulDiv(k + 1, extent, GradientBandCount);
    // Dividing by the last index gives the last band exactly the colour to.
    band.color = {from.red + MulDiv(k, to.red - from.red, last), from.green + MulDiv(k, to.green - from.green, last),
                  from.blue + MulDiv(k, to.blue - from.blue, last)};
  }
  return bands;
}

int PanelInset(int borderWidth, int bevelWidth, bool outerBevel, bool innerBevel) {
  return borderWidth + (outerBevel ? bevelWidth : 0) + (innerBevel ? bevelWidth : 0);
}

TileGrid TileCounts(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight) {
  if (areaWidth <= 0 || areaHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return {};
  // The extra tile covers the remainder: width 100 with pictures of 30 gives 4.
  return {areaWidth / pictureWidth + 1, areaHeight / pictureHeight + 1};
}

}  // namespace tq
