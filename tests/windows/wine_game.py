"""The Windows game under Wine as a player sees it: its window, the falling
characters told apart by their pixels, and the record box and the summary
compared with what glyph_sheet.exe draws with the same build's Qt and fonts.

    helper = Helper(d, glyph_sheet_exe)   # d: a wine_desktop.WineDesktop
    helper.use([folder, ...], plugins)    # where its DLLs and Qt's plugins are
    sheet = draw_characters(helper)       # glyph_match.Sheet of every character
    game, window = start_game(d, [game_exe])          # the window shown
    game, window = start_game(d, [game_exe], scale=1.5)  # on a screen of that scale
    fall = wait_fall(window, sheet, 5, "a character")  # Fall: .text, .drawing
    wait_fall(window, sheet, 4, "the next", new_fall(fall))
    shown = check_record_drawn(window, helper, ["line", ["one of", "these"]])
    summary = read_summary(helper)        # record_text.SUMMARY's match
    quit_by_escape(d, window, game)
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from desktop import CANVAS_SIZE, WINDOW_SIZE, WINDOW_TITLE, find_window, wait_until  # noqa: E402
from failure import Failure, check  # noqa: E402
from record_text import SUMMARY  # noqa: E402
import glyph_match  # noqa: E402
from glyph_match import dark_on, differing_pixels, most_common_colour  # noqa: E402
import wine_desktop  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402

# The exit code that tells CTest a test was skipped.
SKIP = 77

# The record box, in the window's pixels: (left, top, width, height).
RECORD_BOX = (280, 192, 264, 272)
# The record's lines may differ from their drawings by the helper in so many
# pixels (a different character or figure differs in dozens).
RECORD_DIFFERING_PIXELS = 0
# A line's ink starts within so many rows below the last line's ink (the
# lines are 12-pixel text some 17 pixels apart).
RECORD_NEXT_LINE_ROWS = 40
WHITE = (255, 255, 255)


class Helper:
    """glyph_sheet.exe under Wine with the game's own Qt, its plugins and the
    compiler's runtime (use() says where they are), so that it draws with the
    very Qt and fonts the game uses."""

    def __init__(self, desktop, exe):
        self.desktop = desktop
        self.exe = os.path.abspath(exe)
        self.folders = None
        self.plugins = None

    def use(self, folders, plugins=None):
        """The folders Wine searches for DLLs, in order, and the folder of
        Qt's plugins (None: where Qt keeps them beside its own DLLs)."""
        self.folders = [os.path.abspath(folder) for folder in folders]
        self.plugins = os.path.abspath(plugins) if plugins else None

    def run(self, *args, timeout=120):
        check(self.folders, "the helper was told no folders for its DLLs")
        # Wine passes no QT_ variable to Windows programs (a Linux desktop's
        # would mislead them); WINEQT_... reaches them as QT_....
        env = {"WINEPATH": ";".join(WineDesktop.windows_path(folder) for folder in self.folders)}
        if self.plugins:
            env["WINEQT_PLUGIN_PATH"] = WineDesktop.windows_path(self.plugins)
        code, output = self.desktop.wine([self.exe, *args], timeout=timeout, env=env)
        check(code == 0, f"glyph_sheet {' '.join(args)} failed with code {code}: {output[-3000:]}")

    def file(self, name):
        return os.path.join(self.desktop.work, name)

    def draw(self, mode, *args, name):
        """A sheet of drawings made by `mode`; name names its files in the work folder."""
        sheet, index = self.file(name + ".ppm"), self.file(name + ".txt")
        self.run(mode, *args, WineDesktop.windows_path(sheet), WineDesktop.windows_path(index))
        return glyph_match.Sheet(sheet, index)

    def text_file(self, name, text):
        path = self.file(name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return WineDesktop.windows_path(path)

    def read(self, mode, name):
        path = self.file(name)
        if os.path.exists(path):
            os.remove(path)
        self.run(mode, WineDesktop.windows_path(path))
        with open(path, encoding="utf-8") as f:
            return f.read()


def draw_characters(helper):
    """The helper's drawings of every character the game drops, which must
    all be there and nearly all unlike each other (boxes for missing glyphs
    would look all alike)."""
    sheet = helper.draw("characters", name="glyphs")
    distinct = sheet.distinct()
    check(len(sheet.drawings) == 43 * 43 and distinct >= 0.99 * len(sheet.drawings),
          f"the helper drew {len(sheet.drawings)} characters, {distinct} of them unlike every other "
          f"(boxes for missing glyphs look all alike)")
    return sheet


# The game's window

class Window:
    """The game's window on a screen of a scale (device pixels per logical
    pixel): its size, its canvas's and the areas it is asked for are in the
    screen's pixels."""

    def __init__(self, d, wid, scale=1):
        self.d = d
        self.wid = wid
        self.scale = scale
        self.size = tuple(round(v * scale) for v in WINDOW_SIZE)
        self.canvas = tuple(round(v * scale) for v in CANVAS_SIZE)
        # The window may still be settling when it is first found: its size
        # is waited for, and its place read again each time it is used.
        last = []

        def sized():
            last[:] = d.window_geometry(wid)[2:]
            return tuple(last) == self.size
        try:
            wait_until(sized, 20, "the window's size")
        except Failure:
            raise Failure(f"the window captioned {WINDOW_TITLE} is {last[0]}x{last[1]}, "
                          f"not {self.size[0]}x{self.size[1]}"
                          + (f" ({WINDOW_SIZE[0]}x{WINDOW_SIZE[1]} at scale {scale})" if scale != 1 else "")) from None

    def origin(self):
        """Where the window is on the screen now."""
        x, y, _, _ = self.d.window_geometry(self.wid)
        return x, y

    def image(self, area=None):
        left, top, width, height = area or (0, 0, *self.size)
        x, y = self.origin()
        return self.d.screen(x + left, y + top, width, height)

    def click(self, x, y):
        left, top = self.origin()
        self.d.click(left + x, top + y)

    def focus(self):
        # Without a window manager the X focus is set directly, the pointer
        # over the window.
        x, y = self.origin()
        self.d.move_pointer(x + self.size[0] // 2, y + 8)
        self.d.xdotool("windowfocus", "--sync", self.wid)


def start_game(d, argv, cwd=None, env=None, scale=1):
    """Starts the game; its process and its window once shown, on a screen of that scale."""
    game = d.spawn_wine(argv, "game", cwd=cwd, env=env)

    def window():
        check(game.poll() is None, f"the game ended with code {game.returncode}: {d.log('game')[-3000:]}")
        return find_window(d.env)
    wid = wait_until(window, 60, f"the game's window captioned {WINDOW_TITLE}")
    return game, Window(d, wid, scale)


def quit_by_escape(d, window, game):
    """Esc must end the game with exit code 0 and take its window away."""
    window.focus()
    d.xdotool("key", "Escape")
    try:
        code = game.wait(timeout=20)
    except Exception:
        raise Failure(f"the game did not end within 20 s of Esc: {d.log('game')[-3000:]}") from None
    check(code == 0, f"Esc ended the game with exit code {code}: {d.log('game')[-3000:]}")
    check(find_window(d.env) is None, "the game's window is still shown after it ended")


# The falling characters

class Fall:
    """A character the canvas shows, where it is written and when it was seen."""

    def __init__(self, match, box):
        self.drawing = match.drawing
        self.differences = match.differences
        self.x = box[0] - match.drawing.dx
        self.y = box[1] - match.drawing.dy
        self.seen = time.monotonic()

    @property
    def text(self):
        return self.drawing.text

    def same_fall(self, other):
        return self.drawing is other.drawing and self.x == other.x and other.y >= self.y

    def describe(self):
        how = "pixel for pixel" if self.differences == 0 else f"{self.differences} colour bytes apart"
        return f"{self.text} ({self.drawing.code}) at x {self.x}, y {self.y}, {how} its drawing"


def wait_fall(window, sheet, timeout, what, wanted=lambda fall: True):
    """The first character the canvas shows, unambiguously one of the sheet's
    drawings, for which wanted() holds."""
    seen = {}

    def look():
        image = window.image((0, 0, *window.canvas))
        box = glyph_match.lit_box(image, 0, 0, *window.canvas)
        seen["box"] = box
        if box is None:
            return None
        rgb = glyph_match.crop(image, *box)
        match = sheet.identify(rgb, box[2], box[3])
        seen["nearest"] = None if match else sheet.nearest(rgb, box[2], box[3])
        if match is None:
            return None
        fall = Fall(match, box)
        seen["fall"] = fall
        return fall if wanted(fall) else None
    try:
        return wait_until(look, timeout, what)
    except Failure as failure:
        shot = window.d.save_screen("failure-canvas")
        detail = f"; last seen: {seen['fall'].describe()}" if seen.get("fall") else ""
        if seen.get("nearest"):
            detail += "; the canvas's ink at {} is none of the drawings, nearest: {}".format(
                seen["box"], ", ".join(f"{d} ({n} bytes apart)" for n, d in seen["nearest"]))
        elif seen.get("box") is None:
            detail += "; the canvas is black"
        raise Failure(f"{failure}{detail}; screen in {shot}") from None


def new_fall(after):
    """A fall other than `after`: another character or place, or one higher up."""
    return lambda fall: not after.same_fall(fall)


# What the game tells screen readers

def read_summary(helper):
    """The summary the canvas describes to screen readers once a game is over."""
    seen = {}

    def summary():
        seen["text"] = helper.read("canvas-description", "canvas-description.txt").replace("\r\n", "\n")
        return SUMMARY.fullmatch(seen["text"])
    try:
        return wait_until(summary, 10, "the canvas to describe the summary", interval=0.5)
    except Failure as failure:
        raise Failure(f"{failure}; it describes {seen.get('text')!r}") from None


# The record box's pixels

def check_record_drawn(window, helper, lines):
    """The record box shows these lines one under the other from its top,
    each pixel for pixel as the window's font draws it, alone on its rows,
    and nothing below the last. A line given as a list is one of its texts (a
    time known to lie in a range): the one that shows. Gives the lines as
    shown. (The record box holds some sixteen lines: the wheel does not
    scroll it under Wine, so a longer record cannot be seen whole.)"""
    texts = list(dict.fromkeys(text for line in lines for text in (line if isinstance(line, list) else [line])))
    drawn = helper.draw("control-text", helper.text_file("record-lines.txt", "\n".join(texts) + "\n"),
                        name="record-lines").drawings
    check([drawing.text for drawing in drawn] == texts,
          f"the helper drew {len(drawn)} lines, not the {len(texts)} texts given")
    drawings = dict(zip(texts, drawn))
    left, top, width, height = RECORD_BOX
    image = window.image(RECORD_BOX)
    mask = glyph_match.Mask.of(image, 0, 0, width, height, dark_on(most_common_colour(image)))
    below = 0
    shown = []
    for number, line in enumerate(lines, 1):
        texts = line if isinstance(line, list) else [line]
        # The texts of a line differ in a few figures at most: where the
        # first one's ink sits best is where the line is.
        drawing = drawings[texts[0]]
        text_mask = glyph_match.Mask.of_rgb(drawing.rgb, drawing.width, drawing.height, dark_on(WHITE))
        band = glyph_match.Mask(width, mask.rows[below:below + RECORD_NEXT_LINE_ROWS])
        share, x, y = band.best_place(text_mask)
        # Ink that is half dark may fall on either side of the mark: the
        # drawing's place is where its pixels agree best, next to where its
        # ink does.
        places = [(px, py) for px in range(max(0, x - 2), min(width, x + 3))
                  for py in range(max(0, below + y - 1), min(height, below + y + 2))]
        differing, x, y, text = _best_text(image, mask, [drawings[text] for text in texts], places,
                                           (drawing.width * drawing.height, x, below + y))
        # Nothing is drawn beside a line: a text that begins another (1.4 of
        # 1.416) would match the first pixels of the longer one.
        beside = not _alone(mask, x, y, drawings[text])
        if share < 0.5 or differing > RECORD_DIFFERING_PIXELS or beside:
            shot = window.d.save_screen("record")
            what = repr(line) if len(texts) == 1 else f"one of {texts[0]!r} ... {texts[-1]!r} ({len(texts)} texts)"
            raise Failure(f"line {number} of the record, {what}, is not in the record box as the window's font "
                          f"draws it: at best {text!r} at +{left + x}+{top + y} with {differing} pixels unlike the "
                          f"drawing ({share:.2f} of the ink in common{', more ink beside it' if beside else ''}; "
                          f"screen in {shot}); the record box's ink there:\n"
                          f"{glyph_match.Mask(width, mask.rows[below:below + RECORD_NEXT_LINE_ROWS]).picture()}\n"
                          f"the line's drawing:\n{text_mask.picture()}")
        below = y + drawings[text].height
        shown.append(text)
    rest = [row for row in mask.rows[below:] if row]
    check(not rest, f"the record box shows more than its {len(lines)} lines (screen in "
                    f"{window.d.save_screen('record')}):\n{glyph_match.Mask(width, mask.rows[below:]).picture()}")
    return shown


def _alone(mask, x, y, drawing):
    """Whether the rows of a drawing placed at (x, y) hold no ink beside it."""
    inside = ((1 << drawing.width) - 1) << x
    return not any(row & ~inside for row in mask.rows[y:y + drawing.height])


def _best_text(image, mask, drawings, places, nowhere):
    """(differing pixels, x, y, text) where the image is most like one of
    the drawings: a later drawing that shows pixel for pixel and alone on
    its rows, else the first drawing at its best place (nowhere: where none
    fits)."""
    for drawing in drawings[1:]:
        for x, y in places:
            if x + drawing.width <= image.width and y + drawing.height <= image.height and \
                    glyph_match.crop(image, x, y, drawing.width, drawing.height) == drawing.rgb and \
                    _alone(mask, x, y, drawing):
                return 0, x, y, drawing.text
    drawing = drawings[0]
    scored = [(differing_pixels(glyph_match.crop(image, x, y, drawing.width, drawing.height), drawing.rgb), x, y)
              for x, y in places if x + drawing.width <= image.width and y + drawing.height <= image.height]
    return (*min(scored, default=nowhere), drawing.text)


def run_test(run, args, files, tools=()):
    """Runs a Wine test's run(args): skipped where Wine or Xvfb is missing,
    failed where another tool it needs or a file of the build is; a Failure
    is reported in one line."""
    absent = wine_desktop.missing(wine_desktop.WINE_TOOLS + wine_desktop.X_TOOLS)
    if absent:
        print("skipped: missing " + ", ".join(absent), flush=True)
        return SKIP
    absent = wine_desktop.missing(wine_desktop.OTHER_TOOLS + tuple(tools))
    if absent:
        print("FAIL: the test needs " + ", ".join(absent) + " (scripts/setup windows installs them)", flush=True)
        return 1
    for path in files:
        if not os.path.isfile(path):
            print(f"FAIL: no file {path}", flush=True)
            return 1
    try:
        return run(args)
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        return 1
