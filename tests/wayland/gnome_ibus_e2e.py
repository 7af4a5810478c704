"""The real typing-game under a headless GNOME Shell with IBus libpinyin, on
the native Wayland path: QT_IM_MODULE unset, so Qt talks text-input to
mutter, which hands the keys to IBus.

Usage: /usr/bin/python3 gnome_ibus_e2e.py GAME CHAR_READINGS

Keys and clicks go through mutter's remote desktop session, the candidate
pages come from the shell's own input method popup (org.gnome.Shell.Eval),
the pre-edit and the commits from the game's log of input method events,
the falling character and the record from the accessibility bus. The game's
checks are native_learner.py's.

Skips (77) where GNOME Shell, IBus libpinyin or Qt's Wayland platform is not
installed, or where this Qt does not take mutter's text-input-v3, the only
text input mutter offers.
"""

import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import input_method as im  # noqa: E402
import native_learner  # noqa: E402
from desktop import wait_until  # noqa: E402

ENGINE = "libpinyin"
STARTED = time.monotonic()


def step(message):
    print(f"gnome ibus: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


def main(game_path, helper, _platforms):
    with desktop.GnomeDesktop(
            input_sources=[("ibus", ENGINE)],
            settings=[("com.github.libpinyin.ibus-libpinyin.libpinyin", "lookup-table-page-size", "10")]) as d:
        wait_until(lambda: im.ibus(d.env, "engine") == ENGINE, 30, "the shell's IBus with " + ENGINE)
        step("GNOME Shell is up; IBus runs " + ENGINE)
        # The native path: no QT_IM_MODULE. Qt names the text input it takes.
        game = d.start_game(game_path, env=im.preedit_log("qt.qpa.wayland.debug=true", im.TEXT_INPUT_LOG))
        taken = re.findall(r"text input: register (\S+)", d.log("typing-game"))
        if "zwp_text_input_v3" not in taken:
            print("skipped: this Qt does not take mutter's zwp_text_input_v3, the only text input mutter "
                  f"offers (it registered {taken or 'none'})", flush=True)
            return desktop.SKIP
        game.focus()
        step("the game is up as a native Wayland client on zwp_text_input_v3")
        # The shell's IBus gets the focus and the keys that mutter passes on
        # in the order mutter takes them: once mutter has applied the text
        # input's last state, the keys it takes go to IBus.
        native_learner.play(d, game, helper, next_page="Page_Down", step=step,
                            ready=lambda _: im.text_input_applied(d))
        game.quit_by_escape()
        step("Esc ended the game")
    return 0


if __name__ == "__main__":
    missing = [tool for tool in desktop.GNOME_TOOLS + ("ibus-daemon", "ibus") if shutil.which(tool) is None]
    if not os.path.exists("/usr/share/ibus/component/libpinyin.xml"):
        missing.append("ibus-libpinyin")
    if not desktop.qt_has_wayland(sys.argv[3]):
        missing.append("Qt's Wayland platform (qt6-wayland)")
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (scripts/setup test installs them on Debian 13)")
        sys.exit(desktop.SKIP)
    desktop.run(main, sys.argv[1:], tools=desktop.GNOME_TOOLS)
