#pragma once
// What the configuration needs to know of the screen: its size in pixels (the equation editor's
// saved box is kept on it) and its pixels per inch (font heights follow from sizes with it). The
// shell fills it from the primary screen; tests give their own.
namespace tq {

struct ScreenInfo {
  int width = 1024;
  int height = 768;
  int pixelsPerInch = 96;
};

}  // namespace tq
