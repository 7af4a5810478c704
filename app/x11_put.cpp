#include "x11_put.h"

#include <QGuiApplication>
#include <QSysInfo>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace {

// Set, TYPING_GAME_NO_X11_PUT sends the canvas's pixels through Qt's backing
// store on X11 as well: the requests here reach past Qt to its connection.
// Read once, as the program starts drawing.
bool turnedOff()
{
    static const bool off = qEnvironmentVariableIsSet("TYPING_GAME_NO_X11_PUT");
    return off;
}

// The application's X connection, when its windows are X11 windows and the
// puts are not turned off.
xcb_connection_t* x11Connection()
{
    if (turnedOff() || qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The visual's depth when its pixels are 32-bit 0x..RRGGBB words in this
// machine's byte order, as an RGB32 image holds them; 0 otherwise.
std::uint8_t rgb32Depth(xcb_connection_t* connection, xcb_visualid_t visual)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto order =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != order)
        return 0;
    std::uint8_t depth = 0;
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0 && depth == 0; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0 && depth == 0;
             xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals)) {
                const xcb_visualtype_t& type = *visuals.data;
                if (type.visual_id == visual && type._class == XCB_VISUAL_CLASS_TRUE_COLOR
                    && type.red_mask == 0xFF0000 && type.green_mask == 0xFF00 && type.blue_mask == 0xFF) {
                    depth = depths.data->depth;
                    break;
                }
            }
    if (depth != 24 && depth != 32)
        return 0;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32 ? depth : 0;
    return 0;
}

} // namespace

X11Put::~X11Put()
{
    release();
}

void X11Put::release()
{
    // The context goes with the connection, which goes with the application.
    if (context_ != 0 && application_ == qGuiApp)
        xcb_free_gc(connection_, context_);
    application_ = nullptr;
    window_ = 0;
    connection_ = nullptr;
    context_ = 0;
}

bool X11Put::prepare(std::uint32_t window)
{
    if (window == window_ && application_ == qGuiApp && application_ != nullptr)
        return context_ != 0;
    release();
    application_ = qGuiApp;
    window_ = window;
    connection_ = x11Connection();
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0)
        return false;
    // Asked once per window: the reply is a round trip.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    if (attributes == nullptr)
        return false;
    depth_ = rgb32Depth(connection_, attributes->visual);
    std::free(attributes);
    if (depth_ == 0)
        return false;
    // The largest request the server takes, less a put's own fields.
    requestBytes_ = std::size_t{xcb_get_maximum_request_length(connection_)} * 4 - sizeof(xcb_put_image_request_t);
    context_ = xcb_generate_id(connection_);
    // Opaque black, as the canvas image holds it (a depth of 32 carries the
    // alpha in its top byte); no exposure events for the requests.
    const std::uint32_t values[] = {depth_ == 32 ? 0xFF000000u : 0u, 0};
    xcb_create_gc(connection_, context_, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    return true;
}

bool X11Put::put(QWindow* window, const QImage& image, const QRect& area, QPoint at)
{
    if (window == nullptr || image.format() != QImage::Format_RGB32 || area.isEmpty()
        || !image.rect().contains(area) || !prepare(static_cast<std::uint32_t>(window->winId())))
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * 4;
    if (rowBytes > requestBytes_)
        return false;
    const int rowsPerRequest = static_cast<int>(requestBytes_ / rowBytes);
    const qsizetype stride = image.bytesPerLine();
    const uchar* source = image.constBits() + area.y() * stride + area.x() * 4;
    for (int top = 0; top < area.height(); top += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, area.height() - top);
        // The request's rows lie next to each other, the image's a stride apart.
        rows_.resize(rowBytes * static_cast<std::size_t>(rows));
        for (std::uint8_t* row = rows_.data(); row != rows_.data() + rows_.size(); row += rowBytes, source += stride)
            std::memcpy(row, source, rowBytes);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, context_,
                      static_cast<std::uint16_t>(area.width()), static_cast<std::uint16_t>(rows),
                      static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y() + top), 0, depth_,
                      static_cast<std::uint32_t>(rows_.size()), rows_.data());
    }
    xcb_flush(connection_);
    return true;
}

bool X11Put::fillBlack(QWindow* window, const QRect& area)
{
    if (window == nullptr || area.isEmpty() || !prepare(static_cast<std::uint32_t>(window->winId())))
        return false;
    const xcb_rectangle_t rectangle{static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
                                    static_cast<std::uint16_t>(area.width()),
                                    static_cast<std::uint16_t>(area.height())};
    xcb_poly_fill_rectangle(connection_, window_, context_, 1, &rectangle);
    xcb_flush(connection_);
    return true;
}
