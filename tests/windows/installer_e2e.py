"""The Windows installer and the installed game under Wine, played from outside.

Usage: python3 installer_e2e.py --installer SETUP.exe --glyph-sheet glyph_sheet.exe
                                --qt-bin QT_BIN_DIR --work WORK_DIR

On an Xvfb of its own and a fresh Wine prefix in WORK_DIR it installs the
game silently (its files, the Start Menu shortcut, the uninstall entry),
checks that Wine shares the clipboard with the X server both ways, starts
the installed game by its path, checks that its controls show their Chinese
text, plays one game as a player would (a character answered by pasting it,
the next skipped with Enter, End, then Esc, which must end the game with
code 0) and uninstalls the game silently, checking that nothing of it is
left.

The falling characters are told apart by their pixels: glyph_sheet.exe, run
with the installed game's libraries, draws every character the game can drop
with the game's own font and text layout, and the canvas must show one of
them pixel for pixel. The summary is read as screen readers read it, the
canvas's description through UI Automation, and must be drawn on the canvas
as the game's layout draws that text; the record box, which no key or click
can select, must show the record's lines (record_text.py) pixel for pixel as
the window's font draws them. QT_BIN_DIR is where the helper looks for Qt
after the install folder. Screenshots and logs stay in WORK_DIR; the prefix
is removed after a run that passed. Exits 77 only when Wine or Xvfb is
missing.
"""

import argparse
import os
import secrets
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from desktop import CANVAS_SIZE, START_BUTTON, WINDOW_TITLE, wait_until  # noqa: E402
from failure import Failure, check  # noqa: E402
from record_text import (INITIAL_RECORD, RULE, correct_entry_head, first_line,  # noqa: E402
                         record_head, skip_entry)
import glyph_match  # noqa: E402
from glyph_match import dark_on, differing_pixels, most_common_colour  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402
from wine_game import (WHITE, Helper, check_record_drawn, draw_characters, new_fall, quit_by_escape,  # noqa: E402
                       read_summary, run_test, start_game, wait_fall)

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\typing-game"
INSTALL_FOLDER = ("AppData", "Local", "Programs", "打字游戏")
START_MENU = ("AppData", "Roaming", "Microsoft", "Windows", "Start Menu")
UNINSTALLER = "Uninstall.exe"
# The controls, in the window's pixels: (left, top, width, height).
BUTTON = (280, 32, 80, 32)
SPEED_LABEL = (384, 32, 136, 32)
SUMMARY_POINTS = 10
SUMMARY_AT = (10, 10)
# Common ink over all ink of a control's text and its drawing by the helper:
# the same face at the same size gives well over this, boxes for missing
# glyphs or another face well under.
TEXT_OVERLAP = 0.75
# The screenshots a run saves in the work folder.
SCREENSHOTS = ("failure", "failure-canvas", "failure-controls", "summary", "record")


def step(message):
    print("installer: " + message, flush=True)


def font_family(font_line):
    """The family of a drawing's face, as "FAMILY SIZEpx scale SCALE" names it."""
    return font_line.rsplit(" ", 3)[0]


def check_clipboard(d, helper):
    """Text goes both ways between the X clipboard and a Windows program's,
    while a program of the prefix runs (as the game will)."""
    with d.program_running():
        _check_clipboard(d, helper)
    d.wait_wine_idle()


def _check_clipboard(d, helper):
    nonce = secrets.token_hex(4)
    from_x = f"从X来的剪贴板 {nonce}"
    holder = d.offer_clipboard(from_x)
    try:
        try:
            got = helper.read("clipboard-read", "clipboard-from-x.txt")
        except Failure as failure:
            raise Failure(f"Wine's X11 driver does not share the clipboard with the X server: a Windows program "
                          f"could not read what xclip put there ({failure})") from None
        check(got == from_x, f"Wine's X11 driver does not share the clipboard with the X server: xclip put "
                             f"{from_x!r} there, a Windows program read {got!r}")
    finally:
        if holder.poll() is None:
            holder.terminate()
        holder.wait()
    from_windows = f"从视窗来的剪贴板 {nonce}"
    helper.run("clipboard-write", helper.text_file("clipboard-to-x.txt", from_windows))
    got = wait_until(lambda: (text := d.clipboard()) == from_windows and text, 5,
                     f"xclip to read {from_windows!r} from the clipboard (Wine's X11 driver does not share "
                     f"the clipboard with the X server)")
    step(f"Wine shares the clipboard with the X server both ways ({got!r} from Windows, {from_x!r} from X)")


