"""Whether a drawing was made in the screen's own pixels or made smaller and
stretched, from an image of it (screen_pixels.Image).

A drawing made at 1x and stretched repeats rows and columns, so among the 2x2
blocks of pixels that hold an anti-aliased edge (a grey between black and
white) many are one uniform grey: at 2x all of them in one grid phase, at
1.5x and 1.25x fewer. Text drawn at the screen's pixels has almost none."""

# A drawing at 1x stretched, measured on the canvas: 6-7 % at 1.25x, 12-16 %
# at 1.5x, 21 % at 1.75x, 100 % at 2x, 40 % at 3x. Qt's own text in the record
# box and the canvas drawn at the screen's pixels stay below 1 %.
MOST_UNIFORM = 0.02


class Blocks:
    """Counts of 2x2 blocks that hold an edge, and of those that are one
    uniform grey, in each grid phase (x % 2, y % 2 of the block's corner)."""

    def __init__(self):
        self.edge = [0] * 4
        self.uniform = [0] * 4

    def add(self, image, left, top, width, height, phase_origin=(0, 0)):
        rows = [image.rgb[((top + y) * image.width + left) * 3:((top + y) * image.width + left + width) * 3:3]
                for y in range(height)]
        for y in range(height - 1):
            above, below = rows[y], rows[y + 1]
            for x in range(width - 1):
                block = (above[x], above[x + 1], below[x], below[x + 1])
                if not any(0 < v < 255 for v in block):
                    continue
                phase = (left + x - phase_origin[0]) % 2 + 2 * ((top + y - phase_origin[1]) % 2)
                self.edge[phase] += 1
                if block[0] == block[1] == block[2] == block[3]:
                    self.uniform[phase] += 1

    def worst(self):
        """The largest share of uniform blocks among the phases, with its counts."""
        shares = [(u / e if e else 0.0, u, e) for u, e in zip(self.uniform, self.edge)]
        return max(shares)

    def describe(self):
        share, uniform, edge = self.worst()
        return f"{uniform} of {edge} edge blocks uniform in the worst phase ({share:.1%})"
