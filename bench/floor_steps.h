// What the floor programs share: their command line, the 1/64 s step, the
// wake log they print, and a frame's two drawing requests.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

inline constexpr long long floorStepNs = 15'625'000;

// [SECONDS, default 3] [--draw W H]: how long to run, and the box a frame's
// requests draw (0 x 0 without --draw). Empty, having printed the usage to
// stderr, when the arguments make no sense.
struct FloorOptions {
    double seconds = 3.0;
    int width = 0;
    int height = 0;
};
std::optional<FloorOptions> floorOptions(const char* program, int argc, char** argv);

// CLOCK_MONOTONIC in ns, the clock of the game's steps and of bench/run.
long long floorNowNs();

// Each wake-up as (step, ns past it), printed a line each when the run ends.
using WakeLog = std::vector<std::pair<long long, long long>>;
void printWakes(const WakeLog& wakes);

// The two requests a frame of the game makes on X11: a fill of a W x H box
// with black and a put of W x H pixels, each sent to the server before the
// next, as the game's clear and write are on the screen when they return.
class FrameRequests {
public:
    // On `drawable`, a window of `screen` at its depth, or its root.
    FrameRequests(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_drawable_t drawable, int width,
                  int height);
    ~FrameRequests();
    FrameRequests(const FrameRequests&) = delete;
    FrameRequests& operator=(const FrameRequests&) = delete;

    void send();

private:
    xcb_connection_t* connection_;
    xcb_drawable_t drawable_;
    std::uint8_t depth_;
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
    xcb_gcontext_t context_;
};
