"""The Windows game under Wine on a display set to 150 % (144 dots per inch),
as a learner with such a display runs it; checked on the screen's pixels.

Usage: python3 wine_scale.py --game typing-game.exe --glyph-sheet glyph_sheet.exe
                             --dll-path DIR[:DIR...] --work WORK_DIR

On an Xvfb of its own (no window manager) and a fresh Wine prefix in
WORK_DIR whose desktop has LogPixels 144, the game runs from the build
(DIR...: Qt's DLLs and the compiler's runtime). glyph_sheet.exe runs in the
same prefix, and Qt must give it a device pixel ratio of 1.5 there; it draws
every character the game drops, the controls' texts and the summary as the
game's own code draws them at that ratio.

- The window's client area is 1.5 times its logical size in the screen's
  pixels (819 x 708), and so is the canvas (408 x 708): black to its right
  edge, the window's background in the next column.
- 开始游戏 and 当前速度： show in their controls in the game's face at 1.5
  (most of their ink in common with the helper's drawings).
- After a click on 开始游戏 each falling character is, pixel for pixel, the
  helper's drawing of it at 1.5; Enter skips it to the next.
- End draws the summary on the canvas pixel for pixel as the game's layout
  draws it at 1.5; the summary counts the skips. Esc ends the game with code 0.
- The falling characters, the summary and the controls' texts are drawn in
  the screen's own pixels: a drawing made at 1x and stretched to 1.5x repeats
  rows and columns, so many of its 2x2 blocks of anti-aliased edge pixels are
  one uniform grey (tests/support/edge_blocks.py).

Screenshots and logs stay in WORK_DIR; the prefix is removed after a run
that passed. Exits 77 only when Wine or Xvfb is missing.
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from desktop import START_BUTTON, WINDOW_TITLE, wait_until  # noqa: E402
from edge_blocks import MOST_UNIFORM, Blocks  # noqa: E402
from failure import Failure, check  # noqa: E402
import glyph_match  # noqa: E402
from glyph_match import dark_on, differing_pixels, most_common_colour  # noqa: E402
import screen_pixels  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402
from wine_game import (WHITE, Helper, draw_characters, new_fall, quit_by_escape, read_summary, run_test,  # noqa: E402
                       start_game, wait_fall)

DOTS_PER_INCH = 144
SCALE = DOTS_PER_INCH / 96
# Falls looked at: each but the last skipped with Enter.
FALLS = 5
# The controls, in the window's logical pixels: (left, top, width, height).
BUTTON = (280, 32, 80, 32)
SPEED_LABEL = (384, 32, 136, 32)
RECORD_BOX = (280, 192, 264, 272)
# The summary is written in 10 points from this logical point of the canvas.
SUMMARY_POINTS = 10
SUMMARY_AT = (10, 10)
# Common ink over all ink of a control's text and its drawing by the helper:
# the same face at the same size gives well over this, boxes for missing
# glyphs, another face or another size well under.
TEXT_OVERLAP = 0.75
SCREENSHOTS = ("failure", "failure-canvas", "failure-controls", "window", "summary", "stretched")
STARTED = time.monotonic()


def step(message):
    print(f"scale: {time.monotonic() - STARTED:5.1f} s: {message}", flush=True)


def device(area):
    """A logical rectangle in the screen's pixels."""
    return tuple(round(v * SCALE) for v in area)


def scale_of(font_line):
    """The scale a helper's sheet was drawn at, as "FAMILY SIZEpx scale SCALE" names it."""
    return float(font_line.rsplit(" ", 1)[1])


