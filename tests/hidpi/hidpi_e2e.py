"""The real typing-game at twice the scale (QT_SCALE_FACTOR=2), and at 1 for
comparison, on an X server of its own; checked on the screen's pixels.

Usage: /usr/bin/python3 hidpi_e2e.py GAME

- Every label's text is whole: within each label's rectangle (from the
  accessibility bus, scaled to device pixels) no text reaches the top, the
  bottom or the right edge, the number of lines is the label's, and every line is as tall as the
  tallest (a line cut inside the rectangle would be shorter).
- The falling character stays inside the canvas: over many falls, each at a
  new random place (Enter skips to the next), its ink never touches an edge of
  the canvas. The game ends a fall once the character's cell passes into the
  bottom band (32 px), where its lower part may already be below the edge at
  any scale; the falls looked at here are near the top.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import check, description, text, wait_until  # noqa: E402
from record_text import first_line  # noqa: E402
from screen_pixels import ink_table, x_window  # noqa: E402

WINDOW = desktop.WINDOW_SIZE  # the window's client area in Qt's (logical) pixels
CANVAS = desktop.CANVAS_SIZE
FALLS = 30
STARTED = time.monotonic()


def step(message):
    print(f"hidpi: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


def bands(ink):
    """(first row, height) of each run of rows that hold ink."""
    found, start = [], None
    for y, row in enumerate(ink + [None]):
        if row and start is None:
            start = y
        elif not row and start is not None:
            found.append((start, y - start))
            start = None
    return found


def columns(ink):
    rows = [row for row in ink if row]
    return (min(a for a, _ in rows), max(b for _, b in rows)) if rows else None


def touches_edge(ink, width):
    span = columns(ink)
    return bool(ink[0] or ink[-1]) or (span is not None and (span[0] == 0 or span[1] == width - 1))


def cut_off(ink, width):
    """Ink in the top or bottom row or the last column: text that goes on
    past the rectangle. A label's text begins at its left edge."""
    span = columns(ink)
    return bool(ink[0] or ink[-1]) or (span is not None and span[1] == width - 1)


def device_rect(game, acc, scale):
    import pyatspi
    window = game.control("window")().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return ((e.x - window.x) * scale, (e.y - window.y) * scale, e.width * scale, e.height * scale)


def check_labels(game, scale, shots, tag):
    """Both labels, the speed label while a game runs: lines whole."""
    expected = {"instruction": 2, "speed": 1}
    image = x_window(game)
    found = {}
    for kind, lines in expected.items():
        acc = game.control(kind)()
        left, top, width, height = device_rect(game, acc, scale)
        # A label's top row is its filled background; the text is dark on it.
        background = min(image.pixel(left + width // 2, top))
        ink = image.ink(left, top, width, height, ink_table(lambda v: v < background - 96))
        runs = bands(ink)
        if cut_off(ink, width) or len(runs) != lines:
            image.save(os.path.join(shots, f"labels-{tag}.png"))
        check(not cut_off(ink, width), f"at scale {scale} the {kind} label's text {text(acc)!r} reaches the "
              f"top, bottom or right edge of its {width}x{height} rectangle: it is cut "
              f"(image labels-{tag}.png)")
        check(len(runs) == lines, f"at scale {scale} the {kind} label {text(acc)!r} shows {len(runs)} "
              f"lines of text, not {lines} (image labels-{tag}.png)")
        found[kind] = runs
    tallest = max(h for runs in found.values() for _, h in runs)
    for kind, runs in found.items():
        for top, height in runs:
            check(height >= 0.8 * tallest, f"at scale {scale} a line of the {kind} label is {height} px "
                  f"tall, the tallest line {tallest} px: cut inside its rectangle")
    return found


def falling(game):
    shown = description(game.control("canvas")())
    return shown if len(shown) == 1 else None


def check_falls(game, scale, shots, tag):
    """The character of FALLS falls, each near the top, inside the canvas."""
    record = game.control("record")
    width, height = CANVAS[0] * scale, CANVAS[1] * scale
    lit = ink_table(lambda v: v > 128)  # white on black
    spans = []
    for n in range(1, FALLS + 1):
        character = wait_until(lambda: falling(game), 5, "a falling character")

        def drawn():
            image = x_window(game)
            ink = image.ink(0, 0, width, height, lit)
            return (image, ink) if columns(ink) else None
        image, ink = wait_until(drawn, 5, f"{character} drawn on the canvas")
        span = columns(ink)
        spans.append(span)
        if touches_edge(ink, width):
            image.save(os.path.join(shots, f"canvas-{tag}.png"))
        check(not touches_edge(ink, width), f"at scale {scale} the falling {character} reaches the edge of "
              f"the {width}x{height} canvas (ink across columns {span[0]}-{span[1]}; image canvas-{tag}.png)")
        game.key("Return")
        wait_until(lambda: re.match(re.escape(first_line(0, n)), text(record())), 5,
                   f"skip {n} in the record")
    return spans


def run_at(d, game_path, scale, shots):
    game = d.start_game(game_path, env={"QT_SCALE_FACTOR": str(scale), "LC_ALL": "C", "LANG": "C"})
    _, _, w, h = game.geometry()
    check((w, h) == (WINDOW[0] * scale, WINDOW[1] * scale),
          f"at scale {scale} the client area is {w}x{h} device pixels")
    game.focus()
    tag = f"x{scale}"
    before = check_labels(game, scale, shots, tag + "-before")
    game.key("space")
    wait_until(lambda: falling(game), 5, "a falling character after Space on the start button")
    wait_until(lambda: re.fullmatch("当前速度：[0-9]+", text(game.control("speed")())), 5, "a speed")
    during = check_labels(game, scale, shots, tag + "-game")
    step(f"scale {scale}: window {w}x{h}; label lines (top, height) before a game {before}, "
         f"during one {during}: whole")
    spans = check_falls(game, scale, shots, tag)
    step(f"scale {scale}: {len(spans)} falling characters inside the canvas, ink from column "
         f"{min(a for a, _ in spans)} to {max(b for _, b in spans)} of {CANVAS[0] * scale}")
    game.quit_by_escape()


def main(game_path):
    shots = os.getcwd()  # images of a failure stay where the test ran
    with desktop.Desktop(screen="2560x2048x24") as d:
        for scale in (1, 2):
            run_at(d, game_path, scale, shots)
    return 0


if __name__ == "__main__":
    desktop.run(main, sys.argv[1:])
