/*
 * Keeps palette colours with the lookup tables derived from them, stores the pixel blocks of
 * memory bitmaps, and places a cursor's rectangle. Errors travel as result texts, with null for
 * success. Palette entries are set first and tables built afterwards, since each table is a
 * snapshot of the entries; cell lists, when present, serve both the nearest-colour search and the
 * inverse table. A bitmap records its row order in the sign of its pitch, which pixel access,
 * flipping and copying all follow.
 */
#include "DOKA/uiBitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>

#include "KOB/crAllocator.h"

namespace DOKA {

const char PALNOMEM[] = "PALNOMEM";
const char PALBIGINDEX[] = "PALBIGINDEX";
const char BMPBADTYPE[] = "BMPBADTYPE";
const char BMPNOMEM[] = "BMPNOMEM";
const char GRAPHICS[] = "GRAPHICS";

void* AllocPixels(std::size_t size) {
  KOB::InitAllocator();
  return KOB::GetCurrentAllocator()->Alloc(size ? size : 1);
}

void FreePixels(void* p) {
  if (p) KOB::GetCurrentAllocator()->Free(p);
}

namespace {

template <class T>
T* AllocArray(std::size_t n) {
  return static_cast<T*>(AllocPixels(n * sizeof(T)));
}

// Walks candidates (blue, green, red, index or position) in order: one whose three differences
// are all below the limit becomes the best and its distance the new limit.
struct Search {
  int limit;
  int best = -1;
  // The distance is the largest channel difference. Comparisons are strict, so of equally near
  // candidates the first tried wins: with limit 10, differences 3, 7, 2 are accepted and set the
  // limit to 7, and a later 7, 0, 0 is refused.
  void Try(int b, int g, int r, const Color& c, int id) {
    const int dr = std::abs(r - c.red);
    if (dr >= limit) return;
    const int dg = std::abs(g - c.green);
    if (dg >= limit) return;
    const int db = std::abs(b - c.blue);
    if (db >= limit) return;
    best = id;
    limit = std::max({dr, dg, db});
  }
};

// Entries usable in byte-sized index tables.
u32 IndexableCount(u32 count) { return std::min<u32>(count, 256); }

// The candidates of the cell with corner (r0, g0, b0) for its 5-5-5 lattice colours, written as
// blue, green, red, index; far: scratch of one int per entry. Returns the candidate count.
int CellCandidates(const Color* entries, u32 count, int r0, int g0, int b0, u8* out, int* far) {
  // d is an entry's channel minus the cell corner; the lattice values span 0 to 24 from that
  // corner. So d = 20 gives nearest 0 and farthest 20, d = -5 gives 5 and 29, and d = 30 gives 6
  // and 30.
  auto dist = [](int d, int& nearest, int& farthest) {
    if (d < 0) {
      nearest = -d;
      farthest = 24 - d;
    } else if (d <= 24) {
      nearest = 0;
      farthest = d > 12 ? d : 24 - d;
    } else {
      nearest = d - 24;
      farthest = d;
    }
  };
  int bound = 0x7FFFFFFF;
  for (u32 i = 0; i < count; ++i) {
    int nr, fr, ng, fg, nb, fb;
    dist(entries[i].red - r0, nr, fr);
    dist(entries[i].green - g0, ng, fg);
    dist(entries[i].blue - b0, nb, fb);
    far[i] = std::max({nr, ng, nb});  // reused below as the nearest distance
    // The entry that sets bound lies within that distance of every lattice colour in the cell.
    bound = std::min(bound, std::max({fr, fg, fb}));
  }
  int n = 0;
  for (u32 i = 0; i < count; ++i) {
    // An entry at least bound away throughout the cell cannot be strictly nearer than the one that
    // set bound. That one stays, as its farthest distance exceeds its nearest, so a non-empty
    // palette leaves at least one candidate per cell.
    if (far[i] >= bound) continue;
    out[n * 4 + 0] = entries[i].blue;
    out[n * 4 + 1] = entries[i].green;
    out[n * 4 + 2] = entries[i].red;
    out[n * 4 + 3] = u8(i);
    ++n;
  }
  return n;
}

// The top three bits of each channel, numbered in the order in which the builders walk the cells.
// Red 200, green 100, blue 40 give 6 * 64 + 3 * 8 + 1 = 409.
int CellOf(const Color& c) { return (c.red >> 5) * 64 + (c.green >> 5) * 8 + (c.blue >> 5); }

}  // namespace

// ---- CPalette ----

CPalette::~CPalette() {
  FreePixels(m_Entries);
  ReleaseTables();
}

void CPalette::ReleaseTables() {
  FreePixels(m_Inverse);
  FreePixels(m_CellLists);
  FreePixels(m_Table555);
  FreePixels(m_Table565);
  m_Inverse = m_CellLists = nullptr;
  m_Table555 = m_Table565 = nullptr;
}

Result CPalette::SetCount(u32 n) {
  if (n == m_Count) return nullptr;
  FreePixels(m_Entries);
  m_Entries = nullptr;
  ReleaseTables();
  // The count is stored before the allocation, so after a failure it is n while the entries are
  // null; GetEntry and SetEntry therefore test both.
  m_Count = n;
  if (n == 0) return nullptr;
  m_Entries = AllocArray<Color>(n);
  return m_Entries ? nullptr : PALNOMEM;
}

Result CPalette::CreateFrom(const CPalette& other) {
  if (Result r = SetCount(other.m_Count)) return r;
  if (m_Count && other.m_Entries) std::memcpy(m_Entries, other.m_Entries, m_Count * sizeof(Color));
  return nullptr;
}

Result CPalette::GetEntry(u32 index, Color& out) const {
  if (index >= m_Count) return PALBIGINDEX;
  if (!m_Entries) return UNKNOWNERROR;
  out = m_Entries[index];
  return nullptr;
}

Result CPalette::SetEntry(u32 index, const Color* color) {
  if (index >= m_Count) return PALBIGINDEX;
  if (!m_Entries) return UNKNOWNERROR;
  if (!color) return BADPARAMS;
  m_Entries[index] = *color;
  return nullptr;
}

Result CPalette::FindNearestInRange(const Color* color, u32 first, u32 last, u32& out,
                                    s16* limit) const {
  if (!color || !limit) return BADPARAMS;
  if (first >= m_Count) return INDEXOUTOFRANGE;
  last = std::min(last, m_Count - 1);
  if (last < first) return BADPARAMS;
  if (!m_Entries) return nullptr;
  Search s{*limit};
  for (u32 i = first; i <= last; ++i) {
    const Color& e = m_Entries[i];
    s.Try(e.blue, e.green, e.red, *color, int(i - first));
  }
  // When no entry is nearer than the caller's limit, out and *limit keep their values, so one
  // limit can be carried through several ranges.
  if (s.best >= 0) {
    out = first + u32(s.best);
    *limit = s16(s.limit);
  }
  return nullptr;
}

Result CPalette::FindNearest(const Color* color, u32& out) const {
  if (!color || !m_Entries) return nullptr;
  Search s{32000};
  if (m_CellLists) {
    const u32* offsets = reinterpret_cast<const u32*>(m_CellLists);
    const int cell = CellOf(*color);
    // Offsets count bytes from the start of the block, and the next cell's offset ends this list;
    // the last cell ends at the extra offset stored under kCells.
    for (u32 o = offsets[cell]; o < offsets[cell + 1]; o += 4) {
      const u8* e = m_CellLists + o;
      s.Try(e[0], e[1], e[2], *color, e[3]);
    }
  } else {
    for (u32 i = 0; i < m_Count; ++i) {
      const Color& e = m_Entries[i];
      s.Try(e.blue, e.green, e.red, *color, int(i));
    }
  }
  if (s.best >= 0) out = u32(s.best);
  return nullptr;
}

Result CPalette::BuildCellLists() {
  if (!m_Entries || !m_Count) return UNKNOWNERROR;
  FreePixels(m_CellLists);
  m_CellLists = nullptr;
  const u32 count = IndexableCount(m_Count);
  const u32 headerBytes = (kCells + 1) * 4;
  u32 capacity = 133124;
  u8* block = AllocArray<u8>(capacity);
  int* scratch = AllocArray<int>(count);
  if (!block || !scratch) {
    FreePixels(block);
    FreePixels(scratch);
    return ALLOCFAIL;
  }
  u32 used = headerBytes;
  int cell = 0;
  for (int r = 0; r < 256; r += 32)
    for (int g = 0; g < 256; g += 32)
      for (int b = 0; b < 256; b += 32, ++cell) {
        reinterpret_cast<u32*>(block)[cell] = used;
        // A cell may need every entry, at most 256 * 4 = 1024 bytes, so that room is ensured
        // before CellCandidates writes. used never passes capacity, so the unsigned difference
        // cannot wrap, and one enlargement is enough.
        if (capacity - used < count * 4) {
          u8* bigger = AllocArray<u8>(capacity + 131072);
          if (!bigger) {
            FreePixels(block);
            FreePixels(scratch);
            return ALLOCFAIL;
          }
          std::memcpy(bigger, block, used);
          FreePixels(block);
          block = bigger;
          capacity += 131072;
        }
        used += 4 * u32(CellCandidates(m_Entries, count, r, g, b, block + used, scratch));
      }
  reinterpret_cast<u32*>(block)[kCells] = used;
  FreePixels(scratch);
  // Shrink to the bytes used.
  if (u8* exact = AllocArray<u8>(used)) {
    std::memcpy(exact, block, used);
    FreePixels(block);
    block = exact;
  }
  // Stored only once complete; after a failed build the pointer stays null and FindNearest scans
  // all entries.
  m_CellLists = block;
  return nullptr;
}

Result CPalette::BuildInverseTable() {
  if (!m_Entries || !m_Count) return UNKNOWNERROR;
  FreePixels(m_Inverse);
  m_Inverse = AllocArray<u8>(kInverseSize);
  if (!m_Inverse) return ALLOCFAIL;
  const u32 count = IndexableCount(m_Count);
  u8* candidates = nullptr;
  int* scratch = nullptr;
  // Without cell lists, each cell's candidates are computed into one reused buffer; with them,
  // both buffers stay null and the stored lists are read.
  if (!m_CellLists) {
    candidates = AllocArray<u8>(count * 4);
    scratch = AllocArray<int>(count);
    if (!candidates || !scratch) {
      FreePixels(candidates);
      FreePixels(scratch);
      FreePixels(m_Inverse);
      m_Inverse = nullptr;
      return ALLOCFAIL;
    }
  }
  const u32* offsets = reinterpret_cast<const u32*>(m_CellLists);
  int cell = 0;
  for (int r0 = 0; r0 < 256; r0 += 32)
    for (int g0 = 0; g0 < 256; g0 += 32)
      for (int b0 = 0; b0 < 256; b0 += 32, ++cell) {
        const u8* list;
        int n;
        if (m_CellLists) {
          list = m_CellLists + offsets[cell];
          n = int((offsets[cell + 1] - offsets[cell]) / 4);
        } else {
          n = CellCandidates(m_Entries, count, r0, g0, b0, candidates, scratch);
          list = candidates;
        }
        for (int r = r0; r < r0 + 32; r += 8)
          for (int g = g0; g < g0 + 32; g += 8)
            for (int b = b0; b < b0 + 32; b += 8) {
              const Color c{u8(b), u8(g), u8(r), 0};
              Search s{0x7FFF};
              for (int i = 0; i < n; ++i) s.Try(list[i * 4], list[i * 4 + 1], list[i * 4 + 2], c, i);
              // The low three bits of r, g and b are zero here: r = 200, g = 96, b = 40 fill slot
              // 25 << 10 | 12 << 5 | 5 = 25989.
              m_Inverse[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)] =
                  s.best >= 0 ? list[s.best * 4 + 3] : 0;
            }
      }
  FreePixels(candidates);
  FreePixels(scratch);
  return nullptr;
}

