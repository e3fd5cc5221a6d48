#!/usr/bin/env python3
"""Writes the PNG sources of the map editor's status icons: 32 x 32 pixels, a dark slate with a
light glyph for the brush, on transparency. The file editor_NAME.png becomes
"ui/editor/status/NAME.tga" with the underscores of NAME as blanks (texconv turns each into a
.tga)."""
import math
import os
import sys

from make_sources import png
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'common'))
import tool_output  # noqa: E402  (the tools' way out)

SIZE = 32
INK = (236, 230, 214, 255)
WATER = (90, 160, 230, 255)
RED = (220, 70, 60, 255)


def ground(x, y):
    return y > 0.45 and abs(x) < 0.8


def glyph(name, x, y):
    """The ink of the pixel (coordinates -1 .. 1 across the slate), or None."""
    # Arrows with the tip at the top (up) or at the bottom (down), over a stem.
    arrow_up = abs(x) < 0.45 * (y + 0.6) / 0.5 and -0.6 < y < -0.1 or (abs(x) < 0.12 and -0.15 < y < 0.35)
    arrow_down = abs(x) < 0.45 * (0.35 - y) / 0.5 and -0.15 < y < 0.35 or (abs(x) < 0.12 and -0.6 < y < -0.1)
    if name == 'change_height_up':
        return INK if arrow_up or ground(x, y) else None
    if name == 'change_height_down':
        return INK if arrow_down or ground(x, y) else None
    if name == 'set_height':  # a level bar over the ground
        return INK if abs(y + 0.2) < 0.08 and abs(x) < 0.6 or abs(x) < 0.08 and -0.2 < y < 0.45 or ground(x, y) else None
    if name == 'smooth_terrain':  # a gentle wave
        return INK if abs(y - 0.25 * math.sin(x * 3)) < 0.1 and abs(x) < 0.8 else None
    if name == 'add_water':  # a drop over a plus
        drop = math.hypot(x, y - 0.15) < 0.35 or (abs(x) < 0.35 * (y + 0.6) / 0.6 and -0.6 < y < 0.15)
        return WATER if drop else None
    if name == 'remove_water':  # a drop struck through
        drop = math.hypot(x, y - 0.15) < 0.35 or (abs(x) < 0.35 * (y + 0.6) / 0.6 and -0.6 < y < 0.15)
        if abs(x + y) < 0.1 and abs(x) < 0.7:
            return RED
        return WATER if drop else None
    if name == 'select_objects':  # a dashed frame
        edge = (abs(abs(x) - 0.6) < 0.07 and abs(y) < 0.67) or (abs(abs(y) - 0.6) < 0.07 and abs(x) < 0.67)
        return INK if edge and int((x + y + 2) * 5) % 2 == 0 else None
    if name == 'delete_objects':  # a cross
        return RED if (abs(x - y) < 0.12 or abs(x + y) < 0.12) and abs(x) < 0.6 else None
    if name == 'place_objects':  # three trees
        for cx in (-0.45, 0, 0.45):
            if abs(x - cx) < 0.2 * (y + 0.5) / 0.6 and -0.5 < y < 0.1 or abs(x - cx) < 0.05 and 0.1 <= y < 0.4:
                return INK
        return None
    if name == 'place_single_object':  # one tree
        return INK if abs(x) < 0.45 * (y + 0.6) / 0.9 and -0.6 < y < 0.3 or abs(x) < 0.1 and 0.3 <= y < 0.65 else None
    if name == 'road_type':  # a road going into the distance
        side = abs(abs(x) - (0.15 + 0.35 * (y + 0.7) / 1.4)) < 0.07 and abs(y) < 0.7
        middle = abs(x) < 0.04 and abs(y) < 0.7 and int((y + 1) * 6) % 2 == 0
        return INK if side or middle else None
    raise ValueError(name)


def pixel(name, px, py):
    x = (px + 0.5) / SIZE * 2 - 1
    y = (py + 0.5) / SIZE * 2 - 1
    if max(abs(x), abs(y)) > 0.94:
        return (0, 0, 0, 0)
    ink = glyph(name, x, y)
    return ink if ink else (52, 56, 64, 255)


ICONS = ['road_type', 'set_height', 'change_height_down', 'change_height_up', 'smooth_terrain',
         'add_water', 'remove_water', 'select_objects', 'delete_objects', 'place_objects',
         'place_single_object']

def main():
    for icon in ICONS:
        png('editor_%s.png' % icon, SIZE, SIZE, lambda x, y, n=icon: pixel(n, x, y))


if __name__ == '__main__':
    tool_output.run(main)
