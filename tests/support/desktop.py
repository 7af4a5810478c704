"""A private desktop for tests that drive the real typing-game from outside,
and for the benchmarks that play it (bench/perf_measure.py,
bench/frame_instructions.py).

Everything runs inside one `dbus-run-session`, on an Xvfb of its own (a free
display picked through -displayfd, no window manager), with fresh absolute
HOME and XDG_* directories. start_game runs the game with the accessibility
bridge always on, so its controls can be read through AT-SPI (Debian's
python3-pyatspi: run the tests with /usr/bin/python3); launch_game leaves it
as a player's desktop has it.

Usage (the whole API; it stays stable):

    import desktop

    def main(game_path):                 # runs inside the session
        with desktop.Desktop() as d:     # starts Xvfb, sets DISPLAY
            game = d.start_game(game_path, env={"QT_IM_MODULE": "fcitx"})
            game.focus()                 # pointer into the window, X focus
            game.click_start()           # the start button, button 1
            game.key("Return")           # xdotool key names
            game.type("中")              # xdotool type: one committed character
            record = game.control("record")
            desktop.wait_until(lambda: "游戏开始" in desktop.text(record()),
                               timeout=5, what="the reset text")
            game.screenshot("shot.png")  # the window's client area
            game.quit_by_escape()        # Esc must end it with exit code 0

    if __name__ == "__main__":
        desktop.run(main, sys.argv[1:])  # re-runs this script in the session

On the command line, `desktop.py PROGRAM [ARGS...]` runs a program on an Xvfb
and session bus of its own, with QT_QPA_PLATFORM=xcb, and exits with its code
(run_program): the way of the QtTest programs on X and of the shell tests.

Desktop
    run(main, args, tools=…, accessibility=True)
                               Outside the session: makes the fresh directories,
                               re-runs the calling script under dbus-run-session
                               and exits with its code. Inside: exits with
                               main(*args) (None counts as 0). Exits 77 (skip)
                               when a needed tool is missing (or pyatspi, unless
                               accessibility=False).
    Desktop(screen="1280x1024x24")
                               Context manager; on exit ends whatever it started.
                               Xvfb runs with -noreset: a server left without
                               clients would reset under the next one.
      .display                 ":N"
      .server                  the Xvfb's Popen (e.g. to read its CPU time)
      .root                    the fresh directory that holds HOME and XDG_*
      .env                     environment for children (DISPLAY, HOME, XDG_*)
      .spawn(argv, env=None, name=None) -> subprocess.Popen
                               a helper process (e.g. an input method daemon),
                               output logged to root/<name>.log, ended on exit
      .log(name) -> str        a log's content so far
      .set_xft_dpi(dpi)        Xft.dpi in the server's resources, as xrdb -merge
                               leaves it (None removes them); Qt scales by it
      .start_game(path, env=None, timeout=15) -> Game
                               QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 plus env;
                               waits until the window is visible and the game
                               shows on the accessibility bus
      .launch_game(path, env=None, wrapper=(), name="typing-game", game=None)
                               starts `wrapper` + path with env (output in the
                               log `name`) and returns game(desktop, process), a
                               Game by default, at once: no accessibility
                               bridge, no wait (.wid is None until wait_window)
Game
      .process, .wid           the Popen and the X window id
      .wait_window(timeout)    waits for the visible window captioned 打字游戏, sets .wid
      .geometry() -> (x, y, w, h)  client area on the screen
      .focus()                 xdotool mousemove --sync into the window, then
                               windowfocus --sync
      .click(x, y)             window-relative, button 1
      .click_start(scale=1)    START_BUTTON, for a game at QT_SCALE_FACTOR=scale
      .key(*names, delay_ms=50)  e.g. key("ctrl+shift+u"), key("End")
      .type(text, delay_ms=80)
      .wait_accessible(timeout)  waits until the game and its controls show on
                               the accessibility bus (start_game does it; for a
                               game launched without the bridge, once it is on)
      .app()                   the game's AT-SPI application object
      .control(kind) -> callable returning a fresh accessible each call:
          "window", "canvas", "start", "speed", "answer", "record", "instruction"
      .screenshot(path)        PNG of the client area (xwd + convert)
      .canvas_pixels()         the canvas's RGB bytes as the screen shows them
      .wait_exit(timeout) -> exit code (raises Failure on timeout)
      .quit_by_escape()        Esc, then a Failure unless exit code 0 within 10 s
WaylandDesktop(), WaylandGame  the same on a headless sway (wlroots) instead of
                               Xvfb, for a user other than root (sway refuses
                               root); run(main, args, WAYLAND_TOOLS). The game
                               runs as a native Wayland client. No pointer:
                               click(), click_start() and
                               hide_and_show() raise Failure.
                               Keys go through wtype's virtual keyboard, the
                               screen through grim. .tree() is the window's
                               node in sway's tree. XDG_SESSION_TYPE=wayland
                               and no QT_QPA_PLATFORM, as in a Wayland session.
GnomeDesktop(input_sources, settings), GnomeGame
                               a headless GNOME Shell (mutter) without X11, in
                               unsafe mode; run(main, args, GNOME_TOOLS). Its
                               input sources and gsettings are set before it
                               starts (the shell then starts IBus). Keys and
                               clicks through mutter's remote desktop session,
                               the window's place through the shell's Eval;
                               .eval(js), .candidates() (the shell's candidate
                               popup). In a chroot it starts a system bus and
                               moves systemd's empty seats folder away until
                               the end (the shell stops without logind there).
KwinDesktop(key_client, input_method), KwinGame
                               a virtual KWin without Xwayland, with
                               --inputmethod; run(main, args, KWIN_TOOLS).
                               Keys and clicks through key_client (the tests'
                               fake input client, tests/support/fake_input.c),
                               the window's place through a KWin script;
                               .send(command), .script(name, js).
                               Both run the game as a native Wayland client
                               (QT_QPA_PLATFORM=wayland); screenshots and
                               hide_and_show() raise Failure.
      evdev_keys(name)         an xdotool key name as Linux key codes
The window (logical pixels; without a window manager the window is
centred on the screen and its frame is its client area)
      WINDOW_TITLE, WINDOW_SIZE, CANVAS_SIZE (the window's left part)
      START_BUTTON             the start button's centre
      find_window(env=None) -> the visible window captioned WINDOW_TITLE, or None
Helpers
      text(acc) -> str         whole text of a Text control, or its name
      name(acc), description(acc)  read afresh, bypassing the AT-SPI cache
      press(acc)               runs the accessible's first action (a click)
      wait_until(predicate, timeout, what, interval=0.05) -> predicate's value
                               retries through bus errors; raises Failure
      Failure, check(condition, message)
                               raised on any failed wait or step (failure.py)
Beside it in tests/support: screen_pixels.py (pixels of a window or the
screen), record_text.py (the record's and the summary's text), player.py (a
learner at the game through an input method), edge_blocks.py (drawn at the
screen's pixels or stretched), input_method.py (real input methods).
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import screen_pixels
from failure import Failure, check

SKIP = 77
WINDOW_TITLE = "打字游戏"
WINDOW_SIZE = (546, 472)
CANVAS_SIZE = (272, 472)
START_BUTTON = (320, 48)  # the button spans 280..360 x 32..64
_SESSION_MARK = "TYPING_DESKTOP_ROOT"
_PROGRAM_MARK = "TYPING_DESKTOP_PROGRAM"
_TOOLS = ("Xvfb", "xdotool", "xwininfo", "xwd", "convert", "dbus-run-session")


class NotFound(Exception):
    """A control not (yet) on the accessibility bus; waits retry it."""


def run(main, args, tools=_TOOLS, accessibility=True):
    """Runs main(*args) inside a fresh session; see the module docstring.
    tools are the programs whose absence makes it a skip, as is pyatspi's
    when accessibility is true."""
    root = os.environ.get(_SESSION_MARK)
    if root:
        try:
            code = main(*args)
        except Failure as failure:
            print(f"FAIL: {failure}", flush=True)
            code = 1
        sys.exit(code or 0)

    missing = [tool for tool in tools if shutil.which(tool) is None]
    if accessibility:
        try:
            import pyatspi  # noqa: F401  (only checked here)
        except ImportError:
            missing.append("python3-pyatspi (use /usr/bin/python3)")
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (scripts/setup test installs them)")
        sys.exit(SKIP)

    root = tempfile.mkdtemp(prefix="typing-desktop-")
    env = _fresh_environment(root)
    try:
        code = subprocess.call(
            ["dbus-run-session", "--", sys.executable, os.path.abspath(sys.argv[0]), *args], env=env)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(code)


def run_program(argv):
    """Runs a program (a QtTest program, a shell test) on an Xvfb of its own
    with Qt's X11 platform, inside a session bus of its own where
    dbus-run-session is installed, and exits with its code; 77 (skip)
    without Xvfb. Unlike run() it keeps HOME, the locale and the rest of the
    caller's environment: only XDG_RUNTIME_DIR is a fresh directory and
    WAYLAND_DISPLAY is left out."""
    if not argv:
        sys.exit("usage: desktop.py PROGRAM [ARGS...]")
    if not os.environ.get(_PROGRAM_MARK):
        if shutil.which("Xvfb") is None:
            print("skipped: missing Xvfb (scripts/setup test installs it)", flush=True)
            sys.exit(SKIP)
        os.environ[_PROGRAM_MARK] = "1"
        # Qt looks for a session bus; without one it would start a stray daemon.
        if shutil.which("dbus-run-session"):
            os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                                           *argv])
    # Ended by a signal, the run still ends what it started.
    signal.signal(signal.SIGTERM, lambda number, _: sys.exit(128 + number))
    root = tempfile.mkdtemp(prefix="typing-xvfb-")
    os.environ[_SESSION_MARK] = root
    os.environ.pop("WAYLAND_DISPLAY", None)
    os.environ["XDG_RUNTIME_DIR"] = os.path.join(root, "runtime")
    os.mkdir(os.environ["XDG_RUNTIME_DIR"], mode=0o700)
    try:
        with Desktop() as d:
            program = subprocess.Popen(argv, env={**d.env, "QT_QPA_PLATFORM": "xcb"})
            try:
                code = program.wait()
            finally:
                if program.poll() is None:
                    program.terminate()
                    program.wait()
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        code = 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(code)


def _fresh_environment(root):
    # Absolute paths: tools such as fcitx5 fall back to defaults on relative ones.
    env = dict(os.environ)
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS",
                "AT_SPI_BUS_ADDRESS", "QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE",
                "SESSION_MANAGER"):
        env.pop(var, None)
    for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                     ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        path = os.path.join(root, sub)
        os.makedirs(path, mode=0o700)
        env[var] = path
    # xdotool reads the characters it types in the locale's encoding; a test may
    # still start the game itself under another locale.
    env["LC_ALL"] = "C.UTF-8"
    env[_SESSION_MARK] = root
    return env


def lines(acc):
    """An edit's text on the bus, line ends as "\n" whatever the control gives."""
    return text(acc).replace("\r\n", "\n")


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls predicate until it returns a true value, which it returns.

    Errors of the accessibility bus (an object gone stale, a slow reply) count
    as "not yet"; the last one is reported on timeout."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Failure:
            raise
        except Exception as error:  # the bus reports through many types
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Failure(f"timed out after {timeout} s waiting for {what}{detail}")
        time.sleep(interval)


