/*
 * Converts rectangles between logical and screen pixels, widening to whole pixels: starts are
 * floored and ends ceiled, with a small tolerance so a product a hair off an integer gains no
 * extra pixel. copyRows moves 4-byte pixels row by row with memcpy, with no bounds or format
 * checks of its own.
 */
#include "canvas_pixels.h"

#include <QtMath>

#include <cstring>

namespace {

// Scales such as 1.1 give products a rounding error away from a whole pixel.
constexpr qreal wholePixel = 1e-6;

} // namespace

QRect toPixels(const QRect& logical, qreal scale)
{
    // An empty rectangle gives a null QRect, not a zero-size one at a moved position.
    if (logical.isEmpty())
        return QRect();
    // At scale 1.5, logical x 3 and width 3 give left floor(4.5) = 4 and right ceil(9) = 9, so a
    // width of 5 pixels.
    const int left = qFloor(logical.x() * scale + wholePixel);
    const int top = qFloor(logical.y() * scale + wholePixel);
    const int right = qCeil((logical.x() + logical.width()) * scale - wholePixel);
    const int bottom = qCeil((logical.y() + logical.height()) * scale - wholePixel);
    return QRect(left, top, right - left, bottom - top);
}

QRect toLogical(const QRect& pixels, qreal scale)
{
    if (pixels.isEmpty())
        return QRect();
    const int left = qFloor(pixels.x() / scale + wholePixel);
    const int top = qFloor(pixels.y() / scale + wholePixel);
    const int right = qCeil((pixels.x() + pixels.width()) / scale - wholePixel);
    const int bottom = qCeil((pixels.y() + pixels.height()) / scale - wholePixel);
    return QRect(left, top, right - left, bottom - top);
}

QPoint toPixel(QPoint logical, qreal scale)
{
    // Rounds rather than floors, so at a half it differs from toPixels' left edge: 3 at scale 1.5
    // gives 5 here and 4 there.
    return QPoint(qRound(logical.x() * scale), qRound(logical.y() * scale));
}

void copyRows(QImage& to, QPoint at, const QImage& from, const QRect& area)
{
    const qsizetype targetStride = to.bytesPerLine();
    const qsizetype sourceStride = from.bytesPerLine();
    // The 4 is the byte size of one 32-bit pixel; each image's own stride steps past any padding
    // at its row ends.
    uchar* target = to.bits() + at.y() * targetStride + at.x() * 4;
    const uchar* source = from.constBits() + area.y() * sourceStride + area.x() * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * 4;
    for (int row = 0; row < area.height(); ++row, target += targetStride, source += sourceStride)
        std::memcpy(target, source, rowBytes);
}
