// The wallpaper panel's arithmetic: gradient bands, tiles and the inset of bevels and border.
#include <gtest/gtest.h>

#include <tq/platform/wall_paint.h>

namespace tq::testing {
namespace {

TEST(GradientBands, BlackToWhiteOver512PixelsGivesBandsOfTwoPixels) {
  const auto bands = GradientBands(512, {0, 0, 0}, {255, 255, 255});
  for (int k = 0; k < GradientBandCount; ++k) {
    EXPECT_EQ(bands[k].begin, 2 * k);
    EXPECT_EQ(bands[k].end, 2 * k + 2);
    EXPECT_EQ(bands[k].color, (Rgb{k, k, k}));
  }
  EXPECT_EQ(bands.front().color, (Rgb{0, 0, 0}));
  EXPECT_EQ(bands.back().color, (Rgb{255, 255, 255}));
}

TEST(GradientBands, BandsCoverTheExtentAndEndExactlyOnBothColours) {
  struct Case {
    int extent;
    Rgb from, to;
  };
  const Case cases[] = {
      {100, {0, 0, 0}, {255, 255, 255}},  // shorter than 256: some bands are empty
      {300, {255, 255, 255}, {0, 0, 0}},  // falling channels
      {1, {10, 200, 30}, {250, 0, 30}},   // mixed directions, one channel constant
      {777, {255, 251, 240}, {128, 128, 128}}, {0, {1, 2, 3}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extent);
    const auto bands = GradientBands(c.extent, c.from, c.to);
    EXPECT_EQ(bands.front().begin, 0);
    EXPECT_EQ(bands.back().end, c.extent);
    EXPECT_EQ(bands.front().color, c.from);
    EXPECT_EQ(bands.back().color, c.to);
    for (int k = 0; k + 1 < GradientBandCount; ++k) {
      EXPECT_EQ(bands[k].end, bands[k + 1].begin) << k;
      EXPECT_LE(bands[k].begin, bands[k].end) << k;
      // Each channel moves one way only, never past its end.
      auto between = [](int v, int a, int b) { return a <= b ? a <= v && v <= b : b <= v && v <= a; };
      EXPECT_TRUE(between(bands[k].color.red, c.from.red, c.to.red)) << k;
      EXPECT_TRUE(between(bands[k].color.green, c.from.green, c.to.green)) << k;
      EXPECT_TRUE(between(bands[k].color.blue, c.from.blue, c.to.blue)) << k;
    }
  }
  // Channels and band edges are rounded to the nearest value, never cut: 2 steps of 255 towards a
  // channel 100 away are 0.78; a band edge at half a pixel goes to the next one.
  EXPECT_EQ(GradientBands(256, {0, 0, 0}, {100, 0, 0})[1].color.red, 0);
  EXPECT_EQ(GradientBands(256, {0, 0, 0}, {100, 0, 0})[2].color.red, 1);
  EXPECT_EQ(GradientBands(256, {100, 0, 0}, {0, 0, 0})[2].color.red, 99);
  const auto one = GradientBands(1, {0, 0, 0}, {255, 255, 255});
  EXPECT_EQ(one[127].begin, 0);
  EXPECT_EQ(one[127].end, 1);
  EXPECT_EQ(one[128].begin, one[128].end);
}

TEST(TileCounts, PartialTilesAreCountedAndEmptyAreasHaveNone) {
  struct Case {
    int areaWidth, areaHeight, pictureWidth, pictureHeight;
    TileGrid tiles;
  };
  const Case cases[] = {
      {35, 25, 10, 10, {4, 3}}, {30, 20, 10, 10, {4, 3}},  // an exact fit draws one more column and row, clipped away
      {9, 9, 10, 10, {1, 1}},   {35, 25, 35, 25, {2, 2}}, {0, 25, 10, 10, {0, 0}},
      {35, -4, 10, 10, {0, 0}}, {35, 25, 0, 10, {0, 0}},  {35, 25, 10, 0, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TileCounts(c.areaWidth, c.areaHeight, c.pictureWidth, c.pictureHeight), c.tiles)
        << c.areaWidth << "x" << c.areaHeight << " by " << c.pictureWidth << "x" << c.pictureHeight;
}

TEST(PanelInset, BorderAndEachBevelThatIsThere) {
  EXPECT_EQ(PanelInset(0, 1, false, false), 0);
  EXPECT_EQ(PanelInset(0, 1, true, false), 1);
  EXPECT_EQ(PanelInset(0, 2, true, true), 4);
  EXPECT_EQ(PanelInset(3, 2, false, true), 5);
  EXPECT_EQ(PanelInset(3, 2, true, true), 7);
}

}  // namespace
}  // namespace tq::testing
