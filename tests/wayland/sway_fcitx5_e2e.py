"""The real typing-game under a headless sway with fcitx5 as its input method
(input-method-v2), on the native Wayland path: QT_IM_MODULE unset, so Qt talks
text-input-v3 to sway, which hands the keys to fcitx5.

Usage: /usr/bin/python3 sway_fcitx5_e2e.py GAME CHAR_READINGS APP_ID

Keys go through wtype, the candidate pages come from fcitx5 over the session
bus (the stand-in panel of input_method.py), the pre-edit and the commits from
the game's log of input method events, the falling character and the record
from the accessibility bus. The game's checks are native_learner.py's, the
new game started by the accessible action alone (no pointer here). sway
refuses to run as root: as root the test runs itself as the system user
typing-game-test, as the sway test does.

Skips (77) where sway, wtype, fcitx5 or Qt's Wayland platform is not
installed, or where this Qt does not take sway's text-input-v3.
"""

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import input_method as im  # noqa: E402
import native_learner  # noqa: E402
from desktop import wait_until  # noqa: E402

USER = "typing-game-test"
KEPT = ("PATH", "LANG", "LC_ALL", "LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TMPDIR",
        "TYPING_GAME_NO_TEXT_INPUT_RESTART")
STARTED = time.monotonic()


def step(message):
    print(f"sway fcitx5: {time.monotonic() - STARTED:5.1f} s: " + message, flush=True)


def main(game_path, helper, app_id, _platforms):
    with desktop.WaylandDesktop() as d:
        im.write_fcitx5_configuration(d, shared_state=True)
        # With WAYLAND_DISPLAY set fcitx5 is sway's input method.
        daemon = d.spawn(["fcitx5", "-D", "--replace", im.FCITX5_WAYLAND_LOG], name="fcitx5")
        wait_until(lambda: daemon.poll() is not None or im.bus_has(d.env, "org.fcitx.Fcitx5"), 15,
                   "fcitx5 on the session bus")
        panel = im.start_candidate_panel(d)
        d.candidates = im.PanelCandidates(panel)
        step("sway is up with fcitx5 as its input method")
        # The native path: no QT_IM_MODULE. Qt names the text input it takes.
        game = d.start_game(game_path, env=im.preedit_log("qt.qpa.wayland.debug=true", im.TEXT_INPUT_LOG))
        taken = re.findall(r"text input: register (\S+)", d.log("typing-game"))
        if "zwp_text_input_v3" not in taken:
            print("skipped: this Qt does not take sway's zwp_text_input_v3, the only text input sway offers "
                  f"(it registered {taken or 'none'})", flush=True)
            return desktop.SKIP
        game.focus()
        im.turn_fcitx5_pinyin_on(d)
        step("the game is up as a native Wayland client on zwp_text_input_v3; fcitx5's pinyin is on")
        native_learner.play(d, game, helper, next_page="equal", step=step,
                            mark=lambda: im.fcitx5_mark(d),
                            ready=lambda marked: im.fcitx5_takes_keys_again(d, app_id, "wayland_v2", marked),
                            starts=("action",))  # the headless sway has no pointer here
        game.quit_by_escape()
        step("Esc ended the game")
    return 0


def as_test_user(args):
    """As root: runs this script again as USER, made when missing."""
    try:
        pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                        "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", USER], check=True)
    for path in (args[0], args[1], args[3]):
        if subprocess.run(["runuser", "-u", USER, "--", "test", "-x", path]).returncode != 0:
            raise SystemExit(f"FAIL: {USER} cannot run {path}: the build directory must be readable by all")
    env = {name: os.environ[name] for name in KEPT if name in os.environ}
    env["TYPING_WAYLAND_AS_USER"] = "1"
    tmp = tempfile.mkdtemp(prefix="typing-sway-")
    shutil.chown(tmp, USER, USER)
    env["TMPDIR"] = tmp
    try:
        return subprocess.run(["runuser", "-u", USER, "--", "env", "-i",
                               *(f"{k}={v}" for k, v in env.items()),
                               "/usr/bin/python3", os.path.abspath(__file__), *args]).returncode
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    missing = [tool for tool in desktop.WAYLAND_TOOLS + ("fcitx5", "fcitx5-remote", "runuser")
               if shutil.which(tool) is None]
    if not desktop.qt_has_wayland(sys.argv[4]):
        missing.append("Qt's Wayland platform (qt6-wayland)")
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (scripts/setup test installs them)")
        sys.exit(desktop.SKIP)
    if os.geteuid() == 0 and not os.environ.get("TYPING_WAYLAND_AS_USER"):
        sys.exit(as_test_user(sys.argv[1:]))
    desktop.run(main, sys.argv[1:], tools=desktop.WAYLAND_TOOLS)