def _fresh(acc):
    acc.clear_cache()
    return acc


def name(acc):
    return _fresh(acc).name or ""


def description(acc):
    return _fresh(acc).description or ""


def text(acc):
    """The whole text of a control with the Text interface, else its name."""
    try:
        t = acc.queryText()
    except NotImplementedError:
        return name(acc)
    return t.getText(0, -1)


def press(acc):
    action = acc.queryAction()
    if action.nActions < 1:
        raise Failure(f"{acc.getRoleName()} '{name(acc)}' has no action")
    action.doAction(0)


def _xdotool(*args):
    result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=20)
    if result.returncode != 0:
        raise Failure(f"xdotool {' '.join(map(str, args))} failed: {result.stderr.strip()}")
    return result.stdout


def find_window(env=None):
    """The id of the visible window captioned WINDOW_TITLE, or None."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                         capture_output=True, text=True, timeout=10, env=env).stdout.split()
    return out[0] if out else None


def _move_pointer(x, y):
    # mousemove --sync waits for a motion event, which a pointer already at
    # the point never sends: a second click on the same point would hang.
    location = dict(item.split(":") for item in _xdotool("getmouselocation").split())
    if (int(location["x"]), int(location["y"])) != (x, y):
        _xdotool("mousemove", "--sync", x, y)


class Desktop:
    def __init__(self, screen="1280x1024x24"):
        root = os.environ.get(_SESSION_MARK)
        if not root:
            raise Failure("Desktop() runs only inside desktop.run()")
        self.root = root
        self._screen = screen
        self._children = []
        self._logs = []
        self.display = None
        self.env = dict(os.environ)
        self.server = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.root, "xvfb.log"), "wb")
        self._logs.append(log)
        xvfb = subprocess.Popen(
            # -noreset: a server left without clients (a tool's query before
            # the game connects) does not reset under the game's first request.
            ["Xvfb", "-noreset", "-displayfd", str(write_end), "-screen", "0", self._screen, "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=log, stderr=log)
        self._children.append(xvfb)
        self.server = xvfb
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        # Xvfb writes the number and a line end once it accepts clients.
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                os.close(read_end)
                self.__exit__(None, None, None)
                raise Failure("Xvfb did not start: " + self.log("xvfb"))
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display
        self.env["DISPLAY"] = self.display
        return self

    def __exit__(self, *exc):
        for child in reversed(self._children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        self._children.clear()
        for log in self._logs:
            log.close()
        self._logs.clear()
        return False

    def spawn(self, argv, env=None, name=None):
        name = name or os.path.basename(argv[0])
        log = open(os.path.join(self.root, name + ".log"), "wb")
        self._logs.append(log)
        child = subprocess.Popen(argv, env={**self.env, **(env or {})}, stdout=log, stderr=log)
        self._children.append(child)
        return child

    def server_state(self):
        """Whether the X server still runs and takes a new client, for a failure's report."""
        if self.server is None:
            return "no X server of the test's own"
        if self.server.poll() is not None:
            return f"the X server ended with code {self.server.returncode}"
        try:
            taken = subprocess.run(["xdpyinfo"], env=self.env, capture_output=True, timeout=10).returncode == 0
        except (OSError, subprocess.TimeoutExpired):
            taken = False
        return "the X server runs and " + ("takes a new client" if taken else "does not take a new client")

    def log(self, name):
        try:
            with open(os.path.join(self.root, name + ".log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def set_xft_dpi(self, dpi):
        """The server's resources as xrdb -merge leaves them: Qt reads Xft.dpi there.
        None removes them."""
        resources = f"Xft.dpi:\t{dpi}\n" if dpi else ""
        argv = (["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", resources] if dpi
                else ["xprop", "-root", "-remove", "RESOURCE_MANAGER"])
        subprocess.run(argv, env=self.env, check=True, timeout=20)

    @staticmethod
    def _game(desktop, process):
        return Game(desktop, process)

    def launch_game(self, path, env=None, wrapper=(), name="typing-game", game=None):
        """The game started, not waited for; `game` makes the Game (the
        desktop's kind by default) from the desktop and the process."""
        process = self.spawn([*wrapper, path], env=env, name=name)
        return (game or self._game)(self, process)

    def start_game(self, path, env=None, timeout=15):
        retried = False
        while True:
            game = self.launch_game(path, env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", **(env or {})})
            process = game.process
            try:
                game._wait_ready(timeout)
                return game
            except Failure as failure:
                # On a loaded machine (the sanitizer build) the game's
                # connection to a fresh Xvfb can fail while the server runs
                # and takes other clients: the game is started once more,
                # and the test's output says so.
                if retried or not self._display_refused(process, str(failure)):
                    raise
            retried = True
            print("desktop: the game could not connect to an X server that takes new clients; "
                  "starting it once more", flush=True)

    def _display_refused(self, process, report):
        return (process.poll() is not None and "could not connect to display" in report
                and "takes a new client" in report)


# Where each control sits in the accessible tree: role, then a test on the
# accessible and its parent's role.
_CONTROLS = {
    "window": lambda acc, parent: parent == "application",
    "start": lambda acc, parent: acc.getRole() == _role("PUSH_BUTTON"),
    "speed": lambda acc, parent: acc.getRole() == _role("LABEL") and parent != "panel",
    "instruction": lambda acc, parent: acc.getRole() == _role("LABEL") and parent == "panel",
    "answer": lambda acc, parent: acc.getRole() == _role("TEXT") and parent == "panel",
    "record": lambda acc, parent: acc.getRole() == _role("TEXT") and parent != "panel",
}


def _role(name):
    import pyatspi
    return getattr(pyatspi, "ROLE_" + name)


class Game:
    def __init__(self, desktop, process):
        self.desktop = desktop
        self.process = process
        self.wid = None
        self._app = None

    def _alive(self):
        if self.process.poll() is not None:
            # The X server's log says whether the display went away under the game.
            raise Failure(f"the game ended with code {self.process.returncode}: "
                          + self.desktop.log("typing-game") + "\n" + self.desktop.server_state()
                          + "\nX server log:\n" + self.desktop.log("xvfb"))
        return True

    def wait_window(self, timeout):
        """Waits for the game's visible window; its id."""
        self.wid = wait_until(lambda: self._alive() and find_window(), timeout, "the game's window")
        return self.wid

    def _wait_ready(self, timeout):
        self.wait_window(timeout)
        self.wait_accessible(timeout)

    def wait_accessible(self, timeout):
        """Waits until the game and its controls show on the accessibility bus."""
        self._app = wait_until(lambda: self._alive() and self._find_app(), timeout,
                               "the game on the accessibility bus")
        wait_until(lambda: self._alive() and self.control("start")(), timeout,
                   "the game's controls on the accessibility bus")

    def _find_app(self):
        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def app(self):
        return self._app

    def control(self, kind):
        """A callable that looks the control up afresh each time it is called."""
        if kind == "canvas":
            return self._canvas
        test = _CONTROLS[kind]

        def find():
            found = self._search(self._app, "application", test)
            if found is None:
                raise NotFound(f"no {kind} control on the accessibility bus")
            return found
        return find

    def _search(self, acc, parent_role, test):
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is None:
                continue
            if test(child, parent_role):
                return child
            found = self._search(child, child.getRoleName(), test)
            if found is not None:
                return found
        return None

    def _canvas(self):
        # The canvas is the window's child that covers its left CANVAS_SIZE
        # pixels. Compared on the screen: Qt reports window coordinates as
        # screen coordinates.
        import pyatspi
        window = self.control("window")()
        origin = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        for i in range(window.childCount):
            child = window.getChildAtIndex(i)
            if child is None:
                continue
            extents = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if (extents.x - origin.x, extents.y - origin.y, extents.width, extents.height) == (0, 0, *CANVAS_SIZE):
                return child
        raise NotFound("no canvas on the accessibility bus")

    def geometry(self):
        out = subprocess.run(["xwininfo", "-id", str(self.wid)], capture_output=True, text=True,
                             timeout=10).stdout
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def focus(self):
        # Without a window manager the pointer must be over the window and the
        # X focus set directly; windowactivate needs a window manager.
        self._alive()
        x, y, w, h = self.geometry()
        _move_pointer(x + w // 2, y + 8)
        _xdotool("windowfocus", "--sync", self.wid)

    def click(self, x, y):
        self._alive()
        left, top, _, _ = self.geometry()
        _move_pointer(left + x, top + y)
        _xdotool("click", "1")

    def click_start(self, scale=1):
        """Clicks the start button of a game at QT_SCALE_FACTOR `scale`."""
        self.click(*(round(v * scale) for v in START_BUTTON))

    def key(self, *names, delay_ms=50):
        self._alive()
        _xdotool("key", "--delay", delay_ms, *names)

    def type(self, text, delay_ms=80):
        self._alive()
        _xdotool("type", "--delay", delay_ms, "--", text)

    def screenshot(self, path):
        x, y, w, h = self.geometry()
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        screen_pixels.save_x_area(self.desktop.env, x, y, w, h, path)

    def canvas_pixels(self):
        """The canvas's pixels as the screen shows them, as RGB bytes."""
        x, y, _, _ = self.geometry()
        return bytes(screen_pixels.x_area(self.desktop.env, x, y, *CANVAS_SIZE).rgb)

    def hide_and_show(self):
        """Unmaps and maps the window again, as minimising and restoring does:
        the X server then asks the game to repaint all of it."""
        self._alive()
        _xdotool("windowunmap", "--sync", self.wid)
        _xdotool("windowmap", "--sync", self.wid)

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game did not end within {timeout} s") from None

    def quit_by_escape(self):
        """Esc ends the game with exit code 0, as a player closes it."""
        self.key("Escape")
        code = self.wait_exit(10)
        check(code == 0, f"Esc ended the game with exit code {code}: "
              + self.desktop.log("typing-game")[-2000:])


WAYLAND_TOOLS = ("sway", "swaymsg", "wtype", "grim", "dbus-run-session")


def qt_has_wayland(platforms):
    """Whether Qt finds its Wayland platform: PLATFORMS is tests/support's
    qt_platforms, which lists the platforms of Qt's plugins from their
    metadata, whatever their files are called."""
    listed = subprocess.run([platforms], capture_output=True, text=True, check=True, timeout=30).stdout.split()
    return "wayland" in listed


class WaylandDesktop(Desktop):
    """A headless sway in place of Xvfb. It must not run as root."""

    @staticmethod
    def _game(desktop, process):
        return WaylandGame(desktop, process)

    def __enter__(self):
        runtime = self.env["XDG_RUNTIME_DIR"]
        # Without Xwayland: it would claim an X display number while another
        # test's Xvfb looks for a free one, and the game is to be a Wayland client.
        config = os.path.join(runtime, "sway.config")
        with open(config, "w") as f:
            f.write("xwayland disable\n")
        # Headless output, no input devices, software rendering: no GPU, no seat.
        sway = self.spawn(["sway", "-c", config], name="sway",
                          env={"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                               "WLR_RENDERER": "pixman"})

        def sockets():
            if sway.poll() is not None:
                raise Failure(f"sway ended with code {sway.returncode}: " + self.log("sway"))
            names = [n for n in os.listdir(runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in os.listdir(runtime) if n.startswith("sway-ipc.") and n.endswith(".sock")]
            return (names[0], ipc[0]) if names and ipc else None
        try:
            wayland, ipc = wait_until(sockets, 15, "sway's sockets")
        except Failure:
            self.__exit__(None, None, None)
            raise
        self.display = wayland
        for env in (os.environ, self.env):
            env["WAYLAND_DISPLAY"] = wayland
            env["SWAYSOCK"] = os.path.join(runtime, ipc)
            # As a Wayland login session has it: Qt then chooses its Wayland
            # platform by itself.
            env["XDG_SESSION_TYPE"] = "wayland"
            env.pop("QT_QPA_PLATFORM", None)
            env.pop("DISPLAY", None)
        try:
            self._plug_keyboard()
        except Failure:
            self.__exit__(None, None, None)
            raise
        return self

    def _plug_keyboard(self):
        """A keyboard that stays in the seat for the whole session, as a
        learner's does. The headless sway has no keyboard of its own, and
        the virtual keyboards of wtype and of an input method come and go:
        when the last one goes, the seat loses its keyboard, and clients see
        it leave and come back (Qt 6.11 then drops its focus object, and the
        input method's pre-edit goes nowhere). An idle wtype keeps its
        virtual keyboard until it ends."""
        def keyboards():
            return sum(1 for device in json.loads(self.swaymsg("-t", "get_inputs", "--raw"))
                       if device.get("type") == "keyboard")
        before = keyboards()
        keyboard = self.spawn(["wtype", "-s", str(2**31 - 1)], name="wtype-keyboard")
        wait_until(lambda: keyboard.poll() is None and keyboards() > before, 10,
                   "the session's keyboard in sway's seat")

    def swaymsg(self, *args):
        result = subprocess.run(["swaymsg", *args], capture_output=True, text=True, timeout=20,
                                env=self.env)
        if result.returncode != 0:
            raise Failure(f"swaymsg {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout


def _wtype_key(name):
    """An xdotool key name ("ctrl+shift+u", "Return") as wtype arguments."""
    *modifiers, key = name.split("+")
    modifiers = ["ctrl" if m == "control" else m for m in modifiers]
    return ([arg for m in modifiers for arg in ("-M", m)] + ["-k", key]
            + [arg for m in reversed(modifiers) for arg in ("-m", m)])


class WaylandGame(Game):
    def _wait_ready(self, timeout):
        def window():
            self._alive()
            node = self.tree()
            return node if node and node.get("visible") else None
        wait_until(window, timeout, "the game's window in sway's tree")
        self.wait_accessible(timeout)

    def tree(self):
        """The game's window node in sway's tree, or None."""
        def find(node):
            if node.get("pid") == self.process.pid:
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = find(child)
                if found:
                    return found
            return None
        return find(json.loads(self.desktop.swaymsg("-t", "get_tree", "--raw")))

    def geometry(self):
        node = self.tree()
        if node is None:
            raise Failure("the game's window is not in sway's tree")
        outer, inner = node["rect"], node["window_rect"]
        return (outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"], inner["height"])

    def focus(self):
        self._alive()
        if not self.tree().get("focused"):
            self.desktop.swaymsg(f"[pid={self.process.pid}]", "focus")
        wait_until(lambda: self.tree().get("focused"), 5, "the keyboard focus on the game's window")

    def click(self, x, y):
        raise Failure("no pointer on the headless compositor: use keys")

    def key(self, *names, delay_ms=50):
        # wtype makes a new virtual keyboard each run; a key pressed at once
        # would be down when the compositor sends the keyboard's enter, and a
        # key held at enter is not a press. The pauses around the keys avoid it.
        self._alive()
        argv = ["wtype", "-s", "400"]
        for i, name in enumerate(names):
            if i:
                argv += ["-s", str(delay_ms)]
            argv += _wtype_key(name)
        argv += ["-s", "400"]
        result = subprocess.run(argv, capture_output=True, text=True, timeout=60, env=self.desktop.env)
        if result.returncode != 0:
            raise Failure(f"{' '.join(argv)} failed: {result.stderr.strip()}")

    def type(self, text, delay_ms=80):
        self._alive()
        subprocess.run(["wtype", "-s", "400", "-d", str(delay_ms), "--", text, "-s", "400"],
                       check=True, timeout=60, env=self.desktop.env)

    def screenshot(self, path):
        x, y, w, h = self.geometry()
        subprocess.run(["grim", "-g", f"{x},{y} {w}x{h}", path], check=True, timeout=30,
                       env=self.desktop.env)

    def canvas_pixels(self):
        x, y, _, _ = self.geometry()
        image = screen_pixels.grim_area(self.desktop.env, x, y, *CANVAS_SIZE)
        check((image.width, image.height) == CANVAS_SIZE,
              f"grim gave the canvas as {image.width}x{image.height} pixels")
        return bytes(image.rgb)

    def hide_and_show(self):
        raise Failure("no way to unmap a window on the headless compositor here")


# Linux input event codes (linux/input-event-codes.h) for the key names the
# tests use, as compositors other than wlroots take them.
_EVDEV_KEYS = {
    **{letter: code for letter, code in zip(
        "qwertyuiop", range(16, 26))},
    **{letter: code for letter, code in zip("asdfghjkl", range(30, 39))},
    **{letter: code for letter, code in zip("zxcvbnm", range(44, 51))},
    **{str(digit): 2 + (digit - 1) % 10 for digit in range(10)},
    "Escape": 1, "minus": 12, "equal": 13, "BackSpace": 14, "Tab": 15, "Return": 28,
    "ctrl": 29, "shift": 42, "space": 57, "Home": 102, "Page_Up": 104, "End": 107,
    "Page_Down": 109,
}
BUTTON_LEFT = 0x110


def evdev_keys(name):
    """An xdotool key name ("Return", "ctrl+shift+u") as Linux key codes,
    modifiers first."""
    try:
        return [_EVDEV_KEYS["ctrl" if part == "control" else part] for part in name.split("+")]
    except KeyError as error:
        raise Failure(f"no key code for {error} in {name!r}") from None


GNOME_TOOLS = ("gnome-shell", "gsettings", "dbus-run-session")


class GnomeDesktop(Desktop):
    """A headless GNOME Shell (mutter) in place of Xvfb, without X11, in
    unsafe mode: the test reads the shell's state through org.gnome.Shell.Eval.
    Keys and the pointer go through mutter's remote desktop session
    (org.gnome.Mutter.RemoteDesktop). `input_sources` are the shell's input
    sources, e.g. [("ibus", "libpinyin")]: the shell starts ibus-daemon and
    selects the first; `settings` are (schema, key, value) set before the
    shell starts. The game runs as a native Wayland client."""

    def __init__(self, input_sources=(), settings=(), screen="1280x1024"):
        super().__init__()
        self._sources = list(input_sources)
        self._settings = list(settings)
        self._monitor = screen
        self._bus = None
        self._remote = None
        self._own_system_bus = False
        self._seats_hidden = False

    @staticmethod
    def _game(desktop, process):
        return GnomeGame(desktop, process)

    _SYSTEM_BUS = "/run/dbus/system_bus_socket"

    @classmethod
    def _system_bus_answers(cls):
        import socket
        with socket.socket(socket.AF_UNIX) as probe:
            try:
                probe.connect(cls._SYSTEM_BUS)
                return True
            except OSError:
                return False

    def _system_bus(self):
        # The shell asks the system bus for logind, accounts and the like; a
        # chroot has none running. One started here is ended on exit and its
        # socket removed.
        if self._system_bus_answers():
            return
        os.makedirs(os.path.dirname(self._SYSTEM_BUS), exist_ok=True)
        if os.path.exists(self._SYSTEM_BUS):
            os.unlink(self._SYSTEM_BUS)  # left by a bus that is gone
        bus = self.spawn(["dbus-daemon", "--system", "--nofork", "--nopidfile"], name="system-bus")
        self._own_system_bus = True
        wait_until(lambda: bus.poll() is not None or self._system_bus_answers(), 10, "the system bus")
        check(bus.poll() is None, "the system bus ended: " + self.log("system-bus"))

    _SEATS = "/run/systemd/seats"

    def _hide_stale_seats(self):
        """Where logind does not answer (a chroot), systemd's empty seats
        folder is moved out of the way until the end: the shell takes it for
        logind's and stops when logind is not on the bus."""
        if not os.path.isdir(self._SEATS) or os.listdir(self._SEATS):
            return
        ping = subprocess.run(["dbus-send", "--system", "--print-reply", "--reply-timeout=3000",
                               "--dest=org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.DBus.Peer.Ping"], capture_output=True, timeout=10)
        if ping.returncode != 0:
            check(os.geteuid() == 0, f"logind does not answer and {self._SEATS} exists: GNOME Shell would stop "
                  "at its start; as root the test moves that folder away while it runs")
            os.rmdir(self._SEATS)
            self._seats_hidden = True

    def gsettings(self, schema, key, value):
        subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True, timeout=20)

    def __enter__(self):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio
        self._system_bus()
        self._hide_stale_seats()
        sources = "[" + ", ".join(f"('{kind}', '{name}')" for kind, name in self._sources) + "]"
        self.gsettings("org.gnome.desktop.input-sources", "sources", sources)
        self.gsettings("org.gnome.desktop.input-sources", "mru-sources", sources)
        # A pointer in the top left corner would open the overview, whose
        # search then takes the keys.
        self.gsettings("org.gnome.desktop.interface", "enable-hot-corners", "false")
        for setting in self._settings:
            self.gsettings(*setting)
        wayland = "wayland-typing"
        shell = self.spawn(["gnome-shell", "--headless", "--wayland", "--no-x11", "--unsafe-mode",
                            "--wayland-display", wayland, "--virtual-monitor", self._monitor], name="gnome-shell")
        self._bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        try:
            def up():
                if shell.poll() is not None:
                    return True
                try:
                    return self.eval("true") == "true"
                except Failure:  # not on the bus yet
                    return False
            wait_until(up, 60, "GNOME Shell on the session bus")
            if shell.poll() is not None:
                raise Failure(f"gnome-shell ended with code {shell.returncode}: " + self.log("gnome-shell")[-3000:])
            # It starts with the overview shown, once its start-up animation
            # is over; the overview keeps the keys until it is hidden.
            wait_until(lambda: self.eval("Main.layoutManager._startingUp") == "false", 30, "the shell's start-up")
            wait_until(lambda: self.eval("Main.overview.hide(), Main.modalCount") == "0", 10,
                       "the overview hidden and no modal grab")
            session = self.call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                "org.gnome.Mutter.RemoteDesktop", "CreateSession", None, "(o)")[0]
            self._remote = session
            self.call("org.gnome.Mutter.RemoteDesktop", session, "org.gnome.Mutter.RemoteDesktop.Session",
                      "Start", None, None)
            # The session makes its virtual keyboard and pointer at their
            # first event: a Shift and a move now give the seat both before
            # the game binds it.
            self.remote("NotifyKeyboardKeycode", "(ub)", _EVDEV_KEYS["shift"], True)
            self.remote("NotifyKeyboardKeycode", "(ub)", _EVDEV_KEYS["shift"], False)
            self.remote("NotifyPointerMotionRelative", "(dd)", 1.0, 1.0)
            wait_until(lambda: self.eval("global.stage.get_context().get_backend().get_default_seat()"
                                         ".list_devices().length") == "2", 5, "the virtual keyboard and pointer")
        except Failure:
            self.__exit__(None, None, None)
            raise
        self.display = wayland
        for env in (os.environ, self.env):
            env["WAYLAND_DISPLAY"] = wayland
            env["XDG_SESSION_TYPE"] = "wayland"
            env["QT_QPA_PLATFORM"] = "wayland"
            env.pop("DISPLAY", None)
        return self

    def call(self, name, path, interface, method, args, reply):
        from gi.repository import GLib
        try:
            result = self._bus.call_sync(name, path, interface, method, args,
                                         GLib.VariantType(reply) if reply else None, 0, 20000, None)
        except GLib.Error as error:
            raise Failure(f"{interface}.{method} failed: {error.message}") from None
        return result.unpack() if result is not None else None

    def eval(self, code):
        """The JSON of a JavaScript expression evaluated in the shell."""
        from gi.repository import GLib
        ok, value = self.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                              GLib.Variant("(s)", (code,)), "(bs)")
        if not ok:
            raise Failure(f"the shell could not evaluate {code!r}: {value}")
        return value

    def remote(self, method, signature, *args):
        from gi.repository import GLib
        self.call("org.gnome.Mutter.RemoteDesktop", self._remote, "org.gnome.Mutter.RemoteDesktop.Session",
                  method, GLib.Variant(signature, args), None)

    def candidates(self):
        """The candidates the shell's input method popup shows now."""
        return json.loads(self.eval(
            "(() => { const find = a => a._candidateBoxes ? a"
            " : a.get_children().reduce((found, child) => found ?? find(child), null);"
            " const area = find(global.stage);"
            " return area?.visible ? area._candidateBoxes.filter(b => b.visible).map(b => b._candidateLabel.text)"
            " : []; })()"))

    def __exit__(self, *exc):
        if self._remote is not None:
            try:
                self.remote("Stop", "()")
            except Failure:
                pass
            self._remote = None
        super().__exit__(*exc)
        if self._own_system_bus and os.path.exists(self._SYSTEM_BUS):
            os.unlink(self._SYSTEM_BUS)
        self._own_system_bus = False
        if self._seats_hidden:
            os.makedirs(self._SEATS, mode=0o755, exist_ok=True)
            self._seats_hidden = False
        return False


class GnomeGame(Game):
    def _window(self):
        return json.loads(self.desktop.eval(
            f"(w => w ? [w.get_frame_rect().x, w.get_frame_rect().y, w.get_frame_rect().width,"
            f" w.get_frame_rect().height, w.has_focus()] : null)"
            f"(global.display.list_all_windows().find(w => w.get_pid() === {self.process.pid}))"))

    def _wait_ready(self, timeout):
        wait_until(lambda: self._alive() and self._window(), timeout, "the game's window in the shell")
        self.wait_accessible(timeout)

    def geometry(self):
        """The client area on the screen: the frame less the decoration Qt
        draws itself, whose sides and bottom are as wide as each other."""
        window = self._window()
        if window is None:
            raise Failure("the game's window is not in the shell")
        x, y, w, h, _ = window
        side = (w - WINDOW_SIZE[0]) // 2
        return (x + side, y + h - side - WINDOW_SIZE[1], *WINDOW_SIZE)

    def focus(self):
        self._alive()
        self.desktop.eval(f"global.display.list_all_windows().find(w => w.get_pid() === {self.process.pid})"
                          ".activate(global.display.get_current_time_roundtrip())")
        wait_until(lambda: self._window()[4], 5, "the keyboard focus on the game's window")

    def click(self, x, y):
        self._alive()
        left, top, _, _ = self.geometry()
        # Relative motion only (absolute needs a screen cast stream): first
        # into the top left corner, then to the point.
        self.desktop.remote("NotifyPointerMotionRelative", "(dd)", -10000.0, -10000.0)
        self.desktop.remote("NotifyPointerMotionRelative", "(dd)", float(left + x), float(top + y))
        time.sleep(0.1)
        for pressed in (True, False):
            self.desktop.remote("NotifyPointerButton", "(ib)", BUTTON_LEFT, pressed)
            time.sleep(0.05)

    def key(self, *names, delay_ms=50):
        self._alive()
        for i, name in enumerate(names):
            if i:
                time.sleep(delay_ms / 1000)
            codes = evdev_keys(name)
            for code in codes:
                self.desktop.remote("NotifyKeyboardKeycode", "(ub)", code, True)
            for code in reversed(codes):
                self.desktop.remote("NotifyKeyboardKeycode", "(ub)", code, False)
        time.sleep(0.05)

    def type(self, text, delay_ms=80):
        raise Failure("no typing of text through the remote desktop session: use keys")

    def screenshot(self, path):
        raise Failure("no screenshot of the headless shell here")

    def canvas_pixels(self):
        raise Failure("no screenshot of the headless shell here")

    def hide_and_show(self):
        raise Failure("no way to unmap a window on the headless shell here")


KWIN_TOOLS = ("kwin_wayland", "dbus-run-session")


class KwinDesktop(Desktop):
    """A virtual KWin (kwin_wayland --virtual) in place of Xvfb, without
    Xwayland. `input_method` is the program KWin starts as its input method
    (--inputmethod). Keys and the pointer go through `key_client`, the tests'
    client of KWin's fake input protocol (tests/support/fake_input.c); the
    window's place comes from a KWin script. The game runs as a native
    Wayland client."""

    def __init__(self, key_client, input_method=None, screen=(1280, 1024)):
        super().__init__()
        self._key_client_path = key_client
        self._input_method = input_method
        self._size = screen
        self._keys = None

    @staticmethod
    def _game(desktop, process):
        return KwinGame(desktop, process)

    def __enter__(self):
        runtime = self.env["XDG_RUNTIME_DIR"]
        wayland = "wayland-typing"
        argv = ["kwin_wayland", "--virtual", "--width", str(self._size[0]), "--height", str(self._size[1]),
                "--socket", wayland]
        if self._input_method:
            argv += ["--inputmethod", self._input_method]
        # Without the checks any client may use KWin's restricted protocols
        # (fake input among them), as the tests' key client does.
        kwin = self.spawn(argv, name="kwin", env={"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1",
                                                 "QT_LOGGING_RULES": "kwin_scripting=true"})
        try:
            wait_until(lambda: kwin.poll() is not None or os.path.exists(os.path.join(runtime, wayland)), 30,
                       "KWin's socket")
            if kwin.poll() is not None:
                raise Failure(f"kwin_wayland ended with code {kwin.returncode}: " + self.log("kwin")[-3000:])
            for env in (os.environ, self.env):
                env["WAYLAND_DISPLAY"] = wayland
                env["XDG_SESSION_TYPE"] = "wayland"
                env["QT_QPA_PLATFORM"] = "wayland"
                env.pop("DISPLAY", None)
            self._keys = subprocess.Popen([self._key_client_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          text=True, env=self.env)
            self._children.append(self._keys)
            self._answer("the key client's start")
        except Failure:
            self.__exit__(None, None, None)
            raise
        self.display = wayland
        return self

    def _answer(self, what):
        line = self._keys.stdout.readline().strip()
        if line != "ok":
            raise Failure(f"the key client failed at {what}: {line or 'it ended'}")

    def send(self, command):
        """One command to the key client (see fake_input.c), answered once
        KWin has handled it."""
        self._keys.stdin.write(command + "\n")
        self._keys.stdin.flush()
        self._answer(command)

    def script(self, name, code):
        """Runs a KWin script; what it print()s lands in KWin's log. Gives
        the log's length before the run."""
        path = os.path.join(self.root, name + ".js")
        with open(path, "w", encoding="utf-8") as f:
            f.write(code)
        before = len(self.log("kwin"))
        reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                                "org.kde.kwin.Scripting.loadScript", "string:" + path, "string:" + name],
                               capture_output=True, text=True, timeout=20, env=self.env)
        check(reply.returncode == 0, f"KWin did not load the script {name}: {reply.stderr.strip()}")
        number = reply.stdout.split()[-1]
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                        f"/Scripting/Script{number}", "org.kde.kwin.Script.run"],
                       capture_output=True, text=True, timeout=20, env=self.env, check=True)
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                        "org.kde.kwin.Scripting.unloadScript", "string:" + name],
                       capture_output=True, text=True, timeout=20, env=self.env)
        return before


class KwinGame(Game):
    def _window(self):
        """[x, y, width, height, active] of the game's frame, or None."""
        import re
        mark = f"typing-window-{time.monotonic_ns()}"
        before = self.desktop.script(mark, (
            "const w = workspace.windowList().find(w => w.pid === %d);"
            "print('%s ' + JSON.stringify(w ? [w.frameGeometry.x, w.frameGeometry.y, w.frameGeometry.width,"
            " w.frameGeometry.height, workspace.activeWindow === w] : null));") % (self.process.pid, mark))
        found = wait_until(lambda: re.search(re.escape(mark) + r" (.*)", self.desktop.log("kwin")[before:]), 5,
                           "the KWin script's answer")
        return json.loads(found.group(1))

    def _wait_ready(self, timeout):
        wait_until(lambda: self._alive() and self._window(), timeout, "the game's window in KWin")
        self.wait_accessible(timeout)

    def geometry(self):
        """The client area on the screen: the frame less the decoration Qt
        draws itself, whose sides and bottom are as wide as each other."""
        window = self._window()
        if window is None:
            raise Failure("the game's window is not in KWin")
        x, y, w, h, _ = window
        side = (w - WINDOW_SIZE[0]) // 2
        return (x + side, y + h - side - WINDOW_SIZE[1], *WINDOW_SIZE)

    def focus(self):
        self._alive()
        mark = f"typing-focus-{time.monotonic_ns()}"
        self.desktop.script(mark, "workspace.activeWindow = workspace.windowList().find(w => w.pid === %d);"
                            % self.process.pid)
        wait_until(lambda: self._window()[4], 5, "the keyboard focus on the game's window")

    def click(self, x, y):
        self._alive()
        left, top, _, _ = self.geometry()
        self.desktop.send(f"move {left + x} {top + y}")
        time.sleep(0.1)
        for pressed in (1, 0):
            self.desktop.send(f"button {BUTTON_LEFT} {pressed}")
            time.sleep(0.05)

    def key(self, *names, delay_ms=50):
        self._alive()
        for i, name in enumerate(names):
            if i:
                time.sleep(delay_ms / 1000)
            codes = evdev_keys(name)
            for code in codes:
                self.desktop.send(f"key {code} 1")
            for code in reversed(codes):
                self.desktop.send(f"key {code} 0")
        time.sleep(0.05)

    def type(self, text, delay_ms=80):
        raise Failure("no typing of text through KWin's fake input: use keys")

    def screenshot(self, path):
        raise Failure("no screenshot of the virtual KWin here")

    def canvas_pixels(self):
        raise Failure("no screenshot of the virtual KWin here")

    def hide_and_show(self):
        raise Failure("no way to unmap a window on the virtual KWin here")


if __name__ == "__main__":
    run_program(sys.argv[1:])
