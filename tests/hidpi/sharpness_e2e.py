"""The real typing-game at the scales a learner's desktop sets, each through
one of the ways a desktop sets it (QT_SCALE_FACTOR, Xft.dpi in the X server's
resources, QT_SCREEN_SCALE_FACTORS), on an X server of its own; checked on
the screen's pixels.

Usage: /usr/bin/python3 sharpness_e2e.py GAME

- The canvas is drawn in the screen's own pixels, as sharp as Qt's own text.
  A drawing made at 1x and stretched repeats rows and columns, so among the
  2x2 blocks of pixels that hold an anti-aliased edge (a grey between black
  and white) many are one uniform grey: at 2x all of them in one grid phase,
  at 1.5x and 1.25x fewer. Text drawn at the screen's pixels has almost none.
  The share is taken over the falling characters and the summary, in each of
  the four grid phases, beside the same share for the record box's text.
- The canvas stays 272 x 472 logical pixels, and each falling character lies
  inside it. After End the canvas holds the summary alone: no trail of a
  character, no seam; a repaint shows it again, pixel for pixel.
- The record box's frame is whole: each of its four sides is a line darker
  than the box's white inside, all along.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import check, description, text, wait_until  # noqa: E402
from edge_blocks import MOST_UNIFORM, Blocks  # noqa: E402
from hidpi_e2e import CANVAS, WINDOW, columns, device_rect, falling  # noqa: E402
from record_text import SUMMARY_START  # noqa: E402
from screen_pixels import ink_table, x_window  # noqa: E402

FALLS = 12
STARTED = time.monotonic()

# (scale, how it is set): each way at least once.
SCALES = (
    (1.25, "QT_SCALE_FACTOR"),
    (1.5, "Xft.dpi"),
    (1.75, "QT_SCALE_FACTOR"),
    (2, "QT_SCREEN_SCALE_FACTORS"),
    (2, "Xft.dpi"),
    (3, "QT_SCALE_FACTOR"),
)


def step(message):
    print(f"sharpness: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


def check_frame(image, game, scale, shots, tag):
    """Each side of the record box's frame is a line darker than its inside.
    At a scale that is not whole a side's line may fall on either of the two
    outermost pixel lines."""
    left, top, width, height = (int(round(v)) for v in device_rect(game, game.control("record")(), scale))
    inside = image.pixel(left + width // 2, top + height - 1 - int(3 * scale))
    check(min(inside) > 200, f"at scale {scale} the record box's inside is not white near its bottom: {inside}")

    def dark(x, y):
        return max(image.pixel(x, y)) < 200

    sides = {
        "left": [[(x, y) for y in range(top + 2 * int(scale) + 1, top + height - 2 * int(scale) - 1)]
                 for x in (left, left + 1)],
        "right": [[(x, y) for y in range(top + 2 * int(scale) + 1, top + height - 2 * int(scale) - 1)]
                  for x in (left + width - 1, left + width - 2)],
        "top": [[(x, y) for x in range(left + 2 * int(scale) + 1, left + width - 2 * int(scale) - 1)]
                for y in (top, top + 1)],
        "bottom": [[(x, y) for x in range(left + 2 * int(scale) + 1, left + width - 2 * int(scale) - 1)]
                   for y in (top + height - 1, top + height - 2)],
    }
    missing = [side for side, lines in sides.items() if not any(all(dark(*p) for p in line) for line in lines)]
    if missing:
        image.save(os.path.join(shots, f"frame-{tag}.png"))
    check(not missing, f"at scale {scale} the record box's frame has no whole {' or '.join(missing)} side "
          f"in its {width}x{height} pixels at {left},{top} (image frame-{tag}.png)")


def record_text_blocks(image, game, scale):
    """The same count for Qt's own text: the record box's inside (black on white)."""
    left, top, width, height = (int(round(v)) for v in device_rect(game, game.control("record")(), scale))
    blocks = Blocks()
    margin = int(3 * scale)
    blocks.add(image, left + margin, top + margin, width - 2 * margin, height - 2 * margin)
    return blocks


def run_at(d, game_path, scale, how, shots):
    tag = f"x{scale}-{how.replace('.', '-').lower()}"
    env = {"LC_ALL": "C", "LANG": "C"}
    if how == "QT_SCALE_FACTOR":
        env[how] = str(scale)
    elif how == "QT_SCREEN_SCALE_FACTORS":
        env[how] = str(scale)
    d.set_xft_dpi(round(96 * scale) if how == "Xft.dpi" else None)
    game = d.start_game(game_path, env=env)
    _, _, w, h = game.geometry()
    # Qt rounds a size that is not whole either way.
    check(abs(w - WINDOW[0] * scale) < 1 and abs(h - WINDOW[1] * scale) < 1,
          f"at scale {scale} ({how}) the client area is {w}x{h} device pixels")
    game.control("canvas")()  # found only at 272 x 472 logical pixels
    game.focus()
    check_frame(x_window(game), game, scale, shots, tag + "-before")
    width, height = round(CANVAS[0] * scale), round(CANVAS[1] * scale)
    lit = ink_table(lambda v: v > 0)
    canvas = Blocks()
    game.key("space")
    for n in range(1, FALLS + 1):
        character = wait_until(lambda: falling(game), 5, "a falling character")

        def drawn():
            image = x_window(game)
            ink = image.ink(0, 0, width, height, lit)
            return (image, ink) if columns(ink) else None
        image, ink = wait_until(drawn, 5, f"{character} drawn on the canvas")
        first, last = columns(ink)
        rows = [y for y, row in enumerate(ink) if row]
        check(first > 0 and last < width - 1 and rows[0] > 0,
              f"at scale {scale} the falling {character} reaches the canvas's edge")
        canvas.add(image, first, rows[0], last - first + 1, rows[-1] - rows[0] + 1)
        before = falling(game)
        game.key("Return")
        wait_until(lambda: falling(game) != before or f"跳过【{n}】" in text(game.control("record")()), 5,
                   f"skip {n}")
    game.key("End")
    wait_until(lambda: SUMMARY_START in description(game.control("canvas")()), 5, "the summary on the canvas")
    time.sleep(0.3)
    image = x_window(game)
    ink = image.ink(0, 0, width, height, lit)
    rows = [y for y, row in enumerate(ink) if row]
    first, last = columns(ink)
    # The summary: four lines of 13-pixel text from (10, 10), each line about
    # 21 pixels tall and none 200 wide.
    inside = first >= 9 * scale and last <= 210 * scale and rows[0] >= 9 * scale and rows[-1] <= 100 * scale
    if not inside:
        image.save(os.path.join(shots, f"summary-{tag}.png"))
    check(inside, f"at scale {scale} ({how}) after End the canvas has ink across columns {first}-{last}, rows "
          f"{rows[0]}-{rows[-1]}: more than the summary (image summary-{tag}.png)")
    summary = Blocks()
    summary.add(image, first, rows[0], last - first + 1, rows[-1] - rows[0] + 1)
    # Unmapped and mapped again, the canvas is repainted from what it kept,
    # pixel for pixel.
    game.hide_and_show()
    canvas_rows = [image.rgb[y * image.width * 3:(y * image.width + width) * 3] for y in range(height)]

    def repainted():
        again = x_window(game)
        return [again.rgb[y * again.width * 3:(y * again.width + width) * 3] for y in range(height)] == canvas_rows
    wait_until(repainted, 5, f"at scale {scale} ({how}) the summary repainted as it was drawn")
    check_frame(image, game, scale, shots, tag + "-end")
    record = record_text_blocks(image, game, scale)
    step(f"scale {scale} ({how}): window {w}x{h}; falling characters: {canvas.describe()}; summary: "
         f"{summary.describe()}; record box: {record.describe()}; frame whole")
    for what, blocks in (("falling characters", canvas), ("summary", summary)):
        share, uniform, edge = blocks.worst()
        if share > MOST_UNIFORM:
            image.save(os.path.join(shots, f"canvas-{tag}.png"))
        check(share <= MOST_UNIFORM, f"at scale {scale} ({how}) the {what} look stretched: {uniform} of {edge} "
              f"edge blocks are one uniform grey in one grid phase, over {MOST_UNIFORM:.0%} "
              f"(Qt's own text in the record box: {record.describe()})")
    game.quit_by_escape()


def main(game_path):
    shots = os.getcwd()  # images of a failure stay where the test ran
    with desktop.Desktop(screen="2400x2000x24") as d:
        for scale, how in SCALES:
            run_at(d, game_path, scale, how, shots)
    return 0


if __name__ == "__main__":
    desktop.run(main, sys.argv[1:], tools=("Xvfb", "xdotool", "xwininfo", "xwd", "convert", "dbus-run-session", "xprop"))