Result CPalette::Build555Table() {
  if (!m_Entries || !m_Count) return UNKNOWNERROR;
  // A table from an earlier call still has the right length, because SetCount drops the tables
  // when the count changes, so it is refilled in place.
  if (!m_Table555) m_Table555 = AllocArray<u16>(m_Count);
  if (!m_Table555) return UNKNOWNERROR;
  for (u32 i = 0; i < m_Count; ++i) {
    const Color& e = m_Entries[i];
    m_Table555[i] = u16((e.red & 0xF8) << 7 | (e.green & 0xF8) << 2 | e.blue >> 3);
  }
  return nullptr;
}

Result CPalette::Build565Table() {
  if (!m_Entries || !m_Count) return UNKNOWNERROR;
  if (!m_Table565) m_Table565 = AllocArray<u16>(m_Count);
  if (!m_Table565) return UNKNOWNERROR;
  for (u32 i = 0; i < m_Count; ++i) {
    const Color& e = m_Entries[i];
    // Green keeps six bits, red and blue five: red 255, green 128, blue 8 give 0xF800 | 0x400 | 1
    // = 0xFC01.
    m_Table565[i] = u16((e.red >> 3) << 11 | (e.green >> 2) << 5 | e.blue >> 3);
  }
  return nullptr;
}

