// A copy of what a widget's parent shows under it, for a widget that paints
// over it instead of having the parent paint first: where its rounded
// corners let the parent through, and with Qt::WA_OpaquePaintEvent, which
// this sets, a repaint of the widget leaves its parent alone.
//
// The copy is drawn again after a change of the widget's size, place,
// palette, style, enabled state, activation or parent, and after the
// parent's resize (its frame moves) or palette change (a palette of the
// parent's own does not reach a widget whose colours are all set).
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>

class QPainter;
class QWidget;

class ParentLook : public QObject {
public:
    explicit ParentLook(QWidget* widget);

    // Paints the copy over the whole widget, first drawing it where needed.
    void paint(QPainter& painter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent();
    void draw();

    QWidget* widget_;
    QPointer<QWidget> parent_;
    // Null when it must be drawn again.
    QPixmap look_;
};
