"""One game of the real typing-game as a native Wayland client.

Usage: /usr/bin/python3 wayland_e2e.py GAME CHAR_READINGS APP_ID QT_PLATFORMS

A headless sway (wlroots) is the compositor; keys go through wtype's virtual
keyboard, the screen comes from grim, the record and the canvas's text from
the accessibility bus. sway refuses to run as root, so as root the test runs
itself as the system user typing-game-test, which it creates when missing;
that user must be able to read the game (a build directory readable by all).
It skips when a tool is missing, or Qt's Wayland platform: QT_PLATFORMS lists
the platforms Qt finds, from its plugins' metadata, whatever their files and
folders are named.
The game's answer comes through fcitx5's Unicode entry, which Qt reaches over
the session bus as on X.

Then, at scale 2 (the output's scale) and 1.25 (QT_SCALE_FACTOR), the canvas
is drawn at the screen's pixels (few uniform 2x2 edge blocks, as the HiDPI
test on X counts them) and after End holds the summary alone, without seams.
"""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import input_method as im  # noqa: E402
import screen_pixels  # noqa: E402
from desktop import check, description, lines, text, wait_until  # noqa: E402
from edge_blocks import MOST_UNIFORM, Blocks  # noqa: E402
from record_text import CORRECT_ENTRY, INITIAL_RECORD, RESET_RECORD, SKIP_ENTRY, SUMMARY, first_line  # noqa: E402

USER = "typing-game-test"
# Passed on to the game when the test runs it as another user.
KEPT = ("PATH", "LANG", "LC_ALL", "LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TMPDIR")
STARTED = time.monotonic()


