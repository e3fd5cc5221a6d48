#!/usr/bin/env python3
"""Draws the pictures of the challenge and free-build screens into a game folder: one town icon per
challenge realm (two rows: highlighted on top, normal below; the file name holds the realm's
button stem and the icon's place on the map), the rank icons (large and small), the pictures of
the goals, restrictions and bonuses (large and small: an hourglass, a column or a coin with the
property's number) and each challenge realm's picture (a small landscape), as 32-bit TGA files
stored bottom row first (the interface's TGA reader takes the rows in that order), and the
free-build map's preview as a 24-bit BMP. These are the pictures data/Data/challenges.xml names.
Usage: make_mode_art.py GAME_FOLDER; writes ui/doka/assets/Challenge/TownIcons/English/*.tga,
UI/Icons/rank*.tga, UI/Icons/goal*.tga, UI/Icons/restriction*.tga, UI/Icons/bonus*.tga,
Missions/Frontier/*/picture.tga and Missions/Valley/screen.bmp below it.
make_mode_art.py --list prints the files it writes, one path a line relative to the folder."""
import math
import os
import random
import struct
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'common'))
import tool_output  # noqa: E402  (the drawing scripts' way out)

# Button stem of each realm in data/Data/challenges.xml, its place (already holding the map's
# 32 x 96 offset) and its roof colour.
TOWNS = [
    ("town_ridge", 260, 230, (176, 72, 48)),
    ("town_marsh", 560, 390, (120, 96, 64)),
    ("town_coast", 330, 500, (60, 96, 150)),
    ("town_mesa", 720, 270, (150, 110, 40)),
]
ICON_W, ICON_H = 96, 48


def tga(path, width, height, pixels):
    """pixels: width * height RGBA tuples, top row first; stored bottom row first as BGRA."""
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    data = bytearray()
    for y in reversed(range(height)):
        for x in range(width):
            r, g, b, a = pixels[y * width + x]
            data += bytes((b, g, r, a))
    tool_output.write_file(path, header + data)


def shade(c, f):
    return tuple(max(0, min(255, int(v * f))) for v in c)


def town_cell(roof, lit):
    """One row of a town icon: a walled hill town on a round of ground, ringed in gold when lit."""
    w, h = ICON_W, ICON_H
    cells = [(0, 0, 0, 0)] * (w * h)
    cx, cy = w / 2, h / 2
    light = 1.25 if lit else 1.0
    for y in range(h):
        for x in range(w):
            dx, dy = (x - cx) / (w / 2 - 2), (y - cy) / (h / 2 - 2)
            d = math.hypot(dx, dy)
            if d <= 1.0:
                # The ground, lighter towards the top left.
                g = shade((150, 140, 96), light * (1.05 - 0.25 * (dx + dy)))
                cells[y * w + x] = g + (255,)
            if lit and 0.9 < d <= 1.0:
                cells[y * w + x] = (240, 200, 96, 255)
    # The wall: a low band across the middle; houses with roofs above it.
    for x in range(24, 72):
        for y in range(28, 34):
            cells[y * w + x] = shade((214, 200, 170), light) + (255,)
    for i, hx in enumerate(range(28, 68, 10)):
        top = 16 + (i % 2) * 3
        for y in range(top + 5, 28):
            for x in range(hx, hx + 8):
                cells[y * w + x] = shade((236, 226, 200), light) + (255,)
        for y in range(top, top + 5):
            half = (y - top) + 1
            for x in range(hx + 4 - half, hx + 4 + half):
                if hx <= x < hx + 8:
                    cells[y * w + x] = shade(roof, light) + (255,)
    return cells


def rank_icon(colour, stars, k=1):
    """A medal of 24 * k pixels a side with one block a star; k = 1 the small icon, 2 the large."""
    s = 24 * k
    cells = [(0, 0, 0, 0)] * (s * s)
    for y in range(s):
        for x in range(s):
            d = math.hypot(x - (s - 1) / 2, y - (s - 1) / 2)
            if d <= 11 * k:
                cells[y * s + x] = shade(colour, 1.1 - d / (30 * k)) + (255,)
            if 11 * k - 1.5 * k < d <= 11 * k:
                cells[y * s + x] = (79, 56, 22, 255)
    for i in range(stars):
        x0 = k * (12 - 3 * stars + 6 * i + 1)
        for y in range(9 * k, 15 * k):
            for x in range(x0, x0 + 4 * k):
                cells[y * s + x] = (255, 247, 226, 255)
    return cells


