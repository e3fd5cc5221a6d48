// The glyph drawer of page fonts and the cache of its blend tables.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiPageFont.h"

namespace DOKA {

using KOB::s64;
using KOB::u64;

namespace {

// Null before InitGlyphCache and after DoneGlyphCache; Draw then returns UNKNOWNERROR for visible
// glyphs.
CGlyphCache* g_Cache = nullptr;

// The destination moved level/7 of the way to the colour, at a precision of scale.
u32 BlendChannel(int colour, int dest, int level, int scale) {
  // Level 0 gives dest and level 7 gives colour exactly; between them the result is rounded. For
  // colour 31, dest 0, level 3 and scale 16, moved is 1488 / 7 = 212, and (212 + 8) / 16 gives 13.
  const int moved = scale * level * (colour - dest) / 7;
  return u32((moved + scale * dest + scale / 2) / scale);
}

// Fills t for one colour so that drawing needs only lookups. The layout depends on kind, and the
// Pixels classes index it with the same offsets, so both must change together with TableSize.
void BuildTable(u8* t, u16 kind, u8 blue, u8 green, u8 red, CPalette* palette) {
  switch (kind) {
    case 1: {
      // Zeroed first, so that destination values beyond the palette's count, or a missing palette,
      // give index 0 instead of uninitialised bytes.
      std::memset(t, 0, 2048);
      if (!palette || !palette->GetEntries()) return;
      if (!palette->GetInverseTable()) palette->BuildInverseTable();
      const u8* inverse = palette->GetInverseTable();
      if (!inverse) return;
      const u32 n = std::min<u32>(palette->GetCount(), 256);
      for (u32 e = 0; e < n; ++e) {
        const Color d = palette->GetEntries()[e];
        for (int k = 0; k < 8; ++k) {
          const u32 b = BlendChannel(blue, d.blue, k, 32), g = BlendChannel(green, d.green, k, 32),
                    r = BlendChannel(red, d.red, k, 1024);
          // The inverse table is indexed by a 15-bit colour, five bits per channel: white gives 31
          // << 10 | 31 << 5 | 31 = 32767. The row for a destination index holds its eight levels
          // side by side.
          t[e * 8 + k] = inverse[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)];
        }
      }
      return;
    }
    case 3:
    case 6: {
      // A single table over all 16-bit pixels would need 65536 * 8 entries. Red gets its own 256
      // entries, and green and blue share the part behind them; the values are already shifted
      // into place, so a pixel is two lookups joined by an or.
      u16* v = reinterpret_cast<u16*>(t);
      const int greenBits = kind == 3 ? 5 : 6;
      const int redShift = kind == 3 ? 10 : 11;
      const int cr = red >> 3, cg = green >> (8 - greenBits), cb = blue >> 3;
      for (int r = 0; r < 32; ++r)
        for (int k = 0; k < 8; ++k) v[r * 8 + k] = u16(BlendChannel(cr, r, k, 16) << redShift);
      const int gbCount = 1 << (greenBits + 5);
      for (int gb = 0; gb < gbCount; ++gb) {
        const int g = gb >> 5, b = gb & 31;
        for (int k = 0; k < 8; ++k)
          v[256 + gb * 8 + k] = u16(BlendChannel(cg, g, k, 32) << 5 | BlendChannel(cb, b, k, 16));
      }
      return;
    }
    case 4:
    case 5:
      // Three planes of 2048 bytes in the order red, green, blue, each with 256 destination values
      // per level. A whole run has one level, so its 256-byte rows can be picked once per run.
      for (int k = 0; k < 8; ++k)
        for (int d = 0; d < 256; ++d) {
          t[k * 256 + d] = u8(BlendChannel(red, d, k, 16));
          t[2048 + k * 256 + d] = u8(BlendChannel(green, d, k, 16));
          t[4096 + k * 256 + d] = u8(BlendChannel(blue, d, k, 16));
        }
      return;
    default:
      return;
  }
}

// The run bytes of one glyph: low 5 bits length - 1, high 3 bits the level.
struct RunStream {
  // Byte 0xE4 is level 7 with low bits 4, a run of 5 pixels. What is left of a run stays in the
  // stream between calls, so a run may continue from one row of the glyph into the next.
  const u8* p;
  const u8* end;
  u32 left = 0;
  u32 level = 0;
  bool Fetch() {
    if (p == end) return false;
    const u8 b = *p++;
    left = (b & 31u) + 1;
    level = b >> 5;
    return true;
  }
  // False when the runs end first.
  bool Skip(u64 n) {
    while (n) {
      if (!left && !Fetch()) return false;
      const u32 m = u32(std::min<u64>(left, n));
      left -= m;
      n -= m;
    }
    return true;
  }
};

// Applies the runs to the visible part (clip) of the glyph box (dest), both in surface
// coordinates; a glyph whose runs end early stops there.
struct Box64 {
  s64 left, top, right, bottom;
};

// The clip must be non-empty and lie inside dest, since the differences are cast to unsigned. The
// runs cover the box row by row without breaks, so hidden pixels have to be skipped in the stream
// too.
template <class Pixels>
void Walk(CBitmap* bitmap, const Rect32& clip, const Box64& dest, const u8* runs, u32 count,
          Pixels& px) {
  const s64 boxWidth = dest.right - dest.left + 1;
  RunStream rs{runs, runs + count};
  // Rows above the clip that hold more pixels than all runs cover: nothing is visible.
  const u64 rowsAbove = u64(clip.top - dest.top), covered = u64(count) * 32;
  // One byte covers at most 32 pixels. With 10 bytes, 20 rows above and a width of 17, 320 / 20 =
  // 16 is less than 17, so the runs end above the clip. Dividing avoids a product that could
  // overflow, and bounds the one in the next line.
  if (rowsAbove && u64(boxWidth) > covered / rowsAbove) return;
  if (!rs.Skip(rowsAbove * u64(boxWidth) + u64(clip.left - dest.left))) return;
  const u32 width = u32(clip.right - clip.left + 1);
  // The hidden right end of one row plus the hidden left start of the next: box 0 to 9 with clip 2
  // to 7 gives 2 + 2 = 4.
  const u64 gap = u64(dest.right - clip.right + (clip.left - dest.left));
  // A negative pitch walks a bottom-up bitmap.
  const std::ptrdiff_t pitch = bitmap->GetPitch();
  u8* row = bitmap->GetPixelAddress(clip.left, clip.top);
  for (s32 y = clip.top; y <= clip.bottom; ++y, row += pitch) {
    u8* p = row;
    u32 remaining = width;
    while (remaining) {
      if (!rs.left && !rs.Fetch()) return;
      // A run longer than the visible rest of the row is split here. Level 0 only advances,
      // leaving the destination as it is.
      const u32 m = std::min(rs.left, remaining);
      if (rs.level == 7)
        px.Fill(p, m);
      else if (rs.level)
        px.Blend(p, m, rs.level);
      p += m * Pixels::kBytes;
      rs.left -= m;
      remaining -= m;
    }
    // Nothing is skipped after the last visible row, as no more pixels are needed.
    if (y < clip.bottom && !rs.Skip(gap)) return;
  }
}

struct Pixels8 {
  static constexpr u32 kBytes = 1;
  const u8* table;
  // At level 7 the destination no longer matters, so the entry for destination 0 serves the whole
  // run.
  void Fill(u8* p, u32 n) { std::memset(p, table[7], n); }
  void Blend(u8* p, u32 n, u32 level) {
    for (u32 i = 0; i < n; ++i) p[i] = table[p[i] * 8u + level];
  }
};

struct Pixels16 {
  static constexpr u32 kBytes = 2;
  const u16* table;
  u16 colour;
  u32 redShift, gbMask;
  void Fill(u8* p, u32 n) {
    for (u32 i = 0; i < n; ++i) std::memcpy(p + i * 2, &colour, 2);
  }
  void Blend(u8* p, u32 n, u32 level) {
    for (u32 i = 0; i < n; ++i) {
      u16 v;
      std::memcpy(&v, p + i * 2, 2);
      // The two parts occupy different bits, so the or cannot mix them. In the 555 layout the
      // unused top bit is masked out and comes back as 0.
      v = u16(table[((v >> redShift) & 31u) * 8 + level] | table[256 + (v & gbMask) * 8u + level]);
      std::memcpy(p + i * 2, &v, 2);
    }
  }
};

// Bytes is only the step between pixels: with 4, the fourth byte of each is neither read nor
// written.
template <u32 Bytes>
struct PixelsRGB {
  static constexpr u32 kBytes = Bytes;
  const u8* table;
  Color colour;
  void Fill(u8* p, u32 n) {
    for (u32 i = 0; i < n; ++i, p += Bytes) {
      p[0] = colour.blue;
      p[1] = colour.green;
      p[2] = colour.red;
    }
  }
  void Blend(u8* p, u32 n, u32 level) {
    const u8* r = table + level * 256;
    for (u32 i = 0; i < n; ++i, p += Bytes) {
      p[0] = r[4096 + p[0]];
      p[1] = r[2048 + p[1]];
      p[2] = r[p[2]];
    }
  }
};

struct PixelsAlpha {
  static constexpr u32 kBytes = 4;
  const u8* table;
  Color colour;
  u32 coverage[8];
  void Put(u8* p, u32 level) {
    const u32 v = p[3];
    // Full coverage by an opaque colour replaces the pixel, with no need for blending.
    if (level == 7 && colour.alpha == 255) {
      p[0] = colour.blue;
      p[1] = colour.green;
      p[2] = colour.red;
      p[3] = 255;
      return;
    }
    const u32 u = coverage[level];
    // A fully transparent destination has no colour to contribute, so the glyph's colour is stored
    // unmixed and its coverage becomes the alpha.
    if (v == 0) {
      p[0] = colour.blue;
      p[1] = colour.green;
      p[2] = colour.red;
      p[3] = u8(u);
    } else if (v == 255) {
      const u8* r = table + level * 256;
      p[0] = r[4096 + p[0]];
      p[1] = r[2048 + p[1]];
      p[2] = r[p[2]];
    } else {
      // The destination counts for what the glyph leaves uncovered, and the colours are weighted
      // by both shares. With u = 146 and v = 128, w is 109 * 128 / 255 = 54 and the new alpha is
      // 200. The sum is never 0: when u is 0, w equals v, which is at least 1 here.
      const u32 w = (255 - u) * v / 255, sum = u + w;
      p[0] = u8((colour.blue * u + p[0] * w) / sum);
      p[1] = u8((colour.green * u + p[1] * w) / sum);
      p[2] = u8((colour.red * u + p[2] * w) / sum);
      p[3] = u8(sum);
    }
  }
  void Fill(u8* p, u32 n) {
    for (u32 i = 0; i < n; ++i) Put(p + i * 4, 7);
  }
  void Blend(u8* p, u32 n, u32 level) {
    for (u32 i = 0; i < n; ++i) Put(p + i * 4, level);
  }
};

}  // namespace