def check_sizes(window):
    """The client area is checked by Window; the canvas is black over its
    408 x 708 pixels, and the window's background begins in the next column."""
    width, height = window.canvas

    def black():
        shown = window.image()
        return shown if glyph_match.lit_box(shown, 0, 0, width, height) is None else None
    # Painting may still be under way at first.
    image = wait_until(black, 10, f"a black canvas of {width}x{height} pixels before the first game")
    beside = [y for y in range(height) if image.pixel(width, y) == (0, 0, 0)]
    if beside:
        shot = window.d.save_screen("window")
        check(not beside, f"the column right of the canvas's {width} pixels is black in {len(beside)} of its "
                          f"{height} rows: the canvas is wider than {width / SCALE:g} logical pixels at scale "
                          f"{SCALE:g} (screen in {shot})")
    step(f"the window's client area is {window.size[0]}x{window.size[1]} pixels and the canvas "
         f"{width}x{height}: 1.5 times 546x472 and 272x472")


def check_controls_drawn(helper, window, sheet):
    """The button and the speed label show their Chinese text as the
    game's face draws it at the screen's scale."""
    texts = ["开始游戏", "当前速度："]
    control = helper.draw("control-text", helper.text_file("control-texts.txt", "\n".join(texts) + "\n"),
                          name="control-texts")
    check([drawing.text for drawing in control.drawings] == texts,
          f"the helper drew {[drawing.text for drawing in control.drawings]}, not {texts}")
    check(scale_of(control.font) == SCALE, f"the helper drew the controls' texts at scale {control.font}, "
                                           f"not {SCALE:g}")
    # Drawn in the face whose characters all differ (boxes for missing
    # glyphs would be alike), the texts are characters and not boxes.
    check(control.font.rsplit(" ", 3)[0] == sheet.font.rsplit(" ", 3)[0],
          f"the controls' face is {control.font}, the canvas's {sheet.font}")
    for area, drawing in zip((device(BUTTON), device(SPEED_LABEL)), control.drawings):
        text_mask = glyph_match.Mask.of_rgb(drawing.rgb, drawing.width, drawing.height, dark_on(WHITE))

        def placed():
            image = window.image(area)
            mask = glyph_match.Mask.of(image, 0, 0, area[2], area[3], dark_on(most_common_colour(image)))
            return (*mask.best_place(text_mask), mask)
        try:
            share, x, y, _ = wait_until(lambda: (found := placed())[0] >= TEXT_OVERLAP and found, 10,
                                        f"{drawing.text} drawn in its control")
        except Failure:
            share, x, y, mask = placed()
            shot = window.d.save_screen("failure-controls")
            raise Failure(f"{drawing.text!r} is not drawn at {area} as the game's face draws it at scale "
                          f"{SCALE:g}: at best {share:.2f} of the ink is common with the helper's drawing (at "
                          f"{x},{y}; screen in {shot}); the control's ink:\n{mask.picture()}\n"
                          f"the helper's drawing:\n{text_mask.picture()}") from None
        step(f"{drawing.text} is drawn in its control at +{area[0] + x}+{area[1] + y}, {share:.0%} of its ink "
             f"in common with the helper's {drawing.width}x{drawing.height} drawing at scale {SCALE:g}")


# Sharpness

def text_blocks(image, area, inset=0):
    """The edge blocks of the dark text in an area of the window's image
    (its background taken as white, so that a flat face is no edge), within
    the box of its ink and a pixel around it."""
    left, top, width, height = area
    left, top, width, height = left + inset, top + inset, width - 2 * inset, height - 2 * inset
    part = screen_pixels.Image(width, height, glyph_match.crop(image, left, top, width, height))
    background = most_common_colour(part)
    mask = glyph_match.Mask.of(part, 0, 0, width, height, dark_on(background))
    rows = [y for y, row in enumerate(mask.rows) if row]
    check(rows, f"no text in the window's pixels at {area}")
    first = min((row & -row).bit_length() - 1 for row in mask.rows if row)
    last = max(row.bit_length() - 1 for row in mask.rows)
    box = (max(first - 1, 0), max(rows[0] - 1, 0), min(last + 2, width), min(rows[-1] + 2, height))
    # Each pixel's grey on the background's scale: the background white,
    # black black, and no two greys made one.
    level = background[0]
    grey = bytearray()
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            r = part.pixel(x, y)[0]
            v = 255 if r >= level else r * 255 // max(level, 1)
            grey += bytes((v, v, v))
    blocks = Blocks()
    blocks.add(screen_pixels.Image(box[2] - box[0], box[3] - box[1], bytes(grey)), 0, 0, box[2] - box[0],
               box[3] - box[1], phase_origin=(-(left + box[0]), -(top + box[1])))
    return blocks


