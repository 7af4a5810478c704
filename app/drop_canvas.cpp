#include "drop_canvas.h"

#include <QBackingStore>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/game_fonts.h"
#include "app/qt_text.h"
#include "platform/fatal_error.h"
#include "text/gbk.h"

namespace {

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
    return lit;
}

constexpr int lineGap = 2;

// Scales such as 1.1 give products a rounding error away from a whole pixel.
constexpr qreal wholePixel = 1e-6;

// The screen pixels a rectangle of logical pixels touches at a scale.
QRect toPixels(const QRect& logical, qreal scale)
{
    if (logical.isEmpty())
        return QRect();
    const int left = qFloor(logical.x() * scale + wholePixel);
    const int top = qFloor(logical.y() * scale + wholePixel);
    const int right = qCeil((logical.x() + logical.width()) * scale - wholePixel);
    const int bottom = qCeil((logical.y() + logical.height()) * scale - wholePixel);
    return QRect(left, top, right - left, bottom - top);
}

// The logical pixels that cover a rectangle of screen pixels at a scale.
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

// The screen pixel nearest to a logical point.
QPoint toPixel(QPoint logical, qreal scale)
{
    return QPoint(qRound(logical.x() * scale), qRound(logical.y() * scale));
}

// The canvas is RGB32 (opaque 0xffRRGGBB), which is also what opaque pixels of
// a premultiplied ARGB32 image hold: between such images of one scale pixels
// move by whole rows, with no painter to set up for a few thousand pixels.
bool takesRows(const QImage& image, qreal scale)
{
    return (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        && image.devicePixelRatio() == scale;
}

// Copies `area` of `from` to `at` in `to`; both rectangles lie inside their images.
void copyRows(QImage& to, QPoint at, const QImage& from, const QRect& area)
{
    const qsizetype targetStride = to.bytesPerLine();
    const qsizetype sourceStride = from.bytesPerLine();
    uchar* target = to.bits() + at.y() * targetStride + at.x() * 4;
    const uchar* source = from.constBits() + area.y() * sourceStride + area.x() * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * 4;
    for (int row = 0; row < area.height(); ++row, target += targetStride, source += sourceStride)
        std::memcpy(target, source, rowBytes);
}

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

const QWidget& existingControl(const QWidget* control,
                               const char* caller = __builtin_FUNCTION())
{
    if (control == nullptr)
        reportFatalError(std::nullopt, "控件不存在"_gbk, caller);
    return *control;
}

}  // namespace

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
        start = end + 1;
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

int pixelHeightForPoints(int points, int dotsPerInch)
{
    const long long scaled = static_cast<long long>(points) * dotsPerInch;
    const long long rounded = (std::llabs(scaled) + 36) / 72;
    return static_cast<int>(scaled < 0 ? -rounded : rounded);
}

DropCanvas::DropCanvas(QWidget* parent) : QWidget(parent)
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
    showNow(changed, Pixels::AllBlack);
}

void DropCanvas::write(std::string_view text)
{
    if (text.empty())
        return;
    // The falling character is written again every frame: its lines are
    // converted, measured and drawn once.
    fitImage();
    if (text != laidOutText_ || font_ != laidOutFont_ || image_.devicePixelRatio() != laidOutScale_)
        layOut(text);
    const QPoint logicalAt = writePosition_;
    writePosition_ = logicalAt + laidOutEnd_;
    // The description names the last text written and changes only with it:
    // once per falling character, not on every frame's clear and write.
    if (accessibleDescription() != laidOutDescription_)
        setAccessibleDescription(laidOutDescription_);
    // The lines are drawn the same way wherever they go: from the pixel
    // nearest to the write position.
    const QPoint at = toPixel(logicalAt, image_.devicePixelRatio());
    const QRect box = laidOutPixelBox_.translated(at);
    if ((box & image_.rect()).isEmpty())
        return;
    QRect drawn;
    if (inked_.intersects(box)) {
        // Over earlier ink the lines are drawn afresh.
        QPainter painter(&image_);
        drawLaidOutLines(painter, at);
        drawn = box;
    } else {
        // Nothing but black under the box: the text as drawn on black is the
        // result, and only its lit pixels need copying and showing.
        drawn = laidOutLit_.translated(at) & image_.rect();
        if (!drawn.isEmpty())
            copyRows(image_, drawn.topLeft(), laidOutPixels_, drawn.translated(-at - laidOutPixelBox_.topLeft()));
    }
    drawn &= image_.rect();
    if (drawn.isEmpty())
        return;
    inked_ |= drawn;
    showNow(drawn);
}