CGlyphCache::~CGlyphCache() {
  for (Entry& e : m_Entries) std::free(e.table);
}

// The bytes BuildTable writes: kind 3 has 256 + 1024 * 8 two-byte entries, which is 16896, and
// kind 6 has 256 + 2048 * 8, which is 33280. Zero marks a kind without a table.
u32 CGlyphCache::TableSize(u16 kind) {
  switch (kind) {
    case 1: return 2048;
    case 3: return 16896;
    case 4:
    case 5: return 6144;
    case 6: return 33280;
    default: return 0;
  }
}

// The table stays the cache's property and is valid only until a later call evicts it. Null means
// an unknown kind or no memory.
const u8* CGlyphCache::GetBlendTable(u8 blue, u8 green, u8 red, u16 kind, CPalette* palette) {
  // Successive glyphs mostly share a colour, so the last answer is tried before the search. Its
  // stamp is already the newest and needs no renewal.
  if (m_HasLast && m_LastBlue == blue && m_LastGreen == green && m_LastRed == red &&
      m_LastKind == kind)
    return m_LastTable;
  const u32 size = TableSize(kind);
  if (!size) return nullptr;
  for (Entry& e : m_Entries)
    if (e.table && e.blue == blue && e.green == green && e.red == red && e.kind == kind) {
      e.stamp = ++m_Counter;
      m_HasLast = true;
      m_LastBlue = blue, m_LastGreen = green, m_LastRed = red, m_LastKind = kind;
      m_LastTable = e.table;
      return e.table;
    }
  // The entry with the lowest stamp, the one used longest ago, gives way; one emptied by a failed
  // allocation has stamp 0 and goes first.
  Entry* victim = &m_Entries[0];
  for (Entry& e : m_Entries)
    if (e.stamp < victim->stamp) victim = &e;
  // Otherwise the shortcut at the top could return the table freed in the next step.
  if (victim->table == m_LastTable) m_HasLast = false;
  std::free(victim->table);
  // The entry is emptied before the allocation, so that a failure leaves no dangling pointer or
  // matching key behind.
  victim->table = nullptr;
  victim->stamp = 0;
  victim->blue = victim->green = victim->red = 0;
  victim->kind = 0;
  u8* table = static_cast<u8*>(std::malloc(size));
  if (!table) return nullptr;
  BuildTable(table, kind, blue, green, red, palette);
  victim->table = table;
  victim->stamp = ++m_Counter;
  victim->blue = blue, victim->green = green, victim->red = red;
  victim->kind = kind;
  m_HasLast = true;
  m_LastBlue = blue, m_LastGreen = green, m_LastRed = red, m_LastKind = kind;
  m_LastTable = table;
  return table;
}

