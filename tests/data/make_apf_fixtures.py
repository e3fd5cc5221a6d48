#!/usr/bin/env python3
"""Writes the page-font fixtures: apf-good.apf, a three-character font with kerning and a default
character, and copies of it each broken in one way, named after the fault."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def runs(*pairs):
    """(level, length) pairs as run bytes, lengths split at 32."""
    out = b''
    for level, length in pairs:
        while length:
            n = min(length, 32)
            out += bytes([level << 5 | (n - 1)])
            length -= n
    return out


# code, A, B, C, box (left, top, right, bottom), run bytes
PAGE_ABC = [
    (0x41, 1, 3, 1, (1, 2, 3, 5), runs((7, 5), (3, 4), (0, 3))),
    (0x42, -1, 4, 0, (-1, 1, 2, 3), runs((7, 12))),
    (0x43, 0, 2, -2, (0, 0, 1, 1), runs((5, 4))),
]
PAGE_DEFAULT = [(0x3F, 0, 2, 1, (0, 0, 1, 0), runs((7, 2)))]
PAIRS_ABC = [(0x41, 0x42, -1), (0x41, 0x43, 2)]


def page(glyphs, pairs):
    head = 16 + 32 * len(glyphs)
    kern = b''.join(struct.pack('<IIi', *p) for p in pairs)
    run_at = head + len(kern)
    data = b''.join(g[5] for g in glyphs)
    body = struct.pack('<4I', head, len(pairs), run_at, len(data))
    offset = 0
    for code, a, b, c, box, r in glyphs:
        body += struct.pack('<7iI', a, b, c, *box, offset)
        offset += len(r)
    return body + kern + data


def font():
    """The good font as a byte array and the offsets of its parts."""
    name, info = b'Tiny\0', b'fixture\0'
    table_at = 32 + len(name) + len(info)
    table_at += -table_at % 4
    dir_size = table_at + 20
    record_at = dir_size
    pages = [page(PAGE_ABC, PAIRS_ABC), page(PAGE_DEFAULT, [])]
    record_len = 60 + 16 * len(pages)
    page_at = record_at + record_len
    header = struct.pack('<4s7I', b'ABCF', dir_size, 32, 32 + len(name), 0x3F, 1, 1, table_at)
    out = bytearray(header + name + info)
    out += bytes(table_at - len(out))
    out += struct.pack('<3i2I', 14, 400, 0, record_at, record_len)
    out += struct.pack('<14i', 10, 5, 10, 8, 2, 2, 14, 0, 0, 0, 0, 0, 0, 0)
    out += struct.pack('<I', len(pages))
    at = page_at
    starts = []
    for p, first in zip(pages, (0x41, 0x3F)):
        out += struct.pack('<4I', at, len(p), first, len(PAGE_ABC) if first == 0x41 else 1)
        starts.append(at)
        at += len(p)
    for p in pages:
        out += p
    return out, dict(table=table_at, record=record_at, page0=starts[0], entry0=record_at + 60)


def patch(data, offset, fmt, *values):
    data[offset:offset + struct.calcsize(fmt)] = struct.pack(fmt, *values)


def main():
    good, at = font()
    fixtures = {'apf-good.apf': bytes(good)}

    def variant(name, fn):
        data = bytearray(good)
        fn(data)
        fixtures[name] = bytes(data)

    p0 = at['page0']
    variant('apf-bad-magic.apf', lambda d: patch(d, 0, '4s', b'ABCX'))
    variant('apf-directory-past-file.apf', lambda d: patch(d, 4, '<I', len(good) + 1))
    variant('apf-directory-short.apf', lambda d: patch(d, 4, '<I', 16))
    variant('apf-size-table-past-directory.apf', lambda d: patch(d, 24, '<I', 3))
    variant('apf-name-past-directory.apf', lambda d: patch(d, 8, '<I', 0xFFFFFFF0))
    variant('apf-size-record-past-file.apf', lambda d: patch(d, at['table'] + 12, '<I', len(good) - 8))
    variant('apf-page-table-past-record.apf', lambda d: patch(d, at['record'] + 56, '<I', 0x10000001))
    variant('apf-page-past-file.apf', lambda d: patch(d, at['entry0'], '<I', len(good) - 16))
    variant('apf-page-size-huge.apf', lambda d: patch(d, at['entry0'] + 4, '<I', 0xFFFFFFF0))
    variant('apf-glyphs-past-page.apf', lambda d: patch(d, at['entry0'] + 12, '<I', 0x08000000))
    variant('apf-kerning-past-page.apf', lambda d: patch(d, p0 + 4, '<I', 0x40000000))
    variant('apf-run-area-past-page.apf', lambda d: patch(d, p0 + 12, '<I', 0x1000))
    variant('apf-run-offset-past-area.apf', lambda d: patch(d, p0 + 16 + 32 + 28, '<I', 0x100))
    variant('apf-run-offsets-descending.apf', lambda d: patch(d, p0 + 16 + 32 * 2 + 28, '<I', 0))
    variant('apf-glyph-box-huge.apf', lambda d: patch(d, p0 + 16 + 32 + 20, '<i', 0x7FFFFFF0))
    # 'A' keeps only its first run byte (5 pixels of its 12); 'B' starts right behind it.
    variant('apf-runs-end-early.apf', lambda d: patch(d, p0 + 16 + 32 + 28, '<I', 1))
    for name, data in fixtures.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
