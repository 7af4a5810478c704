#!/usr/bin/env python3
"""Measures a Release build of the game and prints the performance table.

Usage: perf_report.py BUILD_DIR [GAMES] [--skips N] [--growth-only] [--env NAME=VALUE ...]
(bench/run builds and calls it)

bench/perf_measure.py takes the measures (its description says how): CPU of
the game at top speed beside the floors, with a screen reader's listener
registered and at scale 2, frame-time error, start-up time, memory and the
record's growth. With valgrind, the instructions per frame at top speed are
counted at scales 1 and 2 as bench/callgrind counts them
(bench/frame_instructions.py). This script turns the figures into the table's
rows, and checks that the record box read at the end of the growth game holds
every entry.
"""

import argparse
import datetime
import math
import re
import statistics
import sys

import frame_instructions
import perf_measure
from perf_measure import (DRAWN_BOX, FRESH_WINDOW_SETTLE_S, LAUNCHES, PAINTED_COLOURS, SCALE, SKIP_BATCH, SKIPS,
                          TOOLS, environment_settings, harness)
import record_text  # noqa: E402  (tests/support, which perf_measure puts on the path)

CALLGRIND_SECONDS = 5.0  # the counted window of each instructions-per-frame run
# The record after a game of skips alone, as the accessibility bus shows it.
SKIP_ENTRY = record_text.SKIP_ENTRY_TEXT


def percentile99(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, math.ceil(0.99 * len(ordered)) - 1)]


def slope(points):
    """Least-squares slope of y over x."""
    n = len(points)
    mean_x = sum(x for x, _ in points) / n
    mean_y = sum(y for _, y in points) / n
    spread = sum((x - mean_x) ** 2 for x, _ in points)
    return sum((x - mean_x) * (y - mean_y) for x, y in points) / spread


def growth_row(growth, skips):
    """The table row of the record growth measure: least-squares slopes of
    VmRSS and its parts over the readings, in MB (10^6 bytes) per 1,000 entries."""
    samples = growth["samples"]

    def per_thousand_mb(points):
        return slope(points) * 1024 * 1000 / 1e6

    half = len(samples) // 2
    halves = (f"; first half {per_thousand_mb(samples[:half + 1]):.2f}, second half "
              f"{per_thousand_mb(samples[half:]):.2f} MB" if half >= 2 else "")
    parts = ", ".join(f"{name} {per_thousand_mb(points):.2f}" for name, points in growth["parts"].items())
    return (f"| Record growth, VmRSS per 1,000 entries | {per_thousand_mb(samples):.2f} MB | a fresh game skipped "
            f"{skips} times with Enter; VmRSS {samples[0][1] / 1024:.1f} → {samples[-1][1] / 1024:.1f} MiB, "
            f"least squares over {len(samples)} readings, one per {SKIP_BATCH} skips{halves}; of which {parts} MB; "
            f"record box {record_check(growth['record'], skips)}; MB of 10^6 bytes; goal at most 1.5 MB |")


def record_check(record, skips):
    """Whether the record box read at the end holds the reset text and one skip
    entry per key sent, and nothing else."""
    if record is None:
        return "not read (python3-pyatspi is missing)"
    text = record.replace("\r\n", "\n")
    entries = len(record_text.SKIP_ENTRY.findall(text))
    if re.fullmatch(re.escape(record_text.record_head(0, skips)) + f"(?:{SKIP_ENTRY}){{{skips}}}", text):
        return f"complete, {entries} entries, {len(text):,} characters"
    return f"NOT COMPLETE: {entries} skip entries of {skips} sent, {len(text):,} characters"


def arguments(argv):
    parser = argparse.ArgumentParser(description="Performance table of a Release build of the game.")
    parser.add_argument("build", help="the build directory")
    parser.add_argument("games", nargs="?", type=int, default=3, help="games played at top speed (default 3)")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for the game (e.g. to try a Qt setting); repeatable")
    parser.add_argument("--skips", type=int, default=SKIPS,
                        help=f"skips of the record growth game (default {SKIPS}; 0 leaves it out)")
    parser.add_argument("--growth-only", action="store_true", help="measure the record growth alone")
    args = parser.parse_args(argv)
    if args.games < 1:
        sys.exit("perf_report: at least one game")
    if args.growth_only and args.skips < 1:
        sys.exit("perf_report: --growth-only needs skips")
    return args


def print_heading(when, where, game_env):
    print(f"Performance of typing-game (Release), {when}")
    print(f"Machine: {where}")
    if game_env:
        print(f"Game environment: {' '.join(f'{k}={v}' for k, v in game_env.items())}")
    print()
    print("| Measure | Result | Notes |")
    print("|---|---|---|")


