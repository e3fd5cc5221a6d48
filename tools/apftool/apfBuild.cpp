/*
 * Rasterises the characters of a font with FreeType at one pixel size and lays them out as the
 * bytes of a page font. BuildPageFont first has FontFileFault check the file's own tables, then
 * collects glyphs into pages of consecutive codes, gathers kerning and writes everything through
 * Writer. Header fields, record offset and page table are reserved first and patched once the
 * positions they name are known. A failure returns no bytes and puts the reason in the error
 * string.
 */
#include "apfBuild.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ApfTool {

namespace {

// Builds the output in little-endian order whatever the host: 0x12345678 is stored as 78 56 34 12.
struct Writer {
  std::vector<std::uint8_t> bytes;
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
  }
  void S32(std::int32_t v) { U32(std::uint32_t(v)); }
  // Overwrites four bytes that are already there; it never grows the buffer.
  void PutU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> (8 * i));
  }
  void Text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
  }
};

struct Glyph {
  std::uint32_t code = 0;
  std::int32_t a = 0, b = 0, c = 0;
  // right and bottom are inclusive, so -1 against 0 is an empty box, as a blank glyph keeps it.
  std::int32_t left = 0, top = 0, right = -1, bottom = -1;
  std::vector<std::uint8_t> runs;
};

// Eight-level runs of the coverage, row by row; a run continues across row ends.
std::vector<std::uint8_t> EncodeRuns(const FT_Bitmap& bm) {
  std::vector<std::uint8_t> out;
  int level = -1, length = 0;
  auto flush = [&] {
    // The level takes the top three bits and the length less one the lower five: 5 pixels of level
    // 3 give 0x64. The test on length skips the flush before the first pixel and for an empty
    // bitmap.
    if (length) out.push_back(std::uint8_t(level << 5 | (length - 1)));
    length = 0;
  };
  for (unsigned y = 0; y < bm.rows; ++y)
    for (unsigned x = 0; x < bm.width; ++x) {
      // Rows are pitch bytes apart, which can be more than the width; the signed type keeps the
      // product right for a negative pitch.
      const int l = CoverageLevel(bm.buffer[std::ptrdiff_t(y) * bm.pitch + x]);
      // Five bits hold at most 32 pixels, so 40 equal ones become runs of 32 and 8.
      if (l != level || length == 32) {
        flush();
        level = l;
      }
      ++length;
    }
  flush();
  return out;
}

// Font files store numbers high byte first. The caller makes sure that four bytes are there.
std::uint32_t BigU32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The table directory of the font at offset "at" of an sfnt file: every table within the file.
std::string TablesFault(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The first test keeps the unsigned subtraction from wrapping when the offset lies past the end.
  if (at > b.size() || b.size() - at < 12) return "its table directory is cut short";
  const std::size_t tables = std::size_t(b[at + 4]) << 8 | b[at + 5];
  // Counts how many 16-byte entries fit after the 12-byte header: a 60-byte file has room for 3.
  if ((b.size() - at - 12) / 16 < tables) return "its table directory is cut short";
  for (std::size_t k = 0; k < tables; ++k) {
    const std::size_t entry = at + 12 + 16 * k;
    // 64 bits keep the sum from wrapping: offset 0xFFFFFFFF with length 16 would otherwise look
    // small and pass.
    const std::uint64_t offset = BigU32(b, entry + 8), length = BigU32(b, entry + 12);
    if (offset + length > b.size())
      return "its table '" + std::string(b.begin() + std::ptrdiff_t(entry), b.begin() + std::ptrdiff_t(entry) + 4) +
             "' ends past the end of the file";
  }
  return {};
}

}  // namespace

