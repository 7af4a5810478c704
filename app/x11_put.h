// Pixels put straight into an X11 window: one PutImage request per strip of
// rows, or one fill of black, sent before returning.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

class QGuiApplication;
class QWindow;
struct xcb_connection_t;

class X11Put {
public:
    X11Put() = default;
    ~X11Put();
    X11Put(const X11Put&) = delete;
    X11Put& operator=(const X11Put&) = delete;

    // Sends `area` of an RGB32 image to `at` in the window, in the window's
    // pixels, and flushes the connection. False, having sent nothing, when
    // the window is not an X11 window that takes the image's pixels as they
    // are, or when TYPING_GAME_NO_X11_PUT is set.
    bool put(QWindow* window, const QImage& image, const QRect& area, QPoint at);
    // Fills `area` of the window, in its pixels, with black and flushes the
    // connection; false, having sent nothing, where put() would be.
    bool fillBlack(QWindow* window, const QRect& area);

private:
    bool prepare(std::uint32_t window);
    void release();

    // What the checks and the graphics context below were made for.
    const QGuiApplication* application_ = nullptr;
    std::uint32_t window_ = 0;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t context_ = 0;   // 0: the window does not take the pixels
    std::uint8_t depth_ = 0;
    std::size_t requestBytes_ = 0;   // the pixels one put request can carry
    std::vector<std::uint8_t> rows_;
};
