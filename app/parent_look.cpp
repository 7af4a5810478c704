/*
 * Keeps a pixmap of what the ancestors paint under a widget. Events on the widget or its parent
 * null that pixmap, and paint draws it again only when it is null or its scale is out of date.
 */
#include "parent_look.h"

#include <QEvent>
#include <QList>
#include <QPainter>
#include <QWidget>

// As the widget's QObject child, it is deleted together with the widget.
ParentLook::ParentLook(QWidget* widget) : QObject(widget), widget_(widget)
{
    widget_->setAttribute(Qt::WA_OpaquePaintEvent);
    widget_->installEventFilter(this);
    watchParent();
}

void ParentLook::watchParent()
{
    // Removes the filter from the old parent, so after a reparent only the new parent's events
    // clear the copy.
    if (parent_ != nullptr)
        parent_->removeEventFilter(this);
    parent_ = widget_->parentWidget();
    if (parent_ != nullptr)
        parent_->installEventFilter(this);
}

void ParentLook::paint(QPainter& painter)
{
    // A move to a screen with another scale also forces a redraw.
    if (look_.isNull() || look_.devicePixelRatio() != widget_->devicePixelRatioF())
        draw();
    painter.drawPixmap(0, 0, look_);
}

void ParentLook::draw()
{
    const qreal scale = widget_->devicePixelRatioF();
    // Sized in device pixels: a 100x20 widget at scale 1.5 gives a 150x30 pixmap.
    look_ = QPixmap((QSizeF(widget_->size()) * scale).toSize());
    look_.setDevicePixelRatio(scale);
    // The fill shows wherever no ancestor paints its background.
    look_.fill(widget_->palette().color(QPalette::Window));
    // The window and each widget between it and this one, bottom first, each
    // with its own painting only: the widget's siblings do not reach it.
    QList<QWidget*> under;
    for (QWidget* ancestor = widget_->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        under.prepend(ancestor);
        if (ancestor->isWindow())
            break;
    }
    for (QWidget* ancestor : under) {
        // The widget's area in the ancestor's coordinates; render puts that area's top left at the
        // pixmap's origin.
        const QRect place(widget_->mapTo(ancestor, QPoint(0, 0)), widget_->size());
        ancestor->render(&look_, QPoint(), QRegion(place),
                         ancestor->isWindow() || ancestor->autoFillBackground() ? QWidget::DrawWindowBackground
                                                                                : QWidget::RenderFlags());
    }
}

bool ParentLook::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == widget_) {
        switch (type) {
        case QEvent::ParentChange:
            watchParent();
            look_ = QPixmap();
            break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
        case QEvent::ActivationChange:
            look_ = QPixmap();
            break;
        default:
            break;
        }
    } else if (watched == parent_ && (type == QEvent::Resize || type == QEvent::PaletteChange)) {
        look_ = QPixmap();
    }
    // Returning false lets every event reach the widget and its parent as usual.
    return false;
}
