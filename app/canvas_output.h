// The canvas's pixels on their way to the screen, there before a drawing call
// returns: on X11 in a request of the canvas's own on the window, elsewhere
// through the window's backing store and its flush, or a repaint where neither
// takes the pixels as they are.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include "app/x11_put.h"

class QImage;
class QWidget;
class QWindow;

class CanvasOutput : public QObject {
    Q_OBJECT
public:
    // Where neither way takes the pixels, the canvas is repainted: its
    // paintEvent draws from the same image.
    explicit CanvasOutput(QWidget& canvas);

    enum class Pixels { AsDrawn, AllBlack };
    // Puts an area of the canvas's image (in its pixels) on the screen before
    // returning; an area the image holds all black can go as a fill.
    void show(const QImage& image, const QRect& area, Pixels content = Pixels::AsDrawn);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& canvas_;
    X11Put put_;
    QPointer<QWindow> exposures_;   // the window whose exposures are watched
    QRect behindStore_;   // what the window's backing store does not hold yet, in logical pixels
};
