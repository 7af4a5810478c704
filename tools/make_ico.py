#!/usr/bin/env python3
"""Makes the Windows icon (.ico) of the game from its SVG.

Usage: tools/make_ico.py ICON.svg OUT.ico

Each size Windows asks for (title bar and taskbar at 100-200 % scale, the
Start menu, Explorer's views) is rendered from the SVG by rsvg-convert and
stored as a PNG entry, which Windows reads since Vista.
"""

import struct
import subprocess
import sys

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def render(svg, size):
    png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), svg],
                         capture_output=True, check=True).stdout
    assert png.startswith(PNG_SIGNATURE), "rsvg-convert gave no PNG"
    width, height = struct.unpack(">II", png[16:24])
    assert (width, height) == (size, size), f"rendered {width}x{height}, asked for {size}"
    return png


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, png in images:
        # 0 stands for 256 in the one-byte width and height.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return header + directory + b"".join(png for _, png in images)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    svg, out = sys.argv[1:]
    data = ico([(size, render(svg, size)) for size in SIZES])
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