void DropCanvas::showNow(const QRect& area, Pixels content)
{
    // Nothing covers the canvas inside the window, so its pixels can go
    // straight to the screen; a widget repaint would walk the window's
    // widgets and regions every time.
    QWidget* top = window();
    QBackingStore* store = backingStore();
    QWindow* handle = top->windowHandle();
    const qreal scale = image_.devicePixelRatio();
    if (store == nullptr || handle == nullptr || !handle->isExposed() || !isVisible() || !updatesEnabled()
        || store->size() != top->size() || handle->devicePixelRatio() != scale) {
        repaint(toLogical(area, scale));
        return;
    }
    // The window's pixels, at the scale of the canvas's.
    const QPoint offset = toPixel(mapTo(top, QPoint(0, 0)), scale);
    const QRect onWindow = area.translated(offset);
    // On X11 one request puts them on the window. The window's backing store
    // falls behind there until the window is exposed again.
    if (content == Pixels::AllBlack ? put_.fillBlack(handle, onWindow)
                                    : put_.put(handle, image_, area, onWindow.topLeft())) {
        if (exposures_ != handle) {
            if (exposures_ != nullptr)
                exposures_->removeEventFilter(this);
            exposures_ = handle;
            handle->installEventFilter(this);
        }
        behindStore_ |= area;
        return;
    }
    // Elsewhere they go through the backing store and its flush, which take
    // whole logical pixels; Qt may clear those before the paint (Wayland's
    // store). At a whole scale their screen pixels are copied from the image.
    // At another scale only a repaint fills just the pixels Qt rounds them to.
    const QRect logicalArea = toLogical(area, scale);
    if (scale != std::floor(scale)) {
        repaint(logicalArea);
        return;
    }
    const QRect whole = toPixels(logicalArea, scale) & image_.rect();
    const QRect wholeOnWindow = whole.translated(offset);
    const QRect logicalOnWindow = logicalArea.translated(mapTo(top, QPoint(0, 0)));
    store->beginPaint(logicalOnWindow);
    QPaintDevice* device = store->paintDevice();
    if (auto* pixels = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
        pixels != nullptr && takesRows(*pixels, scale) && pixels->rect().contains(wholeOnWindow)) {
        copyRows(*pixels, wholeOnWindow.topLeft(), image_, whole);
    } else {
        QPainter painter(device);
        painter.drawImage(QPointF(wholeOnWindow.topLeft()) / scale, image_, whole);
    }
    store->endPaint();
    store->flush(logicalOnWindow, handle);
}

bool DropCanvas::eventFilter(QObject* watched, QEvent* event)
{
    // An exposed window is shown again from its backing store, unless a part
    // of it is due for a repaint: the canvas's part is made due, so it is
    // painted from the canvas image first.
    if (watched == exposures_ && event->type() == QEvent::Expose && !behindStore_.isEmpty()) {
        update(toLogical(behindStore_, image_.devicePixelRatio()));
        behindStore_ = QRect();
    }
    return QWidget::eventFilter(watched, event);
}

void DropCanvas::drawLaidOutLines(QPainter& painter, QPoint at) const
{
    // The painter takes logical pixels: the write position lies at `at`
    // divided by the image's scale.
    const qreal scale = painter.device()->devicePixelRatio();
    const QPointF origin = QPointF(at) / scale;
    painter.setFont(font_);
    painter.setPen(Qt::white);
    int y = 0;
    for (const LaidOutLine& line : laidOutLines_) {
        if (!line.unicode.isEmpty()) {
            painter.setClipRect(QRectF(line.box.translated(0, y)).translated(origin));
            painter.drawText(origin + QPointF(0, y + lineAscent_), line.unicode);
        }
        if (line.lineEndFollows)
            y += lineHeight_ + lineGap;
    }
}

void DropCanvas::layOut(std::string_view text)
{
    const QFontMetrics metrics(font_);
    lineAscent_ = metrics.ascent();
    lineHeight_ = metrics.height();
    // A margin for glyphs that reach past their measured box; the clip keeps
    // every pixel inside what a clear will wipe.
    const int margin = 2 + metrics.height() / 4;
    laidOutLines_.clear();
    QRect laidOutBox;
    int x = 0;
    int y = 0;
    for (const CanvasLine& line : splitCanvasLines(text)) {
        LaidOutLine laidOut;
        laidOut.unicode = qStringFromGbk(line.bytes);
        const int advance = metrics.horizontalAdvance(laidOut.unicode);
        laidOut.lineEndFollows = line.lineEndFollows;
        const QRect cell(0, 0, advance, metrics.height());
        laidOut.box = (cell | metrics.boundingRect(laidOut.unicode).translated(0, metrics.ascent()))
                          .adjusted(-margin, -margin, margin, margin);
        if (!laidOut.unicode.isEmpty())
            laidOutBox |= laidOut.box.translated(0, y);
        if (line.lineEndFollows)
            y += lineHeight_ + lineGap;
        else
            x = advance;
        laidOutLines_.push_back(std::move(laidOut));
    }
    laidOutEnd_ = QPoint(x, y);
    laidOutDescription_ = qStringFromGbk(text);
    laidOutText_.assign(text);
    laidOutFont_ = font_;
    laidOutScale_ = image_.devicePixelRatio();
    laidOutPixelBox_ = toPixels(laidOutBox, laidOutScale_);
    laidOutPixels_ = QImage();
    laidOutLit_ = QRect();
    if (!laidOutPixelBox_.isEmpty()) {
        laidOutPixels_ = QImage(laidOutPixelBox_.size(), image_.format());
        laidOutPixels_.setDevicePixelRatio(laidOutScale_);
        laidOutPixels_.fill(Qt::black);
        QPainter painter(&laidOutPixels_);
        drawLaidOutLines(painter, -laidOutPixelBox_.topLeft());
        painter.end();
        laidOutLit_ = litBounds(laidOutPixels_).translated(laidOutPixelBox_.topLeft());
    }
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

int getControlWidth(const QWidget* control)
{
    return existingControl(control).frameGeometry().width();
}

int getControlHeight(const QWidget* control)
{
    return existingControl(control).frameGeometry().height();
}
