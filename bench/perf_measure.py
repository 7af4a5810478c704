#!/usr/bin/env python3
"""The measures of bench/perf_report.py, which prints them as a table.

The real game runs on an Xvfb of its own without a window manager, started
by the desktop tests' harness (tests/support/desktop.py) inside a session of
its own (a session bus, fresh HOME and XDG directories), and is played from
outside as a player would: the start button is clicked with xdotool and the
character is left to fall until the game is over. CPU time
is the scheduler's run time of every thread of the process
(/proc/PID/task/*/schedstat, nanoseconds), read over a window of wall time.
The screen is read through libX11's XGetImage (the harness's
screen_pixels.XScreen), which costs the game nothing.

After each game, bench/tick_floor (a process that only sleeps to each 1/64 s
step) is measured over a window of the same length: what 64 wake-ups a second
cost on this machine at that moment. Then the drawing floor, the same process
making a frame's two drawing requests on the X server at each step (a fill and
a put of a 40 x 40 box, each sent before the next): what drawing every frame
straight onto the screen costs without Qt or the game. Then bench/qt_floor,
which makes the same requests from Qt's event loop on a window of its own: the
least a frame can cost on the game's stack.

The same games are then played at scale 2 (QT_SCALE_FACTOR, on an Xvfb of
their own), each followed by the Qt drawing floor at scale 2, whose boxes are
as many screen pixels as a frame's at that scale.

Then the same games once more on a game with its accessibility bridge on and
a listener registered for every object event, as a screen reader registers
one: what playing with a reader attached costs the game.

The record's growth is measured on a fresh game skipped N times with Enter
(xdotool keys). Only at the end is the accessibility bridge switched on, to
read the record box: the screen-reader setting is set and the accessibility
bus starts, and Qt 6.4 reads the setting when that bus appears, not on later
changes. So this game is played before anything starts the bus (the listened
games do), and the setting is cleared again afterwards for the games that
follow.
"""

import importlib.util
import os
import platform
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import desktop as harness  # noqa: E402
from desktop import CANVAS_SIZE, WINDOW_SIZE  # noqa: E402
from screen_pixels import XScreen  # noqa: E402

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
FLOOR_SETTLE_S = 0.4  # the floor runs this long before and after its window
DRAWN_BOX = 40  # pixels a side of what a frame clears and draws, about the falling character's box
SCALE = 2  # the HiDPI run: the same games and the Qt drawing floor at this QT_SCALE_FACTOR
SKIPS = 6000  # at 3,000 most skips still bring a character not seen before (see README)
SKIP_BATCH = 250  # keys per xdotool call; memory is read after each batch
SKIP_KEY_DELAY_MS = "8"
SKIP_SETTLE_S = 0.3
# Anonymous memory (the heap, images) and pages of mapped files (fonts, libraries).
RSS_PARTS = ("RssAnon", "RssFile", "RssShmem")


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
            self.screen = XScreen(self.display)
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


def read_record_over_bus(game, timeout=20):
    """The record box's text, read through the harness's accessibility
    lookup after switching the game's accessibility bridge on; None when
    pyatspi is missing. The bus must not have started before the game (see
    the module's description)."""
    if importlib.util.find_spec("pyatspi") is None:
        return None
    set_accessibility_status("ScreenReaderEnabled", True, timeout)
    try:
        game.wait_accessible(timeout)
        return harness.wait_until(lambda: harness.text(game.control("record")()), timeout,
                                  "the record box on the accessibility bus")
    finally:
        # Games started afterwards run without the bridge.
        set_accessibility_status("ScreenReaderEnabled", False, timeout)
        set_accessibility_status("IsEnabled", False, timeout)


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
    record = read_record_over_bus(game)
    exit_code = game.close()
    return {"samples": samples, "parts": parts, "peak_kib": peak, "record": record, "exit_code": exit_code}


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


def measure_growth(build, skips, game_env):
    """The record's growth alone, on an X server of its own."""
    with Desktop(game_env) as desktop:
        return record_growth(desktop, os.path.join(build, "program", "typing-game"), skips)


def measure(build, games, skips, game_env):
    """Every measure but the instructions per frame, as raw figures: each
    game's and each floor's, the launches', the record's; times in seconds."""
    executable = os.path.join(build, "program", "typing-game")
    top_window_s = TOP_SPEED_UNTIL_S - TOP_SPEED_FROM_S
    figures = {"games": games, "skips": skips, "top_window_s": top_window_s}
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
        figures.update(startups=startups, look_intervals=look_intervals, fresh_kib=fresh_kib)
        # Each game is followed by the floor over a window of the same length.
        played, floors, drawing_floors, qt_floors = [], [], [], []
        for _ in range(games):
            played.append(game.play())
            floors.append(run_floor(build, top_window_s))
            drawing_floors.append(run_floor(build, top_window_s, desktop))
            qt_floors.append(run_floor(build, top_window_s, desktop, "qt_floor"))
        figures.update(played=played, drawing_floors=drawing_floors, qt_floors=qt_floors)
        figures["peak_kib"] = peak_memory_kib(game.process.pid)
        figures["exit_code"] = game.close()
        # Before the listened games start the accessibility bus.
        figures["growth"] = record_growth(desktop, executable, skips) if skips > 0 else None
        figures["listened"], figures["listener_cpu"] = listened_games(desktop, executable, games)
        figures["frames"] = frame_figures(build, desktop)
        floors.append(run_floor(build, float(FRAME_BENCH_SECONDS)))
        figures["floors"] = floors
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
    figures.update(scaled=scaled, scaled_floors=scaled_floors)
    figures["record"] = record_figures(build)
    return figures