def check_sharp(window, what, blocks, shot_name):
    share, uniform, edge = blocks.worst()
    check(edge > 0, f"no edge pixels in {what}")
    if share > MOST_UNIFORM:
        shot = window.d.save_screen(shot_name)
        raise Failure(f"{what} look stretched at scale {SCALE:g}: {uniform} of {edge} edge blocks are one "
                      f"uniform grey in one grid phase, over {MOST_UNIFORM:.0%} (screen in {shot})")
    step(f"{what} are drawn in the screen's pixels: {blocks.describe()}")


# The game

def play(d, helper, sheet, window):
    """Falls told pixel for pixel, skipped with Enter; End's summary drawn
    pixel for pixel; the sharpness of all of it."""
    window.focus()
    window.click(*(round(v * SCALE) for v in START_BUTTON))
    falls = Blocks()
    skipped = []
    fall = wait_fall(window, sheet, 5, "a character falling after 开始游戏 was clicked")
    for number in range(1, FALLS + 1):
        check(fall.differences == 0, f"the falling {fall.describe()} at scale {SCALE:g}, not pixel for pixel")
        image = window.image((0, 0, *window.canvas))
        box = glyph_match.lit_box(image, 0, 0, *window.canvas)
        falls.add(image, *box)
        step(f"fall {number}: {fall.describe()} at scale {SCALE:g}")
        if number == FALLS:
            break
        d.xdotool("key", "Return")
        skipped.append(fall)
        fall = wait_fall(window, sheet, 4, f"a new character after Enter skipped {fall.text}", new_fall(fall))
    wait_fall(window, sheet, 4, f"{fall.text} still falling",
              lambda seen: seen.drawing is fall.drawing and seen.x == fall.x and seen.y >= fall.y)
    d.xdotool("key", "End")
    summary = read_summary(helper)
    check((summary.group(1), summary.group(2)) == ("0", str(len(skipped))),
          f"after {len(skipped)} skips the canvas describes the summary {summary.group(0)!r}")
    step("End ended the game; the canvas describes the summary (read through UI Automation): "
         + summary.group(0).replace("\n", " / "))
    image = check_summary_drawn(window, helper, summary.group(0), fall)
    check_sharp(window, "the falling characters", falls, "stretched")
    box = glyph_match.lit_box(image, 0, 0, *window.canvas)
    summary_blocks = Blocks()
    summary_blocks.add(image, *box)
    check_sharp(window, "the summary's characters", summary_blocks, "stretched")


def check_summary_drawn(window, helper, summary, last_fall):
    """The summary on the canvas is drawn as the game's layout draws its
    text at the screen's scale; the canvas's image."""
    sheet = helper.draw("canvas-text", str(SUMMARY_POINTS), helper.text_file("summary.txt", summary), name="summary")
    check(scale_of(sheet.font) == SCALE, f"the helper drew the summary at {sheet.font}, not at scale {SCALE:g}")
    drawing = sheet.drawings[0]
    at = (round(SUMMARY_AT[0] * SCALE) + drawing.dx, round(SUMMARY_AT[1] * SCALE) + drawing.dy,
          drawing.width, drawing.height)
    image = window.image((0, 0, *window.canvas))
    box = glyph_match.lit_box(image, 0, 0, *window.canvas)
    shot = window.d.save_screen("summary")
    check(box == at, f"after End the canvas's ink lies at {box}, the summary's drawing at {at} (screen in {shot})")
    differing = differing_pixels(glyph_match.crop(image, *box), drawing.rgb)
    check(differing == 0, f"the summary on the canvas differs from the helper's drawing at scale {SCALE:g} in "
                          f"{differing} of {box[2] * box[3]} pixels (screen in {shot}, the drawing in "
                          f"{helper.file('summary.ppm')})")
    step(f"the canvas shows the summary pixel for pixel as the game's layout draws it at scale {SCALE:g}, "
         f"in place of {last_fall.text}")
    return image


