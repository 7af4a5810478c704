#include "x11_put.h"

// Built for systems without X11 (Windows): no window takes the pixels this
// way, and the canvas shows them through Qt's backing store.

X11Put::~X11Put() = default;

bool X11Put::put(QWindow*, const QImage&, const QRect&, QPoint)
{
    return false;
}

bool X11Put::fillBlack(QWindow*, const QRect&)
{
    return false;
}
