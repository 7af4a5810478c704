// The floor for the game's CPU and lateness figures: a process that sleeps to
// each 1/64 s step of the steady clock (CLOCK_MONOTONIC, absolute sleeps) and
// does nothing else. Whatever it costs is the machine's price of 64 wake-ups a
// second. A step missed while asleep is not caught up, as the game's paced
// delay never catches up either: the next wake is the next step to come.
//
// With --draw W H it also makes, at every step, the two requests a frame of the
// game makes on X11 (floor_steps.h), on the root window of $DISPLAY. That is
// the price of drawing every frame straight onto the screen, with no Qt and no
// game.
//
// Usage: tick_floor [SECONDS, default 3] [--draw W H]
// Prints, after SECONDS, a line per wake-up: the step's time and how late the
// wake-up came past it, both in ns of CLOCK_MONOTONIC.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "floor_steps.h"

namespace {
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
} // namespace

int main(int argc, char** argv)
{
    const std::optional<FloorOptions> options = floorOptions("tick_floor", argc, argv);
    if (!options)
        return 2;
    std::unique_ptr<xcb_connection_t, Disconnect> connection;
    std::unique_ptr<FrameRequests> draw;
    if (options->width > 0) {
        connection.reset(xcb_connect(nullptr, nullptr));
        if (xcb_connection_has_error(connection.get()) != 0) {
            std::fprintf(stderr, "tick_floor: no X display\n");
            return 1;
        }
        const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
        draw = std::make_unique<FrameRequests>(connection.get(), screen, screen.root, options->width, options->height);
    }
    const long long endNs = floorNowNs() + static_cast<long long>(options->seconds * 1e9);
    WakeLog wakes;
    wakes.reserve(static_cast<std::size_t>(options->seconds * 64) + 2);
    for (long long now = floorNowNs(); now < endNs;) {
        const long long step = (now / floorStepNs + 1) * floorStepNs;
        const timespec target{static_cast<time_t>(step / 1'000'000'000), static_cast<long>(step % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR) {
        }
        now = floorNowNs();
        wakes.emplace_back(step, now - step);
        if (draw)
            draw->send();
    }
    printWakes(wakes);
    return 0;
}