// ---- CBitmap ----

CBitmap::~CBitmap() { Release(); }

void CBitmap::Release() {
  delete m_Palette;
  m_Palette = nullptr;
  FreePixels(m_Pixels);
  m_Pixels = nullptr;
}

Result CBitmap::Create(s32 width, s32 height, s16 format, CPalette* palette, s32 direction,
                       s32 extra) {
  // This deletes the old palette, so the palette passed in must not be the one this bitmap already
  // owns.
  Release();
  m_Format = format;
  m_Width = width;
  m_Height = height;
  // Ownership passes before any check can fail, so the caller must not delete the palette after an
  // error; CreateFromImage relies on this.
  m_Palette = palette;
  m_Pitch = m_Size = 0;
  switch (format) {
    case Indexed8: m_BitsPerPixel = 8; break;
    case X1R5G5B5:
    case R5G6B5: m_BitsPerPixel = 16; break;
    case R8G8B8: m_BitsPerPixel = 24; break;
    case X8R8G8B8:
    case A8R8G8B8: m_BitsPerPixel = 32; break;
    default: m_BitsPerPixel = 0; return BMPBADTYPE;
  }
  // Rows wider than a 16-bit pitch, and blocks beyond 32 bits, cannot be addressed.
  const std::int64_t row = (std::int64_t(width) * m_BitsPerPixel / 8 + 3) & ~std::int64_t(3);
  // row is rounded up to a multiple of 4: five 24-bit pixels take 15 bytes and get a 16-byte row.
  // extra adds bytes behind the last row.
  const std::int64_t size = std::int64_t(height) * row + extra;
  if (width < 0 || height < 0 || extra < 0 || row > kMaxPitch || size > INT32_MAX) {
    m_Width = m_Height = 0;
    return BADPARAMS;
  }
  m_Pitch = direction < 0 ? -s32(row) : s32(row);
  m_Size = s32(size);
  m_Pixels = static_cast<u8*>(AllocPixels(std::size_t(size)));
  return m_Pixels ? nullptr : BMPNOMEM;
}

