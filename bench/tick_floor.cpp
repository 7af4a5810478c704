// The floor for the game's CPU and lateness figures: a process that sleeps to
// each 1/64 s step of the steady clock (CLOCK_MONOTONIC, absolute sleeps) and
// does nothing else. Whatever it costs is the machine's price of 64 wake-ups a
// second. A step missed while asleep is not caught up, as the game's paced
// delay never catches up either: the next wake is the next step to come.
//
// With --draw W H it also makes, at every step, the two requests a frame of the
// game makes on X11: a fill of a W x H box with black and a put of W x H
// pixels, each sent to the X server ($DISPLAY) before the next. That is the
// price of drawing every frame straight onto the screen, with no Qt and no game.
//
// Usage: tick_floor [SECONDS, default 3] [--draw W H]
// Prints, after SECONDS, a line per wake-up: the step's time and how late the
// wake-up came past it, both in ns of CLOCK_MONOTONIC.
#include <time.h>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {
constexpr long long stepNs = 15'625'000;

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// The two drawing requests of a frame, on the root window of the display.
class FrameRequests {
public:
    FrameRequests(int width, int height)
        : connection_(xcb_connect(nullptr, nullptr)), width_(width), height_(height),
          pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x00FFFFFFu)
    {
        if (xcb_connection_has_error(connection_) != 0)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        depth_ = screen->root_depth;
        context_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->black_pixel, 0};
        xcb_create_gc(connection_, context_, root_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
        xcb_flush(connection_);
    }
    ~FrameRequests() { xcb_disconnect(connection_); }
    FrameRequests(const FrameRequests&) = delete;
    FrameRequests& operator=(const FrameRequests&) = delete;

    bool connected() const { return context_ != 0; }

    void send()
    {
        const xcb_rectangle_t box{0, 0, static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_)};
        xcb_poly_fill_rectangle(connection_, root_, context_, 1, &box);
        xcb_flush(connection_);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, context_, static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(height_), 0, 0, 0, depth_,
                      static_cast<std::uint32_t>(pixels_.size() * sizeof pixels_[0]),
                      reinterpret_cast<const std::uint8_t*>(pixels_.data()));
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
    xcb_window_t root_ = 0;
    std::uint8_t depth_ = 0;
    xcb_gcontext_t context_ = 0;
};

int usage()
{
    std::fprintf(stderr, "usage: tick_floor [SECONDS] [--draw W H]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    double seconds = 3.0;
    int width = 0;
    int height = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--draw") == 0 && i + 2 < argc) {
            width = std::atoi(argv[i + 1]);
            height = std::atoi(argv[i + 2]);
            i += 2;
            if (width < 1 || width > 128 || height < 1 || height > 128)
                return usage();
        } else {
            seconds = std::atof(argv[i]);
        }
    }
    if (!(seconds > 0 && seconds < 3600))
        return usage();
    std::optional<FrameRequests> draw;
    if (width > 0) {
        draw.emplace(width, height);
        if (!draw->connected()) {
            std::fprintf(stderr, "tick_floor: no X display\n");
            return 1;
        }
    }
    const long long endNs = nowNs() + static_cast<long long>(seconds * 1e9);
    std::vector<std::pair<long long, long long>> wakes;  // step, lateness
    wakes.reserve(static_cast<std::size_t>(seconds * 64) + 2);
    for (long long now = nowNs(); now < endNs;) {
        const long long step = (now / stepNs + 1) * stepNs;
        const timespec target{static_cast<time_t>(step / 1'000'000'000), static_cast<long>(step % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR) {
        }
        now = nowNs();
        wakes.emplace_back(step, now - step);
        if (draw)
            draw->send();
    }
    for (const auto& [step, late] : wakes)
        std::printf("%lld %lld\n", step, late);
    return 0;
}
