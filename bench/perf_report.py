#!/usr/bin/env python3
"""Measures a Release build of the game and prints the performance table.

Usage: perf_report.py BUILD_DIR [GAMES] [--skips N] [--growth-only] [--env NAME=VALUE ...]
(bench/run builds and calls it)

The real game runs on an Xvfb of its own without a window manager, started
by the desktop tests' harness (tests/support/desktop.py) inside a session of
its own (a session bus, fresh HOME and XDG directories), and is played from
outside as a player would: the start button is clicked with xdotool and the
character is left to fall until the game is over. CPU time
is the scheduler's run time of every thread of the process
(/proc/PID/task/*/schedstat, nanoseconds), read over a window of wall time.
The screen is read through libX11's XGetImage, which costs the game nothing.

After each game, bench/tick_floor (a process that only sleeps to each 1/64 s
step) is measured over a window of the same length: what 64 wake-ups a second
cost on this machine at that moment. The game's figures are given beside it.
Then the drawing floor, the same process making a frame's two drawing requests
on the X server at each step (a fill and a put of a 40 x 40 box, each sent
before the next): what drawing every frame straight onto the screen costs
without Qt or the game. Then bench/qt_floor, which makes the same requests
from Qt's event loop on a window of its own: the least a frame can cost on
the game's stack.

The same games are then played at scale 2 (QT_SCALE_FACTOR, on an Xvfb of
their own), each followed by the Qt drawing floor at scale 2, whose boxes are
as many screen pixels as a frame's at that scale. With valgrind, the
instructions per frame at top speed are counted at scales 1 and 2 as
bench/callgrind counts them.

Then the same games once more on a game with its accessibility bridge on and
a listener registered for every object event, as a screen reader registers
one: what playing with a reader attached costs the game.

The record's growth is measured on a fresh game skipped N times with Enter
(xdotool keys). Only at the end is the accessibility bridge switched on, to
read the record box and check that every entry is there: the screen-reader
setting is set and the accessibility bus starts, and Qt 6.4 reads the
setting when that bus appears, not on later changes. So this game is
played before anything starts the bus (the listened games do), and the
setting is cleared again afterwards for the games that follow.
"""

import argparse
import ctypes
import datetime
import math
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import desktop as harness  # noqa: E402
from desktop import CANVAS_SIZE, WINDOW_SIZE  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "xwininfo", "dbus-send", "dbus-run-session")
SUMMARY_ROWS = 100  # the summary is drawn at (10, 10); a falling character is far below then
LAUNCHES = 3
# The speed timer lowers the frame delay from 100 ms by 1 ms every 100 ms, so
# it reaches 1 ms 9.9 s after the click. On the 64 Hz model the first character
# reaches the bottom 13.1 s after the click; frames are never shorter than the
# model, so the window below ends before the game does.
TOP_SPEED_FROM_S = 10.4
TOP_SPEED_UNTIL_S = 12.8
GAME_OVER_LIMIT_S = 40.0
PAINTED_COLOURS = 32  # an unpainted area is one or two colours; text brings dozens
FRESH_WINDOW_SETTLE_S = 1.0  # memory of a fresh window: read this long after it is painted
FRAME_BENCH_SECONDS = "3"
STEP_NS = 15_625_000  # the tick clock's 1/64 s
FLOOR_SETTLE_S = 0.4  # the floor runs this long before and after its window
DRAWN_BOX = 40  # pixels a side of what a frame clears and draws, about the falling character's box
SCALE = 2  # the HiDPI run: the same games and the Qt drawing floor at this QT_SCALE_FACTOR
CALLGRIND_SECONDS = 5.0  # the counted window of each instructions-per-frame run
SKIPS = 6000  # at 3,000 most skips still bring a character not seen before (see README)
SKIP_BATCH = 250  # keys per xdotool call; memory is read after each batch
SKIP_KEY_DELAY_MS = "8"
SKIP_SETTLE_S = 0.3
# Anonymous memory (the heap, images) and pages of mapped files (fonts, libraries).
RSS_PARTS = ("RssAnon", "RssFile", "RssShmem")
RECORD_NAME = "游戏记录"
# The record after a game of skips alone, as the accessibility bus shows it.
RECORD_HEAD = "游戏记录：答对【0】个字，跳过【{}】个字\n-----------游戏开始-----------"
SKIP_ENTRY = "\n汉字：【.】\n结果：跳过\n拼音：[^\n]*\n" + "-" * 30


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Pixels of the X server's screen, read without starting a process."""
    Z_PIXMAP = 2

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def pixels(self, x, y, width, height):
        """The 32-bit pixels of a rectangle of the screen, row by row."""
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, 0xFFFFFFFF, self.Z_PIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            info = image.contents
            if info.bits_per_pixel != 32:
                raise RuntimeError("the screen must be 24/32 bits deep")
            data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
            stride = info.bytes_per_line // 4
            words = memoryview(data).cast("I")
            return [words[row * stride: row * stride + width] for row in range(height)]
        finally:
            self.x11.XDestroyImage(image)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def colour_count(rows, step=7):
    return len({pixel for row in rows for pixel in row[::step]})


