r"""An X server and a fresh Wine prefix of the test's own, for the tests that
play the Windows game: Windows programs run under Wine on an Xvfb (no window
manager), driven from outside with xdotool and seen through xwd.

    with WineDesktop(work_dir) as d:      # Xvfb started, DISPLAY in d.env
        d.create_prefix()                 # wineboot -i in work_dir/prefix
        code, output = d.wine(["setup.exe", "/S"])  # runs to its end; exit code, output
        process = d.spawn_wine([...], "game")       # output in work_dir/game.log
        d.wait_wine_idle()                # wineserver -w: every process of the prefix ended
        d.xdotool("key", "End")
        image = d.screen(x, y, w, h)      # screen_pixels.Image
        d.save_screen("name")             # work_dir/name.png
        holder = d.offer_clipboard("字")  # on the X clipboard until holder ends
        d.clipboard()                     # the X clipboard's text
        with d.program_running(): ...     # a program of the prefix runs meanwhile
        d.windows_path("/tmp/x")          # Z:\tmp\x, as Wine's drive Z names it
        d.c_path(prefix_path)             # C:\users\..., for a path under drive_c
        d.reg_exists(key), d.reg_values(key)   # wine reg query / export
        d.reg_set(key, name, "N")         # wine reg add: a string value
        d.reg_set_dword(key, name, 144)   # wine reg add: a DWORD value
        d.start_session_bus()             # a D-Bus session bus, its address in d.env
        d.spawn(["fcitx5", "-D"], name="fcitx5")   # a Linux helper, output in work_dir/fcitx5.log
        d.set_wm_state(wid)               # WM_STATE on a top-level window, as a window manager sets it

On exit it kills what is left in the prefix (wineserver -k) and ends the
X server. Every Wine process gets WINEDEBUG=-all, no Mono or Gecko (the
network is closed) and no menu entries of the desktop's (winemenubuilder off:
the prefix's own Start Menu still gets the shortcuts), HOME and the XDG
folders inside work_dir, and none of the caller's QT_* variables (Wine passes
none to Windows programs anyway; WINEQT_NAME reaches them as QT_NAME).
"""

import contextlib
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import time

import screen_pixels
from failure import Failure, check

WINE_TOOLS = ("wine", "wineboot", "wineserver")
X_TOOLS = ("Xvfb",)
OTHER_TOOLS = ("xdotool", "xwininfo", "xwd", "convert", "xclip")


def read_line(fd, going_on=lambda: None):
    """What a child writes to a pipe up to its first newline or the pipe's
    end; going_on() may give up by raising. The pipe is closed after."""
    data = b""
    try:
        while not data.endswith(b"\n"):
            going_on()
            chunk = os.read(fd, 256)
            if not chunk:
                break
            data += chunk
    finally:
        os.close(fd)
    return data


def missing(tools):
    return [tool for tool in tools if shutil.which(tool) is None]


