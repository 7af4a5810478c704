// What the X server shows of a window, read through a connection of the
// test's own, which sees only what the program has sent to the server. Each
// read first makes a round trip on the program's connection, so the server
// has carried out everything the program sent before it.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

#include <xcb/xcb.h>

class ServerPixels {
public:
    ServerPixels()
    {
        if (programConnection() != nullptr)
            connection_ = xcb_connect(nullptr, nullptr);
    }
    ~ServerPixels()
    {
        if (connection_ != nullptr)
            xcb_disconnect(connection_);
    }
    ServerPixels(const ServerPixels&) = delete;
    ServerPixels& operator=(const ServerPixels&) = delete;

    // False off X11, where pixels() asks Qt's screen instead.
    bool usable() const { return connection_ != nullptr && xcb_connection_has_error(connection_) == 0; }

    // The widget's area of its window in the window's pixels, at any scale;
    // RGB32.
    QImage pixels(const QWidget& widget) const
    {
        const QWidget* top = widget.window();
        const QPoint at = widget.mapTo(top, QPoint(0, 0));
        if (!usable())
            return widget.screen()->grabWindow(top->winId(), at.x(), at.y(), widget.width(), widget.height()).toImage();
        xcb_connection_t* program = programConnection();
        std::free(xcb_get_input_focus_reply(program, xcb_get_input_focus(program), nullptr));
        const qreal scale = top->devicePixelRatioF();
        const QPoint origin = (QPointF(at) * scale).toPoint();
        const QSize size = (QSizeF(widget.size()) * scale).toSize();
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(top->winId()),
                          static_cast<std::int16_t>(origin.x()), static_cast<std::int16_t>(origin.y()),
                          static_cast<std::uint16_t>(size.width()), static_cast<std::uint16_t>(size.height()), ~0U),
            nullptr);
        if (reply == nullptr)
            return {};
        QImage image = QImage(xcb_get_image_data(reply), size.width(), size.height(), QImage::Format_RGB32).copy();
        std::free(reply);
        // The server leaves the unused top byte as it is; RGB32 has it set.
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] |= 0xFF000000;
        }
        return image;
    }

    // Has the server send the window an exposure of all of it, as when it is
    // uncovered; the pixels on the screen stay as they are until the program
    // repaints them.
    void expose(const QWidget& window) const
    {
        xcb_clear_area(connection_, 1, static_cast<xcb_window_t>(window.winId()), 0, 0, 0, 0);
        xcb_flush(connection_);
    }

private:
    static xcb_connection_t* programConnection()
    {
        auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 != nullptr ? x11->connection() : nullptr;
    }

    xcb_connection_t* connection_ = nullptr;
};
