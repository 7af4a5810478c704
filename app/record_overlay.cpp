/*
 * Swallows every mouse, wheel and context-menu event that reaches it by accepting it, so the
 * record box beneath never gets a click, drag or scroll.
 */
#include "record_overlay.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

RecordOverlay::RecordOverlay(QWidget* parent) : QWidget(parent)
{
    // Clicks and Tab never move the keyboard focus here, and with no fill the box beneath shows
    // through.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
}

// Accepting stops Qt from passing the event on to the window.
void RecordOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void RecordOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void RecordOverlay::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void RecordOverlay::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void RecordOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }
void RecordOverlay::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }
