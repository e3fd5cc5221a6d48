#!/usr/bin/env python3
"""Writes the PNG sources of the in-game interface's buttons: one strip per button, four columns
(normal, hot, pressed, disabled) by two rows (released, held down), each cell 36 x 36 pixels: a
bronze plate with rounded corners and a light glyph. Outside the plate the pixels are transparent
magenta: the colour key the layout names at pixel (0, 0) for drawing into memory, and alpha 0 for
the renderer's interface texture. texconv turns each into a .tga."""
import math
import os
import sys

from make_sources import HERE, png
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'common'))
import tool_output  # noqa: E402  (the tools' way out)

CELL = 36
KEY = (255, 0, 255, 0)


def glyph(name, x, y):
    """Whether the glyph of the button covers the pixel (coordinates -1 .. 1 across the plate)."""
    if name == 'menu':  # three bars
        return abs(x) < 0.5 and any(abs(y - b) < 0.09 for b in (-0.35, 0, 0.35))
    if name == 'camera':  # a body with a lens
        body = abs(x) < 0.55 and -0.3 < y < 0.4
        lens = math.hypot(x, y - 0.05) < 0.22
        return (body and not lens) or (abs(x + 0.2) < 0.15 and -0.45 < y <= -0.3)
    if name == 'help':  # a ring with a dot in the middle
        r = math.hypot(x, y)
        return 0.42 < r < 0.58 or r < 0.14
    if name == 'quest':  # a page with lines
        page = abs(x) < 0.4 and abs(y) < 0.55
        lines = page and abs(x) < 0.28 and any(abs(y - b) < 0.05 for b in (-0.3, -0.1, 0.1, 0.3))
        edge = page and (abs(x) > 0.32 or abs(y) > 0.47)
        return edge or lines
    if name == 'map':  # a globe: ring, equator and meridian
        r = math.hypot(x, y)
        return 0.46 < r < 0.58 or (r < 0.5 and (abs(y) < 0.05 or abs(x) < 0.05))
    if name == 'speed':  # two arrows pointing right
        return any(0 < x - s < 0.4 and abs(y) < 0.45 * (1 - (x - s) / 0.4) for s in (-0.45, -0.05))
    if name == 'economy':  # three columns of a chart on a base line
        base = abs(y - 0.5) < 0.05 and abs(x) < 0.55
        cols = any(abs(x - c) < 0.1 and h < y < 0.5 for c, h in ((-0.3, 0.1), (0, -0.25), (0.3, -0.5)))
        return base or cols
    if name == 'settlement':  # a house
        roof = y < -0.05 and y > -0.55 + abs(x) and abs(x) < 0.55
        walls = abs(x) < 0.4 and -0.05 <= y < 0.5
        door = abs(x) < 0.1 and y > 0.15
        return roof or (walls and not door)
    if name == 'approval':  # a laurel: two arcs open at the top
        r = math.hypot(x, y - 0.05)
        return 0.4 < r < 0.52 and y > -0.2
    raise ValueError(name)


def cell(name, column, row, px, py):
    """RGBA of one pixel of a cell. The approval button is also a meter: row 2k (released) and
    2k + 1 (held down) show level k of ten, the plate filled with gold from the bottom up to
    (k + 1) tenths."""
    level = row // 2
    row = row % 2
    x = (px + 0.5) / CELL * 2 - 1
    y = (py + 0.5) / CELL * 2 - 1
    # Rounded plate: corners cut on a radius of a quarter cell.
    cx = max(abs(x) - 0.7, 0)
    cy = max(abs(y) - 0.7, 0)
    if math.hypot(cx, cy) > 0.28:
        return KEY
    base = {0: (150, 116, 64), 1: (186, 148, 88), 2: (110, 84, 44), 3: (120, 116, 110)}[column]
    if row == 1:  # held down: darker and sunk by a pixel
        base = tuple(int(c * 0.75) for c in base)
        x -= 2.0 / CELL
        y -= 2.0 / CELL
    rim = math.hypot(cx, cy) > 0.2 or abs(x) > 0.9 or abs(y) > 0.9
    if rim:
        shade = 1.25 if (x + y) < 0 else 0.7
        return tuple(min(255, int(c * shade)) for c in base) + (255,)
    if glyph(name, x * 1.1, y * 1.1):
        ink = (236, 230, 214) if column != 3 else (170, 168, 162)
        return ink + (255,)
    if name == 'approval' and y > 0.9 - 1.8 * (level + 1) / LEVELS:
        gold = (214, 168, 52) if column != 3 else (150, 146, 138)
        if row == 1:
            gold = tuple(int(c * 0.75) for c in gold)
        return gold + (255,)
    return base + (255,)


BUTTONS = ['menu', 'camera', 'help', 'quest', 'map', 'speed', 'economy', 'settlement', 'approval']
# The approval meter's levels (two rows each).
LEVELS = 10

def main():
    for name in BUTTONS:
        rows = 2 * LEVELS if name == 'approval' else 2
        png('hud_%s.png' % name, CELL * 4, CELL * rows,
            lambda x, y, n=name: cell(n, x // CELL, y // CELL, x % CELL, y % CELL))


if __name__ == '__main__':
    tool_output.run(main)