def print_rows(figures, instructions):
    """The table's rows from perf_measure.measure's figures and the
    instructions per frame (None when not counted)."""
    games, skips, top_window_s = figures["games"], figures["skips"], figures["top_window_s"]
    played, floors, drawing_floors, qt_floors = (figures[k] for k in ("played", "floors", "drawing_floors",
                                                                       "qt_floors"))
    listened, listener_cpu, frames = figures["listened"], figures["listener_cpu"], figures["frames"]
    scaled, scaled_floors = figures["scaled"], figures["scaled_floors"]
    startups, look_intervals, fresh_kib = figures["startups"], figures["look_intervals"], figures["fresh_kib"]
    peak_kib, exit_code, growth, record = (figures[k] for k in ("peak_kib", "exit_code", "growth", "record"))

    def shares(runs):
        return [100 * run["cpu"] / run["wall"] for run in runs]

    top_shares = [100 * g["top_cpu"] / g["top_wall"] for g in played]
    floor_shares, drawing_shares, qt_shares = shares(floors[:games]), shares(drawing_floors), shares(qt_floors)
    top_median = statistics.median(top_shares)
    floor_median, drawing_median, qt_median = map(statistics.median, (floor_shares, drawing_shares, qt_shares))
    top_wall = sum(g["top_wall"] for g in played)
    top_cpu = 100 * sum(g["top_cpu"] for g in played) / top_wall
    server_cpu = 100 * sum(g["top_server_cpu"] for g in played) / top_wall
    game_cpu = 100 * sum(g["game_cpu"] for g in played) / sum(g["game_wall"] for g in played)
    falling = sum(g["falling"] for g in played)
    listened_shares = [100 * g["top_cpu"] / g["top_wall"] for g in listened]
    listened_falling = sum(g["falling"] for g in listened)
    listened_wall = sum(g["game_wall"] for g in listened)
    lengths = ", ".join(f"{g['game_wall']:.1f}" for g in played)
    floor_late = [late for f in floors for late in f["lateness_ms"]]
    floor_late_mean, floor_late_p99 = statistics.mean(floor_late), percentile99(floor_late)

    def listed(values, unit="", places=2):
        return ", ".join(f"{v:.{places}f}{unit}" for v in values)

    def ratio(game, floor):
        return f"{game / floor:.1f}×" if floor > 0 else "∞"

    def frame_row(delay):
        count, mean, p99, _, cpu, late_mean, late_p99 = frames[delay]
        model = math.ceil((delay + 1) / 15.625) * 15.625  # the bench prints it rounded
        notes = f"{count} frames; past the clock step mean {late_mean:.2f} ms, p99 {late_p99:.2f} ms"
        if delay == 1:
            notes += (f"; goals: mean within ±0.5 ms, p99 at most the floor's p99 + 2 ms = "
                      f"{floor_late_p99 + 2:.2f} ms")
        return (f"| Frame time at delay {delay} vs model {model:.3f} ms | mean {mean - model:+.2f} ms, "
                f"p99 {p99 - model:+.2f} ms | {notes}; paced delay CPU {cpu:.2f}% |")

    print(f"| CPU per second, game at top speed (delay 1) | {top_median:.2f}% | median of {games} games "
          f"({listed(top_shares, '%')}), {top_cpu:.2f}% over all {top_wall:.1f} s; goal at most 2% and 3× the "
          f"floor; still falling at the end in {falling}/{games}; Xvfb {server_cpu:.2f}% |")
    print(f"| CPU per second, game at top speed with a screen reader's listener registered | "
          f"{statistics.median(listened_shares):.2f}% | median of {games} games "
          f"({listed(listened_shares, '%')}) on a game with its accessibility bridge on, beside "
          f"{top_median:.2f}% without; still falling at the end in {listened_falling}/{games}; the listener "
          f"{100 * listener_cpu / listened_wall:.2f}% over the games' {listened_wall:.1f} s |")
    print(f"| CPU per second, floor (sleeps to each 1/64 s step) | {floor_median:.2f}% | median of {games} "
          f"windows of {top_window_s:.1f} s, one after each game ({listed(floor_shares, '%')}) |")
    print(f"| Game ÷ floor, CPU at top speed | {ratio(top_median, floor_median)} | medians; game by game "
          f"{', '.join(ratio(g, f) for g, f in zip(top_shares, floor_shares))}; goal at most 3× |")
    print(f"| CPU per second, drawing floor (the floor plus a fill and a put of {DRAWN_BOX} × {DRAWN_BOX} pixels "
          f"on the X server each step) | {drawing_median:.2f}% | median of {games} windows, one after each floor "
          f"({listed(drawing_shares, '%')}); {ratio(drawing_median, floor_median)} the floor |")
    print(f"| Game ÷ drawing floor, CPU at top speed | {ratio(top_median, drawing_median)} | medians; game by game "
          f"{', '.join(ratio(g, f) for g, f in zip(top_shares, drawing_shares))} |")
    print(f"| CPU per second, Qt drawing floor (a Qt application that wakes in Qt's event loop at each step and "
          f"makes the same two requests on a window of the canvas's size) | {qt_median:.2f}% | median of {games} "
          f"windows, one after each drawing floor ({listed(qt_shares, '%')}); {ratio(qt_median, floor_median)} the "
          f"floor, window by window {', '.join(ratio(q, f) for q, f in zip(qt_shares, floor_shares))} |")
    print(f"| Game ÷ Qt drawing floor, CPU at top speed | {ratio(top_median, qt_median)} | medians; game by game "
          f"{', '.join(ratio(g, q) for g, q in zip(top_shares, qt_shares))} |")
    scaled_shares = [100 * g["top_cpu"] / g["top_wall"] for g in scaled]
    scaled_median, scaled_qt_median = statistics.median(scaled_shares), statistics.median(shares(scaled_floors))
    print(f"| CPU per second, game at top speed at scale {SCALE} | {scaled_median:.2f}% | median of {games} games "
          f"({listed(scaled_shares, '%')}); {ratio(scaled_median, top_median)} the game at scale 1; goals at most "
          f"2% and 1.5× the game at scale 1 |")
    print(f"| CPU per second, Qt drawing floor at scale {SCALE} (boxes of {round(DRAWN_BOX * SCALE)} × "
          f"{round(DRAWN_BOX * SCALE)} pixels) | {scaled_qt_median:.2f}% | median of {games} windows, one after each "
          f"game at scale {SCALE} ({listed(shares(scaled_floors), '%')}); game at scale {SCALE} ÷ it "
          f"{ratio(scaled_median, scaled_qt_median)} |")
    if instructions is None:
        print("| Instructions per frame at top speed | not measured | valgrind is missing |")
    else:
        print(f"| Instructions per frame at top speed, scale 1 and {SCALE} | {instructions[1]:,.0f} and "
              f"{instructions[SCALE]:,.0f} | callgrind over {CALLGRIND_SECONDS:.0f} s of each (bench/callgrind); "
              f"{instructions[SCALE] / instructions[1]:.2f}× at scale {SCALE} |")
    print(f"| Floor wake-up lateness past the step | mean +{floor_late_mean:.2f} ms, p99 +{floor_late_p99:.2f} ms "
          f"| {len(floor_late)} wake-ups in the floor's windows, the last one after the frame-time bench |")
    print(f"| CPU per second, whole game (click to summary) | {game_cpu:.2f}% | games of {lengths} s |")
    for delay in sorted(frames):
        print(frame_row(delay))
    print(f"| Start to first painted window | {1000 * statistics.median(startups):.0f} ms | median of "
          f"{LAUNCHES} launches ({', '.join(f'{1000 * s:.0f}' for s in startups)} ms); "
          f"window area read every {1000 * statistics.mean(look_intervals):.1f} ms until it shows "
          f"{PAINTED_COLOURS}+ colours; goal at most 300 ms |")
    print(f"| Fresh window memory (VmRSS) | {statistics.median(fresh_kib) / 1024:.1f} MiB | median of {LAUNCHES} "
          f"launches ({listed([k / 1024 for k in fresh_kib], ' MiB', 1)}), {FRESH_WINDOW_SETTLE_S:.0f} s after "
          f"the first paint; goal at most 40 MiB |")
    print(f"| Peak memory (VmHWM) | {peak_kib / 1024:.1f} MiB | after {games} games; "
          f"Esc exit code {exit_code} |")
    if growth is not None:
        print(growth_row(growth, skips))
    print(f"| Record update at 1,000 entries | {record[2]:.3f} ms | median with repaint, max "
          f"{record[3]:.3f} ms; update alone {record[0]:.3f} ms; goal under 2 ms |")



def main(*argv):
    """Runs inside the harness's session: the measures first, then the table."""
    args = arguments(argv)
    game_env = environment_settings(args.env)
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    where = perf_measure.machine()
    if args.growth_only:
        growth = perf_measure.measure_growth(args.build, args.skips, game_env)
        print_heading(when, where, game_env)
        print(growth_row(growth, args.skips))
        return
    figures = perf_measure.measure(args.build, args.games, args.skips, game_env)
    instructions = frame_instructions.per_frame_at_scales(args.build, CALLGRIND_SECONDS, game_env, (1, SCALE))
    print_heading(when, where, game_env)
    print_rows(figures, instructions)


if __name__ == "__main__":
    arguments(sys.argv[1:])  # a wrong command line fails before the session starts
    harness.run(main, sys.argv[1:], tools=TOOLS, accessibility=False)