// An empty result means only that no fault was found; files under 12 bytes and unknown formats
// also give it, and FreeType decides about them.
std::string FontFileFault(const std::vector<std::uint8_t>& b) {
  if (b.size() < 12) return {};
  const std::uint32_t tag = BigU32(b, 0);
  // TrueType and OpenType (0x00010000, "true", "typ1", "OTTO"): the table directory.
  if (tag == 0x00010000 || tag == 0x74727565 || tag == 0x74797031 || tag == 0x4F54544F) return TablesFault(b, 0);
  // A collection: each font's table directory.
  if (tag == 0x74746366) {
    // 64 bits again, so that four times a huge count cannot wrap and pass the size test.
    const std::uint64_t fonts = BigU32(b, 8);
    if (12 + 4 * fonts > b.size()) return "its list of fonts is cut short";
    for (std::size_t k = 0; k < fonts; ++k)
      if (std::string fault = TablesFault(b, BigU32(b, 12 + 4 * k)); !fault.empty()) return fault;
    return {};
  }
  // WOFF and WOFF2 give the whole file's length.
  if ((tag == 0x774F4646 || tag == 0x774F4632) && BigU32(b, 8) != b.size())
    return "its header gives a length of " + std::to_string(BigU32(b, 8)) + " bytes, the file has " +
           std::to_string(b.size());
  return {};
}

Ranges DefaultRanges() {
  return {{0x20, 0x7E},   {0xA0, 0xFF},     {0x100, 0x17F},   {0x218, 0x21B},
          {0x370, 0x3FF}, {0x400, 0x4FF},   {0x2010, 0x2026}, {0x20AC, 0x20AC}};
}

// Reads comma-separated hexadecimal codes and inclusive ranges: "20-7E,A0" gives (0x20, 0x7E) and
// (0xA0, 0xA0). On false, out may hold the items read before the bad one.
bool ParseRanges(const std::string& text, Ranges& out) {
  out.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const std::size_t dash = item.find('-');
    char* stop = nullptr;
    const unsigned long first = std::strtoul(item.c_str(), &stop, 16);
    unsigned long last = first;
    if (dash != std::string::npos) {
      // The first number must end exactly at the dash, which rejects "2G-7E".
      if (stop != item.c_str() + dash) return false;
      last = std::strtoul(item.c_str() + dash + 1, &stop, 16);
    }
    // Anything left after the number, a reversed range or a code above 0xFFFF fails the whole
    // text.
    if (item.empty() || *stop || first > last || last > 0xFFFF) return false;
    out.emplace_back(std::uint32_t(first), std::uint32_t(last));
    // Steps over the comma; after the last item this lies past the end and stops the loop, so one
    // trailing comma is accepted.
    at = end + 1;
  }
  return !out.empty();
}

