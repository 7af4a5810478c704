// The canvas's two kinds of pixels: Qt's logical pixels, in which the game
// places and sizes, and the screen's, in which the canvas's image is drawn;
// and whole rows of pixels copied between images of one format.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

// The screen pixels a rectangle of logical pixels touches at a scale.
QRect toPixels(const QRect& logical, qreal scale);
// The logical pixels that cover a rectangle of screen pixels at a scale.
QRect toLogical(const QRect& pixels, qreal scale);
// The screen pixel nearest to a logical point.
QPoint toPixel(QPoint logical, qreal scale);
// Copies `area` of `from` to `at` in `to`, both images of 32-bit pixels; both
// rectangles lie inside their images.
void copyRows(QImage& to, QPoint at, const QImage& from, const QRect& area);
