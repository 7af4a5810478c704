/*
 * Watches the application's native events for an X11 DestroyNotify naming the window's native id,
 * then runs the callback. The filter installs itself on construction and removes itself on
 * destruction. Every event is passed on, and without XCB headers the filter does nothing.
 */
#include "destroy_watch.h"

#include <QCoreApplication>

#if __has_include(<xcb/xproto.h>)
#include <xcb/xproto.h>
#define TYPING_GAME_HAS_XCB 1
#endif

DestroyWatch::DestroyWatch(QWidget* window, std::function<void()> onDestroyed)
    : window_(window), onDestroyed_(std::move(onDestroyed))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DestroyWatch::~DestroyWatch()
{
    // The application may already be gone when the watch is destroyed.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool DestroyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
#ifdef TYPING_GAME_HAS_XCB
    // Testing WA_WState_Created first keeps winId() from creating a native window just to compare
    // it.
    if (eventType != "xcb_generic_event_t" || window_.isNull() || !window_->testAttribute(Qt::WA_WState_Created))
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client.
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
        return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (destroyed->window == static_cast<xcb_window_t>(window_->winId()) && onDestroyed_)
        onDestroyed_();
#else
    (void)eventType;
    (void)message;
#endif
    // Returning false lets Qt handle every event as usual.
    return false;
}
