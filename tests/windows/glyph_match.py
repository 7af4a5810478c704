"""What glyph_sheet.exe drew, and what of it a piece of the screen shows.

    sheet = Sheet(ppm_path, index_path)   # its drawings and the face it found
    box = lit_box(image, left, top, width, height)     # (x, y, w, h) in image
    match = sheet.identify(crop(image, *box), box[2], box[3])
    match.drawing.text, match.differences   # 0: pixel for pixel

    mask = Mask.of(image, left, top, width, height, is_ink)   # rows of ink bits
    overlap, x, y = mask.best_place(other_mask)   # where a drawn text sits best
    dark_on(most_common_colour(image))    # is_ink for dark text on that background
    differing_pixels(rgb, other_rgb)      # pixels unlike between two crops

A drawing's lit pixels are those that are not black; the canvas puts the very
pixels the game's text layout drew on black, so a falling character matches
its drawing exactly when the screen shows one whole frame.
"""

import screen_pixels
from failure import check

# A near match may differ in at most this share of its colour bytes, and the
# next best must differ in several times as many: distinct characters of like
# shape (己 已 巳) differ in a few per cent.
NEAR_SHARE = 0.005
RUNNER_UP_FACTOR = 4


class Drawing:
    def __init__(self, fields, sheet_image):
        self.code, self.text, readings, box, offset = fields
        self.readings = [] if readings == "-" else readings.split(" ")
        x, y, self.width, self.height = (int(v) for v in box.split())
        self.dx, self.dy = (int(v) for v in offset.split())
        self.rgb = crop(sheet_image, x, y, self.width, self.height)
        self.number = int.from_bytes(self.rgb, "big")

    def __repr__(self):
        return f"{self.text} ({self.code})"


class Match:
    def __init__(self, drawing, differences, runner_up):
        self.drawing = drawing
        self.differences = differences   # colour bytes unlike the drawing's
        self.runner_up = runner_up       # the same for the next best drawing, None if none


class Sheet:
    def __init__(self, ppm_path, index_path):
        with open(ppm_path, "rb") as f:
            image = screen_pixels.Image(*screen_pixels.ppm(f.read()))
        with open(index_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        check(lines and lines[0].startswith("# font "), f"{index_path} has no font line")
        self.font = lines[0][len("# font "):]
        self.drawings = []
        for line in lines[1:]:
            fields = line.split("\t")
            check(len(fields) == 5, f"{index_path}: unexpected line {line!r}")
            self.drawings.append(Drawing(fields, image))
        self._exact = {}
        self._by_size = {}
        for drawing in self.drawings:
            self._exact.setdefault((drawing.width, drawing.height, drawing.rgb), []).append(drawing)
            self._by_size.setdefault((drawing.width, drawing.height), []).append(drawing)

    def distinct(self):
        """How many drawings differ from every other."""
        return sum(1 for same in self._exact.values() if len(same) == 1)

    def identify(self, rgb, width, height):
        """The drawing the lit pixels show, or None when none stands out."""
        same = self._exact.get((width, height, bytes(rgb)), [])
        if same:
            return Match(same[0], 0, None) if len({d.text for d in same}) == 1 else None
        candidates = self._by_size.get((width, height), [])
        if not candidates:
            return None
        size = width * height * 3
        number = int.from_bytes(rgb, "big")
        scored = sorted(((size - (number ^ d.number).to_bytes(size, "big").count(0), d) for d in candidates),
                        key=lambda pair: pair[0])
        best, drawing = scored[0]
        runner_up = scored[1][0] if len(scored) > 1 else None
        if best > NEAR_SHARE * size or (runner_up is not None and runner_up < RUNNER_UP_FACTOR * best):
            return None
        return Match(drawing, best, runner_up)

    def nearest(self, rgb, width, height):
        """For a report: the drawings of the same size that differ least, with
        their differing bytes."""
        size = width * height * 3
        number = int.from_bytes(rgb, "big")
        scored = sorted(((size - (number ^ d.number).to_bytes(size, "big").count(0), d)
                         for d in self._by_size.get((width, height), [])), key=lambda pair: pair[0])
        return scored[:3]


def crop(image, x, y, width, height):
    """The RGB bytes of a rectangle of an image, row by row."""
    rows = []
    for row in range(y, y + height):
        start = (row * image.width + x) * 3
        rows.append(bytes(image.rgb[start:start + width * 3]))
    return b"".join(rows)


def lit_box(image, left, top, width, height):
    """The box of the pixels that are not black in a rectangle of the image,
    as (x, y, w, h) in the image, or None."""
    first_row = last_row = None
    first_column, last_column = width, -1
    for row in range(top, top + height):
        start = (row * image.width + left) * 3
        line = bytes(image.rgb[start:start + width * 3])
        head = len(line) - len(line.lstrip(b"\0"))
        if head == len(line):
            continue
        tail = len(line.rstrip(b"\0"))
        first_row = row if first_row is None else first_row
        last_row = row
        first_column = min(first_column, head // 3)
        last_column = max(last_column, (tail - 1) // 3)
    if first_row is None:
        return None
    return left + first_column, first_row, last_column - first_column + 1, last_row - first_row + 1


def luminance(r, g, b):
    return (299 * r + 587 * g + 114 * b) // 1000


def dark_on(background):
    """Ink of dark text on a background colour: under half its luminance."""
    limit = luminance(*background) // 2
    return lambda r, g, b: luminance(r, g, b) < limit


def most_common_colour(image):
    counts = {}
    for i in range(0, len(image.rgb), 3):
        colour = bytes(image.rgb[i:i + 3])
        counts[colour] = counts.get(colour, 0) + 1
    return tuple(max(counts, key=counts.get))


def differing_pixels(rgb, other):
    """How many pixels of two RGB crops of the same size differ."""
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != other[i:i + 3])


class Mask:
    """Which pixels of a rectangle are ink: per row an int, bit x for column x."""

    def __init__(self, width, rows):
        self.width = width
        self.rows = rows
        self.height = len(rows)
        self.count = sum(row.bit_count() for row in rows)

    @classmethod
    def of(cls, image, left, top, width, height, is_ink):
        rows = []
        for y in range(top, top + height):
            bits = 0
            for x in range(width):
                if is_ink(*image.pixel(left + x, y)):
                    bits |= 1 << x
            rows.append(bits)
        return cls(width, rows)

    @classmethod
    def of_rgb(cls, rgb, width, height, is_ink):
        return cls.of(screen_pixels.Image(width, height, rgb), 0, 0, width, height, is_ink)

    def best_place(self, text):
        """Where the text mask overlaps this one best: (share, x, y), share
        being the common ink over all ink of both in that place (1 for the
        same pixels)."""
        best = (0.0, 0, 0)
        if text.width > self.width or text.height > self.height or text.count == 0:
            return best
        window = (1 << text.width) - 1
        for y in range(self.height - text.height + 1):
            for x in range(self.width - text.width + 1):
                common = here = 0
                for row in range(text.height):
                    bits = (self.rows[y + row] >> x) & window
                    common += (bits & text.rows[row]).bit_count()
                    here += bits.bit_count()
                share = common / (here + text.count - common)
                if share > best[0]:
                    best = (share, x, y)
        return best

    def picture(self):
        """The mask as text, '#' for ink, for a report."""
        return "\n".join("".join("#" if row >> x & 1 else "." for x in range(self.width)) for row in self.rows)
