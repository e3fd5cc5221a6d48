#!/usr/bin/env python3
"""Draws the main menu's background pictures as 24-bit BMP files (rows bottom-up, as the
interface's image reader takes them): a dawn sky over two ranges of hills, a temple's colonnade on
the nearer one. Usage: make_backgrounds.py OUTDIR [WxH ...]; each size gives
OUTDIR/mainmenu_WxH.bmp (1024x768 and 1280x1024 without sizes)."""
import math
import os
import struct
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'common'))
import tool_output  # noqa: E402  (the drawing scripts' way out)


def bmp(path, width, height, rows):
    """rows: top row first, each width RGB triples."""
    stride = (width * 3 + 3) & ~3
    pad = b'\0' * (stride - width * 3)
    pixels = bytearray()
    for row in reversed(rows):
        rgb = memoryview(row)
        bgr = bytearray(len(row))
        bgr[0::3], bgr[1::3], bgr[2::3] = rgb[2::3], rgb[1::3], rgb[0::3]
        pixels += bgr + pad
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    tool_output.write_file(path, header + info + pixels)


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def picture(width, height):
    # Everything is laid out in units of the height, so both sizes show the same scene.
    u = height / 768.0
    horizon = int(height * 0.62)
    sun_x, sun_y, sun_r = width * 0.68, height * 0.40, 46 * u
    far = [int(horizon - u * (40 + 22 * math.sin(x / (97 * u)) + 14 * math.sin(x / (41 * u) + 1.3)))
           for x in range(width)]
    near = [int(horizon + u * (30 - 26 * math.sin(x / (173 * u) + 0.6) - 9 * math.sin(x / (57 * u))))
            for x in range(width)]
    # The colonnade: eight columns with a lintel and a pediment, standing on the near hill.
    cx, base = int(width * 0.11), min(near[int(width * 0.11)], horizon + int(14 * u))
    col_w, gap, col_h = int(10 * u), int(22 * u), int(78 * u)
    span = 8 * col_w + 7 * gap
    left = cx - span // 2
    lintel_top = base - col_h - int(10 * u)
    roof_top = lintel_top - int(34 * u)
    temple = {}
    for y in range(roof_top, base + 1):
        xs = []
        if y >= base - int(6 * u):
            xs.append((left - int(8 * u), left + span + int(8 * u)))  # steps
        elif y >= lintel_top + int(10 * u):
            for i in range(8):
                x0 = left + i * (col_w + gap)
                xs.append((x0, x0 + col_w))
        elif y >= lintel_top:
            xs.append((left - int(4 * u), left + span + int(4 * u)))
        else:
            half = (span // 2 + int(4 * u)) * (y - roof_top) / max(lintel_top - roof_top, 1)
            xs.append((int(cx - half), int(cx + half)))
        temple[y] = xs
    top_sky, low_sky = (46, 58, 104), (238, 170, 110)
    rows = []
    for y in range(height):
        sky = mix(top_sky, low_sky, (y / horizon) ** 1.4) if y < horizon else low_sky
        row = bytearray()
        spans = temple.get(y, ())
        for x in range(width):
            if y >= near[x]:
                c = mix((104, 112, 58), (52, 62, 34), (y - near[x]) / (height - near[x] + 1))
            elif y >= far[x]:
                c = mix((122, 104, 112), (150, 122, 112), (y - far[x]) / (horizon - far[x] + 40 * u))
            else:
                d = math.hypot(x - sun_x, y - sun_y)
                if d <= sun_r:
                    c = (255, 236, 188)
                else:
                    c = mix((255, 214, 150), sky, (d - sun_r) / (260 * u))
            for x0, x1 in spans:
                if x0 <= x < x1:
                    c = (70, 52, 60)
                    break
            row += bytes(c)
        rows.append(bytes(row))
    return rows


def main(argv):
    if len(argv) < 2 or argv[1] in ('-h', '--help'):
        print(__doc__)
        return 0 if len(argv) >= 2 else 2
    out = argv[1]
    sizes = argv[2:] or ['1024x768', '1280x1024']
    tool_output.make_folder(out)
    for size in sizes:
        try:
            w, h = (int(v) for v in size.split('x'))
        except ValueError:
            print('make_backgrounds.py: bad size ' + size, file=sys.stderr)
            return 2
        if not (200 <= w <= 9999 and 200 <= h <= 9999):
            print('make_backgrounds.py: size out of range ' + size, file=sys.stderr)
            return 2
        bmp(os.path.join(out, 'mainmenu_%dx%d.bmp' % (w, h)), w, h, picture(w, h))
    return 0


if __name__ == '__main__':
    tool_output.run(lambda: main(sys.argv))
