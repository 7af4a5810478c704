#!/usr/bin/env python3
"""Measures a Release build of the game and prints the performance table.

Usage: perf_report.py BUILD_DIR [GAMES]   (bench/run builds and calls it)

The real game runs on an Xvfb of its own without a window manager and is
played from outside as a player would: the start button is clicked with
xdotool and the character is left to fall until the game is over. CPU time
is the scheduler's run time of every thread of the process
(/proc/PID/task/*/schedstat, nanoseconds), read over a window of wall time.
The screen is read through libX11's XGetImage, which costs the game nothing.
"""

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
import tempfile
import time

WINDOW_SIZE = (546, 472)  # client area; without a window manager the window is centred on it
CANVAS_SIZE = (272, 472)
START_BUTTON = (320, 48)  # centre of the button at 280..360 x 32..64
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
FRAME_BENCH_SECONDS = "3"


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


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def sleep_until(deadline):
    remaining = deadline - time.monotonic()
    if remaining > 0:
        time.sleep(remaining)


class Desktop:
    """An Xvfb of its own, without a window manager."""

    def __init__(self, work):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=work)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.screen = Screen(self.display)
        root = subprocess.run(["xwininfo", "-root"], env=self.env, capture_output=True, text=True,
                              check=True).stdout
        width = int(re.search(r"Width: (\d+)", root).group(1))
        height = int(re.search(r"Height: (\d+)", root).group(1))
        self.window_origin = ((width - WINDOW_SIZE[0]) // 2, (height - WINDOW_SIZE[1]) // 2)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              check=True).stdout

    def window_pixels(self, x, y, width, height):
        return self.screen.pixels(self.window_origin[0] + x, self.window_origin[1] + y, width, height)

    def close(self):
        self.screen.close()
        self.server.terminate()
        self.server.wait()


class Game:
    def __init__(self, desktop, executable):
        self.desktop = desktop
        self.started = time.monotonic()
        self.process = subprocess.Popen([executable], env=desktop.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = None

    def wait_painted(self):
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
            if time.monotonic() - self.started > 30:
                raise RuntimeError("no painted window within 30 s")
            time.sleep(0.002)
        self.window = self.desktop.xdotool("search", "--onlyvisible", "--name", "^打字游戏$").split()[0]
        return painted, painted / looks

    def focus(self):
        self.desktop.xdotool("mousemove", "--window", self.window, "--sync", *map(str, START_BUTTON))
        self.desktop.xdotool("windowfocus", "--sync", self.window)

    def summary_shown(self):
        return lit(self.desktop.window_pixels(0, 0, CANVAS_SIZE[0], SUMMARY_ROWS))

    def play(self):
        """Plays one game left to fall; CPU and wall times of its phases."""
        self.focus()
        self.desktop.xdotool("click", "1")
        clicked = time.monotonic()
        server = self.desktop.server.pid
        cpu_click = cpu_ns(self.process.pid)
        sleep_until(clicked + TOP_SPEED_FROM_S)
        top_start, cpu_top, server_top = time.monotonic(), cpu_ns(self.process.pid), cpu_ns(server)
        sleep_until(clicked + TOP_SPEED_UNTIL_S)
        top_end, cpu_top_end, server_top_end = time.monotonic(), cpu_ns(self.process.pid), cpu_ns(server)
        falling = not self.summary_shown() and lit(
            self.desktop.window_pixels(0, SUMMARY_ROWS, CANVAS_SIZE[0], CANVAS_SIZE[1] - SUMMARY_ROWS))
        while not self.summary_shown():
            if time.monotonic() - clicked > GAME_OVER_LIMIT_S:
                raise RuntimeError("no summary within the time limit")
            time.sleep(0.02)
        over, cpu_over = time.monotonic(), cpu_ns(self.process.pid)
        return {"top_wall": top_end - top_start, "top_cpu": (cpu_top_end - cpu_top) / 1e9,
                "top_server_cpu": (server_top_end - server_top) / 1e9, "falling": falling,
                "game_wall": over - clicked, "game_cpu": (cpu_over - cpu_click) / 1e9}

    def close(self):
        """Esc ends the game; its exit code."""
        self.desktop.xdotool("windowfocus", "--sync", self.window)
        self.desktop.xdotool("key", "Escape")
        try:
            return self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise RuntimeError("Esc did not end the game")


def frame_figures(build, desktop):
    """bench_paced_delay on the same X server: delay -> (frames, mean, p99, model, CPU %)."""
    output = subprocess.run([os.path.join(build, "bench", "bench_paced_delay"), FRAME_BENCH_SECONDS],
                            env=desktop.env, capture_output=True, text=True, check=True).stdout
    figures = {}
    for line in output.splitlines():
        fields = line.replace("%", "").split()
        if len(fields) == 6 and fields[0].isdigit():
            figures[int(fields[0])] = (int(fields[1]), *map(float, fields[2:]))
    return figures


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


def main():
    build = sys.argv[1]
    games = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    for tool in ("Xvfb", "xdotool", "xwininfo"):
        if not shutil.which(tool):
            sys.exit(f"perf_report: {tool} is missing (scripts/setup test installs it)")
    executable = os.path.join(build, "program", "typing-game")
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    where = machine()

    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o700)
        desktop = Desktop(work)
        try:
            startups, look_intervals = [], []
            for launch in range(LAUNCHES):
                game = Game(desktop, executable)
                painted, look_interval = game.wait_painted()
                startups.append(painted)
                look_intervals.append(look_interval)
                if launch < LAUNCHES - 1 and game.close() != 0:
                    raise RuntimeError("Esc ended the game with a nonzero exit code")
            played = [game.play() for _ in range(games)]
            peak_kib = peak_memory_kib(game.process.pid)
            exit_code = game.close()
            frames = frame_figures(build, desktop)
        finally:
            desktop.close()
    record = record_figures(build)

    top_wall = sum(g["top_wall"] for g in played)
    top_cpu = 100 * sum(g["top_cpu"] for g in played) / top_wall
    server_cpu = 100 * sum(g["top_server_cpu"] for g in played) / top_wall
    game_cpu = 100 * sum(g["game_cpu"] for g in played) / sum(g["game_wall"] for g in played)
    falling = sum(g["falling"] for g in played)
    per_game = ", ".join(f"{100 * g['top_cpu'] / g['top_wall']:.2f}" for g in played)
    lengths = ", ".join(f"{g['game_wall']:.1f}" for g in played)

    def frame_row(delay):
        count, mean, p99, _, cpu = frames[delay]
        model = math.ceil((delay + 1) / 15.625) * 15.625  # the bench prints it rounded
        return (f"| Frame time at delay {delay} vs model {model:.3f} ms | mean {mean - model:+.2f} ms, "
                f"p99 {p99 - model:+.2f} ms | {count} frames; paced delay CPU {cpu:.2f}% |")

    print(f"Performance of typing-game (Release), {when}")
    print(f"Machine: {where}")
    print()
    print("| Measure | Result | Notes |")
    print("|---|---|---|")
    print(f"| CPU per second, game at top speed (delay 1) | {top_cpu:.2f}% | goal under 2%; "
          f"{top_wall:.1f} s over {games} games ({per_game}%), still falling at the end in {falling}/{games}; "
          f"Xvfb {server_cpu:.2f}% |")
    print(f"| CPU per second, whole game (click to summary) | {game_cpu:.2f}% | games of {lengths} s |")
    for delay in sorted(frames):
        print(frame_row(delay))
    print(f"| Start to first painted window | {1000 * statistics.median(startups):.0f} ms | median of "
          f"{LAUNCHES} launches ({', '.join(f'{1000 * s:.0f}' for s in startups)} ms); "
          f"window area read every {1000 * statistics.mean(look_intervals):.1f} ms until it shows "
          f"{PAINTED_COLOURS}+ colours |")
    print(f"| Peak memory (VmHWM) | {peak_kib / 1024:.1f} MiB | after {games} games; "
          f"Esc exit code {exit_code} |")
    print(f"| Record update at 1,000 entries | {record[2]:.3f} ms | median with repaint, max "
          f"{record[3]:.3f} ms; update alone {record[0]:.3f} ms; goal under 2 ms |")


if __name__ == "__main__":
    main()
