#!/usr/bin/env python3
"""Writes the PNG sources of the map editor's terrain-type and road icons and of the mark drawn
over a steep type's icon: 32 x 32 pixels. The table names each icon after its texture in
data/Data/terrain.xml: the icon of a record whose texture is DIR/NAME.dds is
"UI/editor/DIR/NAME.dds", made from edtype_DIR_NAME.png; the mark edtype_vertical.png becomes
"ui/editor/Terrain/vertical.tga" (texconv converts them; scripts/run.sh lists them)."""
import os
import sys

from make_sources import png
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'common'))
import tool_output  # noqa: E402  (the tools' way out)

SIZE = 32


def hash2(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return (h ^ (h >> 16)) & 0xFF


# The swatches follow the textures' own patterns (tools/texconv/make_sources.py), enlarged.
def grass(x, y):
    return (70 + hash2(x // 2, y // 2, 1) % 30, 115 + hash2(x // 2, y // 2, 2) % 40, 45 + hash2(x // 2, y // 2, 3) % 20)


def rock(x, y):
    v = 110 + hash2(x // 3, y // 3, 4) % 40
    crack = abs((x - 6) - (y // 2)) < 1 or abs((x - 20) + (y // 3) - 8) < 1
    return (v - 45,) * 3 if crack else (v,) * 3


def dirt(x, y):
    return (150 + hash2(x, y, 5) % 25, 120 + hash2(x, y, 6) % 20, 80 + hash2(x, y, 7) % 15)


def paved(x, y):
    if x % 8 == 0 or y % 6 == 0:
        return (95, 92, 88)
    return (150 + hash2(x // 4, y // 3, 10) % 30,) * 3


def road(surface):
    """A road across grass: the surface between two darker edges."""
    def pixel(x, y):
        d = abs(y - 15.5)
        if d < 7:
            return surface(x, y)
        if d < 8.5:
            r, g, b = surface(x, y)
            return (r * 3 // 4, g * 3 // 4, b * 3 // 4)
        return grass(x, y)
    return pixel


def framed(swatch):
    def pixel(x, y):
        if x in (0, SIZE - 1) or y in (0, SIZE - 1):
            return (40, 42, 48, 255)
        return swatch(x, y) + (255,)
    return pixel


def vertical(x, y):
    """A double-headed vertical arrow in white with a dark rim, on transparency."""
    cx = x - 15.5
    head = 7 - abs(cx) * 1.2
    inside = (abs(cx) < 2 and 6 <= y <= 25) or (y < 6 + head and y >= 2 + abs(cx) * 1.2 and abs(cx) < 5) \
        or (y > 25 - head and y <= 29 - abs(cx) * 1.2 and abs(cx) < 5)
    if inside:
        return (255, 255, 255, 230)
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        cx2 = x + dx - 15.5
        yy = y + dy
        near = (abs(cx2) < 2 and 6 <= yy <= 25) or (yy < 6 + 7 - abs(cx2) * 1.2 and yy >= 2 + abs(cx2) * 1.2 and abs(cx2) < 5) \
            or (yy > 25 - 7 + abs(cx2) * 1.2 and yy <= 29 - abs(cx2) * 1.2 and abs(cx2) < 5)
        if near:
            return (20, 20, 24, 200)
    return (0, 0, 0, 0)


ICONS = {
    'terrain_grass': framed(grass),
    'terrain_rock': framed(rock),
    'roads_dirt': framed(road(dirt)),
    'roads_paved': framed(road(paved)),
}

def main():
    for name, pixel in ICONS.items():
        png('edtype_%s.png' % name, SIZE, SIZE, pixel)
    png('edtype_vertical.png', SIZE, SIZE, vertical)


if __name__ == '__main__':
    tool_output.run(main)