u8* CBitmap::GetPixelAddress(s32 x, s32 y) const {
  if (!m_Pixels) return nullptr;
  // Bottom-first rows count from the end: with height 10 and pitch -16, y = 0 starts at byte 144.
  // In both layouts, adding the pitch to an address leads to the next y. Coordinates are not
  // checked here.
  const std::ptrdiff_t rowStart =
      m_Pitch >= 0 ? std::ptrdiff_t(y) * m_Pitch
                   : (std::ptrdiff_t(m_Height) - 1 - y) * std::ptrdiff_t(-m_Pitch);
  return m_Pixels + rowStart + std::ptrdiff_t(x) * (m_BitsPerPixel / 8);
}

u32 CBitmap::GetPixel(s32 x, s32 y) const {
  if (!m_Pixels || x < 0 || y < 0 || x >= m_Width || y >= m_Height) return 0xFFFFFFFFu;
  const u8* p = GetPixelAddress(x, y);
  switch (m_BitsPerPixel) {
    case 8: return p[0];
    case 16: return u32(p[0] | p[1] << 8);
    case 24: return u32(p[0] | p[1] << 8 | p[2] << 16);
    default: {
      u32 v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void CBitmap::SetPixel(s32 x, s32 y, u32 value) {
  if (!m_Pixels || x < 0 || y < 0 || x >= m_Width || y >= m_Height) return;
  u8* p = GetPixelAddress(x, y);
  const int bytes = m_BitsPerPixel / 8;
  for (int i = 0; i < bytes; ++i) p[i] = u8(value >> (8 * i));
}

void CBitmap::GetRect(Rect32& out) const { out = Rect32{0, 0, m_Width - 1, m_Height - 1}; }

Result CBitmap::SetOrientation(s32 direction) {
  if (!m_Pixels || std::int64_t(direction) * m_Pitch >= 0) return nullptr;
  const std::size_t row = std::size_t(m_Pitch < 0 ? -m_Pitch : m_Pitch);
  u8 buffer[256];
  // Swaps each row with its mirror; the middle row of an odd height stays put. A 600-byte row
  // passes through the buffer in pieces of 256, 256 and 88 bytes.
  for (s32 i = 0; i < m_Height / 2; ++i) {
    u8* a = m_Pixels + std::size_t(i) * row;
    u8* b = m_Pixels + std::size_t(m_Height - 1 - i) * row;
    for (std::size_t done = 0; done < row; done += sizeof buffer) {
      const std::size_t n = std::min(sizeof buffer, row - done);
      std::memcpy(buffer, a + done, n);
      std::memcpy(a + done, b + done, n);
      std::memcpy(b + done, buffer, n);
    }
  }
  // The sign changes together with the rows, so each x and y still names the same pixel.
  m_Pitch = -m_Pitch;
  return nullptr;
}

Result CBitmap::Convert555To565() {
  if (m_Format != X1R5G5B5 || !m_Pixels) return BMPBADTYPE;
  for (s32 i = 0; i + 1 < m_Size; i += 2) {
    u16 w;
    std::memcpy(&w, m_Pixels + i, 2);
    // Red and green move up one bit, the new lowest green bit is 0 and the old top bit falls off:
    // 0x7FFF becomes 0xFFC0 | 0x1F = 0xFFDF.
    w = u16((w >> 5) << 6 | (w & 0x1F));
    std::memcpy(m_Pixels + i, &w, 2);
  }
  m_Format = R5G6B5;
  return nullptr;
}

Result CBitmap::CreateFromImage(const CBitmap& other) {
  CPalette* palette = nullptr;
  if (other.m_Palette) {
    palette = new CPalette;
    if (!palette) return ALLOCFAIL;
    if (Result r = palette->CreateFrom(*other.m_Palette)) {
      delete palette;
      return r;
    }
  }
  const s32 pitch = other.m_Pitch < 0 ? -other.m_Pitch : other.m_Pitch;
  // The bytes behind the last row, recovered so that Create arrives at the same size again.
  const std::int64_t extra = std::int64_t(other.m_Size) - std::int64_t(pitch) * other.m_Height;
  if (Result r = Create(other.m_Width, other.m_Height, other.m_Format, palette,
                        other.m_Pitch < 0 ? -1 : 1, s32(std::max<std::int64_t>(extra, 0))))
    return r;
  if (other.m_Pixels) std::memcpy(m_Pixels, other.m_Pixels, std::size_t(std::min(m_Size, other.m_Size)));
  return nullptr;
}

// ---- CCursor ----

void CCursor::GetRect(Rect& out, Point point) const {
  if (!m_Bitmap) {
    out = Rect{};
    return;
  }
  Rect32 r;
  m_Bitmap->GetRect(r);
  // The bitmap's right and bottom are inclusive: a 32 by 32 image with hot spot 4, 2 on point 100,
  // 50 covers 96, 48 to 127, 79.
  const s32 dx = point.x - m_HotX, dy = point.y - m_HotY;
  out = Rect{s16(r.left + dx), s16(r.top + dy), s16(r.right + dx), s16(r.bottom + dy)};
}

}  // namespace DOKA
