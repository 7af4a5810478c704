// The record overlay: paints nothing and swallows the mouse over the record box, so the
// record can never be focused, edited or selected with the mouse.
#pragma once

#include <QWidget>

class RecordOverlay : public QWidget {
    Q_OBJECT
public:
    explicit RecordOverlay(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