# Installing and uninstalling

def files_under(top):
    """Every file and folder under top, as paths relative to it."""
    found = set()
    for root, folders, files in os.walk(top):
        for name in folders + files:
            found.add(os.path.relpath(os.path.join(root, name), top))
    return found


class Installation:
    def __init__(self, folder, game, start_menu, shortcuts, menu_folders):
        self.folder = folder                # the install folder, on this system
        self.game = game                    # the game's exe in it
        self.start_menu = start_menu        # the user's Start Menu folder
        self.shortcuts = shortcuts          # the .lnk files the installer made there
        self.menu_folders = menu_folders    # the folders it made there


def install(d, installer):
    user = d.user_folder()
    start_menu = os.path.join(user, *START_MENU)
    menu_before = files_under(start_menu)
    check(not d.reg_exists(UNINSTALL_KEY), f"{UNINSTALL_KEY} is there before the install")

    code, output = d.wine([os.path.abspath(installer), "/S"], timeout=300)
    check(code == 0, f"the silent install ended with code {code}: {output[-2000:]}")
    d.wait_wine_idle()
    folder = os.path.join(user, *INSTALL_FOLDER)
    check(os.path.isdir(folder), f"no install folder {folder} after the silent install; "
                                 f"{os.path.join(user, 'AppData', 'Local', 'Programs')} holds "
                                 f"{sorted(files_under(os.path.join(user, 'AppData', 'Local', 'Programs')))}")
    files = files_under(folder)
    for needed in (UNINSTALLER, "Qt6Core.dll", os.path.join("platforms", "qwindows.dll")):
        check(needed in files, f"{needed} is not in the install folder, which holds {sorted(files)}")
    programs = [name for name in files if name.lower().endswith(".exe") and os.sep not in name
                and name != UNINSTALLER]
    check(len(programs) == 1, f"the install folder holds the programs {programs} besides {UNINSTALLER}, "
                              "not one game")
    game = os.path.join(folder, programs[0])
    step(f"installed silently into {d.c_path(folder)}: {programs[0]}, {UNINSTALLER}, Qt6Core.dll, "
         f"platforms\\qwindows.dll and {len(files) - 4} more files and folders")

    made = files_under(start_menu) - menu_before
    shortcuts = sorted(path for path in made if path.lower().endswith(".lnk"))
    check(shortcuts, f"the install made no shortcut in {start_menu}; it made {sorted(made)}")
    pointing = [path for path in shortcuts if points_to(os.path.join(start_menu, path), programs[0])]
    check(pointing, f"none of the shortcuts {shortcuts} names the game {programs[0]}")
    step(f"Start Menu shortcut: {', '.join(pointing)}")

    check(d.reg_exists(UNINSTALL_KEY), f"no uninstall entry {UNINSTALL_KEY}")
    values = d.reg_values(UNINSTALL_KEY)
    uninstaller = d.c_path(os.path.join(folder, UNINSTALLER))
    command = values.get("UninstallString", "")
    check(command.lower() in (uninstaller.lower(), f'"{uninstaller.lower()}"'),
          f"the uninstall entry's UninstallString is {command!r}, not the uninstaller {uninstaller}")
    check(values.get("DisplayName"), f"the uninstall entry has no DisplayName: {values}")
    step(f"uninstall entry: DisplayName {values['DisplayName']!r}, UninstallString {command!r}")
    menu_folders = sorted(path for path in made if os.path.isdir(os.path.join(start_menu, path)))
    return Installation(folder, game, start_menu, shortcuts, menu_folders)


def points_to(shortcut, program):
    """Whether a shortcut file names the program (in ANSI or UTF-16 text)."""
    with open(shortcut, "rb") as f:
        data = f.read().lower()
    name = program.lower()
    return name.encode("utf-8") in data or name.encode("utf-16-le") in data


def uninstall(d, installation):
    uninstaller = os.path.join(installation.folder, UNINSTALLER)
    code, output = d.wine([d.c_path(uninstaller), "/S"], timeout=300)
    check(code == 0, f"the silent uninstall ended with code {code}: {output[-2000:]}")
    # The uninstaller copies itself to the temporary folder and runs from there.
    d.wait_wine_idle()
    left = sorted(files_under(installation.folder)) if os.path.exists(installation.folder) else None
    check(left is None, f"the install folder {installation.folder} is still there after the uninstall, "
                        f"holding {left}")
    step(f"uninstalled silently: {d.c_path(installation.folder)} is gone")
    for path in installation.shortcuts + installation.menu_folders:
        check(not os.path.exists(os.path.join(installation.start_menu, path)),
              f"{path} is still in the Start Menu after the uninstall")
    check(not d.reg_exists(UNINSTALL_KEY), f"the uninstall entry {UNINSTALL_KEY} is still there")
    step(f"the shortcut ({', '.join(installation.shortcuts)}) and the uninstall entry are gone")


