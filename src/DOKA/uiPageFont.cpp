/*
 * Reads a paged font from a stream and supplies widths, kerning, text layout and drawing. Load
 * reads the directory, then SelectSizeIndex reads one size's record with its page table. FindPage,
 * PageData and FindGlyph lead from a character to its glyph, reading a page on first use and
 * keeping it. The quick table, the pages and the kerning bits belong to the selected size, so a
 * size change drops them together. The text functions at the end decode, lay out and draw whole
 * strings.
 */
#include "DOKA/uiPageFont.h"

#include <cstdlib>
#include <cstring>

#include "DOKA/uiDC.h"
#include "DOKA/uiFileStream.h"
#include "KOB/crUTF8.h"

namespace DOKA {

using KOB::u64;

namespace {

// Byte sizes of the file's tables. A record head is 14 metrics of 4 bytes plus a page count at
// offset 56, which makes 60; the page entries follow it.
constexpr u32 kHeaderSize = 32;
constexpr u32 kSizeEntrySize = 20;
constexpr u32 kRecordHead = 60;
constexpr u32 kPageEntrySize = 16;
constexpr u32 kPageHead = 16;
constexpr u32 kGlyphSize = 32;
constexpr u32 kPairSize = 12;
// Glyph boxes, widths and kerning beyond this many pixels are taken as damage.
constexpr s32 kMaxExtent = 1 << 16;

// Puts little-endian bytes together one by one, so unaligned offsets and the host's byte order do
// not matter.
u32 U32At(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
s32 S32At(const u8* p) { return s32(U32At(p)); }

// Subtracting instead of adding keeps the test from wrapping: offset 90, count 20, size 100
// compares 20 with 10 and fails. The offset test comes first, or size - offset would underflow.
bool Within(u64 offset, u64 count, u64 size) { return offset <= size && count <= size - offset; }

bool Bounded(s32 v) { return v > -kMaxExtent && v < kMaxExtent; }

// Truncation toward zero kept inside the 32-bit range.
s32 Trunc(double v) {
  // Converting a double outside the integer's range is undefined behaviour, so both ends are
  // clamped first.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return s32(-2147483647 - 1);
  return s32(v);
}

// A page is used only when every table and glyph of it lies inside it: the kerning pairs and
// the run area inside the page, run offsets ascending inside the run area, boxes and widths
// bounded.
bool PageIsSound(const u8* page, u32 size, u32 chars) {
  if (!Within(kPageHead, u64(chars) * kGlyphSize, size)) return false;
  const u32 pairs = U32At(page + 4);
  if (pairs && !Within(U32At(page), u64(pairs) * kPairSize, size)) return false;
  const u32 runOffset = U32At(page + 8), runSize = U32At(page + 12);
  if (!Within(runOffset, runSize, size)) return false;
  u32 previous = 0;
  for (u32 i = 0; i < chars; ++i) {
    const u8* g = page + kPageHead + i * kGlyphSize;
    for (int k = 0; k < 7; ++k)
      if (!Bounded(S32At(g + k * 4))) return false;
    const u32 runs = U32At(g + 28);
    // A glyph's runs end where the next glyph's begin, so a descending offset would give FindGlyph
    // a huge unsigned run count.
    if (runs < previous || runs > runSize) return false;
    previous = runs;
  }
  return true;
}

}  // namespace

// The capacity includes the terminator: three units need a capacity of 4. When the text does not
// fit, the result is null and dest is untouched.
char16_t* CAbcFont::TransformText(const char16_t* text, char16_t* dest, s32 capacity) {
  if (!text || !dest) return nullptr;
  s32 n = 0;
  while (text[n]) {
    if (++n >= capacity) return nullptr;
  }
  // Catches an empty text with a capacity of 0 or less, which the loop does not test.
  if (n >= capacity) return nullptr;
  std::memcpy(dest, text, (std::size_t(n) + 1) * sizeof(char16_t));
  return dest;
}

CPageFont::~CPageFont() { Clear(); }

// Uses the page count both tables were allocated with, so it must run before m_PageCount changes.
// Pages not yet read are null entries from calloc, which free accepts.
void CPageFont::FreePages() {
  for (u8** table : {m_Pages, reinterpret_cast<u8**>(m_KernBits)}) {
    if (!table) continue;
    for (u32 i = 0; i < m_PageCount; ++i) std::free(table[i]);
    std::free(table);
  }
  m_Pages = nullptr;
  m_KernBits = nullptr;
  // The cached lookups hold page numbers and widths of this size and must go with its pages.
  for (QuickChar& q : m_Quick) q = QuickChar{};
}

void CPageFont::Clear() {
  FreePages();
  std::free(m_Record);
  m_Record = nullptr;
  m_PageCount = 0;
  std::free(m_Directory);
  m_Directory = nullptr;
  m_DirectorySize = 0;
  if (m_OwnsStream) delete m_Stream;
  m_Stream = nullptr;
  m_OwnsStream = false;
  m_FileSize = 0;
  m_Selected = -1;
}

CGlyphDrawer* CPageFont::SetDrawer(CGlyphDrawer* drawer) {
  CGlyphDrawer* old = m_Drawer;
  m_Drawer = drawer;
  return old;
}

bool CPageFont::ReadAt(u32 offset, u32 count, void* buffer) {
  if (!m_Stream || !Within(offset, count, m_FileSize)) return false;
  // Every result text, a short read's OUTOFRANGE too, is a read error.
  u32 read = 0;
  return !m_Stream->ReadAt(buffer, offset, count, &read) && read == count;
}

int CPageFont::Load(CFileStream* stream, bool owns) {
  // Reloading from the stream the font already reads must not delete it first.
  if (stream == m_Stream) m_OwnsStream = false;
  Clear();
  if (!stream) return 0;
  // Not owned until the directory is read, so that a failure leaves the stream to the caller.
  m_Stream = stream;
  m_FileSize = stream->GetSize();
  u8 header[kHeaderSize];
  if (!ReadAt(0, kHeaderSize, header) || std::memcmp(header, "ABCF", 4) != 0) {
    Clear();
    return 0;
  }
  // The directory holds the header and the whole size table.
  const u32 dirSize = U32At(header + 4);
  const u32 sizes = U32At(header + 24), table = U32At(header + 28);
  if (dirSize < kHeaderSize || (sizes && !Within(table, u64(sizes) * kSizeEntrySize, dirSize)) ||
      !Within(0, dirSize, m_FileSize)) {
    Clear();
    return 0;
  }
  m_Directory = static_cast<u8*>(std::malloc(dirSize));
  if (!m_Directory || !ReadAt(0, dirSize, m_Directory)) {
    Clear();
    return 0;
  }
  m_DirectorySize = dirSize;
  if (!ReachesEveryPart()) {
    Clear();
    return 0;
  }
  m_OwnsStream = owns;
  // The result is not tested: a font with no sizes, or whose first record is refused, still loads
  // but has nothing selected.
  SelectSizeIndex(0);
  return 1;
}

bool CPageFont::ReachesEveryPart() {
  // A file cut short loses the records and pages at its end; such a file is no font, rather
  // than one whose lost characters draw as nothing. Damage inside a record or page is left to
  // the reads that use it.
  const u8* table = m_Directory + U32At(m_Directory + 28);
  for (u32 i = 0; i < GetSizeCount(); ++i) {
    const u8* entry = table + i * kSizeEntrySize;
    const u32 offset = U32At(entry + 12), length = U32At(entry + 16);
    if (!Within(offset, length, m_FileSize)) return false;
    u8 head[4];
    // Such a record is passed over here and refused by SelectSizeIndex when it is chosen.
    if (length < kRecordHead || !ReadAt(offset + 56, 4, head)) continue;
    const u32 pages = U32At(head);
    if (!Within(kRecordHead, u64(pages) * kPageEntrySize, length)) continue;
    for (u32 p = 0; p < pages; ++p) {
      u8 page[8];
      if (!ReadAt(offset + kRecordHead + p * kPageEntrySize, 8, page)) return false;
      if (!Within(U32At(page), U32At(page + 4), m_FileSize)) return false;
    }
  }
  return true;
}

u32 CPageFont::GetSizeCount() const { return m_Directory ? U32At(m_Directory + 24) : 0; }

int CPageFont::SelectSizeIndex(u32 index) {
  if (!m_Stream || !m_Directory || index >= GetSizeCount()) return 0;
  if (m_Selected >= 0 && u32(m_Selected) == index) return 1;
  const u8* entry = m_Directory + U32At(m_Directory + 28) + index * kSizeEntrySize;
  const u32 offset = U32At(entry + 12), length = U32At(entry + 16);
  // The record must hold its page table.
  if (length < kRecordHead || !Within(offset, length, m_FileSize)) return 0;
  // The new record is read and checked before the old one is released, so a failure leaves the
  // former size in use.
  u8* record = static_cast<u8*>(std::malloc(length));
  if (!record) return 0;
  if (!ReadAt(offset, length, record) ||
      !Within(kRecordHead, u64(U32At(record + 56)) * kPageEntrySize, length)) {
    std::free(record);
    return 0;
  }
  FreePages();
  std::free(m_Record);
  m_Record = record;
  m_PageCount = U32At(record + 56);
  m_Selected = s32(index);
  return 1;
}

const char* CPageFont::GetName() {
  if (!m_Directory) return nullptr;
  const u32 at = U32At(m_Directory + 8);
  if (!at || at >= m_DirectorySize || !std::memchr(m_Directory + at, 0, m_DirectorySize - at))
    return nullptr;
  return reinterpret_cast<const char*>(m_Directory + at);
}

const char* CPageFont::GetInfoText() {
  if (!m_Directory) return nullptr;
  const u32 at = U32At(m_Directory + 12);
  if (!at || at >= m_DirectorySize || !std::memchr(m_Directory + at, 0, m_DirectorySize - at))
    return nullptr;
  return reinterpret_cast<const char*>(m_Directory + at);
}

u32 CPageFont::GetDefaultChar() { return m_Directory ? U32At(m_Directory + 16) : 0; }

int CPageFont::HasFlags(u32 bits) {
  const u32 flags = m_Directory ? U32At(m_Directory + 20) : 0;
  return (flags & bits) == bits ? 1 : 0;
}

void CPageFont::GetSize(AbcSizeKey& out) {
  out = AbcSizeKey{};
  if (m_Selected < 0) return;
  const u8* e = m_Directory + U32At(m_Directory + 28) + u32(m_Selected) * kSizeEntrySize;
  out.value1 = float(S32At(e));
  out.value2 = float(S32At(e + 4));
  out.value3 = S32At(e + 8);
}

int CPageFont::Find(const AbcSizeKey& key) const {
  const u32 n = GetSizeCount();
  if (!n) return -1;
  const u8* table = m_Directory + U32At(m_Directory + 28);
  auto matches = [&](u32 i) {
    const u8* e = table + i * kSizeEntrySize;
    return key.value1 == float(S32At(e)) && key.value2 == float(S32At(e + 4)) &&
           key.value3 == S32At(e + 8);
  };
  // The selected size is tried first, so when several entries have equal keys, selecting again
  // keeps the current one and its loaded pages.
  if (m_Selected >= 0 && matches(u32(m_Selected))) return m_Selected;
  for (u32 i = 0; i < n; ++i)
    if (matches(i)) return s32(i);
  return -1;
}

Result CPageFont::SelectSize(const AbcSizeKey& key) {
  const int i = Find(key);
  return i >= 0 && SelectSizeIndex(u32(i)) ? nullptr : UNKNOWNERROR;
}

int CPageFont::HasSize(const AbcSizeKey& key) { return Find(key) >= 0 ? 1 : 0; }

void CPageFont::GetMetrics(AbcFontMetrics& out) {
  out = AbcFontMetrics{};
  if (!m_Record) return;
  for (int i = 0; i < 14; ++i) out.metric[i] = float(S32At(m_Record + i * 4));
}

// Returns the index of the page that covers ch, or -1. When no page does, the default character is
// looked up instead. The code output names the character actually used, so a glyph index must be
// computed from code and not from ch.
s32 CPageFont::FindPage(u32 ch, u32& code) {
  if (!m_Record) return -1;
  auto scan = [this](u32 c) -> s32 {
    for (u32 i = 0; i < m_PageCount; ++i) {
      const u8* e = m_Record + kRecordHead + i * kPageEntrySize;
      const u32 first = U32At(e + 8), count = U32At(e + 12);
      // Summed in 64 bits so that a range reaching the top of the 32-bit codes does not wrap to a
      // small end.
      if (c >= first && u64(c) < u64(first) + count) return s32(i);
    }
    return -1;
  };
  if (ch < kQuickChars && m_Quick[ch].page != kUnknown) {
    code = m_Quick[ch].code;
    return m_Quick[ch].page;
  }
  code = ch;
  s32 page = scan(ch);
  if (page < 0) {
    code = GetDefaultChar();
    page = scan(code);
  }
  if (ch < kQuickChars) {
    m_Quick[ch].page = page;
    m_Quick[ch].code = code;
  }
  return page;
}

// Reads the page on first use and keeps it until FreePages, so the returned pointer dies with a
// size change. A page that cannot be read or fails its checks gives null and is not remembered, so
// the next call tries again.
const u8* CPageFont::PageData(s32 page) {
  if (m_Pages && m_Pages[page]) return m_Pages[page];
  const u8* e = m_Record + kRecordHead + u32(page) * kPageEntrySize;
  const u32 offset = U32At(e), size = U32At(e + 4), chars = U32At(e + 12);
  if (!Within(offset, size, m_FileSize) || !Within(kPageHead, u64(chars) * kGlyphSize, size))
    return nullptr;
  if (!m_Pages) {
    m_Pages = static_cast<u8**>(std::calloc(m_PageCount, sizeof(u8*)));
    if (!m_Pages) return nullptr;
  }
  u8* data = static_cast<u8*>(std::malloc(size));
  if (!data) return nullptr;
  if (!ReadAt(offset, size, data) || !PageIsSound(data, size, chars)) {
    std::free(data);
    return nullptr;
  }
  m_Pages[page] = data;
  return data;
}

bool CPageFont::FindGlyph(u32 ch, Glyph& out) {
  u32 code = 0;
  const s32 page = FindPage(ch, code);
  if (page < 0) return false;
  const u8* data = PageData(page);
  if (!data) return false;
  const u8* e = m_Record + kRecordHead + u32(page) * kPageEntrySize;
  const u32 first = U32At(e + 8), chars = U32At(e + 12);
  // FindPage found code inside this page's range, so the index is below chars. In a page that
  // starts at 32, code 65 has index 33 and its entry begins at byte 16 + 33 * 32 = 1072.
  const u32 index = code - first;
  const u8* g = data + kPageHead + index * kGlyphSize;
  out.a = S32At(g);
  out.b = S32At(g + 4);
  out.c = S32At(g + 8);
  out.box = Rect32{S32At(g + 12), S32At(g + 16), S32At(g + 20), S32At(g + 24)};
  const u32 runOffset = U32At(data + 8), runSize = U32At(data + 12);
  const u32 begin = U32At(g + 28);
  // The next glyph's run offset ends this one, and the last glyph extends to the end of the run
  // area. Offsets 10 and 25 give a count of 15.
  const u32 end = index + 1 < chars ? U32At(g + kGlyphSize + 28) : runSize;
  out.runs = data + runOffset + begin;
  out.runCount = end - begin;
  return true;
}

// Scans the page ranges itself, because FindPage would fall back to the default character and hide
// that ch is missing.
int CPageFont::HasChar(u32 ch) {
  if (!m_Record) return 0;
  for (u32 i = 0; i < m_PageCount; ++i) {
    const u8* e = m_Record + kRecordHead + i * kPageEntrySize;
    const u32 first = U32At(e + 8), count = U32At(e + 12);
    if (ch >= first && u64(ch) < u64(first) + count) return 1;
  }
  return 0;
}

void CPageFont::GetCharWidths(float& a, float& b, float& c, u32 ch) {
  if (ch < kQuickChars && m_Quick[ch].widths) {
    a = m_Quick[ch].a;
    b = m_Quick[ch].b;
    c = m_Quick[ch].c;
    return;
  }
  Glyph g;
  if (!FindGlyph(ch, g)) {
    a = b = c = 0;
    return;
  }
  a = float(g.a);
  b = float(g.b);
  c = float(g.c);
  if (ch < kQuickChars) {
    QuickChar& q = m_Quick[ch];
    q.widths = true;
    q.a = a;
    q.b = b;
    q.c = c;
  }
}

void CPageFont::GetCharBox(float& left, float& top, float& right, float& bottom, u32 ch) {
  Glyph g;
  if (!FindGlyph(ch, g)) {
    left = top = 0;
    right = bottom = -1;
    return;
  }
  left = float(g.box.left);
  top = float(g.box.top);
  right = float(g.box.right);
  bottom = float(g.box.bottom);
}

// Holds one bit for each pair of quick characters, built from the page's pair table on first use.
// A bit only tells that the pair exists; GetKerning still searches for the amount. Null when
// memory runs out, and GetKerning then goes straight to the search.
const u64* CPageFont::KernBits(s32 page, const u8* data) {
  if (m_KernBits && m_KernBits[page]) return m_KernBits[page];
  if (!m_KernBits) {
    m_KernBits = static_cast<u64**>(std::calloc(m_PageCount, sizeof(u64*)));
    if (!m_KernBits) return nullptr;
  }
  constexpr u32 kWords = kQuickChars * kQuickChars / 64;
  u64* bits = static_cast<u64*>(std::calloc(kWords, sizeof(u64)));
  if (!bits) return nullptr;
  const u32 pairs = U32At(data + 4);
  const u8* table = data + U32At(data);
  for (u32 i = 0; i < pairs; ++i) {
    const u32 a = U32At(table + i * kPairSize), b = U32At(table + i * kPairSize + 4);
    if (a < kQuickChars && b < kQuickChars) {
      const u32 bit = a * kQuickChars + b;
      bits[bit / 64] |= u64(1) << (bit % 64);
    }
  }
  m_KernBits[page] = bits;
  return bits;
}

float CPageFont::GetKerning(u32 first, u32 second) {
  u32 code = 0;
  const s32 page = FindPage(first, code);
  if (page < 0) return 0;
  const u8* data = PageData(page);
  if (!data) return 0;
  // A pair the table does not hold is 0 without the search.
  if (first < kQuickChars && second < kQuickChars) {
    const u32 bit = first * kQuickChars + second;
    if (const u64* bits = KernBits(page, data))
      if (!(bits[bit / 64] >> (bit % 64) & 1)) return 0;
  }
  const u32 pairs = U32At(data + 4);
  const u8* table = data + U32At(data);
  // Binary search over lo up to but not including hi. It relies on the table being sorted by first
  // character and then by second.
  u32 lo = 0, hi = pairs;
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    const u8* p = table + mid * kPairSize;
    const u32 a = U32At(p), b = U32At(p + 4);
    if (a == first && b == second) return float(S32At(p + 8));
    if (a < first || (a == first && b < second))
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0;
}

Result CPageFont::DrawChar(CDC* dc, s32 x, s32 y, u32 ch, u32 colour) {
  Glyph g;
  if (!m_Drawer || !FindGlyph(ch, g)) return UNKNOWNERROR;
  return m_Drawer->Draw(dc, x, y, colour, g.box, g.runs, g.runCount);
}

// Fills whichever arrays are given. Each needs n + 1 entries, because index n holds the end of the
// text. A negative n counts up to the terminator. Returns 0 for a null text or when n reaches
// capacity. A cell position is the pen before the leading width a, a glyph position the pen after
// it.
int CPageFont::LayoutText(const char16_t* text, s32 n, char16_t* copy, s32* order,
                          s32* glyphLeft, s32* cellLeft, s32* classes, s32 capacity) {
  if (!text) return 0;
  if (n < 0) {
    n = 0;
    while (text[n] && n < capacity) ++n;
  }
  if (n >= capacity) return 0;
  if (copy) {
    std::memcpy(copy, text, std::size_t(n) * sizeof(char16_t));
    copy[n] = 0;
  }
  if (order)
    for (s32 i = 0; i <= n; ++i) order[i] = i;
  if (glyphLeft || cellLeft) {
    s32 dummyGlyph = 0, dummyCell = 0;
    auto gl = [&](s32 i) -> s32& { return glyphLeft ? glyphLeft[i] : dummyGlyph; };
    auto cl = [&](s32 i) -> s32& { return cellLeft ? cellLeft[i] : dummyCell; };
    gl(0) = 0;
    cl(0) = 0;
    if (n > 0) {
      // This font's own lookups, called directly.
      float a, b, c;
      CPageFont::GetCharWidths(a, b, c, text[0]);
      double pen;
      // A positive leading width indents the first glyph; a negative one is dropped, so that glyph
      // starts at 0. With a = -2 and b = 6 the pen stands at 6, not 4.
      if (a > 0) {
        gl(0) = Trunc(a);
        pen = double(a) + b;
      } else {
        pen = b;
      }
      float lastC = c;
      // With widths 1, 5, 1 for two characters and a kerning of -1, the pen leaves the first at 6.
      // Its c makes 7 and the kerning 6, the second cell; a makes 7, the second glyph, and b ends
      // at 12.
      for (s32 i = 1; i < n; ++i) {
        CPageFont::GetCharWidths(a, b, c, text[i]);
        pen += lastC;
        pen += CPageFont::GetKerning(text[i - 1], text[i]);
        cl(i) = Trunc(pen);
        pen += a;
        gl(i) = Trunc(pen);
        pen += b;
        lastC = c;
      }
      // The glyph end ignores a negative trailing width, so it does not fall inside the last
      // glyph, while the cell end keeps it. A pen of 12 with c = -2 gives 12 and 10.
      gl(n) = Trunc(pen + (lastC > 0 ? lastC : 0));
      cl(n) = Trunc(pen + lastC);
    }
  }
  if (classes) {
    for (s32 i = 0; i < n; ++i) {
      const char16_t ch = text[i];
      classes[i] = ch == 0x20 || ch == 0x3000 ? 2 : (ch >= 0x30 && ch <= 0x39) ? 0 : ch == 0 ? -1 : 1;
    }
    classes[n] = -1;
  }
  return 1;
}

CPageFont* LoadPageFont(const char* path) {
  CFileStream* stream =
      OpenFileStream(path, STREAM_READ | STREAM_SHARE_READ | STREAM_SHARE_WRITE, nullptr);
  if (!stream) return nullptr;
  CPageFont* font = new (std::nothrow) CPageFont;
  // A failed Load has not taken ownership of the stream, so both are deleted here; after success
  // the font deletes it.
  if (!font || !font->Load(stream, true)) {
    delete font;
    delete stream;
    return nullptr;
  }
  font->SetDrawer(&CAAPageFontDrawer::Shared());
  return font;
}

// ---------------------------------------------------------------------------------------------
// Text functions

namespace {

// At most kMaxTextChars characters of text as 16-bit units with a terminator; -1 when longer.
s32 DecodeUtf8(const char* text, s32 count, char16_t* out) {
  if (!text || count == 0) return 0;
  const std::size_t length = KOB::UTF8::Length(text);
  std::size_t n = count < 0 ? length : std::size_t(count);
  if (n >= std::size_t(kMaxTextChars)) return -1;
  if (n > length) n = length;  // never past the terminator
  const char* end = text;
  KOB::UTF8::Advance(end, int(n));
  // A UTF-8 character takes at most four bytes, which sets the buffer size. The copy puts a
  // terminator at the cut, where the caller's text may go on.
  char prefix[kMaxTextChars * 4 + 1];
  const std::size_t bytes = std::size_t(end - text);
  if (bytes >= sizeof prefix) return -1;
  std::memcpy(prefix, text, bytes);
  prefix[bytes] = 0;
  // A conversion error reported by this exception becomes -1, which the callers treat like text
  // that is too long.
  try {
    KOB::UTF8::ToUTF16(prefix, out, out + kMaxTextChars + 1);
  } catch (const KOB::Exception&) {
    return -1;
  }
  return s32(n);
}

}  // namespace

// Returns where the text ends relative to x, or 0 when it could not be laid out. A character that
// fails to draw is skipped but keeps its space, since the positions are fixed beforehand.
s32 DrawTextW(CDC* dc, CAbcFont* font, s32 x, s32 y, const char16_t* text, s32 count,
              u32 colour) {
  if (!font || !text) return 0;
  char16_t copy[kMaxTextChars + 1];
  s32 left[kMaxTextChars + 1];
  if (!font->LayoutText(text, count, copy, nullptr, left, nullptr, nullptr, kMaxTextChars))
    return 0;
  s32 i = 0;
  while (copy[i]) {
    font->DrawChar(dc, x + left[i], y, copy[i], colour);
    ++i;
  }
  return left[i];
}

s32 DrawTextUtf8(CDC* dc, CAbcFont* font, s32 x, s32 y, const char* text, s32 count,
                 u32 colour) {
  char16_t wide[kMaxTextChars + 1];
  const s32 n = DecodeUtf8(text, count, wide);
  if (n <= 0) return 0;
  return DrawTextW(dc, font, x, y, wide, n, colour);
}

s32 GetTextWidthUtf8(CAbcFont* font, const char* text, s32 count) {
  if (!font) return 0;
  char16_t wide[kMaxTextChars + 1];
  const s32 n = DecodeUtf8(text, count, wide);
  if (n <= 0) return 0;
  s32 left[kMaxTextChars + 1];
  // The same layout call that DrawTextW makes, so measured and drawn widths agree.
  if (!font->LayoutText(wide, n, nullptr, nullptr, left, nullptr, nullptr, kMaxTextChars))
    return 0;
  return left[n];
}

}  // namespace DOKA