void InitGlyphCache() {
  // A second call keeps the existing cache. A failed allocation leaves null instead of throwing.
  if (!g_Cache) g_Cache = new (std::nothrow) CGlyphCache;
}

void DoneGlyphCache() {
  delete g_Cache;
  g_Cache = nullptr;
}

CGlyphCache* GetGlyphCache() { return g_Cache; }

CAAPageFontDrawer& CAAPageFontDrawer::Shared() {
  static CAAPageFontDrawer drawer;
  return drawer;
}

// Clips the glyph box, then picks the blend table and pixel class for the bitmap's format and lets
// Walk apply the runs. Unknown formats draw nothing and still return null, the success value.
Result CAAPageFontDrawer::Draw(CDC* dc, s32 x, s32 y, u32 colour, const Rect32& box,
                               const u8* runs, u32 count) {
  if (!dc) return UNKNOWNERROR;
  s32 ox = 0, oy = 0;
  dc->GetOrigin(ox, oy);
  Rect32 clip;
  dc->GetClipRect(clip);
  if (box.right < box.left || box.bottom < box.top) return nullptr;
  // The box is relative to (x, y), which is relative to the origin. The sums use 64 bits because
  // three s32 values can exceed the s32 range.
  const s64 dl = s64(box.left) + x + ox, dt = s64(box.top) + y + oy;
  const s64 dr = s64(box.right) + x + ox, db = s64(box.bottom) + y + oy;
  s64 cl = std::max<s64>(s64(clip.left) + ox, dl), ct = std::max<s64>(s64(clip.top) + oy, dt);
  s64 cr = std::min<s64>(s64(clip.right) + ox, dr), cb = std::min<s64>(s64(clip.bottom) + oy, db);
  CBitmap* bitmap = dc->GetBitmap();
  if (bitmap) {
    // Never outside the pixels, whatever the context's clip says.
    cl = std::max<s64>(cl, 0);
    ct = std::max<s64>(ct, 0);
    cr = std::min<s64>(cr, s64(bitmap->GetWidth()) - 1);
    cb = std::min<s64>(cb, s64(bitmap->GetHeight()) - 1);
  }
  // Tested before the missing bitmap, so text that is clipped away succeeds even on a context
  // without one.
  if (cr < cl || cb < ct) return nullptr;
  if (!bitmap) return UNKNOWNERROR;
  if (!bitmap->Lock()) return UNKNOWNERROR;
  // The casts lose nothing: the edges were just limited to the bitmap's size.
  const Rect32 visible{s32(cl), s32(ct), s32(cr), s32(cb)};
  const Box64 dest{dl, dt, dr, db};
  Color c;
  dc->PixelToColor(&colour, c);
  Result result = nullptr;
  CGlyphCache* cache = GetGlyphCache();
  if (!cache) {
    bitmap->Unlock();
    return UNKNOWNERROR;
  }
  // From here the cases leave by break, never by return, so that the Unlock at the end is reached
  // after failures too.
  switch (bitmap->GetFormat()) {
    case Indexed8: {
      CPalette* palette = bitmap->GetPalette();
      if (!palette || !palette->GetEntries()) break;
      const u8* t = cache->GetBlendTable(c.blue, c.green, c.red, 1, palette);
      if (!t) {
        result = NOTENOUGHMEM;
        break;
      }
      Pixels8 px{t};
      Walk(bitmap, visible, dest, runs, count, px);
      break;
    }
    case X1R5G5B5:
    case R5G6B5: {
      const bool is555 = bitmap->GetFormat() == X1R5G5B5;
      const u8* t = cache->GetBlendTable(c.blue, c.green, c.red, is555 ? 3 : 6, nullptr);
      if (!t) {
        result = NOTENOUGHMEM;
        break;
      }
      // The colour packed as a pixel for full coverage: pure red is 0x7C00 in 555 and 0xF800 in
      // 565, where green keeps six bits.
      const u16 value = is555 ? u16((c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3)
                              : u16((c.red >> 3) << 11 | (c.green >> 2) << 5 | c.blue >> 3);
      Pixels16 px{reinterpret_cast<const u16*>(t), value, is555 ? 10u : 11u, is555 ? 1023u : 2047u};
      Walk(bitmap, visible, dest, runs, count, px);
      break;
    }
    case R8G8B8:
    case X8R8G8B8: {
      // Both formats share kind 4, since the table works on separate bytes and does not depend on
      // the pixel size.
      const u8* t = cache->GetBlendTable(c.blue, c.green, c.red, 4, nullptr);
      if (!t) {
        result = NOTENOUGHMEM;
        break;
      }
      if (bitmap->GetFormat() == R8G8B8) {
        PixelsRGB<3> px{t, c};
        Walk(bitmap, visible, dest, runs, count, px);
      } else {
        PixelsRGB<4> px{t, c};
        Walk(bitmap, visible, dest, runs, count, px);
      }
      break;
    }
    case A8R8G8B8: {
      if (c.alpha == 0) break;
      const u8* t = cache->GetBlendTable(c.blue, c.green, c.red, 4, nullptr);
      if (!t) {
        result = NOTENOUGHMEM;
        break;
      }
      // Level * 255 / 7, rounded: level 2 is 72.86, stored as 73. A translucent colour scales it
      // down: level 4 with alpha 128 gives 146 * 128 / 255 = 73.
      static constexpr u32 kCoverage[8] = {0, 36, 73, 109, 146, 182, 219, 255};
      PixelsAlpha px{t, c, {}};
      for (int k = 0; k < 8; ++k)
        px.coverage[k] = c.alpha < 255 ? kCoverage[k] * c.alpha / 255 : kCoverage[k];
      Walk(bitmap, visible, dest, runs, count, px);
      break;
    }
    default:
      break;
  }
  bitmap->Unlock();
  return result;
}

}  // namespace DOKA
