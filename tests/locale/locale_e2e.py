"""The real typing-game under the locales a learner's desktop may run in,
each compiled with localedef into a folder of the test's own (LOCPATH) and
named by LANG, as a desktop session sets it; checked on the screen's pixels.

Usage: /usr/bin/python3 locale_e2e.py GAME

Chinese characters take Japanese, Korean or Traditional forms where the text
shaping follows the locale; the game draws Simplified forms in every locale.
After Start and End (the canvas shows the summary, the record its heading, the
focus back on the start button so no caret blinks) the window is the same,
pixel for pixel, under every locale as under zh_CN.UTF-8. Only the speed's
digits change with time and are left out.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
from desktop import check, description, text, wait_until  # noqa: E402
from record_text import SUMMARY_START  # noqa: E402
from screen_pixels import x_window  # noqa: E402

REFERENCE = "zh_CN"
LOCALES = ("zh_TW", "zh_HK", "ja_JP", "ko_KR", "en_US")
STARTED = time.monotonic()


def step(message):
    print(f"locale: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


def compile_locales(folder):
    for name in (REFERENCE,) + LOCALES:
        made = subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(folder, name + ".UTF-8")],
                              capture_output=True, text=True, timeout=120)
        # localedef warns about the definitions (exit code 1) and still writes them.
        check(os.path.isfile(os.path.join(folder, name + ".UTF-8", "LC_CTYPE")),
              f"localedef made no {name}.UTF-8: {made.stderr.strip()}")


def in_effect(folder, locale):
    """Whether the C library takes LANG=locale from the folder: without it the
    game would run under C and prove nothing."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LOCPATH": folder, "LANG": locale}
    probe = ("import locale; locale.setlocale(locale.LC_ALL, ''); "
             "print(locale.setlocale(locale.LC_CTYPE))")
    shown = subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True, text=True, timeout=30)
    return shown.returncode == 0 and shown.stdout.strip() == locale


def speed_digits(game):
    """The speed label's part right of "当前速度：", in window pixels."""
    import pyatspi
    window = game.control("window")().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    label = game.control("speed")().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    colon_end = 5 * 12 + 1  # five 12-pixel characters
    return (label.x - window.x + colon_end, label.y - window.y, label.width - colon_end, label.height)


def after_start_and_end(d, game_path, folder, locale):
    game = d.start_game(game_path, env={"LOCPATH": folder, "LANG": locale})
    game.focus()
    game.key("space")
    wait_until(lambda: len(description(game.control("canvas")())) == 1, 5, "a falling character")
    game.key("End")
    wait_until(lambda: SUMMARY_START in description(game.control("canvas")()), 5, "the summary on the canvas")
    # The focus on the start button: the answer box's caret would blink.
    game.key("Tab")
    wait_until(lambda: game.control("start")().getState().contains(_focused()), 5, "the focus on Start")
    time.sleep(0.3)
    window = x_window(game)
    window.blank(*speed_digits(game))
    record = text(game.control("record")())
    game.quit_by_escape()
    return window, record


def _focused():
    import pyatspi
    return pyatspi.STATE_FOCUSED


def main(game_path):
    shots = os.getcwd()  # images of a failure stay where the test ran
    with tempfile.TemporaryDirectory(prefix="typing-locales-") as folder:
        compile_locales(folder)
        with desktop.Desktop() as d:
            # As a desktop session sets it: LANG alone.
            d.env.pop("LC_ALL", None)
            d.env.pop("LANGUAGE", None)
            reference, reference_record = None, None
            for name in (REFERENCE,) + LOCALES + ("C",):
                locale = name if name == "C" else name + ".UTF-8"
                check(name == "C" or in_effect(folder, locale),
                      f"the C library does not take LANG={locale} from the compiled locales")
                window, record = after_start_and_end(d, game_path, folder, locale)
                if reference is None:
                    reference, reference_record = window, record
                    window.save(os.path.join(shots, "locale-reference.png"))
                    step(f"{locale}: the window to compare with, {window.width}x{window.height}")
                    continue
                check(record == reference_record, f"under {locale} the record reads {record!r}, "
                      f"under {REFERENCE}.UTF-8 {reference_record!r}")
                differing = window.differences(reference)
                if differing:
                    window.save(os.path.join(shots, f"locale-{name}.png"))
                check(differing == 0, f"under LANG={locale} the window differs from {REFERENCE}.UTF-8 in "
                      f"{differing} pixels (images locale-{name}.png, locale-reference.png)")
                step(f"{locale}: the same window as {REFERENCE}.UTF-8")
    return 0


if __name__ == "__main__":
    desktop.run(main, sys.argv[1:],
                tools=("Xvfb", "xdotool", "xwininfo", "xwd", "convert", "dbus-run-session", "localedef"))
