"""Real input methods for the desktop tests, on top of desktop.py.

    import input_method as im

    im_env = im.start_fcitx5(d)                  # fcitx5 on the session bus
    panel = im.start_candidate_panel(d)          # fcitx5's candidate pages
    game = d.start_game(path, env={**im_env, **im.preedit_log()})
    events = im.events(d)                        # [(pre-edit, commit), ...]
    page = panel.page_after(serial)              # the candidates fcitx5 shows

The game logs each input method event of the answer box to standard error
under its logging category typing.preedit, which preedit_log() switches on; the
pre-edit is not on the accessibility bus.
"""

import glob
import json
import os
import re
import subprocess
import time

from desktop import Failure, wait_until

# Longer than the slowest frame (100 ms), so a composition spans frames.
KEY_GAP = 0.15

def typed_forms(reading):
    """The game's table writes ü as u; fcitx5's pinyin takes it as v (绿 is lv)."""
    forms = [reading]
    if re.fullmatch("[ln]ue?", reading):
        forms.append(reading[0] + "v" + reading[2:])
    return forms


def preedit_log(*rules):
    """The game's environment for its log of input method events, beside Qt's
    logging rules given, on standard error wherever Qt was built to log."""
    return {"QT_LOGGING_RULES": ";".join(("typing.preedit.debug=true",) + rules),
            "QT_FORCE_STDERR_LOGGING": "1"}


_EVENT = re.compile(r"input method: pre-edit \[([^\]\n]*)\] commit \[([^\]\n]*)\]")

FCITX5_PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""

# Pinyin active from the first key, pre-edit inside the application. Cloud
# pinyin would wait for a network the tests do not have.
FCITX5_CONFIG = """[Hotkey]
EnumerateWithTriggerKeys=True
EnumerateSkipFirst=False

[Hotkey/TriggerKeys]
0=Control+space

[Behavior]
ActiveByDefault=True
ShareInputState=No
PreeditEnabledByDefault=True
ShowInputMethodInformation=False
showInputMethodInformationWhenFocusIn=False
CompactInputMethodInformation=False
ShowFirstInputMethodInformation=False
DefaultPageSize=5
PreloadInputMethod=True

[Behavior/DisabledAddons]
0=cloudpinyin
"""


def events(d):
    """Every (pre-edit, commit) the game's answer box received so far."""
    return _EVENT.findall(d.log("typing-game"))


def commits(evs):
    return [commit for _, commit in evs if commit]


def bus_has(env, name):
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
         "org.freedesktop.DBus.NameHasOwner", "string:" + name],
        capture_output=True, text=True, timeout=10, env=env).stdout
    return "boolean true" in reply


def ibus(env, *args):
    return subprocess.run(["ibus", *args], capture_output=True, text=True, env=env, timeout=20).stdout.strip()


def start_ibus(d, engines):
    """Starts ibus-daemon in the test's session and waits until it lists `engines`."""
    d.spawn(["ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--replace"], name="ibus-daemon")
    # Qt and the ibus command find the daemon through this file.
    wait_until(lambda: glob.glob(os.path.join(d.env["XDG_CONFIG_HOME"], "ibus", "bus", "*")), 15,
               "the IBus address file")
    # On a fresh cache the daemon first builds its engine registry.
    wait_until(lambda: set(engines) <= set(ibus(d.env, "list-engine", "--name-only").split()), 30,
               f"the engines {sorted(engines)} listed by IBus")


def use_engine(d, engine):
    # It exits 1 for m17n engines although it worked (no keyboard layout to
    # set): read the engine back instead.
    ibus(d.env, "engine", engine)
    wait_until(lambda: ibus(d.env, "engine") == engine, 10, "the global engine " + engine)


def write_fcitx5_configuration(d, shared_state=False):
    """fcitx5's profile and configuration in d's fresh configuration
    directory. With shared_state every window shares the input method's state:
    where a compositor starts fcitx5 on keyboard-us, turn_fcitx5_pinyin_on
    then turns pinyin on for the game too."""
    config = os.path.join(d.env["XDG_CONFIG_HOME"], "fcitx5")
    os.makedirs(config, exist_ok=True)
    settings = FCITX5_CONFIG.replace("ShareInputState=No", "ShareInputState=All") if shared_state else FCITX5_CONFIG
    for name, content in (("profile", FCITX5_PROFILE), ("config", settings)):
        with open(os.path.join(config, name), "w", encoding="utf-8") as f:
            f.write(content)


