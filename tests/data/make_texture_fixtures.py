#!/usr/bin/env python3
"""Writes the small texture fixtures of the texture tests, each named after what it holds."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def dds(width, height, pf, body, mips=0, caps2=0, flags=0x100F, pitch=0):
    header = struct.pack('<4s7I44x', b'DDS ', 124, flags, height, width, pitch, 0, mips)
    header += pf
    header += struct.pack('<5I', 0x1000, caps2, 0, 0, 0)
    assert len(header) == 128
    return header + body


def pf_argb():
    return struct.pack('<8I', 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)


def pf_fourcc(code):
    return struct.pack('<2I4s5I', 32, 0x4, code, 0, 0, 0, 0, 0)


def tga(kind, width, height, bpp, body, desc=0x20):
    return struct.pack('<BBBHHBHHHHBB', 0, 0, kind, 0, 0, 0, 0, 0, width, height, bpp, desc) + body


FIXTURES = {
    # 2 x 1 A8R8G8B8: a half-transparent red pixel and an opaque blue one.
    'dds-argb-2x1.dds': dds(2, 1, pf_argb(), bytes([0, 0, 255, 128, 255, 0, 0, 255]), mips=1, pitch=8),
    # Claims 4 x 4 but holds one row of pixels.
    'dds-truncated-level.dds': dds(4, 4, pf_argb(), bytes(16)),
    # A cube map flag with only the +x face.
    'dds-cube-missing-face.dds': dds(1, 1, pf_argb(), bytes(4), caps2=0x600),
    # A compression the loader does not read.
    'dds-unknown-fourcc.dds': dds(4, 4, pf_fourcc(b'ATI2'), bytes(16)),
    # Sixty-four mip levels on a 4 x 4 image.
    'dds-too-many-mips.dds': dds(4, 4, pf_fourcc(b'DXT1'), bytes(64), mips=64),
    # One DXT1 block: colour 0 pure red, colour 1 pure blue, every pixel index 0 except the
    # last, which takes index 1.
    'dds-dxt1-red-block.dds': dds(4, 4, pf_fourcc(b'DXT1'),
                                  struct.pack('<HHI', 0xF800, 0x001F, 0x40000000)),
    # Run-length 2 x 2, top down: one run of three green pixels, one literal white pixel.
    'tga-rle-2x2.tga': tga(10, 2, 2, 24, bytes([0x82, 0, 255, 0, 0x00, 255, 255, 255])),
    # A run that reaches past the last pixel.
    'tga-run-beyond-image.tga': tga(10, 2, 1, 24, bytes([0x83, 1, 2, 3])),
    # Bottom-up 1 x 2 grey: bottom row first.
    'tga-grey-bottom-up.tga': tga(3, 1, 2, 8, bytes([10, 200]), desc=0),
    # Huge size with a handful of bytes.
    'tga-huge-size.tga': tga(2, 16384, 16384, 32, bytes(8)),
}

if __name__ == '__main__':
    for name, data in FIXTURES.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)
