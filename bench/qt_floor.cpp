// The Qt drawing floor: the least a program on this game's stack can do per
// frame. A Qt GUI application that shows a window of the canvas's size, wakes
// in Qt's own event loop at each 1/64 s step (a timerfd watched by a
// QSocketNotifier, which wakes on the step itself) and at each wake makes a
// frame's two drawing requests on that window through Qt's X connection
// (floor_steps.h). Nothing else: no widgets, no game, no text.
//
// Usage: qt_floor [SECONDS, default 3] --draw W H   (X11 only; $DISPLAY)
// Prints, after SECONDS, a line per wake-up as tick_floor does.
#include <QGuiApplication>
#include <QRasterWindow>
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdio>

#include "floor_steps.h"

namespace {
constexpr int canvasWidth = 272;
constexpr int canvasHeight = 472;
} // namespace

int main(int argc, char** argv)
{
    const std::optional<FloorOptions> options = floorOptions("qt_floor", argc, argv);
    if (!options)
        return 2;
    if (options->width == 0) {
        std::fprintf(stderr, "qt_floor: --draw W H is needed\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        std::fprintf(stderr, "qt_floor: no X display\n");
        return 1;
    }
    QRasterWindow window;
    window.resize(canvasWidth, canvasHeight);
    window.show();
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    FrameRequests draw(connection, screen, static_cast<xcb_window_t>(window.winId()), options->width,
                       options->height);

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    const long long firstStep = (floorNowNs() / floorStepNs + 1) * floorStepNs;
    itimerspec steps{};
    steps.it_value = {static_cast<time_t>(firstStep / 1'000'000'000), static_cast<long>(firstStep % 1'000'000'000)};
    steps.it_interval = {0, floorStepNs};
    if (timer < 0 || timerfd_settime(timer, TFD_TIMER_ABSTIME, &steps, nullptr) != 0) {
        std::perror("qt_floor: timerfd");
        return 1;
    }
    const long long endNs = floorNowNs() + static_cast<long long>(options->seconds * 1e9);
    WakeLog wakes;
    wakes.reserve(static_cast<std::size_t>(options->seconds * 64) + 2);
    QSocketNotifier notifier(timer, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &application, [&] {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t read = ::read(timer, &expirations, sizeof expirations);
        const long long now = floorNowNs();
        wakes.emplace_back(now / floorStepNs * floorStepNs, now % floorStepNs);
        draw.send();
        if (now >= endNs)
            QCoreApplication::quit();
    });
    const int code = QGuiApplication::exec();
    close(timer);
    printWakes(wakes);
    return code;
}
