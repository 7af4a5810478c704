"""The real typing-game under KWin with fcitx5 as its input method
(kwin_wayland --virtual --inputmethod fcitx5), on the native Wayland path:
QT_IM_MODULE unset, so Qt talks text-input to KWin, which hands the keys to
fcitx5.

Usage: /usr/bin/python3 kwin_fcitx5_e2e.py GAME CHAR_READINGS FAKE_INPUT APP_ID

FAKE_INPUT is the tests' client of KWin's fake input protocol, which sends
the keys and clicks ("none" where it was not built); APP_ID is the game's
Wayland app id, under which fcitx5 lists its input context. The candidate pages come
from fcitx5 over the session bus (the stand-in panel of input_method.py), the
pre-edit and the commits from the game's log (TYPING_GAME_LOG_PREEDIT), the
falling character and the record from the accessibility bus. The game's
checks are native_learner.py's.

Skips (77) where KWin, fcitx5, Qt's Wayland platform or the key client is
not installed, or where this Qt takes none of KWin's text inputs.
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import input_method as im  # noqa: E402
import native_learner  # noqa: E402
from desktop import wait_until  # noqa: E402

QT_WAYLAND_PLUGIN = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so"
STARTED = time.monotonic()


def step(message):
    print(f"kwin fcitx5: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


class Candidates:
    """fcitx5's candidate page as the desktop's candidates() gives it."""

    def __init__(self, panel):
        self.panel = panel

    def __call__(self):
        page = self.panel.read()
        return page["page"] if page["visible"] else []


def fcitx5_configuration(d):
    # Under KWin fcitx5 starts on keyboard-us; with the state shared by every
    # window, fcitx5-remote -o turns pinyin on for the game too.
    config = os.path.join(d.env["XDG_CONFIG_HOME"], "fcitx5")
    os.makedirs(config, exist_ok=True)
    for name, content in (("profile", im.FCITX5_PROFILE),
                          ("config", im.FCITX5_CONFIG.replace("ShareInputState=No", "ShareInputState=All"))):
        with open(os.path.join(config, name), "w", encoding="utf-8") as f:
            f.write(content)


def fcitx5_remote(d, *args):
    return subprocess.run(["fcitx5-remote", *args], capture_output=True, text=True, timeout=10,
                          env=d.env).stdout.strip()


def game_context_focused(d, app_id):
    """Whether fcitx5 has the game's input context focused (KWin activated it
    for the enabled text input), as its debug report says."""
    report = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/controller",
                             "org.fcitx.Fcitx.Controller1.DebugInfo"], capture_output=True, text=True, timeout=10,
                            env=d.env).stdout
    return re.search(rf"program:{re.escape(app_id)} frontend:wayland \S* focus:1", report) is not None


def keys_reach_fcitx5(d, app_id):
    # KWin activates fcitx5 after the text input is enabled, and fcitx5 then
    # grabs the keyboard: keys sent before pass it by. Focused twice in a
    # row, a quarter second apart, it has the keys.
    def steady():
        if not game_context_focused(d, app_id):
            return False
        time.sleep(0.25)
        return game_context_focused(d, app_id)
    wait_until(steady, 5, "fcitx5 to take the answer box's keys")


def main(game_path, helper, key_client, app_id):
    d = desktop.KwinDesktop(key_client, input_method=shutil.which("fcitx5"))
    # KWin starts fcitx5 at once: its configuration comes first.
    fcitx5_configuration(d)
    with d:
        wait_until(lambda: im.bus_has(d.env, "org.fcitx.Fcitx5"), 30, "fcitx5, started by KWin, on the session bus")
        panel = im.start_candidate_panel(d)
        d.candidates = Candidates(panel)
        step("KWin is up with fcitx5 as its input method")
        # The native path: no QT_IM_MODULE. Qt names the text input it takes.
        game = d.start_game(game_path, env={"TYPING_GAME_LOG_PREEDIT": "1",
                                            "QT_LOGGING_RULES": "qt.qpa.wayland.debug=true"})
        taken = re.findall(r"text input: register (\S+)", d.log("typing-game"))
        if not taken:
            print("skipped: this Qt takes none of KWin's text inputs", flush=True)
            return desktop.SKIP
        game.focus()
        # Asked again until it holds: fcitx5 may not have the game's focus yet.
        wait_until(lambda: fcitx5_remote(d, "-o") == "" and fcitx5_remote(d) == "2", 10,
                   "fcitx5's pinyin turned on", interval=0.3)
        step(f"the game is up as a native Wayland client on {taken[-1]}; fcitx5's pinyin is on")
        native_learner.play(d, game, helper, next_page="equal", step=step,
                            ready=lambda: keys_reach_fcitx5(d, app_id))
        game.quit_by_escape()
        step("Esc ended the game")
    return 0


if __name__ == "__main__":
    missing = [tool for tool in desktop.KWIN_TOOLS + ("fcitx5", "fcitx5-remote") if shutil.which(tool) is None]
    if not os.path.exists(QT_WAYLAND_PLUGIN):
        missing.append("qt6-wayland")
    if len(sys.argv) > 3 and sys.argv[3] == "none":
        missing.append("the fake input client (built with libwayland-dev and plasma-wayland-protocols)")
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (scripts/setup test installs them on Debian 13)")
        sys.exit(desktop.SKIP)
    desktop.run(main, sys.argv[1:], tools=desktop.KWIN_TOOLS)
