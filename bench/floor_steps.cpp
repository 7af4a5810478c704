/*
 * Implements the pieces declared in floor_steps.h: reading the command line into FloorOptions,
 * reading CLOCK_MONOTONIC in nanoseconds, printing the wake log, and issuing a frame's two X11
 * requests. FrameRequests creates its graphics context in the constructor and frees it in the
 * destructor, so send() runs only between the two. Every request is flushed as soon as it is
 * queued.
 */
#include "floor_steps.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::optional<FloorOptions> floorOptions(const char* program, int argc, char** argv)
{
    const auto usage = [program] {
        std::fprintf(stderr, "usage: %s [SECONDS] [--draw W H]\n", program);
        return std::nullopt;
    };
    FloorOptions options;
    for (int i = 1; i < argc; ++i) {
        // --draw takes its two values only when both exist. A trailing --draw with fewer goes to
        // the else branch, where atof reads it as 0 and the seconds check below rejects it.
        if (std::strcmp(argv[i], "--draw") == 0 && i + 2 < argc) {
            options.width = std::atoi(argv[i + 1]);
            options.height = std::atoi(argv[i + 2]);
            i += 2;
            if (options.width < 1 || options.width > 128 || options.height < 1 || options.height > 128)
                return usage();
        } else {
            // Each other argument overwrites seconds, so the last one counts.
            options.seconds = std::atof(argv[i]);
        }
    }
    // Written with ! so that a NaN from atof("nan") also fails.
    if (!(options.seconds > 0 && options.seconds < 3600))
        return usage();
    return options;
}

long long floorNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // tv_sec is widened to long long before the multiply; e.g. 5 s and 250 ns give 5'000'000'250.
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void printWakes(const WakeLog& wakes)
{
    for (const auto& [step, late] : wakes)
        std::printf("%lld %lld\n", step, late);
    std::fflush(stdout);
}

FrameRequests::FrameRequests(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_drawable_t drawable,
                             int width, int height)
    : connection_(connection), drawable_(drawable), depth_(screen.root_depth), width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x00FFFFFFu),
      context_(xcb_generate_id(connection))
{
    // Values follow the order of the mask bits: foreground first, then graphics exposures off.
    const std::uint32_t values[] = {screen.black_pixel, 0};
    xcb_create_gc(connection_, context_, drawable_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    // Flushed so the context exists on the server before the first send().
    xcb_flush(connection_);
}

FrameRequests::~FrameRequests()
{
    xcb_free_gc(connection_, context_);
    xcb_flush(connection_);
}

void FrameRequests::send()
{
    // Through floorOptions, width and height are 1..128, so the 16-bit casts keep them whole.
    const xcb_rectangle_t box{0, 0, static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_)};
    xcb_poly_fill_rectangle(connection_, drawable_, context_, 1, &box);
    xcb_flush(connection_);
    // The length is in bytes: 4 per pixel, e.g. 128 x 128 gives 65536.
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable_, context_, static_cast<std::uint16_t>(width_),
                  static_cast<std::uint16_t>(height_), 0, 0, 0, depth_,
                  static_cast<std::uint32_t>(pixels_.size() * sizeof pixels_[0]),
                  reinterpret_cast<const std::uint8_t*>(pixels_.data()));
    xcb_flush(connection_);
}
