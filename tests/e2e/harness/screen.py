"""Screenshots and the questions the tests ask of their pixels.

A screenshot (Shot) is the whole screen as a user sees it; a rectangle
(Rect, screen pixels) limits a question to part of it. The program's own
colours are named here once: its toolkit's light grey face colour (the
canvas before a run, the dialog, the boxes) and the red of the splash's disc
and of the design's pattern.
"""

from collections import namedtuple
from pathlib import Path

import numpy as np
from PIL import Image

# The screen of every desktop, and of each output where there are several.
SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768


class Rect(namedtuple("Rect", "x y w h")):
    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h

    @property
    def centre(self):
        return (self.x + self.w / 2, self.y + self.h / 2)

    def grown(self, by):
        return Rect(self.x - by, self.y - by, self.w + 2 * by, self.h + 2 * by)

    def __str__(self):
        return f"{self.w}x{self.h} at ({self.x}, {self.y})"


def colour(text):
    """(r, g, b) from "#rrggbb"."""
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def hex_colour(rgb):
    return "#%02x%02x%02x" % tuple(int(c) for c in rgb)


class Shot:
    """A screenshot: its file and its pixels, with the questions the tests
    ask about them. A rectangle (x, y, w, h) limits a question to part of the
    picture and is clipped to it; a pixel matches a colour when each of its
    components is within tol of the colour's."""

    def __init__(self, path, image):
        self.path = path
        self.pixels = np.asarray(image.convert("RGB"), dtype=np.int16)
        self.height, self.width = self.pixels.shape[:2]

    @classmethod
    def load(cls, path):
        with Image.open(path) as image:
            return cls(Path(path), image)

    def _clip(self, rect):
        if rect is None:
            return 0, 0, self.width, self.height
        x, y, w, h = (int(round(v)) for v in rect)
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        return x0, y0, max(x0, x1), max(y0, y1)

    def area(self, rect=None):
        """The pixels of the rectangle and its top left corner."""
        x0, y0, x1, y1 = self._clip(rect)
        return self.pixels[y0:y1, x0:x1], x0, y0

    def pixel(self, x, y):
        return tuple(int(c) for c in self.pixels[y, x])

    def matches(self, rgb, tol=0, rect=None):
        """A mask of the pixels that match the colour, its top left corner."""
        part, x0, y0 = self.area(rect)
        return np.all(np.abs(part - np.array(rgb, dtype=np.int16)) <= tol, axis=2), x0, y0

    def count(self, rgb, tol=0, rect=None):
        return int(self.matches(rgb, tol, rect)[0].sum())

    def lit(self, background=(0, 0, 0), tol=0, rect=None):
        """xs, ys (screen coordinates) and colours (n x 3) of the pixels that
        do not match the background."""
        mask, x0, y0 = self.matches(background, tol, rect)
        ys, xs = np.nonzero(~mask)
        part, _, _ = self.area(rect)
        return xs + x0, ys + y0, part[ys, xs]

    def bbox_unlike(self, background, tol=0, rect=None):
        """The rectangle around the pixels that do not match the background,
        or None."""
        xs, ys, _ = self.lit(background, tol, rect)
        if len(xs) == 0:
            return None
        return Rect(int(xs.min()), int(ys.min()), int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1))

    def top(self, n, rect=None):
        """The n most frequent colours as [((r, g, b), count)], most first."""
        part, _, _ = self.area(rect)
        flat = part.reshape(-1, 3).astype(np.int32)
        packed = (flat[:, 0] << 16) | (flat[:, 1] << 8) | flat[:, 2]
        values, counts = np.unique(packed, return_counts=True)
        order = np.lexsort((values, -counts))[:n]
        return [(((int(v) >> 16) & 255, (int(v) >> 8) & 255, int(v) & 255), int(counts[i]))
                for i, v in ((i, values[i]) for i in order)]

    def diff(self, other, tol=0, rect=None):
        """How many pixels of the rectangle differ from the other shot's by
        more than tol in a component."""
        assert (self.width, self.height) == (other.width, other.height), "screenshots of different sizes"
        mine, _, _ = self.area(rect)
        theirs, _, _ = other.area(rect)
        return int(np.any(np.abs(mine - theirs) > tol, axis=2).sum())

    def diff_outside(self, other, areas, tol=0):
        """How many pixels outside every rectangle of areas differ from the
        other shot's by more than tol in a component."""
        assert (self.width, self.height) == (other.width, other.height), "screenshots of different sizes"
        differ = np.any(np.abs(self.pixels - other.pixels) > tol, axis=2)
        for area in areas:
            x0, y0, x1, y1 = self._clip(area)
            differ[y0:y1, x0:x1] = False
        return int(differ.sum())

    def diff_bbox(self, other, tol=0, rect=None):
        """The rectangle around the pixels that differ from the other shot's."""
        mine, x0, y0 = self.area(rect)
        theirs, _, _ = other.area(rect)
        ys, xs = np.nonzero(np.any(np.abs(mine - theirs) > tol, axis=2))
        if len(xs) == 0:
            return None
        return Rect(int(xs.min()) + x0, int(ys.min()) + y0, int(xs.max() - xs.min() + 1),
                    int(ys.max() - ys.min() + 1))

    def channels(self, rect=None):
        """The largest red, green and blue component."""
        part, _, _ = self.area(rect)
        return tuple(int(c) for c in part.reshape(-1, 3).max(axis=0))

    @staticmethod
    def distances(xs, ys, cx, cy):
        """Distances of pixel centres from (cx, cy): pixel (x, y) covers the
        square from (x, y) to (x + 1, y + 1)."""
        return np.hypot(xs + 0.5 - cx, ys + 0.5 - cy)

    def radii(self, cx, cy, background=(0, 0, 0), tol=0, rect=None):
        """(count, least, most): how many pixels do not match the background
        and the least and greatest distance of their centres from (cx, cy)."""
        xs, ys, _ = self.lit(background, tol, rect)
        if len(xs) == 0:
            return 0, None, None
        d = self.distances(xs, ys, cx, cy)
        return len(xs), round(float(d.min()), 2), round(float(d.max()), 2)

    def ring(self, cx, cy, rmin, rmax, background=(0, 0, 0), tol=0):
        """(total, lit): the pixels whose centres lie rmin to rmax from (cx,
        cy), and how many of them do not match the background."""
        ys, xs = np.mgrid[0:self.height, 0:self.width]
        d = self.distances(xs, ys, cx, cy)
        inside = (d >= rmin) & (d <= rmax)
        mask, _, _ = self.matches(background, tol)
        return int(inside.sum()), int((inside & ~mask).sum())

    def sectors(self, cx, cy, n, background=(0, 0, 0), tol=0):
        """How many of n equal angular sectors around (cx, cy) hold a pixel
        that does not match the background."""
        xs, ys, _ = self.lit(background, tol)
        angles = np.mod(np.arctan2(ys + 0.5 - cy, xs + 0.5 - cx), 2 * np.pi)
        hit = np.minimum(n - 1, (angles / (2 * np.pi) * n).astype(int))
        return len(np.unique(hit))

    def dark_runs(self, rect, gap=8):
        """The middles (screen x) of runs of dark text in the rectangle, from
        the left: columns holding a pixel with every component below 128,
        columns less than gap pixels apart being one run (one word)."""
        part, x0, _ = self.area(rect)
        columns = np.nonzero(np.any(np.all(part < 128, axis=2), axis=0))[0]
        runs = []
        for x in columns:
            if runs and x - runs[-1][1] <= gap:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        return [x0 + (a + b) // 2 for a, b in runs]


# --- the program's colours -------------------------------------------------------


def face_mask(pixels):
    """A mask of the pixels (an array of r, g, b) in the toolkit's face
    colour: light grey, each component 0xC0 to 0xF8 and all within 8 of
    each other (not white, not tinted)."""
    pixels = np.asarray(pixels)
    light = np.all((pixels >= 0xC0) & (pixels <= 0xF8), axis=-1)
    return light & (pixels.max(axis=-1).astype(np.int16) - pixels.min(axis=-1) <= 8)


def is_face(rgb):
    """True when the colour (r, g, b) is the toolkit's face colour."""
    return bool(face_mask(np.array(rgb)))


def face_colour(shot, rect=None):
    """(colour, count): the most frequent colour of the rectangle when it is
    the face colour, and how many of its pixels have it; else (None, 0)."""
    rgb, count = shot.top(1, rect)[0]
    return (rgb, count) if is_face(rgb) else (None, 0)


def is_red(rgb):
    """A mask of the red pixels (an array of r, g, b): red at least 16 and
    four times green and blue. The splash's disc falls to black at its top
    and bottom, and the pattern's red to black with |sin|, so darker red
    counts too."""
    return (rgb[..., 0] >= 16) & (4 * rgb[..., 1] <= rgb[..., 0]) & (4 * rgb[..., 2] <= rgb[..., 0])


def dark_text(shot, rect=None):
    """How many pixels of the rectangle (default: the whole shot) are dark
    enough to be the dialog's captions."""
    part, _, _ = shot.area(rect)
    return int(np.all(part < 100, axis=2).sum())


def without(area, xs, ys):
    """A mask of the points outside area (all of them when area is None)."""
    if area is None:
        return np.ones(len(xs), dtype=bool)
    return ~((xs >= area.x) & (xs < area.right) & (ys >= area.y) & (ys < area.bottom))


def ring_only(shot, centre, least, most, at_least, rect=None, away=None):
    """(ok, what was seen): the rectangle (default: the whole shot) is black
    but for at least at_least lit pixels, every one of whose centres lies
    least to most pixels from centre; pixels in away (the compositor's
    pointer) do not count."""
    cx, cy = centre
    xs, ys, _ = shot.lit((0, 0, 0), 0, rect)
    keep = without(away, xs, ys)
    xs, ys = xs[keep], ys[keep]
    if len(xs) < at_least:
        return False, f"{len(xs)} lit pixels, fewer than {at_least} ({shot.path})"
    d = shot.distances(xs, ys, cx, cy)
    stray = (d < least) | (d > most)
    where = "none"
    if stray.any():
        sx, sy = xs[stray], ys[stray]
        where = Rect(int(sx.min()), int(sy.min()), int(np.ptp(sx)) + 1, int(np.ptp(sy)) + 1)
    seen = f"{len(xs)} lit pixels {d.min():.2f} to {d.max():.2f} px from ({cx}, {cy}), {int(stray.sum())} off the " \
           f"ring, those within {where} ({shot.path})"
    return not stray.any(), seen
