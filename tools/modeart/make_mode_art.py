#!/usr/bin/env python3
"""Draws the pictures of the challenge and free-build screens into a game folder: one town icon per
challenge realm (two rows: highlighted on top, normal below; the file name holds the realm's
button stem and the icon's place on the map) and the small rank icons, as 32-bit TGA files stored
bottom row first (the interface's TGA reader takes the rows in that order), and the free-build
map's preview as a 24-bit BMP. Usage: make_mode_art.py GAME_FOLDER; writes
ui/doka/assets/Challenge/TownIcons/English/*.tga, UI/Icons/rank*s.tga and
Missions/Valley/screen.bmp below it."""
import math
import os
import struct
import sys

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
    with open(path, 'wb') as f:
        f.write(header + data)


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


def rank_icon(colour, stars):
    s = 24
    cells = [(0, 0, 0, 0)] * (s * s)
    for y in range(s):
        for x in range(s):
            d = math.hypot(x - 11.5, y - 11.5)
            if d <= 11:
                cells[y * s + x] = shade(colour, 1.1 - d / 30) + (255,)
            if 9.5 < d <= 11:
                cells[y * s + x] = (79, 56, 22, 255)
    for i in range(stars):
        x0 = 12 - 3 * stars + 6 * i + 1
        for y in range(9, 15):
            for x in range(x0, x0 + 4):
                cells[y * s + x] = (255, 247, 226, 255)
    return cells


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
    with open(path, 'wb') as f:
        f.write(header + info + data)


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
    out = sys.argv[1]
    towns = os.path.join(out, 'ui', 'doka', 'assets', 'Challenge', 'TownIcons', 'English')
    icons = os.path.join(out, 'UI', 'Icons')
    valley = os.path.join(out, 'Missions', 'Valley')
    for folder in (towns, icons, valley):
        os.makedirs(folder, exist_ok=True)
    bmp(os.path.join(valley, 'screen.bmp'), 320, 200, valley_preview())
    for stem, x, y, roof in TOWNS:
        tga(os.path.join(towns, '%s%dx%d.tga' % (stem, x, y)), ICON_W, ICON_H * 2,
            town_cell(roof, True) + town_cell(roof, False))
    tga(os.path.join(icons, 'rank1s.tga'), 24, 24, rank_icon((184, 138, 69), 1))
    tga(os.path.join(icons, 'rank2s.tga'), 24, 24, rank_icon((200, 200, 210), 2))


if __name__ == '__main__':
    main()
