#include "drop_canvas.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "app/canvas_pixels.h"
#include "app/game_fonts.h"
#include "platform/fatal_error.h"
#include "text/gbk.h"

namespace {

void fillBlack(QImage& image, const QRect& area)
{
    const qsizetype stride = image.bytesPerLine();
    uchar* row = image.bits() + area.top() * stride + area.left() * 4;
    for (int y = 0; y < area.height(); ++y, row += stride)
        std::fill_n(reinterpret_cast<QRgb*>(row), area.width(), qRgb(0, 0, 0));
}

// The report names the canvas operation that was called.
DropCanvas& existingCanvas(DropCanvas* canvas, const char* caller = __builtin_FUNCTION())
{
    if (canvas == nullptr)
        reportFatalError(std::nullopt, "画板不存在"_gbk, caller);
    return *canvas;
}

} // namespace

int pixelHeightForPoints(int points, int dotsPerInch)
{
    const long long scaled = static_cast<long long>(points) * dotsPerInch;
    const long long rounded = (std::llabs(scaled) + 36) / 72;
    return static_cast<int>(scaled < 0 ? -rounded : rounded);
}

DropCanvas::DropCanvas(QWidget* parent) : QWidget(parent), output_(*this)
{
    // The image covers every pixel, so Qt need not fill the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    font_ = canvasFont();
    fitImage();
}

void DropCanvas::fitImage()
{
    // A window moved to a screen of another scale gets a new ratio; Qt then
    // repaints it.
    const qreal scale = devicePixelRatioF();
    const QRect pixels = toPixels(rect(), scale);
    if (!image_.isNull() && image_.devicePixelRatio() == scale && image_.size() == pixels.size())
        return;
    QImage fitted(pixels.size(), QImage::Format_RGB32);
    fitted.setDevicePixelRatio(scale);
    fitted.fill(Qt::black);
    if (!image_.isNull()) {
        QPainter painter(&fitted);
        painter.drawImage(QPointF(0, 0), image_);
        painter.end();
    }
    if (image_.devicePixelRatio() != scale)
        inked_ = toPixels(toLogical(inked_, image_.devicePixelRatio()), scale);
    image_ = std::move(fitted);
    inked_ &= image_.rect();
}

void DropCanvas::clear()
{
    // The next write starts at the top-left corner of the cleared area.
    writePosition_ = QPoint(0, 0);
    fitImage();
    if (inked_.isEmpty())
        return;
    // Writes never ink outside inked_, so clearing and repainting it alone
    // keeps a frame cheap.
    fillBlack(image_, inked_);
    const QRect changed = inked_;
    inked_ = QRect();
    output_.show(image_, changed, CanvasOutput::Pixels::AllBlack);
}

void DropCanvas::write(std::string_view text)
{
    if (text.empty())
        return;
    // The falling character is written again every frame: its lines are
    // converted, measured and drawn once.
    fitImage();
    const qreal scale = image_.devicePixelRatio();
    if (!laidOut_.holds(text, font_, scale))
        laidOut_.layOut(text, font_, scale, image_.format());
    const QPoint logicalAt = writePosition_;
    writePosition_ = logicalAt + laidOut_.end();
    // The description names the last text written and changes only with it:
    // once per falling character, not on every frame's clear and write.
    if (accessibleDescription() != laidOut_.unicode())
        setAccessibleDescription(laidOut_.unicode());
    // The lines are drawn the same way wherever they go: from the pixel
    // nearest to the write position.
    const QPoint at = toPixel(logicalAt, scale);
    const QRect box = laidOut_.pixelBox().translated(at);
    if ((box & image_.rect()).isEmpty())
        return;
    QRect drawn;
    if (inked_.intersects(box)) {
        // Over earlier ink the lines are drawn afresh.
        QPainter painter(&image_);
        laidOut_.draw(painter, at);
        drawn = box;
    } else {
        // Nothing but black under the box: the text as drawn on black is the
        // result, and only its lit pixels need copying and showing.
        drawn = laidOut_.lit().translated(at) & image_.rect();
        if (!drawn.isEmpty())
            copyRows(image_, drawn.topLeft(), laidOut_.pixels(),
                     drawn.translated(-at - laidOut_.pixelBox().topLeft()));
    }
    drawn &= image_.rect();
    if (drawn.isEmpty())
        return;
    inked_ |= drawn;
    output_.show(image_, drawn);
}

void DropCanvas::setFontPixelHeight(int pixels)
{
    // Already drawn text keeps its size: only the next write uses the new font.
    font_.setPixelSize(std::max(1, std::abs(pixels)));
}

void DropCanvas::paintEvent(QPaintEvent*)
{
    fitImage();
    // Pixel for pixel at any scale; Qt clips the painter to what is due.
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image_);
}

void DropCanvas::resizeEvent(QResizeEvent* event)
{
    fitImage();
    QWidget::resizeEvent(event);
}

void clearCanvas(DropCanvas* canvas)
{
    existingCanvas(canvas).clear();
}

void setWritePosition(DropCanvas* canvas, int x, int y)
{
    existingCanvas(canvas).setWritePosition(QPoint(x, y));
}

void writeText(DropCanvas* canvas, std::string_view text)
{
    existingCanvas(canvas).write(text);
}

void setCanvasFontSize(DropCanvas* canvas, int points)
{
    DropCanvas& target = existingCanvas(canvas);
    target.setFontPixelHeight(pixelHeightForPoints(points, target.logicalDpiY()));
}