# The properties of data/Data/challenges.xml: kind, how many, the tablet's colour.
PROPERTIES = [
    ("goal", 3, (200, 160, 60)),
    ("restriction", 4, (170, 70, 50)),
    ("bonus", 4, (80, 140, 70)),
]
PROPERTY_SIZE = 64  # the large picture; the small one is half as wide and high

# Digits of 3 x 5 cells, top row first.
DIGITS = {
    '0': "111101101101111", '1': "010110010010111", '2': "111001111100111",
    '3': "111001111001111", '4': "101101111001001", '5': "111100111001111",
    '6': "111100111101111", '7': "111001010010010", '8': "111101111101111",
    '9': "111101111001111",
}


def hourglass(u, v):
    """The goal's motif in the unit square: two glass cones meeting in the middle, in frames."""
    if 0.18 <= u <= 0.82 and (0.12 <= v <= 0.2 or 0.8 <= v <= 0.88):
        return (110, 74, 30)
    half = 0.04 + 0.26 * abs(v - 0.5) / 0.3
    if 0.2 < v < 0.8 and abs(u - 0.5) <= half:
        sand = (v > 0.62 and abs(u - 0.5) <= half - 0.03) or (0.35 < v < 0.5 and
                                                                 abs(u - 0.5) <= half * 0.6)
        return (236, 206, 120) if sand else (226, 236, 240)
    return None


def column(u, v):
    """The restriction's motif: a fluted column on a base under a capital, struck through."""
    if abs(u - v) < 0.06 and 0.15 < u < 0.85:
        return (120, 20, 16)
    if 0.22 <= u <= 0.78 and (0.12 <= v <= 0.2 or 0.8 <= v <= 0.88):
        return (236, 228, 210)
    if 0.32 <= u <= 0.68 and 0.2 < v < 0.8:
        return (214, 204, 184) if int((u - 0.32) * 25) % 3 else (176, 164, 140)
    return None


def coin(u, v):
    """The bonus's motif: a gold coin with a rim and a raised middle."""
    d = math.hypot(u - 0.5, v - 0.5)
    if d <= 0.36:
        if d > 0.3:
            return (150, 110, 30)
        return shade((236, 196, 80), 1.15 - d - 0.4 * (u + v - 1) * 0.5)
    return None


MOTIFS = {"goal": hourglass, "restriction": column, "bonus": coin}