# The game's window

def check_controls_drawn(helper, window, sheet):
    """The canvas is black, the button and the speed label show their Chinese
    text in the game's face, and the record box its first line."""
    texts = ["开始游戏", "当前速度："]
    control = helper.draw("control-text", helper.text_file("control-texts.txt", "\n".join(texts) + "\n"),
                          name="control-texts")
    drawings = control.drawings
    check([drawing.text for drawing in drawings] == texts,
          f"the helper drew {[drawing.text for drawing in drawings]}, not {texts}")
    # Drawn in the face whose characters all differ (boxes for missing
    # glyphs would be alike), the texts are characters and not boxes.
    check(font_family(control.font) == font_family(sheet.font),
          f"the controls' face is {control.font}, the canvas's {sheet.font}")

    def canvas_black():
        image = window.image((0, 0, *CANVAS_SIZE))
        return glyph_match.lit_box(image, 0, 0, *CANVAS_SIZE) is None
    wait_until(canvas_black, 10, "a black canvas before the first game")

    for area, drawing in zip((BUTTON, SPEED_LABEL), drawings):
        text_mask = glyph_match.Mask.of_rgb(drawing.rgb, drawing.width, drawing.height, dark_on(WHITE))

        def placed():
            image = window.image(area)
            mask = glyph_match.Mask.of(image, 0, 0, area[2], area[3], dark_on(most_common_colour(image)))
            return (*mask.best_place(text_mask), mask)
        try:
            # Painting may still be under way at first.
            share, x, y, _ = wait_until(lambda: (found := placed())[0] >= TEXT_OVERLAP and found, 10,
                                        f"{drawing.text} drawn in its control")
        except Failure:
            share, x, y, mask = placed()
            shot = window.d.save_screen("failure-controls")
            raise Failure(f"{drawing.text!r} is not drawn at {area}: at best {share:.2f} of the ink is common "
                          f"with the helper's drawing (at {x},{y}; screen in {shot}); the control's ink:\n"
                          f"{mask.picture()}\nthe helper's drawing:\n{text_mask.picture()}") from None
        step(f"{drawing.text} is drawn in its control at +{area[0] + x}+{area[1] + y}, "
             f"{share:.0%} of its ink in common with the helper's drawing")
    check_record_drawn(window, helper, [INITIAL_RECORD])
    step(f"the record box shows {INITIAL_RECORD} pixel for pixel as the window's font draws it")


# The game

def play(d, helper, sheet, window):
    window.focus()
    started = time.monotonic()
    window.click(*START_BUTTON)
    first = wait_fall(window, sheet, 5, "a character falling after 开始游戏 was clicked")
    lower = wait_fall(window, sheet, 5, f"{first.text} to fall",
                      lambda fall: fall.drawing is first.drawing and fall.x == first.x and fall.y > first.y)
    step(f"开始游戏 started a game: {first.describe()}, then at y {lower.y}")

    # Without an input method a player pastes the character. xdotool's
    # typing of a character the keyboard map lacks does not reach Windows
    # programs under Wine 10 intact: it maps the character to a spare key
    # code for each key, and Wine takes the new mapping late (the first
    # character is lost, each later one comes out as the one before).
    typed_at = time.monotonic()
    holder = d.offer_clipboard(first.text)
    try:
        d.xdotool("key", "ctrl+v")
        second = wait_fall(window, sheet, 4, f"a new character after pasting {first.text} into the answer box",
                           new_fall(lower))
    finally:
        holder.terminate()
        holder.wait()
    step(f"pasting {first.text} into the answer box (Ctrl+V) answered it: the next character is "
         f"{second.describe()}")

    d.xdotool("key", "Return")
    third = wait_fall(window, sheet, 4, f"a new character after Enter skipped {second.text}", new_fall(second))
    step(f"Enter skipped {second.text}: the next character is {third.describe()}")

    still = wait_fall(window, sheet, 4, f"{third.text} still falling",
                      lambda fall: fall.drawing is third.drawing and fall.x == third.x and fall.y >= third.y)
    d.xdotool("key", "End")

    summary = read_summary(helper)
    seconds = summary.group(3)
    check((summary.group(1), summary.group(2)) == ("1", "1") and summary.group(4) == seconds,
          f"after one answer and one skip the canvas describes the summary {summary.group(0)!r}")
    # The game's clock moves in steps of 1/64 s, so its time may be one step
    # past what the test saw.
    check(typed_at - first.seen - 0.05 <= float(seconds) <= second.seen - started + 1 / 64,
          f"the game says {first.text} took {seconds} s; it was seen {typed_at - first.seen:.2f} s before it "
          f"was typed and the next one {second.seen - started:.2f} s after the start")
    step("End ended the game; the canvas describes the summary (read through UI Automation): "
         + summary.group(0).replace("\n", " / "))
    check_summary_drawn(window, helper, summary.group(0), still)

    pinyin = second.drawing.readings[0] if second.drawing.readings else ""
    record = (record_head(1, 1) + correct_entry_head(first.text) + seconds + "\n" + RULE
              + skip_entry(second.text, pinyin))
    check_record_drawn(window, helper, record.split("\n"))
    step(f"the record box shows the game: {first.text} answered in {seconds} s, {second.text} skipped with "
         f"its everyday reading {pinyin!r} (of {' '.join(second.drawing.readings) or 'none'}), "
         f"first line {first_line(1, 1)}")


