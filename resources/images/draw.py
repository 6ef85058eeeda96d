#!/usr/bin/env python3
"""Draws the toolbar button images: add, remove, clear, encode and stop.

Each button has a normal look (<name>_1.png) and a pressed look (<name>_2.png), 48x48 RGBA,
and the same at twice the pixels (<name>_N@2x.png, 96x96) for a scale factor of 2.
Every shape is a signed distance field, so edges, shadows and the pressed inset shadow come
out antialiased without any library: only the Python standard library is used.

    python3 resources/images/draw.py            # rewrites the ten PNGs beside this script
    python3 resources/images/draw.py OUTDIR     # writes them somewhere else
"""

import math
import os
import struct
import sys
import zlib

SIZE = 48
# Device pixels per logical pixel of the image being drawn: 1 for <name>_N.png, 2 for the
# <name>_N@2x.png that screens at a scale factor of 2 use.
SCALE = 1

# One colour per button (top and bottom of the tile's gradient), from the same family of hues,
# all dark enough for a white glyph and light enough to stand out on a dark window.
PALETTE = {
    "add": ("#4cc864", "#2b9a44"),
    "remove": ("#fb8c2c", "#d9530b"),
    "clear": ("#a08bfa", "#6a45d6"),
    "encode": ("#4fb0f8", "#1b6fc4"),
    "stop": ("#ff6b6b", "#c92a2a"),
}
GLYPH = (1.0, 1.0, 1.0)
GLYPH_PRESSED = (0.90, 0.91, 0.93)
PRESSED_DARKEN = 0.80


# ---------------------------------------------------------------- distance fields
# Each shape is a function (x, y) -> signed distance in pixels, negative inside.


def rounded_box(cx, cy, hw, hh, r):
    def d(x, y):
        qx = abs(x - cx) - hw + r
        qy = abs(y - cy) - hh + r
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return d


def capsule(ax, ay, bx, by, r):
    """A line from a to b with round caps, r thick on either side."""
    vx, vy = bx - ax, by - ay
    vv = vx * vx + vy * vy

    def d(x, y):
        px, py = x - ax, y - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / vv)) if vv else 0.0
        return math.hypot(px - vx * t, py - vy * t) - r

    return d


def polygon(points, r=0.0):
    """A polygon whose corners are rounded by r (points describe the outline before rounding)."""
    n = len(points)

    def d(x, y):
        best = float("inf")
        sign = 1.0
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[i - 1]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            c1 = y >= ay
            c2 = y < by
            c3 = ex * wy > ey * wx
            if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
                sign = -sign
        return sign * best - r

    return d


