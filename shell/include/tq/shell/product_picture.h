#pragma once
// The environment's own pictures, painted rather than stored: the emblem of the about box (a curve
// for the continuous behaviour over two states joined by a transition for the discrete one) and the
// splash picture, the emblem beside the product's name and version.
#include <QPixmap>

namespace tq {

// The emblem, size pixels square.
QPixmap EmblemPicture(int size);
// The splash picture, 420 x 240 pixels.
QPixmap SplashPicture();

}  // namespace tq
