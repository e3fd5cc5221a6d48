#!/usr/bin/env python3
"""Writes the PNG sources of the notification and Rome approval pictures; texconv turns each into
a .tga.

- notify_scroll.png, notify_default.png: notification icons, three columns (normal, hot,
  pressed) by two rows (released, lit: the blinking and open look), each cell 36 x 36 pixels:
  a round bronze medallion with a sealed scroll, or an exclamation mark for the default icon.
- notify_letter.png: the sample notification's picture, 96 x 72: a letter with a red seal.
- approval_bar.png: the Rome approval window's level bar, eleven rows of 200 x 14 pixels, row k
  filled to k tenths with laurel gold."""
import math
import os
import sys

from make_sources import png
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'common'))
import tool_output  # noqa: E402  (the tools' way out)

CELL = 36


def scroll(x, y):
    body = abs(x) < 0.42 and abs(y) < 0.3
    rolls = any(abs(y - r) < 0.1 and abs(x) < 0.5 for r in (-0.32, 0.32))
    seal = math.hypot(x, y) < 0.14
    return 'seal' if seal else ('ink' if rolls else ('paper' if body else None))


def exclamation(x, y):
    if abs(x) < 0.1 and -0.5 < y < 0.15:
        return 'ink'
    if math.hypot(x, y - 0.38) < 0.11:
        return 'ink'
    return None


def icon(glyph, column, row, px, py):
    x = (px + 0.5) / CELL * 2 - 1
    y = (py + 0.5) / CELL * 2 - 1
    r = math.hypot(x, y)
    back = (40, 30, 20, 255)
    if r > 0.98:
        return back
    lit = row == 1
    if r > 0.8:  # the rim, gold when lit
        rim = (250, 214, 96) if lit else (170, 126, 58)
        if column == 1:
            rim = tuple(min(255, c + 30) for c in rim)
        shade = 1.15 if (x + y) < 0 else 0.75
        return tuple(min(255, int(c * shade)) for c in rim) + (255,)
    face = (128, 36, 28) if not lit else (196, 62, 40)
    if column == 1:
        face = tuple(min(255, c + 24) for c in face)
    if column == 2:
        face = tuple(int(c * 0.8) for c in face)
    part = glyph(x, y)
    if part == 'paper':
        return (240, 226, 190, 255)
    if part == 'ink':
        return (252, 236, 200, 255) if glyph is exclamation else (196, 170, 120, 255)
    if part == 'seal':
        return (150, 20, 20, 255)
    return face + (255,)


def letter(x, y):
    if x < 2 or y < 2 or x > 93 or y > 69:
        return (90, 66, 40, 255)
    if math.hypot(x - 70, y - 50) < 9:
        return (160, 24, 20, 255)
    if 12 < x < 60 and any(abs(y - l) < 1 for l in (16, 26, 36, 46, 56)):
        return (110, 90, 60, 255)
    return (236, 222, 186, 255)


def bar(x, y):
    row, py = divmod(y, 14)
    if py in (0, 13) or x in (0, 199):
        return (79, 56, 22, 255)
    if x < row * 20:
        glow = 1.0 - abs(py - 6.5) / 10
        return (int(220 * glow), int(180 * glow), int(60 * glow), 255)
    return (60, 50, 40, 255)


def main():
    for name, glyph in (('notify_scroll.png', scroll), ('notify_default.png', exclamation)):
        png(name, CELL * 3, CELL * 2,
            lambda x, y, g=glyph: icon(g, x // CELL, y // CELL, x % CELL, y % CELL))
    png('notify_letter.png', 96, 72, letter)
    png('approval_bar.png', 200, 154, bar)


if __name__ == '__main__':
    tool_output.run(main)
