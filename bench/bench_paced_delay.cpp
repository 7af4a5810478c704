// Frame pacing and CPU cost of the paced delay on the real clock, with the
// canvas work of one frame of the game (clear, one 43-px character).
// A paced delay always ends on a clock step, so each frame's end is also given
// as its lateness past the step it ended in: the figure that bench/tick_floor
// prints for a bare sleep to each step.
// Usage: bench_paced_delay [seconds per delay, default 3]
#include <QApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/drop_canvas.h"
#include "platform/tick_clock.h"
#include "platform/tick_source.h"
#include "text/gbk.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// How far past the start of its 1/64 s step of the steady clock a time is.
double msPastStep(Clock::time_point time)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return double(ns % tickStepNs) / 1e6;
}

double percentile99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(std::ceil(0.99 * values.size())) - 1)];
}

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum / values.size();
}

double modelFrameMs(int delayMs)
{
    return std::ceil((delayMs + 1) / 15.625) * 15.625;
}

void measure(DropCanvas& canvas, int delayMs, double seconds, bool report = true)
{
    const Text character = "汉"_gbk;
    std::vector<double> frameMs;
    std::vector<double> pastStepMs;
    const double cpuStart = cpuSeconds();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(seconds));
    Clock::time_point frameStart = start;
    int y = 0;
    while (frameStart < end) {
        clearCanvas(&canvas);
        setWritePosition(&canvas, 100, y);
        writeText(&canvas, character);
        y = (y + 1) % 400;
        pacedDelay(delayMs);
        const Clock::time_point now = Clock::now();
        frameMs.push_back(std::chrono::duration<double, std::milli>(now - frameStart).count());
        pastStepMs.push_back(msPastStep(now));
        frameStart = now;
    }
    const double wall = std::chrono::duration<double>(frameStart - start).count();
    const double cpu = cpuSeconds() - cpuStart;
    if (!report)
        return;

    std::printf("%5d %7zu %9.2f %9.2f %9.2f %8.2f%% %8.3f %8.3f\n", delayMs, frameMs.size(), mean(frameMs),
                percentile99(frameMs), modelFrameMs(delayMs), 100.0 * cpu / wall, mean(pastStepMs),
                percentile99(pastStepMs));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;

    DropCanvas canvas;
    canvas.resize(272, 472);
    canvas.show();
    // Loads the fonts and settles the window before anything is measured.
    measure(canvas, 1, 0.5, false);

    std::printf("delay  frames   mean ms    p99 ms  model ms  CPU/wall  late ms  p99 late\n");
    for (int delayMs : {1, 15, 50, 100})
        measure(canvas, delayMs, seconds);
    return 0;
}
