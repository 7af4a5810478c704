#!/usr/bin/env python3
"""Instructions per frame of the whole game process at top speed, under callgrind.

Usage: frame_instructions.py BUILD_DIR [RUNS] [--seconds S] [--top N] [--keep DIR]
                             [--scale S] [--env NAME=VALUE ...]   (bench/callgrind builds and calls it)

Each run starts the real game under valgrind --tool=callgrind (every thread,
Qt and the other libraries included) on an Xvfb of its own, started by the
desktop tests' harness (tests/support/desktop.py) in a session of its own,
clicks the start button and waits until the speed label stops changing: the frame delay has
reached 1 ms. Enter then skips the falling character, so a new one falls from
the top at top speed. Half a second later the counts are zeroed
(callgrind_control --zero), and after S seconds they are dumped. Frames are the
calls of the per-frame routine (one clear of the canvas a frame) in the dump;
the figure is the dump's instructions divided by them. The number depends on
the work of a frame, not on the machine's load, so it is the figure to steer by.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from perf_measure import Desktop, environment_settings  # puts tests/support on the path
import desktop as harness  # noqa: E402  (tests/support/desktop.py)

SPEED_LABEL = (384, 32, 136, 32)  # the 当前速度 label, in the window
LABEL_STILL_S = 0.6  # the label changes every 0.1 s until the delay is 1 ms
# The delay drops by 1 ms a tick of 0.1 s from 100 ms: never 1 ms before this.
TOP_SPEED_EARLIEST_S = 9.9
# At top speed a frame lasts one 1/64 s step; at delay 15 or more, two or more.
MIN_TOP_SPEED_FRAMES_PER_S = 48
TOP_SPEED_LIMIT_S = 60.0
SKIP_SETTLE_S = 0.5
FRAME_ROUTINE = "clearCanvas("
STARTUP_LIMIT_S = 120.0  # the window comes up in seconds under callgrind


class Dump:
    """A callgrind dump: its total, the calls of a routine, and the
    instructions of each function itself (callees not included)."""

    def __init__(self, path, routine):
        # Names may be compressed to "(id) name" the first time, "(id)" later;
        # objects, files and functions are numbered apart.
        tables = {"ob": {}, "fl": {}, "fn": {}}
        spaces = {"ob": "ob", "cob": "ob", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl",
                  "fn": "fn", "cfn": "fn"}

        def name_of(space, value):
            match = re.match(r"\((\d+)\)(?: (.*))?$", value)
            if not match:
                return value
            if match.group(2) is not None:
                tables[space][match.group(1)] = match.group(2)
            return tables[space].get(match.group(1), "")

        self.total = None
        self.routine_calls = 0
        self.self_costs = {}
        obj, function = "", None
        call_to_routine = False
        after_call = False
        with open(path, encoding="utf-8", errors="replace") as dump:
            for line in dump:
                line = line.rstrip("\n")
                if not line or line.startswith("#"):
                    continue
                key, _, value = line.partition("=")
                if key in spaces:
                    name = name_of(spaces[key], value)
                    if key == "ob":
                        obj = name
                    elif key == "fn":
                        function = (obj, name)
                    elif key == "cfn":
                        call_to_routine = name.startswith(routine)
                elif key == "calls":
                    if call_to_routine:
                        self.routine_calls += int(value.split()[0])
                    call_to_routine = False
                    after_call = True
                elif line.startswith(("summary:", "totals:")):
                    self.total = int(line.split()[1])
                elif line[0] in "0123456789+-*" and function is not None:
                    if after_call:
                        after_call = False  # the call's cost, not the caller's own
                    else:
                        self.self_costs[function] = self.self_costs.get(function, 0) + int(line.split()[-1])
        if self.total is None:
            raise RuntimeError(f"no total in {path}")

    def by_object(self):
        costs = {}
        for (obj, _), cost in self.self_costs.items():
            costs[obj] = costs.get(obj, 0) + cost
        return costs


def label_pixels(desktop):
    return [tuple(row) for row in desktop.window_pixels(*SPEED_LABEL)]


def wait_top_speed(desktop, game, clicked):
    """Waits until the speed label has stayed the same for LABEL_STILL_S, at
    the earliest TOP_SPEED_EARLIEST_S after the click (a slow start under
    valgrind can hold the label still before that)."""
    deadline = time.monotonic() + TOP_SPEED_LIMIT_S
    last, still_since = label_pixels(desktop), time.monotonic()
    while (time.monotonic() - still_since < LABEL_STILL_S
           or time.monotonic() - clicked < TOP_SPEED_EARLIEST_S + LABEL_STILL_S):
        if time.monotonic() > deadline or game.process.poll() is not None:
            raise RuntimeError("the speed label did not settle")
        time.sleep(0.1)
        now = label_pixels(desktop)
        if now != last:
            last, still_since = now, time.monotonic()


def measure(build, seconds, routine, keep, game_env, scale=1):
    executable = os.path.join(build, "program", "typing-game")
    with tempfile.TemporaryDirectory() as work, Desktop(game_env, scale) as desktop:
        try:
            wrapper = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={work}/callgrind.out.%p"]
            game = desktop.launch(executable, wrapper=wrapper, name="valgrind")
            game.wait_painted(timeout=STARTUP_LIMIT_S)
            game.start()
            clicked = time.monotonic()
            wait_top_speed(desktop, game, clicked)
            settled = time.monotonic() - clicked
            if game.summary_shown():
                raise RuntimeError("the game was over before the top speed")
            game.key("Return")
            time.sleep(SKIP_SETTLE_S)
            pid = str(game.process.pid)
            subprocess.run(["callgrind_control", "--zero", pid], check=True, capture_output=True)
            zeroed = time.monotonic()
            time.sleep(seconds)
            subprocess.run(["callgrind_control", "--dump=frames", pid], check=True, capture_output=True)
            wall = time.monotonic() - zeroed
            dumps = sorted(glob.glob(os.path.join(work, f"callgrind.out.{pid}.*")))
            if len(dumps) != 1:
                raise RuntimeError(f"expected one dump, found {dumps}")
            dump = Dump(dumps[0], routine)
            counted = f"{dump.routine_calls} frames in {wall:.1f} s, top speed {settled:.1f} s after the click"
            if game.summary_shown():
                raise RuntimeError(f"the game was over before the end of the window ({counted})")
            if not game.character_below_summary():
                raise RuntimeError(f"no character in the lower canvas at the end of the window ({counted})")
            if keep:
                os.makedirs(keep, exist_ok=True)
                shutil.copy(dumps[0], keep)
        except Exception:
            sys.stderr.write("".join(desktop.log("valgrind").splitlines(keepends=True)[-20:]))
            raise
    if dump.routine_calls < MIN_TOP_SPEED_FRAMES_PER_S * wall:
        raise RuntimeError(f"{dump.routine_calls} calls of {routine} in {wall:.1f} s: not at top speed")
    return {"instructions": dump.total, "frames": dump.routine_calls, "wall": wall, "settled": settled,
            "dump": dump}


def per_frame_at_scales(build, seconds, game_env, scales):
    """Instructions per frame at top speed at each scale, one run each, or
    None without valgrind."""
    if not (shutil.which("valgrind") and shutil.which("callgrind_control")):
        return None
    figures = {}
    for scale in scales:
        result = measure(build, seconds, FRAME_ROUTINE, None, game_env, scale)
        figures[scale] = result["instructions"] / result["frames"]
    return figures


def print_top(dump, frames, count):
    def rows(costs):
        for name, cost in sorted(costs.items(), key=lambda item: -item[1])[:count]:
            yield f"  {cost / frames:>10,.0f}  {100 * cost / dump.total:5.1f}%  {name}"

    print("  per frame   share  library")
    for row in rows(dump.by_object()):
        print(row)
    print("  per frame   share  function itself [library]")
    for row in rows({f"{fn} [{os.path.basename(obj)}]": cost for (obj, fn), cost in dump.self_costs.items()}):
        print(row)


def main(*argv):
    """Runs inside the harness's session."""
    parser = argparse.ArgumentParser(description="Instructions per frame of the game at top speed (callgrind).")
    parser.add_argument("build", help="the build directory")
    parser.add_argument("runs", nargs="?", type=int, default=2, help="runs, each with its own game (default 2)")
    parser.add_argument("--seconds", type=float, default=5.0, help="the counted window (default 5 s)")
    parser.add_argument("--routine", default=FRAME_ROUTINE,
                        help=f"the per-frame routine whose calls are the frames (default {FRAME_ROUTINE})")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for the game (e.g. to try a Qt setting); repeatable")
    parser.add_argument("--keep", metavar="DIR", help="keep the dumps there, for callgrind_annotate")
    parser.add_argument("--scale", type=float, default=1, help="the game's QT_SCALE_FACTOR (default 1)")
    parser.add_argument("--top", type=int, default=0, metavar="N",
                        help="also print the N functions and libraries with the most instructions of their own")
    args = parser.parse_args(argv)
    game_env = environment_settings(args.env)
    if game_env:
        print(f"game environment: {' '.join(f'{k}={v}' for k, v in game_env.items())}")

    results = []
    for run in range(1, args.runs + 1):
        result = measure(args.build, args.seconds, args.routine, args.keep, game_env, args.scale)
        results.append(result)
        print(f"run {run}: {result['instructions'] / result['frames']:,.0f} instructions per frame "
              f"({result['instructions']:,} over {result['frames']} frames in {result['wall']:.1f} s; "
              f"top speed {result['settled']:.1f} s after the click)", flush=True)
        if args.top > 0:
            print_top(result["dump"], result["frames"], args.top)
    per_frame = [r["instructions"] / r["frames"] for r in results]
    if len(per_frame) > 1:
        spread = 100 * (max(per_frame) - min(per_frame)) / min(per_frame)
        print(f"instructions per frame: {', '.join(f'{v:,.0f}' for v in per_frame)} (spread {spread:.1f}%)")


if __name__ == "__main__":
    harness.run(main, sys.argv[1:], accessibility=False,
                tools=("valgrind", "callgrind_control", "Xvfb", "xdotool", "xwininfo", "dbus-run-session"))