def start_fcitx5(d):
    """fcitx5 with pinyin active, in d's fresh configuration directory; gives
    the environment a Qt program needs to use it."""
    write_fcitx5_configuration(d)
    daemon = d.spawn(["fcitx5", "-D", "--replace"], name="fcitx5")
    wait_until(lambda: daemon.poll() is not None or bus_has(d.env, "org.fcitx.Fcitx5"),
               15, "fcitx5 on the session bus")
    if daemon.poll() is not None:
        raise Failure("fcitx5 ended: " + d.log("fcitx5"))
    # It answers on the bus before its addons have loaded.
    time.sleep(1)
    return {"QT_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx"}


# A stand-in for a desktop's input method panel. fcitx5 hands its candidate
# pages to whoever owns org.kde.impanel and announces itself with PanelCreated;
# each page arrives as a SetLookupTable call, which the filter sees. The page
# goes to a JSON file with a serial number, replaced atomically.
_PANEL = r'''
import json, os, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
out, serial = sys.argv[1], [0]
def write(page, visible):
    serial[0] += 1
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        json.dump({"serial": serial[0], "page": page, "visible": visible}, f, ensure_ascii=False)
    os.replace(out + ".tmp", out)
def seen(connection, message, incoming):
    if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL \
            and message.get_interface() == "org.kde.impanel2":
        member, body = message.get_member(), message.get_body()
        if member == "SetLookupTable":
            GLib.idle_add(write, list(body.unpack()[1]), True)
        elif member == "ShowLookupTable" and not body.unpack()[0]:
            GLib.idle_add(write, [], False)
    return message
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.add_filter(seen)
def owned(connection, name):
    connection.emit_signal(None, "/org/kde/impanel", "org.kde.impanel", "PanelCreated", None)
    write([], False)
Gio.bus_own_name_on_connection(bus, "org.kde.impanel", Gio.BusNameOwnerFlags.NONE, owned, None)
GLib.MainLoop().run()
'''


class CandidatePanel:
    def __init__(self, d, path):
        self.d = d
        self.path = path

    def read(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {"serial": -1, "page": [], "visible": False}

    def serial(self):
        return self.read()["serial"]

    def page_after(self, serial, timeout=3.0):
        """The first page newer than serial once it has stayed for 150 ms
        (fcitx5 may send a page twice as it updates), or None."""
        deadline = time.monotonic() + timeout
        last = self.read()
        while last["serial"] <= serial or not last["page"]:
            if time.monotonic() > deadline:
                return None
            time.sleep(0.02)
            last = self.read()
        while time.monotonic() < deadline:
            time.sleep(0.15)
            now = self.read()
            if now["serial"] == last["serial"]:
                break
            last = now
        return last["page"] if last["page"] else None


def start_candidate_panel(d):
    """Takes fcitx5's candidate pages; call after start_fcitx5."""
    path = os.path.join(d.root, "candidates.json")
    d.spawn(["/usr/bin/python3", "-c", _PANEL, path], name="panel")
    wait_until(lambda: os.path.exists(path), 10, "the candidate panel")
    fcitx_ui = lambda: subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/controller",
         "org.fcitx.Fcitx.Controller1.CurrentUI"], capture_output=True, text=True, timeout=10,
        env=d.env).stdout
    wait_until(lambda: "kimpanel" in fcitx_ui(), 10, "fcitx5 to show its candidates on the panel")
    return CandidatePanel(d, path)


class PanelCandidates:
    """The candidate page fcitx5 shows now, from the panel, as a desktop's
    candidates() gives it (tests/wayland/native_learner.py)."""

    def __init__(self, panel):
        self.panel = panel

    def __call__(self):
        page = self.panel.read()
        return page["page"] if page["visible"] else []


def fcitx5_remote(d, *args):
    return subprocess.run(["fcitx5-remote", *args], capture_output=True, text=True, timeout=10,
                          env=d.env).stdout.strip()


def turn_fcitx5_pinyin_on(d):
    # Asked again until it holds: fcitx5 may not have the game's focus yet.
    wait_until(lambda: fcitx5_remote(d, "-o") == "" and fcitx5_remote(d) == "2", 10,
               "fcitx5's pinyin turned on", interval=0.3)


