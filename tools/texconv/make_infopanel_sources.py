#!/usr/bin/env python3
"""Writes the PNG sources of the information panel's pictures; texconv turns each into a .tga
(scripts/run.sh). infopanel_icon_NAME.png becomes UI/Icons/NAME.tga (the 64 x 64 object icons),
infopanel_ui_NAME.png becomes ui/doka/InfoPanel/NAME.tga: the action buttons (four columns:
normal, hot, pressed, disabled; two rows: the verifier's states 0 and 1; cells 40 x 40), the empty
button, the 16 x 16 line icons and the band drawn behind a heading line."""
import math
import os
import sys

from make_sources import png
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'common'))
import tool_output  # noqa: E402  (the tools' way out)

CELL = 40
CLEAR = (0, 0, 0, 0)
BRONZE = (150, 116, 64)
INK = (236, 230, 214)


def house(x, y):
    """The house icon: a plastered house with a red tiled roof on a sky-blue tile."""
    u, v = x / 63.0, y / 63.0
    if u < 0.04 or v < 0.04 or u > 0.96 or v > 0.96:
        return (79, 56, 22, 255)
    roof = v < 0.48 and v > 0.12 + abs(u - 0.5) * 0.72 and abs(u - 0.5) < 0.46
    walls = 0.18 < u < 0.82 and 0.46 <= v < 0.86
    door = abs(u - 0.5) < 0.08 and v > 0.62 and walls
    window = walls and any(abs(u - c) < 0.07 for c in (0.3, 0.7)) and 0.56 < v < 0.68
    if roof:
        stripe = int(v * 20) % 2
        return (172, 78, 48, 255) if stripe else (150, 64, 40, 255)
    if door:
        return (96, 64, 38, 255)
    if window:
        return (58, 48, 40, 255)
    if walls:
        return (226, 212, 182, 255)
    if v >= 0.86:
        return (112, 138, 70, 255)
    return (150, 190, 222, 255)


def citizen(x, y):
    """The citizen icon: a figure in a toga on a stone tile."""
    u, v = x / 63.0 - 0.5, y / 63.0
    if abs(u) > 0.46 or v < 0.04 or v > 0.96:
        return (79, 56, 22, 255)
    head = math.hypot(u, v - 0.24) < 0.11
    body = v > 0.36 and abs(u) < 0.08 + (v - 0.36) * 0.45 and v < 0.9
    sash = body and abs((u + 0.2) - (v - 0.36) * 0.6) < 0.05
    if head:
        return (214, 170, 130, 255)
    if sash:
        return (150, 40, 36, 255)
    if body:
        return (236, 230, 214, 255)
    return (188, 176, 150, 255)


def plate(column, row, px, py, glyph):
    """One button cell: a bronze plate with a light glyph, darker and sunk when held or active."""
    x = (px + 0.5) / CELL * 2 - 1
    y = (py + 0.5) / CELL * 2 - 1
    cx, cy = max(abs(x) - 0.7, 0), max(abs(y) - 0.7, 0)
    if math.hypot(cx, cy) > 0.28:
        return CLEAR
    base = {0: BRONZE, 1: (186, 148, 88), 2: (110, 84, 44), 3: (120, 116, 110)}[column]
    if row == 1:
        base = (92, 120, 70) if column != 3 else base
    if math.hypot(cx, cy) > 0.2 or abs(x) > 0.9 or abs(y) > 0.9:
        shade = 1.25 if (x + y) < 0 else 0.7
        return tuple(min(255, int(c * shade)) for c in base) + (255,)
    if glyph and glyph(x * 1.1, y * 1.1):
        return (INK if column != 3 else (170, 168, 162)) + (255,)
    return base + (255,)


def level_glyph(x, y):
    """An arrow pointing up: raise the level."""
    head = y < 0 and abs(x) < (y + 0.6) * 0.9 and y > -0.6
    shaft = abs(x) < 0.14 and 0 <= y < 0.55
    return head or shaft


def mark_glyph(x, y):
    """A flag on a pole: mark a place."""
    pole = abs(x + 0.35) < 0.07 and -0.6 < y < 0.6
    flag = -0.28 < x < 0.45 and -0.6 < y < -0.05 and y < -0.05 - abs(x - 0.1) * 0.3
    return pole or flag


def empty(column, row, px, py):
    """The empty button: a sunken stone socket."""
    x = (px + 0.5) / CELL * 2 - 1
    y = (py + 0.5) / CELL * 2 - 1
    cx, cy = max(abs(x) - 0.7, 0), max(abs(y) - 0.7, 0)
    if math.hypot(cx, cy) > 0.28:
        return CLEAR
    if math.hypot(cx, cy) > 0.2 or abs(x) > 0.9 or abs(y) > 0.9:
        return (70, 60, 46, 255) if (x + y) < 0 else (200, 186, 156, 255)
    return (150, 138, 116, 255)


def water(x, y):
    """A blue drop."""
    u, v = (x + 0.5) / 16 - 0.5, (y + 0.5) / 16
    inside = (v > 0.45 and math.hypot(u, v - 0.62) < 0.3) or (0.08 < v <= 0.45 and abs(u) < (v - 0.08) * 0.8)
    return (52, 110, 190, 255) if inside else CLEAR


def food(x, y):
    """A loaf of bread."""
    u, v = (x + 0.5) / 16 - 0.5, (y + 0.5) / 16 - 0.55
    inside = (u / 0.45) ** 2 + (v / 0.3) ** 2 < 1
    if not inside:
        return CLEAR
    return (196, 140, 70, 255) if v > -0.1 or int((u + 1) * 8) % 3 else (150, 96, 40, 255)


def band(x, y):
    """A bronze band with darker ends, drawn behind a heading line."""
    w, h = 280, 22
    edge = min(x, w - 1 - x)
    # Pointed ends: outside them the pixels are transparent (the key at the top-left pixel).
    if abs(y - (h - 1) / 2.0) > edge * 0.6:
        return CLEAR
    if y in (0, h - 1) or abs(abs(y - (h - 1) / 2.0) - edge * 0.6) < 0.6:
        return (120, 88, 40, 255)
    return (214, 178, 112, 255)


def main():
    png('infopanel_icon_House.png', 64, 64, house)
    png('infopanel_icon_Citizen.png', 64, 64, citizen)
    for name, glyph in (('RaiseLevel', level_glyph), ('MarkPlace', mark_glyph)):
        png('infopanel_ui_%s.png' % name, CELL * 4, CELL * 2,
            lambda x, y, g=glyph: plate(x // CELL, y // CELL, x % CELL, y % CELL, g))
    png('infopanel_ui_EmptyButton.png', CELL * 4, CELL * 2,
        lambda x, y: empty(x // CELL, y // CELL, x % CELL, y % CELL))
    png('infopanel_ui_Water.png', 16, 16, water)
    png('infopanel_ui_Food.png', 16, 16, food)
    png('infopanel_ui_Band.png', 280, 22, band)


if __name__ == '__main__':
    tool_output.run(main)
