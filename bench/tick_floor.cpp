// The floor for the game's CPU and lateness figures: a process that sleeps to
// each 1/64 s step of the steady clock (CLOCK_MONOTONIC, absolute sleeps) and
// does nothing else. Whatever it costs is the machine's price of 64 wake-ups a
// second. A step missed while asleep is not caught up, as the game's paced
// delay never catches up either: the next wake is the next step to come.
// Usage: tick_floor [SECONDS, default 3]
// Prints, after SECONDS, a line per wake-up: the step's time and how late the
// wake-up came past it, both in ns of CLOCK_MONOTONIC.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (!(seconds > 0 && seconds < 3600)) {
        std::fprintf(stderr, "usage: tick_floor [SECONDS]\n");
        return 2;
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
    }
    for (const auto& [step, late] : wakes)
        std::printf("%lld %lld\n", step, late);
    return 0;
}