def check_summary_drawn(window, helper, summary, last_fall):
    """The summary on the canvas is drawn as the game's layout draws its text."""
    drawing = helper.draw("canvas-text", str(SUMMARY_POINTS), helper.text_file("summary.txt", summary),
                          name="summary").drawings[0]
    at = (SUMMARY_AT[0] + drawing.dx, SUMMARY_AT[1] + drawing.dy, drawing.width, drawing.height)
    image = window.image((0, 0, *CANVAS_SIZE))
    box = glyph_match.lit_box(image, 0, 0, *CANVAS_SIZE)
    shot = window.d.save_screen("summary")
    check(box == at, f"after End the canvas's ink lies at {box}, the summary's drawing at {at} "
                     f"(screen in {shot})")
    differing = differing_pixels(glyph_match.crop(image, *box), drawing.rgb)
    check(differing == 0, f"the summary on the canvas differs from the helper's drawing in {differing} of "
                          f"{box[2] * box[3]} pixels (screen in {shot}, the drawing in {helper.file('summary.ppm')})")
    step(f"the canvas shows the summary pixel for pixel as the game's layout draws it, in place of {last_fall.text}")


def run(args):
    # An earlier run's screenshots would be taken for this run's.
    for name in SCREENSHOTS:
        path = os.path.join(args.work, name + ".png")
        if os.path.exists(path):
            os.remove(path)
    with WineDesktop(args.work) as d:
        d.create_prefix()
        _, version = d.wine(["--version"], timeout=30)
        version = version.strip().splitlines()[-1] if version.strip() else "Wine"
        step(f"Xvfb on {d.display}, fresh Wine prefix in {d.prefix} ({version})")
        helper = Helper(d, args.glyph_sheet)
        installation = install(d, args.installer)
        # The helper takes Qt, its plugins and the compiler's runtime from
        # the install folder, Qt from qt_bin after it.
        helper.use([installation.folder, args.qt_bin], plugins=installation.folder)
        check_clipboard(d, helper)
        sheet = draw_characters(helper)
        step(f"the helper drew the game's {len(sheet.drawings)} characters in {sheet.font}, "
             f"{sheet.distinct()} unlike every other")

        game, window = start_game(d, [d.c_path(installation.game)], cwd=installation.folder)
        step(f"the installed game started: window {window.wid} captioned {WINDOW_TITLE}")
        try:
            check_controls_drawn(helper, window, sheet)
            play(d, helper, sheet, window)
            quit_by_escape(d, window, game)
            step("Esc ended the game with exit code 0")
        except Failure as failure:
            shot = d.save_screen("failure")
            raise Failure(f"{failure}\n(screen in {shot}; the game's output: {d.log('game')[-2000:]!r})") from None
        d.wait_wine_idle()
        uninstall(d, installation)
        d.remove_prefix()
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--installer", required=True, help="the NSIS installer of the game")
    parser.add_argument("--glyph-sheet", required=True, help="glyph_sheet.exe of the same build")
    parser.add_argument("--qt-bin", required=True, help="the Qt for Windows DLLs of the build")
    parser.add_argument("--work", required=True, help="a folder for the prefix, screenshots and logs")
    args = parser.parse_args(argv)
    return run_test(run, args, (args.installer, args.glyph_sheet))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
