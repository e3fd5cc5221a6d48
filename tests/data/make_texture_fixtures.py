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


def pf_masks(flags, bits, r, g=0, b=0, a=0):
    return struct.pack('<2I4s5I', 32, flags, bytes(4), bits, r, g, b, a)


def tga_mapped(kind, width, height, bpp, first, length, entry_bits, palette, body, desc=0x20):
    return struct.pack('<BBBHHBHHHHBB', 0, 1, kind, first, length, entry_bits, 0, 0, width, height,
                       bpp, desc) + palette + body


def bmp(width, height, bpp, body, palette=b'', compression=0, colors=0, masks=b'', header=None):
    """A BMP with a 40-byte header (or the given longer one); masks follow a 40-byte header."""
    if header is None:
        header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bpp, compression, len(body), 2835,
                             2835, colors, 0)
    offset = 14 + len(header) + len(masks) + len(palette)
    return (struct.pack('<2sIHHI', b'BM', offset + len(body), 0, 0, offset) + header + masks + palette
            + body)


def bmp_v4(width, height, bpp, body, r, g, b, a):
    """A 108-byte header with bit fields (compression 3) holding its own masks."""
    header = struct.pack('<IiiHHIIiiII', 108, width, height, 1, bpp, 3, len(body), 2835, 2835, 0, 0)
    header += struct.pack('<4I', r, g, b, a) + struct.pack('<I', 0x73524742) + bytes(36) + bytes(12)
    assert len(header) == 108
    return bmp(width, height, bpp, body, header=header)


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
    # 16-bit colours with one alpha bit: opaque red, then blue with the alpha bit clear.
    'tga-16bit-alpha-2x1.tga': tga(2, 2, 1, 16, struct.pack('<2H', 0xFC00, 0x001F), desc=0x21),
    # No alpha bit in the descriptor: the top bit is ignored and green stays opaque.
    'tga-16bit-no-alpha-bits-1x1.tga': tga(2, 1, 1, 16, struct.pack('<H', 0x03E0)),
    # 8-bit indices into three 24-bit entries (red, green, blue).
    'tga-colour-mapped-2x2.tga': tga_mapped(1, 2, 2, 8, 0, 3, 24, bytes([0, 0, 255, 0, 255, 0, 255, 0, 0]),
                                            bytes([0, 1, 2, 1])),
    # Run-length, 16-bit entries starting at index 5 (red, green): a run of two 6s, a literal 5.
    'tga-colour-mapped-rle-3x1.tga': tga_mapped(9, 3, 1, 8, 5, 2, 16, struct.pack('<2H', 0xFC00, 0x83E0),
                                                bytes([0x81, 6, 0x00, 5]), desc=0x21),
    # Index 2 in a map of two entries.
    'tga-colour-index-outside-map.tga': tga_mapped(1, 1, 1, 8, 0, 2, 24, bytes(6), bytes([2])),
    # 16-bit and luminance DDS, each two pixels.
    'dds-r5g6b5-2x1.dds': dds(2, 1, pf_masks(0x40, 16, 0xF800, 0x07E0, 0x001F),
                              struct.pack('<2H', 0xF800, 0x07E0)),
    'dds-a1r5g5b5-2x1.dds': dds(2, 1, pf_masks(0x41, 16, 0x7C00, 0x03E0, 0x001F, 0x8000),
                                struct.pack('<2H', 0x801F, 0x7C00)),
    'dds-a4r4g4b4-2x1.dds': dds(2, 1, pf_masks(0x41, 16, 0x0F00, 0x00F0, 0x000F, 0xF000),
                                struct.pack('<2H', 0x8F00, 0xF0F0)),
    'dds-l8-2x1.dds': dds(2, 1, pf_masks(0x20000, 8, 0xFF), bytes([10, 200])),
    'dds-a8l8-2x1.dds': dds(2, 1, pf_masks(0x20001, 16, 0xFF, 0, 0, 0xFF00), bytes([50, 128, 255, 0])),
    # A red mask in two pieces.
    'dds-16bit-split-mask.dds': dds(1, 1, pf_masks(0x40, 16, 0xF00F, 0x00F0, 0x0F00), bytes(2)),
    # 24-bit, bottom up with padded rows: bottom row blue, green; top row red, white.
    'bmp-24bit-2x2.bmp': bmp(2, 2, 24, bytes([255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0])),
    # 8-bit, top down (negative height), a palette of two (red, green): green, red, green.
    'bmp-8bit-top-down-3x1.bmp': bmp(3, -1, 8, bytes([1, 0, 1, 0]), palette=bytes([0, 0, 255, 0, 0, 255, 0, 0]),
                                     colors=2),
    # 4-bit with the whole table of sixteen: indices 1, 0, 1 (white, black, white).
    'bmp-4bit-3x1.bmp': bmp(3, 1, 4, bytes([0x10, 0x10, 0, 0]), palette=bytes(4) + bytes([255, 255, 255, 0]) + bytes(56)),
    # 1-bit: nine pixels alternating white and black, white first.
    'bmp-1bit-9x1.bmp': bmp(9, 1, 1, bytes([0xAA, 0x80, 0, 0]), palette=bytes([0, 0, 0, 0, 255, 255, 255, 0])),
    # 16-bit 5-5-5 without masks: red, green.
    'bmp-16bit-555-2x1.bmp': bmp(2, 1, 16, struct.pack('<2H', 0x7C00, 0x03E0)),
    # 16-bit 5-6-5 bit fields after the header: red, blue.
    'bmp-16bit-565-2x1.bmp': bmp(2, 1, 16, struct.pack('<2H', 0xF800, 0x001F), compression=3,
                                 masks=struct.pack('<3I', 0xF800, 0x07E0, 0x001F)),
    # 32-bit without masks: the fourth byte is no alpha.
    'bmp-32bit-1x1.bmp': bmp(1, 1, 32, bytes([1, 2, 3, 0])),
    # 32-bit with a version 4 header whose masks include alpha.
    'bmp-32bit-v4-alpha-1x1.bmp': bmp_v4(1, 1, 32, bytes([1, 2, 3, 128]), 0x00FF0000, 0x0000FF00, 0x000000FF,
                                         0xFF000000),
    # Two rows claimed, one stored.
    'bmp-truncated-rows.bmp': bmp(2, 2, 24, bytes(8)),
    # Run-length compression.
    'bmp-rle8.bmp': bmp(1, 1, 8, bytes([1, 0, 0, 1]), palette=bytes(8), compression=1, colors=2),
    # 16384 x 16384 with four bytes of pixels.
    'bmp-huge-size.bmp': bmp(16384, 16384, 32, bytes(4)),
}

if __name__ == '__main__':
    for name, data in FIXTURES.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)
