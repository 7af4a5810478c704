"""The real typing-game under KWin with fcitx5 as its input method
(kwin_wayland --virtual --inputmethod fcitx5), on the native Wayland path:
QT_IM_MODULE unset, so Qt talks text-input to KWin, which hands the keys to
fcitx5.

Usage: /usr/bin/python3 kwin_fcitx5_e2e.py GAME CHAR_READINGS FAKE_INPUT APP_ID

FAKE_INPUT is the tests' client of KWin's fake input protocol, which sends
the keys and clicks ("none" where it was not built); APP_ID is the game's
Wayland app id, under which fcitx5 lists its input context. The candidate pages come
from fcitx5 over the session bus (the stand-in panel of input_method.py), the
pre-edit and the commits from the game's log of input method events, the
falling character and the record from the accessibility bus. The game's
checks are native_learner.py's.

Skips (77) where KWin, fcitx5, Qt's Wayland platform or the key client is
not installed, or where this Qt takes none of KWin's text inputs.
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

STARTED = time.monotonic()


def step(message):
    print(f"kwin fcitx5: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


def main(game_path, helper, key_client, app_id, _platforms):
    d = desktop.KwinDesktop(key_client, input_method=shutil.which("fcitx5"))
    # KWin starts fcitx5 at once: its configuration comes first.
    im.write_fcitx5_configuration(d, shared_state=True)
    with d:
        wait_until(lambda: im.bus_has(d.env, "org.fcitx.Fcitx5"), 30, "fcitx5, started by KWin, on the session bus")
        panel = im.start_candidate_panel(d)
        d.candidates = im.PanelCandidates(panel)
        step("KWin is up with fcitx5 as its input method")
        # The native path: no QT_IM_MODULE. Qt names the text input it takes.
        game = d.start_game(game_path, env=im.preedit_log("qt.qpa.wayland.debug=true"))
        taken = re.findall(r"text input: register (\S+)", d.log("typing-game"))
        if not taken:
            print("skipped: this Qt takes none of KWin's text inputs", flush=True)
            return desktop.SKIP
        game.focus()
        im.turn_fcitx5_pinyin_on(d)
        step(f"the game is up as a native Wayland client on {taken[-1]}; fcitx5's pinyin is on")
        native_learner.play(d, game, helper, next_page="equal", step=step,
                            ready=lambda _: im.wait_fcitx5_takes_keys(d, app_id, "wayland"))
        game.quit_by_escape()
        step("Esc ended the game")
    return 0


if __name__ == "__main__":
    missing = [tool for tool in desktop.KWIN_TOOLS + ("fcitx5", "fcitx5-remote") if shutil.which(tool) is None]
    if not desktop.qt_has_wayland(sys.argv[5]):
        missing.append("Qt's Wayland platform (qt6-wayland)")
    if len(sys.argv) > 3 and sys.argv[3] == "none":
        missing.append("the fake input client (built with libwayland-dev and plasma-wayland-protocols)")
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (scripts/setup test installs them on Debian 13)")
        sys.exit(desktop.SKIP)
    desktop.run(main, sys.argv[1:], tools=desktop.KWIN_TOOLS)