class WineDesktop:
    def __init__(self, work, screen="1024x768x24"):
        self.work = os.path.abspath(work)
        self.prefix = os.path.join(self.work, "prefix")
        self._screen = screen
        self._server = None
        self._logs = []
        self._children = []
        self.display = None
        self.env = None
        # Where the helpers of tests/support/input_method.py keep their files.
        self.root = self.work

    def __enter__(self):
        os.makedirs(self.work, exist_ok=True)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("QT_", "WINE", "XDG_")) and key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"), ("XDG_DATA_HOME", "home/.local/share"),
                         ("XDG_CACHE_HOME", "home/.cache"), ("XDG_RUNTIME_DIR", "runtime")):
            path = os.path.join(self.work, sub)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[var] = path
        env.update({
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            # xdotool reads the characters it types in the locale's encoding.
            "LC_ALL": "C.UTF-8",
            "LANG": "C.UTF-8",
        })
        self.env = env
        self._start_x()
        return self

    def _start_x(self):
        read_end, write_end = os.pipe()
        log = self._log_file("xvfb")
        self._server = subprocess.Popen(
            ["Xvfb", "-noreset", "-displayfd", str(write_end), "-screen", "0", self._screen, "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=log, stderr=log)
        os.close(write_end)
        deadline = time.monotonic() + 15

        def starting():
            if time.monotonic() > deadline or self._server.poll() is not None:
                raise Failure("Xvfb did not start: " + self.log("xvfb"))
        number = read_line(read_end, starting)
        check(number.strip().isdigit(), "Xvfb gave no display number: " + self.log("xvfb"))
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display

    def __exit__(self, *exc):
        if os.path.isdir(self.prefix):
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        for child in reversed(self._children):
            if child.poll() is None:
                child.kill()
            child.wait()
        self._children.clear()
        if self._server is not None and self._server.poll() is None:
            self._server.terminate()
            try:
                self._server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._server.kill()
                self._server.wait()
        for log in self._logs:
            log.close()
        self._logs.clear()
        return False

    def _log_file(self, name):
        log = open(os.path.join(self.work, name + ".log"), "wb")
        self._logs.append(log)
        return log

    def log(self, name):
        try:
            with open(os.path.join(self.work, name + ".log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    # Wine

    def create_prefix(self):
        """A fresh prefix: any earlier one in the work folder is removed first."""
        self.remove_prefix()
        log = os.path.join(self.work, "wineboot.log")
        with open(log, "wb") as out:
            code = subprocess.run(["wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                  timeout=300).returncode
        check(code == 0 and os.path.isdir(os.path.join(self.prefix, "drive_c", "windows")),
              f"wineboot -i failed with code {code}: {self.log('wineboot')[-2000:]}")
        self.wait_wine_idle()

    def remove_prefix(self):
        """Ends what runs in the prefix and removes it."""
        if os.path.isdir(self.prefix):
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
            self.wait_wine_idle()
            shutil.rmtree(self.prefix)

    def wine(self, argv, timeout=120, env=None, cwd=None):
        """Runs a Windows program to its end; (exit code, its output and errors).
        The output goes through a file: Wine's processes that outlive the
        program (the desktop process it may start) inherit its handles, and
        a pipe would not end while they run."""
        path = os.path.join(self.work, "wine-run.log")
        with open(path, "wb") as log:
            try:
                code = subprocess.run(["wine", *argv], env={**self.env, **(env or {})}, cwd=cwd,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=timeout).returncode
            except subprocess.TimeoutExpired:
                raise Failure(f"wine {' '.join(argv)} did not end within {timeout} s") from None
        with open(path, encoding="utf-8", errors="replace") as log:
            return code, log.read()

    def spawn_wine(self, argv, name, env=None, cwd=None):
        """Starts a Windows program, its output logged to work/<name>.log."""
        log = self._log_file(name)
        child = subprocess.Popen(["wine", *argv], env={**self.env, **(env or {})}, cwd=cwd, stdin=subprocess.DEVNULL,
                                 stdout=log, stderr=log)
        self._children.append(child)
        return child

    def spawn(self, argv, name, env=None):
        """Starts a program of this system (a daemon the test needs), its
        output logged to work/<name>.log; ended on exit."""
        log = self._log_file(name)
        child = subprocess.Popen(argv, env={**self.env, **(env or {})}, stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=log)
        self._children.append(child)
        return child

    def start_session_bus(self):
        """A D-Bus session bus of the test's own; its address goes into env."""
        read_end, write_end = os.pipe()
        log = self._log_file("dbus")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                               env=self.env, pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self._children.append(bus)
        os.close(write_end)
        address = read_line(read_end)
        check(address.strip(), f"dbus-daemon gave no address: {self.log('dbus')}")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address.decode().strip()

    @contextlib.contextmanager
    def program_running(self):
        """A Windows program (cmd waiting for a key) running while the block
        runs: Wine's desktop process, which serves the Windows clipboard to
        X clients, lives only while a program of the prefix runs."""
        log = self._log_file("keeper")
        keeper = subprocess.Popen(["wine", "cmd", "/c", "pause"], env=self.env, stdin=subprocess.PIPE, stdout=log,
                                  stderr=log)
        self._children.append(keeper)
        try:
            yield keeper
        finally:
            keeper.stdin.close()
            try:
                keeper.wait(timeout=30)
            except subprocess.TimeoutExpired:
                keeper.kill()
                keeper.wait()

    def wait_wine_idle(self, timeout=180):
        """Waits until every process of the prefix has ended and the wineserver with them."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the prefix's processes did not end within {timeout} s") from None

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def user_folder(self):
        """The prefix's user profile folder (drive_c/users/<name>)."""
        users = self.drive_c("users")
        names = [name for name in os.listdir(users) if name != "Public" and os.path.isdir(os.path.join(users, name))]
        check(len(names) == 1, f"the prefix has the user folders {names}, not one")
        return os.path.join(users, names[0])

    def c_path(self, path):
        """A path under drive_c as Windows names it."""
        relative = os.path.relpath(path, self.drive_c())
        check(not relative.startswith(".."), f"{path} is not on drive C")
        return "C:\\" + relative.replace("/", "\\")

    @staticmethod
    def windows_path(path):
        """Any path of this system as Wine's drive Z names it."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def reg_set(self, key, name, value):
        """Sets a string value in the prefix's registry."""
        code, output = self.wine(["reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"], timeout=60)
        check(code == 0, f"reg add {key} /v {name} failed with code {code}: {output[-2000:]}")

    def reg_set_dword(self, key, name, value):
        """Sets a DWORD value in the prefix's registry."""
        code, output = self.wine(["reg", "add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f"],
                                 timeout=60)
        check(code == 0, f"reg add {key} /v {name} failed with code {code}: {output[-2000:]}")

    def reg_exists(self, key):
        code, _ = self.wine(["reg", "query", key], timeout=60)
        return code == 0

    def reg_values(self, key):
        """The string values of a registry key, by name ("" for the default value)."""
        path = os.path.join(self.work, "exported.reg")
        if os.path.exists(path):
            os.remove(path)
        code, output = self.wine(["reg", "export", key, self.windows_path(path), "/y"], timeout=60)
        check(code == 0 and os.path.exists(path), f"reg export {key} failed with code {code}: {output[-2000:]}")
        with open(path, "rb") as f:
            data = f.read()
        text = data.decode("utf-16") if data.startswith((b"\xff\xfe", b"\xfe\xff")) else data.decode("utf-8")
        return parse_reg_strings(text)

    # X

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                                timeout=30)
        if result.returncode != 0:
            raise Failure(f"xdotool {' '.join(map(str, args))} failed: {result.stderr.strip()}")
        return result.stdout

    def window_geometry(self, wid):
        """(x, y, width, height) of an X window on the screen."""
        out = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env, capture_output=True, text=True,
                             timeout=10).stdout
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        try:
            return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                    int(values["Width"]), int(values["Height"]))
        except (KeyError, ValueError):
            raise Failure(f"xwininfo gave no geometry for window {wid}: {out!r}") from None

    def set_wm_state(self, wid):
        """Marks a top-level window as shown (WM_STATE NormalState), as a
        window manager does once it has mapped it: Wine's X11 driver takes the
        X focus of a window for the Windows focus only once it has that mark."""
        x11 = _xlib()
        display = x11.XOpenDisplay(self.display.encode())
        check(display, f"cannot open the display {self.display}")
        try:
            atom = x11.XInternAtom(display, b"WM_STATE", False)
            # NormalState, no icon window; format 32 takes C longs.
            state = (ctypes.c_long * 2)(1, 0)
            x11.XChangeProperty(display, int(wid), atom, atom, 32, 0, ctypes.cast(state, ctypes.c_void_p), 2)
            x11.XSync(display, False)
        finally:
            x11.XCloseDisplay(display)

    def move_pointer(self, x, y):
        # mousemove --sync waits for a motion event, which a pointer already
        # at the point never sends.
        location = dict(item.split(":") for item in self.xdotool("getmouselocation").split())
        if (int(location["x"]), int(location["y"])) != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def click(self, x, y):
        self.move_pointer(x, y)
        self.xdotool("click", "1")

    def screen(self, x, y, width, height):
        return screen_pixels.x_area(self.env, x, y, width, height)

    def save_screen(self, name):
        """The whole screen as work/<name>.png; its path."""
        path = os.path.join(self.work, name + ".png")
        width, height = (int(v) for v in self._screen.split("x")[:2])
        screen_pixels.save_x_area(self.env, 0, 0, width, height, path)
        return path

    def clipboard(self):
        """The X clipboard's text, as UTF-8, or None when it holds none."""
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env, capture_output=True,
                                timeout=10)
        return result.stdout.decode("utf-8", errors="replace") if result.returncode == 0 else None

    def offer_clipboard(self, text, timeout=5):
        """Puts text on the X clipboard and returns once it is there; the
        xclip process that holds it, to end once the text was taken."""
        holder = subprocess.Popen(["xclip", "-i", "-quiet", "-selection", "clipboard"], env=self.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._children.append(holder)
        holder.stdin.write(text.encode("utf-8"))
        holder.stdin.close()
        # xclip takes the selection once it has read all of its input.
        deadline = time.monotonic() + timeout
        while self.clipboard() != text:
            if holder.poll() is not None or time.monotonic() > deadline:
                raise Failure(f"xclip did not take the clipboard with {text!r} (code {holder.poll()})")
            time.sleep(0.02)
        return holder


def _xlib():
    """libX11 through ctypes, for a property xprop cannot set: it writes
    properties of the standard types only, and WM_STATE is of its own."""
    path = ctypes.util.find_library("X11")
    check(path, "libX11 is missing")
    x11 = ctypes.CDLL(path)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def parse_reg_strings(text):
    """The string values ("name"="value") of a .reg file's text."""
    values = {}
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("@="):
            name, rest = "", line[2:]
        elif line.startswith('"'):
            name, rest = _reg_string(line)
            if not rest.startswith("="):
                continue
            rest = rest[1:]
        else:
            continue
        if rest.startswith('"'):
            values[name], _ = _reg_string(rest)
    return values


def _reg_string(text):
    """The quoted string at the start of text, unescaped, and what follows it."""
    out = []
    i = 1
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append(text[i + 1])
            i += 2
            continue
        if c == '"':
            return "".join(out), text[i + 1:]
        out.append(c)
        i += 1
    return "".join(out), ""
