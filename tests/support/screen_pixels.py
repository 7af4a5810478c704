"""Pixels as a display server shows them, for the desktop tests and the
benchmarks: a window or a rectangle of an X server's screen (xwd, converted
by ImageMagick), a rectangle of a wlroots compositor's (grim's PPM), and the
X server's screen read in-process through libX11 (XScreen), which costs the
game under measure nothing.

    image = screen_pixels.x_window(game)          # the window's client area
    image = screen_pixels.x_area(env, x, y, w, h)  # a rectangle of the screen
    screen_pixels.save_x_area(env, x, y, w, h, "shot.png")
    image = screen_pixels.grim_area(env, x, y, w, h)
    image.rgb, image.width, image.height           # RGB bytes, row by row
"""

import ctypes
import subprocess

from failure import Failure, check


class Image:
    """RGB bytes of a rectangle, row by row; `rgb` may be changed in place."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = bytearray(rgb)
        check(len(self.rgb) == width * height * 3,
              f"an image of {width}x{height} pixels came with {len(self.rgb)} bytes")

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def ink(self, left, top, width, height, table):
        """Per row of the rectangle, the first and last column of ink, or
        None; table maps a colour byte to 1 where it is ink (ink_table)."""
        rows = []
        for y in range(top, top + height):
            start = (y * self.width + left) * 3
            marks = self.rgb[start:start + width * 3].translate(table)
            first = marks.find(1)
            rows.append(None if first < 0 else (first // 3, marks.rfind(1) // 3))
        return rows

    def ink_box(self):
        """The box of the pixels that are not black, as (left, top, width, height), or None."""
        lit = [(i // 3 % self.width, i // 3 // self.width) for i in range(0, len(self.rgb), 3)
               if self.rgb[i] or self.rgb[i + 1] or self.rgb[i + 2]]
        if not lit:
            return None
        xs, ys = [x for x, _ in lit], [y for _, y in lit]
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def blank(self, left, top, width, height):
        """Blackens a rectangle, e.g. a part that changes with time."""
        for y in range(top, top + height):
            start = (y * self.width + left) * 3
            self.rgb[start:start + width * 3] = bytes(width * 3)

    def differences(self, other):
        """How many pixels differ from those of an image of the same size."""
        check((self.width, self.height) == (other.width, other.height), "the images differ in size")
        return sum(1 for i in range(0, len(self.rgb), 3) if self.rgb[i:i + 3] != other.rgb[i:i + 3])

    def save(self, path):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-", path],
                       input=bytes(self.rgb), check=True, timeout=30)


def ink_table(is_ink):
    """A table for Image.ink: 1 for the colour bytes that are ink."""
    return bytes(1 if is_ink(value) else 0 for value in range(256))


def _xwd(target, env):
    shot = subprocess.run(["xwd", *target, "-silent"], capture_output=True, timeout=20, env=env)
    if shot.returncode != 0:
        raise Failure("xwd failed: " + shot.stderr.decode(errors="replace"))
    return shot.stdout


def x_window(game):
    """The client area of the game's X window (game.wid) as the X server shows it."""
    dump = _xwd(["-id", str(game.wid)], game.desktop.env)
    _, _, width, height = game.geometry()
    rgb = subprocess.run(["convert", "xwd:-", "rgb:-"], input=dump, capture_output=True, check=True,
                         timeout=30).stdout
    check(len(rgb) == width * height * 3, "the window's image has an unexpected size")
    return Image(width, height, rgb)


def x_area(env, x, y, width, height):
    """A rectangle of the X server's screen."""
    rgb = subprocess.run(["convert", "xwd:-", "-crop", f"{width}x{height}+{x}+{y}", "+repage", "rgb:-"],
                         input=_xwd(["-root"], env), capture_output=True, check=True, timeout=30).stdout
    return Image(width, height, rgb)


def save_x_area(env, x, y, width, height, path):
    """A rectangle of the X server's screen saved as a PNG image."""
    subprocess.run(["convert", "xwd:-", "-crop", f"{width}x{height}+{x}+{y}", "+repage", "png:" + path],
                   input=_xwd(["-root"], env), check=True, timeout=30)


def ppm(data):
    """(width, height, RGB bytes) of a binary PPM image at 8 bits a colour."""
    fields, offset = [], 0
    while len(fields) < 4:  # P6, width, height, maximum, then one whitespace byte
        while data[offset:offset + 1].isspace():
            offset += 1
        end = offset
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[offset:end])
        offset = end
    if fields[0] != b"P6" or not fields[1].isdigit() or not fields[2].isdigit() or fields[3] != b"255":
        raise Failure(f"grim gave an unexpected image header {fields}")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[offset + 1:offset + 1 + width * height * 3]


def grim_area(env, x, y, width, height):
    """A rectangle of a wlroots compositor's layout (logical pixels), in the
    output's own pixels: at an output scale of 2, twice as wide and high."""
    shot = subprocess.run(["grim", "-g", f"{x},{y} {width}x{height}", "-t", "ppm", "-"],
                          capture_output=True, timeout=30, env=env)
    if shot.returncode != 0:
        raise Failure("grim failed: " + shot.stderr.decode(errors="replace"))
    return Image(*ppm(shot.stdout))


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XScreen:
    """The X server's screen through a libX11 connection of this process:
    pixels read without starting a process."""
    Z_PIXMAP = 2

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure(f"cannot open display {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def pixels(self, x, y, width, height):
        """The 32-bit pixels of a rectangle of the screen, row by row."""
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, 0xFFFFFFFF, self.Z_PIXMAP)
        if not image:
            raise Failure("XGetImage failed")
        try:
            info = image.contents
            if info.bits_per_pixel != 32:
                raise Failure("the screen must be 24/32 bits deep")
            data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
            stride = info.bytes_per_line // 4
            words = memoryview(data).cast("I")
            return [words[row * stride: row * stride + width] for row in range(height)]
        finally:
            self.x11.XDestroyImage(image)

    def close(self):
        self.x11.XCloseDisplay(self.display)
