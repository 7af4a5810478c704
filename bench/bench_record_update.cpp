// One correct-answer update of the record box (first-line rewrite, then the
// entry appended), as the game does it, after 100, 1,000 and 10,000 entries.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_record_update
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/control_operations.h"
#include "app/game_window.h"
#include "game/game_record.h"
#include "text/gbk.h"

namespace {
// Samples per record size; with 25 sorted times, summarise takes index 12 as the median.
constexpr int updatesPerSize = 25;
// The median update-plus-repaint time at 1,000 entries must stay under this for the goal to count
// as met.
constexpr double goalMs = 2.0;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A record of entries answered and skipped in turn, as a game leaves it.
Text recordWithEntries(int entries, int& correctCount)
{
    Text record;
    int skippedCount = 0;
    // Even i are answers and odd i skips, so 100 entries give 50 of each; correctCount leaves at
    // 50 for the timed updates to count on from.
    for (int i = 0; i < entries; ++i) {
        if (i % 2 == 0) {
            ++correctCount;
            record += correctEntry("中"_gbk, 1.234);
        } else {
            ++skippedCount;
            record += skipEntry("国"_gbk, "guo");
        }
    }
    // The heading carries both counts before the entries follow it, as the record box holds them.
    return recordAfterSkip(recordAfterCorrect(recordResetText(), correctCount), skippedCount) + record;
}

struct Figures {
    double medianMs;
    double maxMs;
};

Figures summarise(std::vector<double> times)
{
    // Sorts its own copy; times must not be empty.
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const std::unique_ptr<GameWindow> window = loadGameWindow({});
    RecordBox* box = gameControls().recordBox;

    std::printf("entries  update median/max ms  update+repaint median/max ms\n");
    bool goalMet = true;
    for (int entries : {100, 1000, 10000}) {
        int correctCount = 0;
        // Each size starts from a fresh record, laid out by one event pass before any timing, so
        // the first update does not pay for it.
        setEditText(box, recordWithEntries(entries, correctCount));
        QApplication::processEvents();

        std::vector<double> updates;
        std::vector<double> withRepaint;
        for (int i = 0; i < updatesPerSize; ++i) {
            const Clock::time_point start = Clock::now();
            // The heading goes first and the entry after, in the game's order.
            setEditFirstLine(box, recordAfterCorrect(getEditFirstLine(box), ++correctCount));
            appendEditText(box, {correctEntry("中"_gbk, 1.234)});
            // Up to here the figure is the update alone, before any layout or paint.
            updates.push_back(millisecondsSince(start));
            // The next frame's event pass lays out and paints what changed.
            QApplication::processEvents();
            withRepaint.push_back(millisecondsSince(start));
        }
        const Figures update = summarise(updates);
        const Figures repaint = summarise(withRepaint);
        std::printf("%7d  %9.3f / %-9.3f   %9.3f / %-9.3f\n", entries, update.medianMs, update.maxMs,
                    repaint.medianMs, repaint.maxMs);
        // Only the 1,000-entry run decides the goal; the other sizes are printed for comparison.
        if (entries == 1000)
            goalMet = repaint.medianMs < goalMs;
    }
    std::printf("goal: under %.0f ms at 1,000 entries: %s\n", goalMs, goalMet ? "met" : "not met");
    return 0;
}