std::vector<std::uint8_t> BuildPageFont(const std::string& ttf, int pixels, const Ranges& ranges,
                                        std::string& error) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib)) {
    error = "FreeType cannot start";
    return {};
  }
  // Frees FreeType on every return below, the face before its library. It holds references, so it
  // sees the face that is opened only later.
  struct Done {
    FT_Library& lib;
    FT_Face& face;
    ~Done() {
      if (face) FT_Done_Face(face);
      FT_Done_FreeType(lib);
    }
  } done{lib, face};
  {
    // FreeType opens many fonts cut short and rasterises what is left of them: the file's own
    // table directory tells such a file apart first.
    std::ifstream in(ttf, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // A missing file reads as no bytes and passes here, leaving FT_New_Face to report it.
    if (!in.bad()) {
      if (const std::string fault = FontFileFault(bytes); !fault.empty()) {
        error = ttf + ": is a font cut short or damaged (" + fault + ")";
        return {};
      }
    }
  }
  if (FT_New_Face(lib, ttf.c_str(), 0, &face)) {
    error = ttf + ": not a font FreeType can read (damaged, cut short or of another kind)";
    return {};
  }
  if (pixels < 4 || pixels > 256 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels))) {
    error = "cannot set the size to " + std::to_string(pixels) + " pixels";
    return {};
  }
  // FreeType gives these in 64ths of a pixel; adding 63 rounds up, so 641 becomes 11. The
  // descender is negative below the baseline, hence the minus sign in the next line.
  const int ascent = int((face->size->metrics.ascender + 63) >> 6);
  const int descent = int((-face->size->metrics.descender + 63) >> 6);
  const int height = int(face->size->metrics.height >> 6);
  const bool bold = face->style_flags & FT_STYLE_FLAG_BOLD;

  // The characters present, in pages of consecutive codes.
  std::vector<std::vector<Glyph>> pages;
  for (const auto& [first, last] : ranges) {
    // Reset for each range, so a range starts a new page even when it follows directly on the one
    // before.
    bool open = false;
    for (std::uint32_t code = first; code <= last; ++code) {
      const FT_UInt index = FT_Get_Char_Index(face, code);
      // Index 0 means that the font has no such character; the gap closes the current page.
      if (!index) {
        open = false;
        continue;
      }
      // A glyph the font names but cannot give is damage (a file cut short), not a gap.
      if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", unsigned(code));
        error = ttf + ": damaged or cut short (the glyph of " + hex + " cannot be read)";
        return {};
      }
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      Glyph g;
      g.code = code;
      const std::int32_t advance = std::int32_t((slot->advance.x + 32) >> 6);
      if (bm.width && bm.rows && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        g.a = slot->bitmap_left;
        g.b = std::int32_t(bm.width);
        // Makes a + b + c equal the rounded advance: advance 9, left 1 and width 7 leave 1. It is
        // negative when the bitmap reaches past the advance.
        g.c = advance - g.a - g.b;
        // The box is relative to the pen once A has moved it: it starts at the pen.
        g.left = 0;
        // Measured downwards from the top of the line: with ascent 12, a bitmap top 9 above the
        // baseline gives 3.
        g.top = ascent - slot->bitmap_top;
        g.right = g.left + std::int32_t(bm.width) - 1;
        g.bottom = g.top + std::int32_t(bm.rows) - 1;
        g.runs = EncodeRuns(bm);
      } else {
        // A blank such as the space has no bitmap; its whole advance goes here and its box stays
        // empty.
        g.c = advance;
      }
      // Pages have no holes, so a glyph's place is its code minus the first code of its page.
      if (!open || pages.back().back().code + 1 != code) pages.emplace_back();
      open = true;
      pages.back().push_back(std::move(g));
    }
  }
  if (pages.empty()) {
    error = "the font holds none of the characters asked for";
    return {};
  }

  // Kerning pairs by first character, sorted unsigned.
  struct Pair {
    std::uint32_t first, second;
    std::int32_t amount;
  };
  std::vector<Pair> pairs;
  if (FT_HAS_KERNING(face)) {
    // Looks up each glyph index once, as the loops below try every character against every other.
    std::vector<std::pair<std::uint32_t, FT_UInt>> chars;
    for (const auto& page : pages)
      for (const Glyph& g : page) chars.emplace_back(g.code, FT_Get_Char_Index(face, g.code));
    for (const auto& [c1, i1] : chars)
      for (const auto& [c2, i2] : chars) {
        FT_Vector k;
        if (FT_Get_Kerning(face, i1, i2, FT_KERNING_DEFAULT, &k) == 0 && k.x) {
          // Rounds the size without its sign, so that 40 and -40 become 1 and -1. An amount such
          // as 31 rounds to 0 and is dropped.
          const std::int32_t amount = std::int32_t(k.x >= 0 ? (k.x + 32) >> 6 : -((-k.x + 32) >> 6));
          if (amount) pairs.push_back({c1, c2, amount});
        }
      }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) {
      return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
  }

  // Average width over the small Latin letters present.
  int sum = 0, count = 0;
  for (const auto& page : pages)
    for (const Glyph& g : page)
      if (g.code >= 'a' && g.code <= 'z') sum += g.a + g.b + g.c, ++count;
  // Rounds to nearest: 205 over 26 letters gives 8. Without any small letters, half the pixel size
  // stands in.
  const int average = count ? (sum + count / 2) / count : pixels / 2;

  Writer w;
  const std::string name = std::string(face->family_name ? face->family_name : "") +
                           (face->style_name ? std::string(" ") + face->style_name : "");
  const std::string info = std::to_string(pixels) + " pixels";
  // Room for the header, filled in by the PutU32 calls once the offsets are known.
  w.bytes.resize(32);
  std::memcpy(w.bytes.data(), "ABCF", 4);
  const std::uint32_t nameAt = std::uint32_t(w.bytes.size());
  w.Text(name);
  const std::uint32_t infoAt = std::uint32_t(w.bytes.size());
  w.Text(info);
  while (w.bytes.size() % 4) w.bytes.push_back(0);
  const std::uint32_t tableAt = std::uint32_t(w.bytes.size());
  // One size: key 1 the pixels, key 2 the weight, key 3 zero.
  w.S32(pixels);
  w.S32(bold ? 700 : 400);
  w.S32(0);
  // Remembers where the record's offset belongs; the 0 written next holds the place.
  const std::size_t recordAtField = w.bytes.size();
  w.U32(0);
  // The size of the record: 14 metrics and the page count take 60 bytes, each page entry 16 more,
  // so 3 pages make 108.
  w.U32(std::uint32_t(60 + 16 * pages.size()));
  // Covers the header, the two texts and the size table, and ends where the size record begins.
  const std::uint32_t dirSize = std::uint32_t(w.bytes.size());
  w.PutU32(4, dirSize);
  w.PutU32(8, nameAt);
  w.PutU32(12, infoAt);
  w.PutU32(16, '?');
  w.PutU32(20, (bold ? 1u : 0u) | (face->style_flags & FT_STYLE_FLAG_ITALIC ? 2u : 0u));
  w.PutU32(24, 1);
  w.PutU32(28, tableAt);

  // The size record: metrics, then the page table filled in below.
  w.PutU32(recordAtField, std::uint32_t(w.bytes.size()));
  // The seven values given leave the other seven zero. The count of 14 is part of the 60 above, so
  // the two must change together.
  const std::int32_t metrics[14] = {ascent + descent, average, ascent + descent, ascent,
                                    std::max(0, height - ascent - descent), descent, pixels};
  for (std::int32_t m : metrics) w.S32(m);
  w.U32(std::uint32_t(pages.size()));
  const std::size_t pageTable = w.bytes.size();
  // Reserves the page table; each turn of the loop below fills in its own entry.
  w.bytes.resize(w.bytes.size() + 16 * pages.size());

  for (std::size_t p = 0; p < pages.size(); ++p) {
    const auto& page = pages[p];
    while (w.bytes.size() % 4) w.bytes.push_back(0);
    const std::size_t start = w.bytes.size();
    std::vector<Pair> own;
    // A pair goes with the page of its first character, while the second may be in another page.
    // The sorted order is kept.
    for (const Pair& pair : pairs)
      if (pair.first >= page.front().code && pair.first <= page.back().code) own.push_back(pair);
    // Offsets inside a page count from its start: 16 bytes of header, 32 per glyph, 12 per pair.
    // Two glyphs and one pair put the kerning at 80 and the runs at 92.
    const std::uint32_t glyphs = std::uint32_t(16 + 32 * page.size());
    const std::uint32_t kernAt = glyphs;
    const std::uint32_t runAt = kernAt + std::uint32_t(12 * own.size());
    std::uint32_t runSize = 0;
    for (const Glyph& g : page) runSize += std::uint32_t(g.runs.size());
    w.U32(kernAt);
    w.U32(std::uint32_t(own.size()));
    w.U32(runAt);
    w.U32(runSize);
    std::uint32_t runOffset = 0;
    for (const Glyph& g : page) {
      for (std::int32_t v : {g.a, g.b, g.c, g.left, g.top, g.right, g.bottom}) w.S32(v);
      // Counts from the start of the page's run data, so the runs must be appended below in this
      // same glyph order.
      w.U32(runOffset);
      runOffset += std::uint32_t(g.runs.size());
    }
    for (const Pair& pair : own) {
      w.U32(pair.first);
      w.U32(pair.second);
      w.S32(pair.amount);
    }
    for (const Glyph& g : page) w.bytes.insert(w.bytes.end(), g.runs.begin(), g.runs.end());
    const std::size_t entry = pageTable + 16 * p;
    w.PutU32(entry, std::uint32_t(start));
    // Taken before the next page's padding, so the size covers only the page's own bytes.
    w.PutU32(entry + 4, std::uint32_t(w.bytes.size() - start));
    w.PutU32(entry + 8, page.front().code);
    w.PutU32(entry + 12, std::uint32_t(page.size()));
  }
  return w.bytes;
}

}  // namespace ApfTool