def inset(points, amount):
    """Moves each vertex of a convex polygon toward its centroid so that a later rounding by
    `amount` lands the edges roughly where they were drawn."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    out = []
    for x, y in points:
        dx, dy = x - cx, y - cy
        length = math.hypot(dx, dy)
        scale = max(0.0, (length - amount * 1.6) / length)
        out.append((cx + dx * scale, cy + dy * scale))
    return out


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, hole):
    return lambda x, y: max(shape(x, y), -hole(x, y))


def grow(shape, amount):
    return lambda x, y: shape(x, y) - amount


def moved(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


# ---------------------------------------------------------------- painting


def smoothstep(e0, e1, v):
    t = max(0.0, min(1.0, (v - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def coverage(d, soft=0.0):
    if soft <= 0:
        return max(0.0, min(1.0, 0.5 - d))
    return smoothstep(soft, -soft, d)


class Canvas:
    def __init__(self):
        # premultiplied RGBA floats, SIZE * SCALE device pixels a side
        self.n = SIZE * SCALE
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.n * self.n)]

    def paint(self, shape, colour, opacity=1.0, soft=0.0, mask=None):
        """Paints `shape` over the canvas; colour is an (r, g, b) or a function (x, y) -> (r, g, b).
        `mask`, a shape, limits the paint to inside it (antialiased)."""
        n = self.n
        for j in range(n):
            y = (j + 0.5) / SCALE
            for i in range(n):
                x = (i + 0.5) / SCALE
                # Edges one device pixel wide: as sharp at 2x as at 1x.
                a = coverage(shape(x, y) * SCALE, soft * SCALE)
                if mask is not None and a > 0:
                    a *= coverage(mask(x, y) * SCALE)
                a *= opacity
                if a <= 0:
                    continue
                r, g, b = colour(x, y) if callable(colour) else colour
                p = self.px[j * n + i]
                k = 1.0 - a
                p[0] = r * a + p[0] * k
                p[1] = g * a + p[1] * k
                p[2] = b * a + p[2] * k
                p[3] = a + p[3] * k

    def save(self, path):
        raw = bytearray()
        n = self.n
        for j in range(n):
            raw.append(0)
            for i in range(n):
                r, g, b, a = self.px[j * n + i]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                raw += bytes(max(0, min(255, round(v * 255))) for v in (r, g, b, a))

        def chunk(kind, body):
            data = kind + body
            return struct.pack(">I", len(body)) + data + struct.pack(">I", zlib.crc32(data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def rgb(hex_colour, factor=1.0):
    h = hex_colour.lstrip("#")
    return tuple(int(h[k : k + 2], 16) / 255 * factor for k in (0, 2, 4))


def vertical(top, bottom, y0, y1):
    def colour(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))

    return colour


# ---------------------------------------------------------------- glyphs
# Drawn around the tile's centre (cx, cy); the tile is 40x40.


def glyph_add(cx, cy):
    return union(capsule(cx - 9.5, cy, cx + 9.5, cy, 3.2), capsule(cx, cy - 9.5, cx, cy + 9.5, 3.2))


def glyph_remove(cx, cy):
    return capsule(cx - 10, cy, cx + 10, cy, 3.2)


def glyph_clear(cx, cy):
    # A short list of three rows, struck out by a cross at its lower right.
    rows = union(
        capsule(cx - 10.5, cy - 8, cx + 9.5, cy - 8, 2.1),
        capsule(cx - 10.5, cy - 1, cx + 1.5, cy - 1, 2.1),
        capsule(cx - 10.5, cy + 6, cx - 4.5, cy + 6, 2.1),
    )
    kx, ky, arm = cx + 6.2, cy + 5.8, 5.6
    cross = union(capsule(kx - arm, ky - arm, kx + arm, ky + arm, 2.4), capsule(kx - arm, ky + arm, kx + arm, ky - arm, 2.4))
    return union(subtract(rows, grow(cross, 2.2)), cross)


def glyph_encode(cx, cy):
    points = [(cx - 7, cy - 11), (cx + 11.5, cy), (cx - 7, cy + 11)]
    return polygon(inset(points, 2.5), 2.5)


def glyph_stop(cx, cy):
    return rounded_box(cx, cy, 8.5, 8.5, 2.6)


GLYPHS = {
    "add": glyph_add,
    "remove": glyph_remove,
    "clear": glyph_clear,
    "encode": glyph_encode,
    "stop": glyph_stop,
}


# ---------------------------------------------------------------- one image


def draw(name, pressed):
    shift = 1.0 if pressed else 0.0
    cx, cy = 24.0 + shift, 23.0 + shift
    top, bottom = (rgb(c, PRESSED_DARKEN if pressed else 1.0) for c in PALETTE[name])
    edge = rgb(PALETTE[name][1], 0.62 if pressed else 0.72)
    tile = rounded_box(cx, cy, 20, 20, 9)
    canvas = Canvas()
    black, white = (0.0, 0.0, 0.0), (1.0, 1.0, 1.0)

    # Drop shadow: a soft one under the raised tile, barely any once it is pushed in.
    if pressed:
        canvas.paint(moved(tile, 0, 0.4), black, 0.22, soft=0.9)
    else:
        canvas.paint(moved(tile, 0, 1.8), black, 0.20, soft=2.2)
        canvas.paint(moved(tile, 0, 0.8), black, 0.22, soft=0.9)

    # The tile, its darker rim (keeps it apart from a light window) ...
    canvas.paint(tile, edge)
    body = grow(tile, -1.0)
    canvas.paint(body, vertical(top, bottom, cy - 20, cy + 20))

    if pressed:
        # ... an inset shadow along the top and left once pressed ...
        canvas.paint(subtract(body, moved(body, 1.2, 3.0)), black, 0.30, soft=1.4, mask=body)
    else:
        # ... or a thin highlight along the top while raised.
        canvas.paint(subtract(body, moved(body, 0, 1.3)), white, 0.35, mask=body)

    glyph = GLYPHS[name](cx, cy)
    canvas.paint(moved(glyph, 0, 1.0), edge, 0.55 if not pressed else 0.35, soft=0.8, mask=body)
    canvas.paint(glyph, GLYPH_PRESSED if pressed else GLYPH)
    return canvas


def main():
    global SCALE
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for scale, suffix in ((1, ""), (2, "@2x")):
        SCALE = scale
        for name in PALETTE:
            for look, pressed in (("1", False), ("2", True)):
                path = os.path.join(out, f"{name}_{look}{suffix}.png")
                draw(name, pressed).save(path)
                print(path)


if __name__ == "__main__":
    main()
