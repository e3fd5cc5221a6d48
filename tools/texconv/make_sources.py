#!/usr/bin/env python3
"""Writes the PNG sources of the sample textures (solid colours, a checker, six sky faces)."""
import os
import struct
import sys
import zlib
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'common'))
import tool_output  # noqa: E402  (the tools' way out)

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'sources')


def png(path, width, height, pixel):
    rows = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
    full = os.path.join(HERE, path)
    tool_output.make_folder(os.path.dirname(full))
    tool_output.write_file(full, data)


def main():
    for name, rgba in {'white': (255, 255, 255, 255), 'red': (255, 0, 0, 255), 'green': (0, 255, 0, 255)}.items():
        png(name + '.png', 4, 4, lambda x, y, c=rgba: c)
    # The picture layer's bars.
    png('black.png', 4, 4, lambda x, y: (0, 0, 0, 255))
    png('error.png', 8, 8, lambda x, y: (255, 0, 255, 255) if (x // 2 + y // 2) % 2 else (0, 0, 0, 255))
    png('checker.png', 64, 64, lambda x, y: (200, 180, 140, 255) if (x // 8 + y // 8) % 2 else (120, 90, 60, 255))
    # The sample meshes' palette: 4 x 4 cells of 4 pixels, row by row: plaster, roof tile, stone,
    # wood; leaves, dark leaves, bark, door; then greys. The mesh descriptions name the cells.
    # Water fills the inner 2 x 2 pixels of the last row's first grey cell, leaving its border grey
    # for the filtered edges of the cells in use.
    cells = [(225, 210, 180), (170, 80, 50), (150, 145, 135), (110, 75, 45),
             (60, 120, 50), (40, 90, 35), (90, 65, 45), (80, 55, 35)]

    def palette(x, y):
        if x in (1, 2) and y in (13, 14):
            return (70, 125, 170, 255)
        if (y // 4) * 4 + x // 4 < len(cells):
            return cells[(y // 4) * 4 + x // 4] + (255,)
        return (128 + 16 * (x // 4), 128 + 16 * (x // 4), 128 + 16 * (x // 4), 255)
    png('palette.png', 16, 16, palette)
    # The pointer: a white arrow with a dark outline on transparency, its tip at the top-left.
    def arrow(x, y):
        if x > y or y > 20 or x > 13:
            return (0, 0, 0, 0)
        if x == 0 or x == y or y == 20 or x == 13:
            return (20, 20, 20, 255)
        return (245, 240, 225, 255)
    png('cursor.png', 24, 24, arrow)
    # The wait pointer: an hourglass, dark frame and bars, sand in the lower bulb.
    def hourglass(x, y):
        if y in (1, 2, 21, 22) and 4 <= x <= 19:
            return (60, 40, 20, 255)
        if y < 3 or y > 20:
            return (0, 0, 0, 0)
        half = abs(y - 11.5)
        left, right = int(11.5 - half * 0.8) - 1, int(12.5 + half * 0.8)
        if x < left or x > right:
            return (0, 0, 0, 0)
        if x == left or x == right:
            return (20, 20, 20, 255)
        if y > 14 or (y < 9 and y > 5):
            return (220, 180, 90, 255)
        return (245, 240, 225, 255)
    png('waitcursor.png', 24, 24, hourglass)
    # The specular environment: a bright sky above, a dark ground below, a horizon between.
    for i, face in enumerate(['px', 'nx', 'py', 'ny', 'pz', 'nz']):
        def sky(x, y, i=i):
            if i == 4:
                return (250, 250, 255, 255)
            if i == 5:
                return (40, 35, 30, 255)
            t = y / 15.0
            return (int(250 - 200 * t), int(250 - 210 * t), int(255 - 220 * t), 255)
        png('sky_' + face + '.png', 16, 16, sky)
    # Terrain layers: grass and rock as small tiling patterns from a fixed hash, the cloud shadow
    # as soft blobs in alpha.
    def hash2(x, y, seed):
        h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
        h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
        return (h ^ (h >> 16)) & 0xFF
    import math
    grass = lambda x, y: (70 + hash2(x, y, 1) % 30, 115 + hash2(x, y, 2) % 40, 45 + hash2(x, y, 3) % 20, 255)
    rock = lambda x, y: tuple([110 + hash2(x // 2, y // 2, 4) % 40] * 3) + (255,)
    png('terrain_grass.png', 64, 64, grass)
    png('terrain_rock.png', 64, 64, rock)
    png('terrain_clouds.png', 64, 64,
        lambda x, y: (255, 255, 255, int(96 * (0.5 + 0.5 * math.sin(x * 0.2) * math.cos(y * 0.15)))))
    # The two road classes of data/terrain.xml: dirt and paved, each with a darker border that
    # fades out in alpha across its width.
    dirt = lambda x, y: (150 + hash2(x, y, 5) % 25, 120 + hash2(x, y, 6) % 20, 80 + hash2(x, y, 7) % 15, 255)
    dirt_border = lambda x, y: (120 + hash2(x, y, 8) % 20, 95 + hash2(x, y, 9) % 15, 60, 255 - x * 8)
    paved = lambda x, y: ((95, 92, 88, 255) if x % 16 == 0 or y % 8 == 0
                          else (150 + hash2(x // 4, y // 2, 10) % 30,) * 3 + (255,))
    paved_border = lambda x, y: (110, 105, 98, 255 - x * 8)
    png('road_dirt.png', 32, 32, dirt)
    png('road_dirt_border.png', 32, 32, dirt_border)
    png('road_paved.png', 32, 32, paved)
    png('road_paved_border.png', 32, 32, paved_border)

    # The normal maps that data/terrain.xml names beside each layer and road picture (drawn with
    # the render setting TerrainNormalMap): the picture's brightness taken as height, its slopes
    # in red and green around 128 and the up direction in blue; the pictures tile, so the slopes
    # wrap at the edges.
    def normals(name, size, colour):
        def height(x, y):
            r, g, b, _ = colour(x % size, y % size)
            return (r + g + b) / (3 * 255.0)
        def pixel(x, y):
            nx = -(height(x + 1, y) - height(x - 1, y)) * 2
            ny = -(height(x, y + 1) - height(x, y - 1)) * 2
            n = math.sqrt(nx * nx + ny * ny + 1)
            return (int(128 + 127 * nx / n), int(128 + 127 * ny / n), int(128 + 127 / n), 255)
        png(name, size, size, pixel)
    normals('terrain_grass_n.png', 64, grass)
    normals('terrain_rock_n.png', 64, rock)
    normals('road_dirt_n.png', 32, dirt)
    normals('road_dirt_border_n.png', 32, dirt_border)
    normals('road_paved_n.png', 32, paved)
    normals('road_paved_border_n.png', 32, paved_border)
    # The sample sky "terrain/sky/mountain/morning": four sides with a warm horizon under a blue
    # sky and a band of hills, a top, and the water's reflection image.
    def side(seed):
        def pixel(x, y):
            hill = 24 + int(4 * math.sin(x * 0.15 + seed) + 2 * math.sin(x * 0.41 + seed * 2))
            if y >= hill:
                return (70, 85, 75, 255)
            t = y / 31.0
            return (int(120 + 120 * t), int(160 + 70 * t), int(230 - 40 * t), 255)
        return pixel
    for i, name in enumerate(['left', 'right', 'front', 'back']):
        png('sky_morning_' + name + '.png', 64, 32, side(i))
    png('sky_morning_top.png', 16, 16, lambda x, y: (120, 160, 230, 255))
    png('sky_morning_water.png', 32, 32,
        lambda x, y: (60 + y * 2, 100 + y * 2, 150 + y, 255))
    # Water bumps: an offset around 128 in red and green and the strength in blue, from two
    # crossing waves; one image, and 64 frames of a travelling wave for the older cards.
    def bump(phase, size):
        def pixel(x, y):
            a = 2 * math.pi * (x / size + phase)
            b = 2 * math.pi * (y / size - phase)
            return (int(128 + 90 * math.sin(a)), int(128 + 90 * math.cos(b)), 255, 255)
        return pixel
    png('water_bump.png', 32, 32, bump(0.0, 32.0))
    for i in range(64):
        png('water_bump_%02i.png' % i, 16, 16, bump(i / 64.0, 16.0))
    # Particles: a soft grey puff of smoke, and fire as a 2 x 2 grid of flame frames (white hot at
    # the core, yellow to red outwards; the colour of the particle multiplies it).
    def puff(x, y):
        d = math.hypot(x - 15.5, y - 15.5) / 15.5
        a = max(0.0, 1.0 - d) ** 1.5
        n = hash2(x // 3, y // 3, 5) % 40
        return (200 + n // 2, 200 + n // 2, 200 + n // 2, int(255 * a))
    png('particle_smoke.png', 32, 32, puff)

    def flames(x, y):
        frame = (y // 32) * 2 + x // 32
        fx, fy = x % 32, y % 32
        sway = 2.5 * math.sin(fy * 0.3 + frame * 1.7)
        dx = (fx - 15.5 - sway) / (9.0 - fy * 0.12)
        dy = (fy - 20.0) / 12.0
        d = math.hypot(dx, dy if dy > 0 else dy * 0.55)
        a = max(0.0, 1.0 - d)
        return (255, int(120 + 135 * a), int(40 + 160 * a * a), int(255 * min(1.0, a * 1.6)))
    png('particle_fire.png', 64, 64, flames)
    # The minimap's mark: white, its shape in alpha: a filled square with a softer rim.
    def mark(x, y):
        rim = min(x, y, 15 - x, 15 - y)
        return (255, 255, 255, 255 if rim >= 1 else 160)
    png('minimap_building.png', 16, 16, mark)
    # The first campaign mission's intro picture: an evening sky with a low sun over two bands of
    # hills and a river winding towards the viewer.
    def intro(x, y):
        w, h = 320, 240
        far = 120 + int(10 * math.sin(x * 0.03) + 6 * math.sin(x * 0.071 + 1.0))
        near = 160 + int(14 * math.sin(x * 0.021 + 2.0) + 5 * math.sin(x * 0.09))
        if y >= near:
            river = w / 2 + 40 * math.sin((y - near) * 0.05) * (1 - (y - near) / (h - near + 1))
            half = 4 + (y - near) * 0.35
            if abs(x - river) < half:
                return (70, 110, 150, 255)
            return (60 + hash2(x // 3, y // 3, 11) % 25, 95 + hash2(x // 3, y // 3, 12) % 30, 45, 255)
        if y >= far:
            return (85, 95, 110, 255)
        sun = math.hypot(x - 230, y - 100)
        if sun < 14:
            return (255, 230, 170, 255)
        t = y / float(far)
        glow = max(0.0, 1.0 - sun / 120.0) * 40
        return (min(255, int(60 + 170 * t + glow)), min(255, int(70 + 100 * t + glow * 0.6)), int(140 - 30 * t), 255)
    png('intro1.png', 320, 240, intro)
    # The second mission's intro picture: a morning over the ford, fields in strips on the far bank
    # and the shallow crossing of the river in the foreground.
    def ford(x, y):
        w, h = 320, 240
        bank = 96 + int(8 * math.sin(x * 0.04 + 0.5))
        if y < bank:
            t = y / float(bank)
            sun = math.hypot(x - 70, y - 40)
            if sun < 12:
                return (255, 244, 210, 255)
            glow = max(0.0, 1.0 - sun / 90.0) * 30
            return (min(255, int(150 + 60 * t + glow)), min(255, int(180 + 40 * t + glow)), int(225 - 20 * t), 255)
        if y < 150:
            strip = (x + (y - bank) * 2) // 24 % 3
            c = [(150, 150, 70), (110, 140, 60), (170, 160, 90)][strip]
            return (c[0] + hash2(x // 2, y // 2, 21) % 12, c[1] + hash2(x // 2, y // 2, 22) % 12, c[2], 255)
        river = abs(y - 190 - 10 * math.sin(x * 0.02)) < 26
        if river:
            stones = (x // 14 + y // 9) % 5 == 0 and abs(x - 160) < 50
            return (150, 140, 120, 255) if stones else (80 + hash2(x, y, 23) % 20, 125, 165, 255)
        return (70 + hash2(x // 3, y // 3, 24) % 25, 110 + hash2(x // 3, y // 3, 25) % 30, 50, 255)
    png('intro2.png', 320, 240, ford)


if __name__ == '__main__':
    tool_output.run(main)
