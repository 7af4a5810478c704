#include "canvas_output.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cmath>

#include "app/canvas_pixels.h"

namespace {

// The canvas is RGB32 (opaque 0xffRRGGBB), which is also what opaque pixels of
// a premultiplied ARGB32 image hold: between such images of one scale pixels
// move by whole rows, with no painter to set up for a few thousand pixels.
bool takesRows(const QImage& image, qreal scale)
{
    return (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        && image.devicePixelRatio() == scale;
}

} // namespace

CanvasOutput::CanvasOutput(QWidget& canvas) : canvas_(canvas) {}

void CanvasOutput::show(const QImage& image, const QRect& area, Pixels content)
{
    // Nothing covers the canvas inside the window, so its pixels can go
    // straight to the screen; a widget repaint would walk the window's
    // widgets and regions every time.
    QWidget* top = canvas_.window();
    QBackingStore* store = canvas_.backingStore();
    QWindow* handle = top->windowHandle();
    const qreal scale = image.devicePixelRatio();
    if (store == nullptr || handle == nullptr || !handle->isExposed() || !canvas_.isVisible()
        || !canvas_.updatesEnabled() || store->size() != top->size() || handle->devicePixelRatio() != scale) {
        canvas_.repaint(toLogical(area, scale));
        return;
    }
    // The window's pixels, at the scale of the canvas's.
    const QPoint offset = toPixel(canvas_.mapTo(top, QPoint(0, 0)), scale);
    const QRect onWindow = area.translated(offset);
    // On X11 one request puts them on the window. The window's backing store
    // falls behind there until the window is exposed again.
    if (content == Pixels::AllBlack ? put_.fillBlack(handle, onWindow)
                                    : put_.put(handle, image, area, onWindow.topLeft())) {
        if (exposures_ != handle) {
            if (exposures_ != nullptr)
                exposures_->removeEventFilter(this);
            exposures_ = handle;
            handle->installEventFilter(this);
        }
        behindStore_ |= toLogical(area, scale);
        return;
    }
    // Elsewhere they go through the backing store and its flush, which take
    // whole logical pixels; Qt may clear those before the paint (Wayland's
    // store). At a whole scale their screen pixels are copied from the image.
    // At another scale only a repaint fills just the pixels Qt rounds them to.
    const QRect logicalArea = toLogical(area, scale);
    if (scale != std::floor(scale)) {
        canvas_.repaint(logicalArea);
        return;
    }
    const QRect whole = toPixels(logicalArea, scale) & image.rect();
    const QRect wholeOnWindow = whole.translated(offset);
    const QRect logicalOnWindow = logicalArea.translated(canvas_.mapTo(top, QPoint(0, 0)));
    store->beginPaint(logicalOnWindow);
    QPaintDevice* device = store->paintDevice();
    if (auto* pixels = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
        pixels != nullptr && takesRows(*pixels, scale) && pixels->rect().contains(wholeOnWindow)) {
        copyRows(*pixels, wholeOnWindow.topLeft(), image, whole);
    } else {
        QPainter painter(device);
        painter.drawImage(QPointF(wholeOnWindow.topLeft()) / scale, image, whole);
    }
    store->endPaint();
    store->flush(logicalOnWindow, handle);
}

bool CanvasOutput::eventFilter(QObject* watched, QEvent* event)
{
    // An exposed window is shown again from its backing store, unless a part
    // of it is due for a repaint: the canvas's part is made due, so it is
    // painted from the canvas image first.
    if (watched == exposures_ && event->type() == QEvent::Expose && !behindStore_.isEmpty()) {
        canvas_.update(behindStore_);
        behindStore_ = QRect();
    }
    return QObject::eventFilter(watched, event);
}
