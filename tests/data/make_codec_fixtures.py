#!/usr/bin/env python3
"""Writes the page-compressed fixtures of tests/data, bit by bit and independently of the C++
encoders, so the decoders are checked against bytes they did not produce. Run from anywhere; it
writes next to itself. The good fixtures decode to:
  abc.lzis   "abc" * 100                       (one page, P = 32768, level 2)
  abc.lzss   ("abc" * 8)[:24]                  (two pages, P = 16, parameter 0xC4)
  text.zlib  TEXT below                        (one page, P = 32768)
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = b"The aqueduct carries water to the forum; the forum feeds the city. " * 8


class Bits:
    """Most significant bit first, the last byte padded with zeros."""

    def __init__(self):
        self.bits = []

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def bytes(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, b[i:i + 8])), 2) for i in range(0, len(b), 8))


def stored(tag, size, page_size, codec_header, pages):
    """Header, codec header, page offset table and the pages back to back."""
    start = 12 + len(codec_header) + 4 * len(pages)
    table, at = [], start
    for p in pages:
        table.append(at)
        at += len(p)
    return (tag + struct.pack("<II", size, page_size) + codec_header +
            b"".join(struct.pack("<I", o) for o in table) + b"".join(pages))


def canonical(lengths):
    codes, code = {}, 0
    for ln in range(1, max(lengths.values()) + 1):
        code <<= 1
        for sym in sorted(s for s, l in lengths.items() if l == ln):
            codes[sym] = code
            code += 1
    return codes


def lzis_page(lit_lengths, dist_lengths, tokens, width1=2, width2=2):
    """tokens: ("lit", byte) | ("sym", symbol, extra, extra_bits, dsym, dextra, dextra_bits) | ("end",)"""
    b = Bits()
    b.put(width1 - 2, 2)
    for s in range(286):
        b.put(lit_lengths.get(s, 0), width1)
    b.put(width2 - 2, 2)
    for s in range(60):
        b.put(dist_lengths.get(s, 0), width2)
    lc, dc = canonical(lit_lengths), canonical(dist_lengths) if dist_lengths else {}
    for t in tokens:
        if t[0] == "lit":
            b.put(lc[t[1]], lit_lengths[t[1]])
        elif t[0] == "end":
            b.put(lc[285], lit_lengths[285])
        else:
            _, sym, extra, extra_bits, dsym, dextra, dextra_bits = t
            b.put(lc[sym], lit_lengths[sym])
            b.put(extra, extra_bits)
            b.put(dc[dsym], dist_lengths[dsym])
            b.put(dextra, dextra_bits)
    return b.bytes()


def lzss_page(tokens, w=12, l=4):
    """tokens: ("lit", byte) | ("match", distance, length)"""
    b = Bits()
    for t in tokens:
        if t[0] == "lit":
            b.put(1, 1)
            b.put(t[1], 8)
        else:
            b.put(0, 1)
            b.put((1 << w) - t[1], w)
            b.put(t[2] - 2, l)
    return b.bytes()


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    # "abc" * 100: literals a b c, a match of 258 and one of 39 at distance 3, the end symbol.
    # Literal/length codes: 284 and 285 two bits, a b c and 272 (lengths 35-42) three bits;
    # distance 3 is symbol 4 (group 2), paired with symbol 0 so its code has one bit.
    abc_lit = {284: 2, 285: 2, 97: 3, 98: 3, 99: 3, 272: 3}
    abc_dist = {0: 1, 4: 1}
    abc_tokens = [("lit", 97), ("lit", 98), ("lit", 99), ("sym", 284, 0, 0, 4, 0, 0),
                  ("sym", 272, 39 - 35, 3, 4, 0, 0), ("end",)]
    abc = lzis_page(abc_lit, abc_dist, abc_tokens)
    assert len(abc) < 300
    write("abc.lzis", stored(b"LZIS", 300, 32768, b"\x02\x00", [abc]))

    # Faults of the LZIS stream.
    write("extra-byte-after-end.lzis", stored(b"LZIS", 300, 32768, b"\x02\x00", [abc + b"\x00"]))
    write("cut-before-end-symbol.lzis", stored(b"LZIS", 300, 32768, b"\x02\x00", [abc[:-1]]))
    before = lzis_page(abc_lit, abc_dist, [("sym", 284, 0, 0, 4, 0, 0), ("end",)])
    write("distance-before-start.lzis", stored(b"LZIS", 258, 32768, b"\x02\x00", [before]))
    # Four one-bit codes: the final code value 4 is a power of two, but the code cannot exist.
    over = lzis_page({97: 1, 98: 1, 99: 1, 285: 1}, {}, [("lit", 97), ("end",)])
    write("oversubscribed-code.lzis", stored(b"LZIS", 200, 32768, b"\x02\x00", [over]))
    write("bad-level.lzis", stored(b"LZIS", 300, 32768, b"\x04\x00", [abc]))
    write("level-zero.lzis", stored(b"LZIS", 300, 32768, b"\x00\x00", [abc]))
    write("huge-page-size.lzis", stored(b"LZIS", 300, 0xFFFFFFFF, b"\x02\x00", [abc]))
    good2 = stored(b"LZIS", 600, 300, b"\x02\x00", [abc, abc])
    # offset[0] 4 too small, as if a table entry were missing.
    missing = bytearray(good2)
    struct.pack_into("<I", missing, 14, struct.unpack_from("<I", good2, 14)[0] - 4)
    write("missing-table-entry.lzis", bytes(missing))

    # LZSS: two pages of 16 bytes and 8 bytes, each three literals and one match at distance 3.
    p0 = lzss_page([("lit", 97), ("lit", 98), ("lit", 99), ("match", 3, 13)])
    p1 = lzss_page([("lit", 98), ("lit", 99), ("lit", 97), ("match", 3, 5)])
    good = stored(b"LZSS", 24, 16, b"\xc4\x00", [p0, p1])
    write("abc.lzss", good)
    write("truncated-last-page.lzss", good[:-2])
    write("bad-page-size.lzss", stored(b"LZSS", 24, 0, b"\xc4\x00", [p0, p1]))
    write("cut-in-header.lzss", good[:10])
    # 65536 pages of 16 bytes claimed; the table alone would need 256 KiB.
    write("page-count-past-file.lzss",
          b"LZSS" + struct.pack("<II", 16 * 65536, 16) + b"\xc4\x00" +
          struct.pack("<I", 14 + 4 * 65536) + bytes(8))
    dec = bytearray(stored(b"LZSS", 40, 16, b"\xc4\x00", [p0, p0, p1]))
    struct.pack_into("<I", dec, 14 + 8, struct.unpack_from("<I", dec, 14 + 4)[0] - 1)
    write("decreasing-offsets.lzss", bytes(dec))
    write("page-longer-than-page-size.lzss", stored(b"LZSS", 4, 16, b"\xc4\x00", [bytes(20)]))
    # Parameter 0xC6 is unknown: page 0 is raw (16 bytes) and reads, page 1 is compressed.
    write("unsupported-parameter.lzss",
          stored(b"LZSS", 24, 16, b"\xc6\x00", [b"abcdefghijklmnop", p1]))
    write("plain-text-with-tag.txt", b"LZSS is how the settings file is stored.\n")

    # ZLIB: one page, zlib's own stream.
    z = zlib.compress(TEXT, 9)
    assert len(z) < len(TEXT)
    write("text.zlib", stored(b"ZLIB", len(TEXT), 32768, b"", [z]))
    bad = bytearray(z)
    bad[-1] ^= 1
    write("bad-adler.zlib", stored(b"ZLIB", len(TEXT), 32768, b"", [bytes(bad)]))
    # Two pages whose second offset lies past the end of the file.
    past = bytearray(stored(b"ZLIB", 64 + 8, 64, b"", [bytes(64), bytes(8)]))
    struct.pack_into("<I", past, 16, len(past) + 1)
    write("offset-past-end.zlib", bytes(past))


if __name__ == "__main__":
    main()