def property_icon(kind, number, colour, s):
    """A property's picture of s pixels a side: its motif on a round tablet of its kind's colour,
    the number in the bottom right corner."""
    cells = [(0, 0, 0, 0)] * (s * s)
    motif = MOTIFS[kind]
    c = (s - 1) / 2
    for y in range(s):
        for x in range(s):
            d = math.hypot(x - c, y - c) / (s / 2)
            if d > 0.97:
                continue
            if d > 0.88:
                cells[y * s + x] = (79, 56, 22, 255)
                continue
            m = motif((x + 0.5) / s, (y + 0.5) / s)
            cells[y * s + x] = (m if m else shade(colour, 1.1 - 0.4 * d)) + (255,)
    # The number on a dark plate, at 2 pixels a cell for the large picture and 1 for the small.
    k = max(1, s // 32)
    glyph = DIGITS[str(number)]
    x0, y0 = s - 3 * k - 2 * k - 1, s - 5 * k - 2 * k - 1
    for y in range(y0 - k, y0 + 6 * k):
        for x in range(x0 - k, x0 + 4 * k):
            cells[y * s + x] = (40, 28, 12, 255)
    for row in range(5):
        for col in range(3):
            if glyph[row * 3 + col] == '1':
                for y in range(y0 + row * k, y0 + (row + 1) * k):
                    for x in range(x0 + col * k, x0 + (col + 1) * k):
                        cells[y * s + x] = (255, 247, 226, 255)
    return cells


# The challenge realms of data/Data/challenges.xml (world Frontier): the picture's folder, its
# seed and the height of the land (0 at the horizon, 1 at the bottom) across the picture.
REALMS = [
    ("Ridge", 11, lambda t: 0.35 - 0.25 * math.exp(-((t - 0.55) / 0.3) ** 2)),
    ("Marsh", 12, lambda t: 0.45 + 0.03 * math.sin(t * 9)),
    ("Coast", 13, lambda t: 0.4 + 0.05 * math.sin(t * 4)),
    ("Mesa", 14, lambda t: 0.42 - (0.28 if 0.3 < t < 0.75 else 0.28 * max(0, 1 - abs(t - 0.52) / 0.3))),
]
REALM_W, REALM_H = 192, 120


def realm_picture(name, seed, ridge):
    """A realm's picture: sky, the realm's land shape, grass with a little noise; water in the
    marsh's pools and along the coast's left side."""
    rnd = random.Random(seed)
    noise = [rnd.uniform(0.9, 1.1) for _ in range(REALM_W * REALM_H)]
    pools = [(rnd.uniform(0.1, 0.9), rnd.uniform(0.7, 0.95), rnd.uniform(0.04, 0.09))
             for _ in range(5)]
    px = []
    for y in range(REALM_H):
        v = y / (REALM_H - 1)
        for x in range(REALM_W):
            t = x / (REALM_W - 1)
            top = ridge(t)
            if name == "Coast" and t < 0.35 - 0.1 * v and v > 0.45:
                c = shade((60, 100, 150), 0.9 + 0.2 * v)
            elif v < top:
                c = shade((150, 190, 230), 1.0 - v / 2)
            elif name == "Marsh" and any(math.hypot((t - px_) * 2, v - py) < r
                                         for px_, py, r in pools):
                c = (84, 110, 120)
            else:
                grass = (176, 150, 96) if name == "Mesa" and v < 0.45 else (112, 150, 80)
                if name == "Marsh":
                    grass = (104, 130, 84)
                c = shade(grass, (0.6 + 0.4 * v) * noise[y * REALM_W + x])
            px.append(c + (255,))
    return px


def outputs():
    """The files written, relative to the game folder, each with the function drawing it."""
    out = [('Missions/Valley/screen.bmp', lambda p: bmp(p, 320, 200, valley_preview()))]
    for stem, x, y, roof in TOWNS:
        out.append(('ui/doka/assets/Challenge/TownIcons/English/%s%dx%d.tga' % (stem, x, y),
                    lambda p, roof=roof: tga(p, ICON_W, ICON_H * 2,
                                             town_cell(roof, True) + town_cell(roof, False))))
    for n, colour in ((1, (184, 138, 69)), (2, (200, 200, 210))):
        out.append(('UI/Icons/rank%ds.tga' % n, lambda p, n=n, c=colour: tga(p, 24, 24,
                                                                             rank_icon(c, n))))
        out.append(('UI/Icons/rank%d.tga' % n, lambda p, n=n, c=colour: tga(p, 48, 48,
                                                                            rank_icon(c, n, 2))))
    for kind, count, colour in PROPERTIES:
        for n in range(1, count + 1):
            for tail, s in (('', PROPERTY_SIZE), ('s', PROPERTY_SIZE // 2)):
                out.append(('UI/Icons/%s%d%s.tga' % (kind, n, tail),
                            lambda p, kind=kind, n=n, colour=colour, s=s:
                            tga(p, s, s, property_icon(kind, n, colour, s))))
    for name, seed, ridge in REALMS:
        out.append(('Missions/Frontier/%s/picture.tga' % name,
                    lambda p, name=name, seed=seed, ridge=ridge:
                    tga(p, REALM_W, REALM_H, realm_picture(name, seed, ridge))))
    return out


def bmp(path, width, height, pixels):
    """pixels: width * height RGB tuples, top row first; rows are stored bottom-up."""
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixels[y * width + x]
            row += bytes((b, g, r))
        data += row + b'\0' * (stride - width * 3)
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    tool_output.write_file(path, header + info + data)


def valley_preview(width=320, height=200):
    """The free-build valley from above the hills: sky, two green slopes, the river in the middle."""
    px = []
    for y in range(height):
        for x in range(width):
            t = x / (width - 1)
            horizon = 60 + 18 * math.sin(t * 3.0)
            if y < horizon:
                c = shade((150, 190, 230), 1.0 - y / 400)
            else:
                # The slopes fall towards the river in the middle.
                depth = (y - horizon) / (height - horizon)
                river = abs(t - 0.5 - 0.08 * math.sin(y / 17)) < 0.03 + 0.05 * depth
                c = (70, 110, 160) if river else shade((112, 150, 80), 0.8 + 0.4 * depth)
            px.append(c)
    return px


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if sys.argv[1] == '--list':
        for rel, _ in outputs():
            print(rel)
        return
    for rel, draw in outputs():
        path = os.path.join(sys.argv[1], *rel.split('/'))
        tool_output.make_folder(os.path.dirname(path))
        draw(path)


if __name__ == '__main__':
    tool_output.run(main)