def step(message):
    print(f"wayland: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


def text_rows(rgb, width):
    """Bands of rows with light pixels: one per line of white text on black."""
    rows = [any(rgb[i] > 128 and rgb[i + 1] > 128 and rgb[i + 2] > 128
                for i in range(y * width * 3, (y + 1) * width * 3, 3))
            for y in range(len(rgb) // (width * 3))]
    return sum(1 for y, lit in enumerate(rows) if lit and (y == 0 or not rows[y - 1]))


def lit_columns(rgb, width):
    columns = [x for x in range(width)
               if any(rgb[(y * width + x) * 3] > 128 for y in range(len(rgb) // (width * 3)))]
    return (columns[0], columns[-1]) if columns else None


def play(d, game, helper, app_id):
    node = game.tree()
    # A window through XWayland would show the shell "xwayland".
    check(node.get("shell") == "xdg_shell", f"not a native Wayland window: shell {node.get('shell')!r}")
    # The compositor links the window to its menu entry and icon by the app id.
    check(node.get("app_id") == app_id,
          f"the app id {node.get('app_id')!r} is not the desktop entry's {app_id}")
    check((node["window_rect"]["width"], node["window_rect"]["height"]) == desktop.WINDOW_SIZE,
          f"the window is {node['window_rect']}")
    step(f"a native Wayland window (xdg_shell, app id {node.get('app_id')!r}), "
         f"{desktop.WINDOW_SIZE[0]}x{desktop.WINDOW_SIZE[1]} "
         f"at {game.geometry()[:2]}, placed by sway")
    game.focus()
    canvas, record, answer = game.control("canvas"), game.control("record"), game.control("answer")
    check(lines(record()) == INITIAL_RECORD, f"record before the first game: {lines(record())!r}")

    # The start button has the focus when the window opens.
    game.key("space")
    wait_until(lambda: lines(record()) == RESET_RECORD, 5, "the reset text after Space on the start button")
    step("Space on the start button started a game")

    falling = lambda: (lambda s: s if len(s) == 1 else None)(description(canvas()))
    skipped = wait_until(falling, 5, "a falling character")
    game.key("Return")
    entry = wait_until(lambda: SKIP_ENTRY.search(lines(record())), 5, "the skip entry")
    reading = subprocess.run([helper, skipped], capture_output=True, text=True, check=True,
                             timeout=10).stdout.split()[0]
    check(entry.group(1) == skipped and entry.group(2) == reading,
          f"skip entry {entry.group(0)!r}; the canvas showed {skipped}, whose pinyin is {reading!r}")
    step(f"Enter skipped {skipped}, logged with its pinyin {reading!r}")

    target = wait_until(falling, 5, "the next falling character")
    seen = len(im.events(d))
    # One virtual keyboard for the whole entry, a key every 150 ms.
    game.key("ctrl+shift+u", *format(ord(target), "x"), "space", delay_ms=150)
    wait_until(lambda: target in im.commits(im.events(d)[seen:]), 5,
               f"fcitx5's commit of {target} (input method events: {im.events(d)[seen:]})")
    entry = wait_until(lambda: CORRECT_ENTRY.search(lines(record())), 5, f"the correct entry for {target}")
    check(entry.group(1) == target, f"correct entry for {entry.group(1)!r}, typed {target!r}")
    check(lines(record()).split("\n")[0] == first_line(1, 1),
          f"first line: {lines(record()).split(chr(10))[0]!r}")
    wait_until(lambda: text(answer()) == "", 5, "the answer box emptied after the answer")
    preedits = [p for p, _ in im.events(d)[seen:] if p]
    step(f"{target} typed through fcitx5's Unicode entry (pre-edits {preedits}): counted")

    game.key("End")
    summary = wait_until(lambda: SUMMARY.fullmatch(description(canvas()).replace("\r\n", "\n")), 5,
                         "the summary on the canvas")
    check(summary.group(1, 2) == ("1", "1"), f"summary counts {summary.group(1, 2)}")
    check(float(summary.group(3)) == float(summary.group(4)) == round(float(entry.group(2)), 3),
          f"summary times {summary.group(3, 4)} for one answer of {entry.group(2)} s")

    # The summary's four lines of small text, not one large character, on the screen.
    def summary_pixels():
        rgb = game.canvas_pixels()
        columns = lit_columns(rgb, 272)
        return rgb if text_rows(rgb, 272) == 4 and columns and columns[1] - columns[0] > 120 else None
    rgb = wait_until(summary_pixels, 5, "the summary's four lines in the screen's pixels")
    step(f"End drew the summary; the screen shows its 4 lines across columns {lit_columns(rgb, 272)}")

    game.quit_by_escape()
    step("Esc ended the game with exit code 0")


def check_scaled(d, game_path, scale, output_scale):
    d.swaymsg("output", "*", "scale", str(output_scale))
    env = {} if scale == output_scale else {"QT_SCALE_FACTOR": str(scale / output_scale)}
    game = d.start_game(game_path, env=env)
    game.focus()
    record, canvas = game.control("record"), game.control("canvas")
    # The canvas in layout coordinates, which grim takes.
    side = scale / output_scale

    def shot():
        x, y, _, _ = game.geometry()
        # In the screen's own pixels (grim's PPM at the output's scale).
        return screen_pixels.grim_area(d.env, x, y, round(272 * side), round(472 * side))
    blocks = Blocks()
    game.key("space")
    for n in range(1, 6):
        wait_until(lambda: len(description(canvas())) == 1, 5, "a falling character")
        image, box = wait_until(lambda: (lambda i: (i, i.ink_box()) if i.ink_box() else None)(shot()), 5,
                                "the falling character on the screen")
        blocks.add(image, *box)
        game.key("Return")
        wait_until(lambda: f"跳过【{n}】" in text(record()), 5, f"skip {n} in the record")
    game.key("End")
    wait_until(lambda: SUMMARY.fullmatch(description(canvas()).replace("\r\n", "\n")), 5, "the summary")
    time.sleep(0.5)
    image = shot()
    check((image.width, image.height) == (round(272 * scale), round(472 * scale)),
          f"at scale {scale} the canvas is {image.width}x{image.height} pixels on the screen")
    left, top, width, height = image.ink_box()
    # Four lines of 13-pixel text from (10, 10), none 200 wide.
    check(left >= 9 * scale and top >= 9 * scale and left + width <= 210 * scale and top + height <= 100 * scale,
          f"at scale {scale} after End the canvas has ink at {left},{top} {width}x{height}: more than the summary")
    share, uniform, edge = blocks.worst()
    check(share <= MOST_UNIFORM, f"at scale {scale} the falling characters look stretched: {uniform} of {edge} "
          f"edge blocks are one uniform grey in one grid phase")
    step(f"scale {scale} (output {output_scale}): canvas {image.width}x{image.height} pixels, "
         f"{blocks.describe()}; after End the summary alone")
    game.quit_by_escape()


def main(game_path, helper, app_id, _platforms):
    with desktop.WaylandDesktop() as d:
        im_env = im.start_fcitx5(d)
        game = d.start_game(game_path, env={**im_env, **im.preedit_log()})
        play(d, game, helper, app_id)
        check_scaled(d, game_path, 2, 2)
        check_scaled(d, game_path, 1.25, 1)
    return 0


def as_test_user(args):
    """As root: runs this script again as USER, made when missing."""
    try:
        pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                        "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", USER], check=True)
        print(f"wayland: made the system user {USER}")
    game_path, helper, _, platforms = args[:4]
    for path in (game_path, helper, platforms):
        if subprocess.run(["runuser", "-u", USER, "--", "test", "-x", path]).returncode != 0:
            raise SystemExit(f"FAIL: {USER} cannot run {path}: the build directory must be readable by all")
    env = {name: os.environ[name] for name in KEPT if name in os.environ}
    env["TYPING_WAYLAND_AS_USER"] = "1"
    # A fresh TMPDIR the user owns keeps root's temporary directory out of it.
    tmp = tempfile.mkdtemp(prefix="typing-wayland-")
    shutil.chown(tmp, USER, USER)
    env["TMPDIR"] = tmp
    try:
        return subprocess.run(["runuser", "-u", USER, "--", "env", "-i",
                               *(f"{k}={v}" for k, v in env.items()),
                               "/usr/bin/python3", os.path.abspath(__file__), *args]).returncode
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    missing = [tool for tool in desktop.WAYLAND_TOOLS + ("fcitx5", "runuser")
               if shutil.which(tool) is None]
    if not desktop.qt_has_wayland(sys.argv[4]):
        missing.append("Qt's Wayland platform (qt6-wayland)")
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (scripts/setup test installs them)")
        sys.exit(desktop.SKIP)
    if os.geteuid() == 0 and not os.environ.get("TYPING_WAYLAND_AS_USER"):
        sys.exit(as_test_user(sys.argv[1:]))
    desktop.run(main, sys.argv[1:], tools=desktop.WAYLAND_TOOLS)