def lit(rows):
    """Whether anything but black (the canvas colour) is in the rows."""
    return any(pixel & 0xFFFFFF for row in rows for pixel in row)


def cpu_ns(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended since the listing
    return total


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field}")


def peak_memory_kib(pid):
    return status_kib(pid, "VmHWM")


def percentile99(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, math.ceil(0.99 * len(ordered)) - 1)]


def sleep_until(deadline):
    remaining = deadline - time.monotonic()
    if remaining > 0:
        time.sleep(remaining)


class Desktop(harness.Desktop):
    """The harness's X server, without a window manager, whose screen is read
    through libX11. At a `scale` other than 1 the game and the Qt drawing
    floor run at that QT_SCALE_FACTOR, and places on the window are given in
    its logical pixels."""

    def __init__(self, game_env=None, scale=1):
        """`game_env`: variables for the game and the frame-time bench alone."""
        super().__init__()
        self.scale = scale
        self.game_settings = dict(game_env or {})
        if scale != 1:
            self.game_settings["QT_SCALE_FACTOR"] = str(scale)
        self.screen = None

    def __enter__(self):
        super().__enter__()
        try:
            self.game_env = dict(self.env, **self.game_settings)
            self.floor_env = self.env
            if self.scale != 1:
                self.floor_env = dict(self.env, QT_SCALE_FACTOR=str(self.scale))
            self.screen = Screen(self.display)
            root = subprocess.run(["xwininfo", "-root"], env=self.env, capture_output=True, text=True,
                                  check=True).stdout
        except BaseException:
            self.__exit__(None, None, None)
            raise
        width = int(re.search(r"Width: (\d+)", root).group(1))
        height = int(re.search(r"Height: (\d+)", root).group(1))
        self.window_origin = ((width - round(WINDOW_SIZE[0] * self.scale)) // 2,
                              (height - round(WINDOW_SIZE[1] * self.scale)) // 2)
        return self

    def __exit__(self, *exc):
        if self.screen is not None:
            self.screen.close()
            self.screen = None
        return super().__exit__(*exc)

    def window_pixels(self, x, y, width, height):
        """A rectangle of the window given in logical pixels, read in the screen's."""
        x, y, width, height = (round(v * self.scale) for v in (x, y, width, height))
        return self.screen.pixels(self.window_origin[0] + x, self.window_origin[1] + y, width, height)

    def launch(self, executable, wrapper=(), env=None, name="typing-game"):
        """The game, or `wrapper` running it (e.g. valgrind and its options),
        started at once; its output goes to the log `name`."""
        started = time.monotonic()
        game = self.launch_game(executable, env=dict(self.game_settings, **(env or {})), wrapper=wrapper,
                                name=name, game=Game)
        game.started = started
        return game


class Game(harness.Game):
    def wait_painted(self, timeout=30):
        """Seconds from the process start to the first painted window, and
        the mean time between two looks at the screen (the resolution)."""
        looks = 0
        while True:
            looks += 1
            if self.process.poll() is not None:
                raise RuntimeError(f"the game ended with {self.process.returncode} before its window")
            if colour_count(self.desktop.window_pixels(0, 0, *WINDOW_SIZE)) >= PAINTED_COLOURS:
                painted = time.monotonic() - self.started
                break
            if time.monotonic() - self.started > timeout:
                raise RuntimeError(f"no painted window within {timeout} s")
            time.sleep(0.002)
        self.wait_window(10)
        return painted, painted / looks

    def start(self):
        """The keyboard focus on the window, then a click on the start button."""
        self.focus()
        self.click_start(self.desktop.scale)

    def character_below_summary(self, looks=10):
        """Whether a falling character shows below the summary's rows. A look
        between a frame's clear and its write sees the canvas all black, so a
        few looks are taken."""
        for _ in range(looks):
            if lit(self.desktop.window_pixels(0, SUMMARY_ROWS, CANVAS_SIZE[0], CANVAS_SIZE[1] - SUMMARY_ROWS)):
                return True
            time.sleep(0.011)
        return False

    def summary_shown(self):
        return lit(self.desktop.window_pixels(0, 0, CANVAS_SIZE[0], SUMMARY_ROWS))

    def play(self):
        """Plays one game left to fall; CPU and wall times of its phases."""
        self.start()
        clicked = time.monotonic()
        server = self.desktop.server.pid
        cpu_click = cpu_ns(self.process.pid)
        sleep_until(clicked + TOP_SPEED_FROM_S)
        top_start, cpu_top, server_top = time.monotonic(), cpu_ns(self.process.pid), cpu_ns(server)
        sleep_until(clicked + TOP_SPEED_UNTIL_S)
        top_end, cpu_top_end, server_top_end = time.monotonic(), cpu_ns(self.process.pid), cpu_ns(server)
        falling = not self.summary_shown() and self.character_below_summary()
        while not self.summary_shown():
            if time.monotonic() - clicked > GAME_OVER_LIMIT_S:
                raise RuntimeError("no summary within the time limit")
            time.sleep(0.02)
        over, cpu_over = time.monotonic(), cpu_ns(self.process.pid)
        return {"top_wall": top_end - top_start, "top_cpu": (cpu_top_end - cpu_top) / 1e9,
                "top_server_cpu": (server_top_end - server_top) / 1e9, "falling": falling,
                "game_wall": over - clicked, "game_cpu": (cpu_over - cpu_click) / 1e9}

    def press_keys(self, key, count):
        """`count` presses of `key`, sent to the focused control of the game."""
        self.key(*[key] * count, delay_ms=SKIP_KEY_DELAY_MS)

    def close(self):
        """Esc ends the game; its exit code."""
        self.focus()
        self.key("Escape")
        try:
            return self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise RuntimeError("Esc did not end the game")


def frame_figures(build, desktop):
    """bench_paced_delay on the same X server: delay -> (frames, mean, p99, model, CPU %,
    mean and p99 lateness past the clock step), times in ms."""
    output = subprocess.run([os.path.join(build, "bench", "bench_paced_delay"), FRAME_BENCH_SECONDS],
                            env=desktop.game_env, capture_output=True, text=True, check=True).stdout
    figures = {}
    for line in output.splitlines():
        fields = line.replace("%", "").split()
        if len(fields) == 8 and fields[0].isdigit():
            figures[int(fields[0])] = (int(fields[1]), *map(float, fields[2:]))
    return figures


# A screen reader's registration: every object, window and focus event.
LISTENER = """import pyatspi
pyatspi.Registry.registerEventListener(lambda event: None, "object", "window", "focus")
print("ready", flush=True)
pyatspi.Registry.start()
"""


def listened_games(desktop, executable, games):
    """`games` games on a game whose accessibility bridge is on while a listener
    is registered; the games' figures and the listener's CPU seconds over them."""
    listener = subprocess.Popen([sys.executable, "-c", LISTENER], env=desktop.env, stdout=subprocess.PIPE,
                                text=True)
    try:
        if listener.stdout.readline().strip() != "ready":
            raise RuntimeError("the accessibility listener did not start")
        game = desktop.launch(executable, env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        game.wait_painted()
        cpu_before = cpu_ns(listener.pid)
        played = [game.play() for _ in range(games)]
        listener_cpu = (cpu_ns(listener.pid) - cpu_before) / 1e9
        if game.close() != 0:
            raise RuntimeError("Esc ended the listened game with a nonzero exit code")
        return played, listener_cpu
    finally:
        listener.terminate()
        listener.wait()


def run_floor(build, window_s, drawing_on=None, program="tick_floor"):
    """A floor program over `window_s` (plus a settling time on each side): its
    CPU seconds in the window and the lateness in ms of its wake-ups there.
    With a desktop in `drawing_on` it makes a frame's two drawing requests
    there at every step: tick_floor on the root window, qt_floor from Qt's
    event loop on a window of its own, at the desktop's scale (the box in the
    screen's pixels)."""
    command = [os.path.join(build, "bench", program), str(window_s + 2 * FLOOR_SETTLE_S)]
    if drawing_on is not None:
        box = str(round(DRAWN_BOX * drawing_on.scale))
        command += ["--draw", box, box]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True,
                               env=drawing_on.floor_env if drawing_on is not None else None)
    started = time.monotonic()
    sleep_until(started + FLOOR_SETTLE_S)
    window_start, cpu_start = time.monotonic(), cpu_ns(process.pid)
    sleep_until(window_start + window_s)
    window_end, cpu_end = time.monotonic(), cpu_ns(process.pid)
    output, _ = process.communicate(timeout=30)
    if process.returncode != 0:
        raise RuntimeError(f"{program} ended with {process.returncode}")
    # time.monotonic() reads CLOCK_MONOTONIC, the floor's clock.
    lateness_ms = [int(late) / 1e6 for step, late in (line.split() for line in output.splitlines())
                   if window_start <= int(step) / 1e9 <= window_end]
    return {"wall": window_end - window_start, "cpu": (cpu_end - cpu_start) / 1e9, "lateness_ms": lateness_ms}


def set_accessibility_status(name, value, timeout=20):
    """A setting of the session's accessibility bus (org.a11y.Status); the
    first call starts the bus."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                    f"string:{name}", f"variant:boolean:{'true' if value else 'false'}"],
                   check=True, capture_output=True, timeout=timeout)


def read_record_over_bus(pid, timeout=20):
    """The record box's text, read through AT-SPI after switching the game's
    accessibility bridge on; None when pyatspi is missing. The bus must not
    have started before the game (see the module's description)."""
    try:
        import pyatspi
    except ImportError:
        return None
    set_accessibility_status("ScreenReaderEnabled", True, timeout)
    try:
        return read_record(pyatspi, pid, timeout)
    finally:
        # Games started afterwards run without the bridge.
        set_accessibility_status("ScreenReaderEnabled", False, timeout)
        set_accessibility_status("IsEnabled", False, timeout)


def read_record(pyatspi, pid, timeout):
    """The text of the record box of the game `pid` on the accessibility bus."""
    def find(accessible, depth=0):
        if accessible is None or depth > 8:
            return None
        if accessible.getRole() == pyatspi.ROLE_TEXT and accessible.name == RECORD_NAME:
            return accessible
        for i in range(accessible.childCount):
            found = find(accessible.getChildAtIndex(i), depth + 1)
            if found is not None:
                return found
        return None

    deadline = time.monotonic() + timeout
    while True:
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                application = desktop.getChildAtIndex(i)
                if application is not None and application.get_process_id() == pid:
                    record = find(application)
                    if record is not None:
                        return record.queryText().getText(0, -1)
        except Exception:  # the bus answers errors while the bridge starts
            pass
        if time.monotonic() > deadline:
            raise RuntimeError("the record box did not show on the accessibility bus")
        time.sleep(0.2)


def record_growth(desktop, executable, skips):
    """Memory of a fresh game skipped `skips` times: (entries, VmRSS KiB)
    after each batch of keys, and what the record box holds at the end."""
    game = desktop.launch(executable)
    game.wait_painted()
    game.start()
    time.sleep(1.0)  # the reset text written, the first character falling
    pid = game.process.pid
    parts = {name: [] for name in RSS_PARTS}

    def read(entries):
        samples.append((entries, status_kib(pid, "VmRSS")))
        for name in RSS_PARTS:
            parts[name].append((entries, status_kib(pid, name)))

    samples = []
    read(0)
    sent = 0
    while sent < skips:
        batch = min(SKIP_BATCH, skips - sent)
        game.press_keys("Return", batch)
        sent += batch
        time.sleep(SKIP_SETTLE_S)
        if game.process.poll() is not None:
            raise RuntimeError(f"the game ended with {game.process.returncode} during the skips")
        read(sent)
    peak = peak_memory_kib(pid)
    record = read_record_over_bus(pid)
    exit_code = game.close()
    return {"samples": samples, "parts": parts, "peak_kib": peak, "record": record, "exit_code": exit_code}


def slope(points):
    """Least-squares slope of y over x."""
    n = len(points)
    mean_x = sum(x for x, _ in points) / n
    mean_y = sum(y for _, y in points) / n
    spread = sum((x - mean_x) ** 2 for x, _ in points)
    return sum((x - mean_x) * (y - mean_y) for x, y in points) / spread


def record_figures(build):
    """bench_record_update offscreen: the 1,000-entry row as floats."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    output = subprocess.run([os.path.join(build, "bench", "bench_record_update")], env=env,
                            capture_output=True, text=True, check=True).stdout
    for line in output.splitlines():
        fields = line.split()
        if fields and fields[0] == "1000":
            return [float(v) for v in re.findall(r"\d+\.\d+", line)]
    raise RuntimeError("bench_record_update printed no 1000 row")


def instruction_figures(build, game_env):
    """Instructions per frame at top speed at scales 1 and SCALE under
    callgrind, or None without valgrind."""
    if not (shutil.which("valgrind") and shutil.which("callgrind_control")):
        return None
    from frame_instructions import FRAME_ROUTINE, measure
    figures = {}
    for scale in (1, SCALE):
        result = measure(build, CALLGRIND_SECONDS, FRAME_ROUTINE, None, game_env, scale)
        figures[scale] = result["instructions"] / result["frames"]
    return figures


def environment_settings(assignments):
    settings = {}
    for assignment in assignments:
        name, equals, value = assignment.partition("=")
        if not equals or not name:
            sys.exit(f"--env takes NAME=VALUE, not {assignment!r}")
        settings[name] = value
    return settings


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    return f"{os.cpu_count()} × {model}, Linux {platform.release()}, load average {load} at the start"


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
    entries = len(re.findall(SKIP_ENTRY, text))
    if re.fullmatch(re.escape(RECORD_HEAD.format(skips)) + f"(?:{SKIP_ENTRY}){{{skips}}}", text):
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


def main(*argv):
    """Runs inside the harness's session."""
    args = arguments(argv)
    build, games = args.build, args.games
    game_env = environment_settings(args.env)
    executable = os.path.join(build, "program", "typing-game")
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    where = machine()
    top_window_s = TOP_SPEED_UNTIL_S - TOP_SPEED_FROM_S

    def heading():
        print(f"Performance of typing-game (Release), {when}")
        print(f"Machine: {where}")
        if game_env:
            print(f"Game environment: {' '.join(f'{k}={v}' for k, v in game_env.items())}")
        print()
        print("| Measure | Result | Notes |")
        print("|---|---|---|")

    if args.growth_only:
        with Desktop(game_env) as desktop:
            growth = record_growth(desktop, executable, args.skips)
        heading()
        print(growth_row(growth, args.skips))
        return

    with Desktop(game_env) as desktop:
        startups, look_intervals, fresh_kib = [], [], []
        for launch in range(LAUNCHES):
            game = desktop.launch(executable)
            painted, look_interval = game.wait_painted()
            startups.append(painted)
            look_intervals.append(look_interval)
            time.sleep(FRESH_WINDOW_SETTLE_S)
            fresh_kib.append(status_kib(game.process.pid, "VmRSS"))
            if launch < LAUNCHES - 1 and game.close() != 0:
                raise RuntimeError("Esc ended the game with a nonzero exit code")
        # Each game is followed by the floor over a window of the same length.
        played, floors, drawing_floors, qt_floors = [], [], [], []
        for _ in range(games):
            played.append(game.play())
            floors.append(run_floor(build, top_window_s))
            drawing_floors.append(run_floor(build, top_window_s, desktop))
            qt_floors.append(run_floor(build, top_window_s, desktop, "qt_floor"))
        peak_kib = peak_memory_kib(game.process.pid)
        exit_code = game.close()
        # Before the listened games start the accessibility bus.
        growth = record_growth(desktop, executable, args.skips) if args.skips > 0 else None
        listened, listener_cpu = listened_games(desktop, executable, games)
        frames = frame_figures(build, desktop)
        floors.append(run_floor(build, float(FRAME_BENCH_SECONDS)))
    # The same games at scale 2, each followed by the Qt drawing floor at scale 2.
    with Desktop(game_env, scale=SCALE) as desktop:
        scaled_game = desktop.launch(executable)
        scaled_game.wait_painted()
        scaled, scaled_floors = [], []
        for _ in range(games):
            scaled.append(scaled_game.play())
            scaled_floors.append(run_floor(build, top_window_s, desktop, "qt_floor"))
        if scaled_game.close() != 0:
            raise RuntimeError(f"Esc ended the game at scale {SCALE} with a nonzero exit code")
    instructions = instruction_figures(build, game_env)
    record = record_figures(build)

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

    heading()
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
        print(growth_row(growth, args.skips))
    print(f"| Record update at 1,000 entries | {record[2]:.3f} ms | median with repaint, max "
          f"{record[3]:.3f} ms; update alone {record[0]:.3f} ms; goal under 2 ms |")


if __name__ == "__main__":
    arguments(sys.argv[1:])  # a wrong command line fails before the session starts
    harness.run(main, sys.argv[1:], tools=TOOLS, accessibility=False)