def fcitx5_context_focused(d, app_id, frontend):
    """Whether fcitx5 has the input context of the program `app_id` on
    `frontend` ("wayland": KWin's input method; "wayland_v2": wlroots')
    focused, as its debug report says."""
    report = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/controller",
                             "org.fcitx.Fcitx.Controller1.DebugInfo"], capture_output=True, text=True, timeout=10,
                            env=d.env).stdout
    return re.search(rf"program:{re.escape(app_id)} frontend:{re.escape(frontend)} \S* focus:1", report) is not None


def wait_fcitx5_takes_keys(d, app_id, frontend):
    """Returns once fcitx5 takes the keys of the game's focused text input.
    A compositor activates fcitx5 after the text input is enabled, and fcitx5
    then grabs the keyboard: keys sent before pass it by. Focused twice in a
    row, a quarter second apart, it has the keys."""
    def steady():
        if not fcitx5_context_focused(d, app_id, frontend):
            return False
        time.sleep(0.25)
        return fcitx5_context_focused(d, app_id, frontend)
    wait_until(steady, 5, "fcitx5 to take the answer box's keys")


# Qt's text-input-v3 log (qt.qpa.wayland.textinput): each commit of the
# client's state with its serial, and the compositor's answer, with the
# serial of the last commit it applied and Qt's own.
TEXT_INPUT_LOG = "qt.qpa.wayland.textinput.debug=true"
_TEXT_INPUT_COMMIT = re.compile(r"QWaylandTextInputv3::commit\(\) with serial (\d+)")
_TEXT_INPUT_DONE = re.compile(r"zwp_text_input_v3_done\(uint32_t\) with serial (\d+) (\d+)")
# Qt leaving the text input: the compositor's leave, or the game's restart.
_TEXT_INPUT_LEAVE = "zwp_text_input_v3_leave"


def text_input_applied(d):
    """Returns once the compositor has applied the last commit of the game's
    text input (a new game's restart of it, the box's state): keys the
    compositor takes from then on go to the input method it activated for
    that state."""
    def applied():
        log = d.log("typing-game")
        commits = list(_TEXT_INPUT_COMMIT.finditer(log))
        if not commits:
            return False
        last = commits[-1]
        return any(a == b == last.group(1) for a, b in _TEXT_INPUT_DONE.findall(log[last.end():]))
    wait_until(applied, 5, f"the compositor to apply the game's text input state (the game's log needs {TEXT_INPUT_LOG})")


# fcitx5's log of the Wayland input method frontend (fcitx5 --verbose=...):
# each activation by the compositor. fcitx5 grabs the keyboard and focuses
# its input context at the done that follows it, in the same dispatch.
FCITX5_WAYLAND_LOG = "--verbose=waylandim=5"
_FCITX5_ACTIVATE = re.compile(r"\bACTIVATE\b")


def fcitx5_activations(d):
    return len(_FCITX5_ACTIVATE.findall(d.log("fcitx5")))


def fcitx5_mark(d):
    """What fcitx5_takes_keys_again() compares with: taken before a new game."""
    return len(d.log("typing-game")), fcitx5_activations(d)


def fcitx5_takes_keys_again(d, app_id, frontend, marked):
    """Returns once fcitx5 takes the keys of the game's answer box after a new
    game (`marked`: fcitx5_mark() before it): where the game restarted the
    text input, the compositor has activated fcitx5 again; and fcitx5 has the
    game's input context focused. fcitx5 asks for the keyboard before it
    focuses the context, so keys sent from then on reach it. Needs the game's
    log with TEXT_INPUT_LOG and fcitx5 started with FCITX5_WAYLAND_LOG.
    (Debian 13's sway sends the text input no done for a client's commit, so
    the compositor's side is not waited for here.)"""
    log_length, activations = marked
    if _TEXT_INPUT_LEAVE in d.log("typing-game")[log_length:]:
        wait_until(lambda: fcitx5_activations(d) > activations, 5,
                   f"fcitx5 activated again (its log needs {FCITX5_WAYLAND_LOG})")
    wait_until(lambda: fcitx5_context_focused(d, app_id, frontend), 5, "fcitx5 to focus the answer box")