def check_controls_sharp(window):
    image = window.image()
    blocks = Blocks()
    for area in (BUTTON, SPEED_LABEL):
        part = text_blocks(image, device(area))
        for phase in range(4):
            blocks.edge[phase] += part.edge[phase]
            blocks.uniform[phase] += part.uniform[phase]
    check_sharp(window, "开始游戏 and 当前速度：", blocks, "stretched")
    # Inside the record box's frame: its text alone.
    check_sharp(window, "the record box's lines", text_blocks(image, device(RECORD_BOX), round(3 * SCALE)),
                "stretched")


def run(args):
    for name in SCREENSHOTS:
        path = os.path.join(args.work, name + ".png")
        if os.path.exists(path):
            os.remove(path)
    with WineDesktop(args.work, screen="1280x1024x24") as d:
        d.create_prefix()
        # The display's scale as Windows' display settings set it: every
        # program started after this takes it for the system's DPI.
        d.reg_set_dword(r"HKCU\Control Panel\Desktop", "LogPixels", DOTS_PER_INCH)
        # Without a window manager the X focus comes and goes as the tools
        # set it: with WM_TAKE_FOCUS, Wine's X11 driver would wait for a
        # window manager's message to take a focus given back.
        d.reg_set(r"HKCU\Software\Wine\X11 Driver", "UseTakeFocus", "N")
        d.wait_wine_idle()
        _, version = d.wine(["--version"], timeout=30)
        step(f"Xvfb on {d.display}, fresh Wine prefix in {d.prefix} at {DOTS_PER_INCH} dots per inch "
             f"({version.strip().splitlines()[-1] if version.strip() else 'Wine'})")
        folders = args.dll_path.split(":")
        helper = Helper(d, args.glyph_sheet)
        helper.use(folders)
        sheet = draw_characters(helper)
        check(scale_of(sheet.font) == SCALE,
              f"Qt gives the helper the device pixel ratio {sheet.font}, not {SCALE:g}, at {DOTS_PER_INCH} dots "
              f"per inch")
        step(f"the helper drew the game's {len(sheet.drawings)} characters in {sheet.font}")

        game, window = start_game(d, [os.path.abspath(args.game)], scale=SCALE, env={
            "WINEPATH": ";".join(WineDesktop.windows_path(folder) for folder in folders)})
        d.set_wm_state(window.wid)
        step(f"the game started: window {window.wid} captioned {WINDOW_TITLE}, {window.size[0]}x{window.size[1]}")
        try:
            check_sizes(window)
            check_controls_drawn(helper, window, sheet)
            play(d, helper, sheet, window)
            check_controls_sharp(window)
            quit_by_escape(d, window, game)
            step("Esc ended the game with exit code 0")
        except Failure as failure:
            shot = d.save_screen("failure")
            raise Failure(f"{failure}\n(screen in {shot}; the game's output: {d.log('game')[-2000:]!r})") from None
        d.wait_wine_idle()
        d.remove_prefix()
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", required=True, help="the game's executable in the build")
    parser.add_argument("--glyph-sheet", required=True, help="glyph_sheet.exe of the same build")
    parser.add_argument("--dll-path", required=True, help="the folders of Qt's and the compiler's DLLs, a:b:c")
    parser.add_argument("--work", required=True, help="a folder for the prefix, screenshots and logs")
    args = parser.parse_args(argv)
    return run_test(run, args, (args.game, args.glyph_sheet))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
