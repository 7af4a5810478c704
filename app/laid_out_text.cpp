/*
 * Splits a GBK text into lines, lays each out in a font, and paints the whole text once onto a
 * black image at a device scale so that later frames can reuse it. layOut measures every line,
 * keeps its inked box with a margin, and joins those boxes into one. It records the text, font and
 * scale that holds() compares, then paints the image through draw. draw walks the same lines with
 * the same line gap as layOut, so the two must step down in the same way.
 */
#include "laid_out_text.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/canvas_pixels.h"
#include "app/qt_text.h"

namespace {

// Pixels added between lines in both layOut and draw; the two loops must use the same value or
// drawn lines leave their boxes.
constexpr int lineGap = 2;

// The smallest rectangle holding every pixel of an RGB32 image that is not black.
QRect litBounds(const QImage& image)
{
    QRect lit;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) != 0)
                lit |= QRect(x, y, 1, 1);
    }
    // Stays an empty rectangle when every pixel is black.
    return lit;
}

} // namespace

std::vector<CanvasLine> splitCanvasLines(std::string_view text)
{
    std::vector<CanvasLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({text.substr(start), false});
            break;
        }
        lines.push_back({text.substr(start, end - start), true});
        // Example: "a\r\n" sets start to 3, the text's size, so the loop ends with one line "a"
        // marked lineEndFollows.
        start = end + 1;
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

bool LaidOutText::holds(std::string_view text, const QFont& font, qreal scale) const
{
    return text == text_ && font == font_ && scale == scale_;
}

void LaidOutText::layOut(std::string_view text, const QFont& font, qreal scale, QImage::Format format)
{
    const QFontMetrics metrics(font);
    lineAscent_ = metrics.ascent();
    lineHeight_ = metrics.height();
    // A margin for glyphs that reach past their measured box; the clip keeps
    // every pixel inside what a clear will wipe.
    const int margin = 2 + metrics.height() / 4;
    lines_.clear();
    QRect box;
    int x = 0;
    int y = 0;
    for (const CanvasLine& line : splitCanvasLines(text)) {
        Line laidOut;
        laidOut.unicode = qStringFromGbk(line.bytes);
        const int advance = metrics.horizontalAdvance(laidOut.unicode);
        laidOut.lineEndFollows = line.lineEndFollows;
        const QRect cell(0, 0, advance, metrics.height());
        laidOut.box = (cell | metrics.boundingRect(laidOut.unicode).translated(0, metrics.ascent()))
                          .adjusted(-margin, -margin, margin, margin);
        // An empty line widens nothing, so a text of line ends only leaves box empty and no image
        // is made.
        if (!laidOut.unicode.isEmpty())
            box |= laidOut.box.translated(0, y);
        if (line.lineEndFollows)
            y += lineHeight_ + lineGap;
        else
            x = advance;
        lines_.push_back(std::move(laidOut));
    }
    end_ = QPoint(x, y);
    unicode_ = qStringFromGbk(text);
    text_.assign(text);
    font_ = font;
    scale_ = scale;
    // Cleared below so a text with an empty box keeps no image or lit area from an earlier layout.
    pixelBox_ = toPixels(box, scale_);
    pixels_ = QImage();
    lit_ = QRect();
    if (!pixelBox_.isEmpty()) {
        pixels_ = QImage(pixelBox_.size(), format);
        pixels_.setDevicePixelRatio(scale_);
        pixels_.fill(Qt::black);
        QPainter painter(&pixels_);
        // The negative corner puts the box's top left at the image's origin, since the box is
        // relative to the write position.
        draw(painter, -pixelBox_.topLeft());
        painter.end();
        // Moved back so lit is relative to the write position, like pixelBox.
        lit_ = litBounds(pixels_).translated(pixelBox_.topLeft());
    }
}

void LaidOutText::draw(QPainter& painter, QPoint at) const
{
    // The painter takes logical pixels: the write position lies at `at`
    // divided by the device's scale.
    const qreal scale = painter.device()->devicePixelRatio();
    const QPointF origin = QPointF(at) / scale;
    painter.setFont(font_);
    painter.setPen(Qt::white);
    int y = 0;
    for (const Line& line : lines_) {
        if (!line.unicode.isEmpty()) {
            // Clipping each line to its own box keeps every pixel inside the area that pixelBox
            // covers.
            painter.setClipRect(QRectF(line.box.translated(0, y)).translated(origin));
            painter.drawText(origin + QPointF(0, y + lineAscent_), line.unicode);
        }
        if (line.lineEndFollows)
            y += lineHeight_ + lineGap;
    }
}
