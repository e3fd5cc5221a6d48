/*
 * Loads, saves and draws fonts whose glyphs are stored as run-length coded rows, and builds them
 * from 8-bit bitmap fonts. Each row is a count byte followed by that many run bytes: the high four
 * bits are pixels to skip, the low four pixels to paint. m_Offsets locates a character's first
 * row; later rows are reached only by stepping over the earlier ones. Load keeps only data that
 * passes Validate, while Draw checks bounds again because SetGlyphData accepts data unchecked. The
 * text methods set m_Ink and then share Draw.
 */
#include "DOKA/uiSFont.h"

#include <cstring>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiMem.h"

namespace DOKA {

namespace {

constexpr char kTag[4] = {'S', 'F', 'N', 'T'};

// Writes the low byte first; the 32-bit case copies the value as it lies in memory, which needs no
// alignment of p.
void PutPixel(u8* p, s16 format, u32 ink) {
  switch (format) {
    case Indexed8: p[0] = u8(ink); break;
    case X1R5G5B5:
    case R5G6B5:
      p[0] = u8(ink);
      p[1] = u8(ink >> 8);
      break;
    case R8G8B8:
      p[0] = u8(ink);
      p[1] = u8(ink >> 8);
      p[2] = u8(ink >> 16);
      break;
    case X8R8G8B8: std::memcpy(p, &ink, 4); break;
    default: break;
  }
}

// Must cover the same formats as PutPixel, since Draw uses it both to reject a format and to step
// along a row.
int BytesPerPixel(s16 format) {
  switch (format) {
    case Indexed8: return 1;
    case X1R5G5B5:
    case R5G6B5: return 2;
    case R8G8B8: return 3;
    case X8R8G8B8: return 4;
    default: return 0;  // nothing is drawn
  }
}

}  // namespace

CSFont::~CSFont() { MemFree(m_Data); }

// Walks each row of every character that has an advance; the others are never drawn, so their
// offsets do not matter.
Result CSFont::Validate() const {
  const s32 height = Height();
  for (int c = 0; c < 256; ++c) {
    if (!AdvanceOf(u8(c)) || height < 1) continue;
    if (m_Offsets[c] < 0 || u32(m_Offsets[c]) >= m_Size) return INVALIDFORMAT;
    u32 at = u32(m_Offsets[c]);
    for (s32 r = 0; r < height; ++r) {
      // The count byte and its runs must both fit. With 10 bytes of data and a row at 8, a count
      // of 1 ends exactly at 10 and passes; a count of 2 fails.
      if (at >= m_Size || m_Data[at] >= m_Size - at) return INVALIDFORMAT;
      at += 1u + m_Data[at];
    }
  }
  return nullptr;
}

// The order is tag, header, 256 offsets of 16 bits, data size, data, with numbers low byte first.
// A wrong tag leaves the present font's data alone; a failure after that leaves no glyph data, and
// Draw then draws nothing.
Result CSFont::Load(CFileStream* stream) {
  if (!stream) return BADPARAMS;
  char tag[4];
  if (Result r = stream->Read(tag, 4)) return r;
  if (std::memcmp(tag, kTag, 4) != 0) return INVALIDFORMAT;
  MemFree(m_Data);
  m_Data = nullptr;
  m_Size = 0;
  if (Result r = stream->Read(m_Header, kFontHeaderSize)) return r;
  u8 offsets[512];
  if (Result r = stream->Read(offsets, 512)) return r;
  for (int c = 0; c < 256; ++c) m_Offsets[c] = s16(offsets[2 * c] | offsets[2 * c + 1] << 8);
  u8 size[4];
  if (Result r = stream->Read(size, 4)) return r;
  const u32 n = u32(size[0]) | u32(size[1]) << 8 | u32(size[2]) << 16 | u32(size[3]) << 24;
  // The data must be in the file before it is allocated.
  const u32 fileSize = stream->GetSize(), at = stream->GetPosition();
  // Comparing with the bytes left, instead of adding n to the position, keeps a huge n from
  // wrapping past the test.
  if (at > fileSize || n > fileSize - at) return INVALIDFORMAT;
  // Empty data still gets one byte, because Save and Draw take a null m_Data to mean that no font
  // is loaded.
  m_Data = static_cast<u8*>(MemAlloc(n ? n : 1));
  if (!m_Data) return ALLOCFAIL;
  m_Size = n;
  Result r = n ? stream->Read(m_Data, n) : nullptr;
  if (!r) r = Validate();
  if (r) {
    MemFree(m_Data);
    m_Data = nullptr;
    m_Size = 0;
  }
  return r;
}

// Writes the same order Load reads and stops at the first write that fails, so the stream may then
// hold part of a font.
Result CSFont::Save(CFileStream* stream) {
  if (!m_Data || !stream) return BADPARAMS;
  u8 offsets[512];
  for (int c = 0; c < 256; ++c) {
    offsets[2 * c] = u8(m_Offsets[c]);
    offsets[2 * c + 1] = u8(u16(m_Offsets[c]) >> 8);
  }
  const u8 size[4] = {u8(m_Size), u8(m_Size >> 8), u8(m_Size >> 16), u8(m_Size >> 24)};
  if (Result r = stream->Write(kTag, 4)) return r;
  if (Result r = stream->Write(m_Header, kFontHeaderSize)) return r;
  if (Result r = stream->Write(offsets, 512)) return r;
  if (Result r = stream->Write(size, 4)) return r;
  return stream->Write(m_Data, m_Size);
}

// Takes ownership of data, which must come from MemAlloc because the destructor releases it with
// MemFree. Passing the current pointer again only changes the size. The offsets are not touched,
// so the caller must set matching ones.
Result CSFont::SetGlyphData(u8* data, u32 size, const u8* header) {
  if (data != m_Data) MemFree(m_Data);
  m_Data = data;
  m_Size = data ? size : 0;
  if (header) std::memcpy(m_Header, header, kFontHeaderSize);
  return nullptr;
}

void CSFont::DrawText(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                      const u8* translation) {
  // Without a translation the ink of the previous call stays in use.
  if (translation) m_Ink = translation[1];
  Draw(dc, x, y, text, length);
}

void CSFont::DrawTextColors(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                            const Color* colors, s32 count) {
  // Runs only say paint or skip, so one ink serves the whole text and only the first colour is
  // read.
  if (colors && dc) dc->ColorToPixel(&colors[0], m_Ink);
  Draw(dc, x, y, text, length);
}

void CSFont::DrawTextPixels(CDC* dc, s32 x, s32 y, const char* text, s32 length,
                            const u32* pixels, s32 count) {
  if (pixels) m_Ink = pixels[0];
  Draw(dc, x, y, text, length);
}

void CSFont::Draw(CDC* dc, s32 x, s32 y, const char* text, s32 length) {
  if (!dc || !text || !m_Data) return;
  length = LengthOf(text, length);
  CBitmap* bitmap = dc->GetBitmap();
  if (!bitmap) return;
  u8* base = bitmap->Lock();
  const s16 format = bitmap->GetFormat();
  const int bpp = BytesPerPixel(format);
  if (!base || !bpp) {
    bitmap->Unlock();
    return;
  }
  s32 ox, oy;
  dc->GetOrigin(ox, oy);
  Rect32 c32;
  dc->GetClipRect(c32);
  // The clip in surface coordinates, as 16-bit values.
  const s16 clipLeft = s16(c32.left + ox), clipTop = s16(c32.top + oy);
  const s16 clipRight = s16(c32.right + ox), clipBottom = s16(c32.bottom + oy);
  const s32 width = CellWidth() < 0 ? 0 : CellWidth();
  const s32 pitch = bitmap->GetPitch();
  const u16 spacing = Spacing();
  s16 px = s16(x + ox);
  const s16 py = s16(y + oy);

  // Spacing is taken off each advance. The pen moves before the glyph is looked up, so a character
  // with a negative offset still takes up its room.
  for (s32 i = 0; i < length; ++i) {
    const u8 ch = u8(text[i]);
    const s32 advance = AdvanceOf(ch);
    if (!advance) continue;
    const s32 gx = px;
    px = s16(px + advance - spacing);
    if (m_Offsets[ch] < 0) continue;
    u32 at = u32(m_Offsets[ch]);
    s32 rows = Height(), gy = py;
    // Step over the record of each row above the clip.
    if (gy < clipTop) {
      // With the clip top at 10, a glyph at 7 with 12 rows skips 3 and continues at 10 with 9
      // rows. The records differ in length, so they must be walked one by one.
      const s32 skip = clipTop - gy < rows ? clipTop - gy : rows;
      for (s32 r = 0; r < skip && at < m_Size; ++r) at += 1u + m_Data[at];
      gy += skip;
      rows -= skip;
    }
    // The bottom edge is itself drawn: from row 10 with the clip bottom at 15, six rows remain.
    if (gy + rows - 1 > clipBottom) rows = clipBottom - gy + 1;
    if (rows < 1) continue;
    // A cell wholly within the clip needs no test per pixel; one that only touches it is tested at
    // each pixel below.
    const bool inside = gx >= clipLeft && gx + width <= clipRight;
    if (!inside && !(gx <= clipRight && gx + width >= clipLeft)) continue;
    u8* row = bitmap->GetPixelAddress(0, gy);
    for (s32 r = 0; r < rows; ++r, row += pitch) {
      // A record outside the data ends the glyph.
      if (at >= m_Size || m_Data[at] >= m_Size - at) break;
      const u8* run = m_Data + at + 1;
      const u32 count = m_Data[at];
      at += 1u + count;
      s32 cx = 0;
      for (u32 k = 0; k < count && cx < width; ++k) {
        // A run byte of 0x23 at cx 0 skips two pixels, paints 2, 3 and 4, and leaves cx at 5 for
        // the next run.
        cx += run[k] >> 4;
        s32 end = cx + (run[k] & 0x0F);
        // Runs past the cell width are cut at the cell's edge.
        if (end > width) end = width;
        for (; cx < end; ++cx) {
          const s32 sx = gx + cx;
          if (inside || (sx >= clipLeft && sx <= clipRight))
            PutPixel(row + std::ptrdiff_t(sx) * bpp, format, m_Ink);
        }
      }
    }
  }
  bitmap->Unlock();
}

// The caller owns the returned font. Null means that the file could not be opened or that Load
// failed.
CSFont* LoadSFNTFont(const char* path) {
  CFileStream* stream =
      OpenFileStream(path, STREAM_READ | STREAM_SHARE_READ | STREAM_SHARE_WRITE, nullptr);
  if (!stream) return nullptr;
  CSFont* font = new CSFont;
  if (font && font->Load(stream)) {
    delete font;
    font = nullptr;
  }
  delete stream;
  return font;
}

// Returns 1 on success, 0 otherwise. The source sheet holds its cells stacked downwards, and its
// non-zero pixels become painted ones.
int ConvertToSFNT(CBMPFont* source, CSFont* target) {
  if (!source || !target) return 0;
  CBitmap* glyphs = source->GetGlyphs();
  if (!glyphs || glyphs->GetFormat() != Indexed8) return 0;
  const s32 height = source->Height() < 0 ? 0 : source->Height();
  const s32 width = source->CellWidth() < 0 ? 0 : source->CellWidth();
  const s32 estimate = source->GetHeader()[36] | source->GetHeader()[37] << 8;
  // Only a first guess at the size, at least one byte per row; the loop below enlarges the block
  // when it runs short.
  std::size_t capacity = std::size_t(s16(estimate) > 0 ? s16(estimate) : 1) * (height ? height : 1) * 256;
  u8* data = static_cast<u8*>(MemAlloc(capacity));
  if (!data) return 0;
  std::memcpy(target->m_Header, source->GetHeader(), kFontHeaderSize);
  u32 written = 0;
  s16 offsets[256];
  for (int c = 0; c < 256; ++c) {
    // The offsets address at most 32767 bytes.
    if (written > 32767) {
      MemFree(data);
      return 0;
    }
    offsets[c] = s16(written);
    if (!source->AdvanceOf(u8(c))) {
      // Characters without an advance store no rows; Validate and Draw pass over them before using
      // the offset.
      offsets[c] = 0;
      continue;
    }
    const s32 cell = source->CellOf(u8(c));
    for (s32 r = 0; r < height; ++r) {
      // A row takes at most the count byte and one byte per pixel.
      if (capacity - written < std::size_t(width) + 1) {
        void* block = data;
        // Rounds up to a multiple of 256: a width of 16 with 1000 bytes written needs 1017 and
        // gets 1024.
        const std::size_t grown = (std::size_t(width) + 1 + written + 255) & ~std::size_t(255);
        if (MemResize(block, written, grown)) {
          MemFree(data);
          return 0;
        }
        data = static_cast<u8*>(block);
        capacity = grown;
      }
      const s32 y = cell * height + r;
      // Rows and columns beyond the sheet count as blank, so a sheet smaller than its cells is not
      // read past its edge.
      const u8* src = y < glyphs->GetHeight() ? glyphs->GetPixelAddress(0, y) : nullptr;
      const s32 available = src ? (width < glyphs->GetWidth() ? width : glyphs->GetWidth()) : 0;
      auto foreground = [&](s32 x) { return x < available && src[x] != 0; };
      u8* count = data + written;
      u32 n = 0, kept = 0;
      for (s32 x = 0; x < width;) {
        int skip = 0, paint = 0;
        while (x < width && skip < 15 && !foreground(x)) ++skip, ++x;
        while (x < width && paint < 15 && foreground(x)) ++paint, ++x;
        // Four bits hold at most 15, so longer runs are split: 20 blank pixels and then 3 painted
        // ones become 0xF0 and 0x53.
        count[1 + n++] = u8(skip << 4 | paint);
        // Runs after the last painted pixel are dropped, so a blank row takes just its count byte,
        // 0. The next row overwrites what was dropped.
        if (paint) kept = n;
      }
      *count = u8(kept);
      written += 1 + kept;
    }
  }
  // The target now owns data. Its header was copied above, hence the null, and the offsets must
  // follow because SetGlyphData leaves the old ones.
  target->SetGlyphData(data, written, nullptr);
  std::memcpy(target->m_Offsets, offsets, sizeof offsets);
  return 1;
}

int ConvertBMPFontFile(const char* sourcePath, const char* destPath) {
  CFileStream* in =
      OpenFileStream(sourcePath, STREAM_READ | STREAM_SHARE_READ | STREAM_SHARE_WRITE, nullptr);
  if (!in) return 0;
  CBMPFont source;
  const Result loaded = source.Load(in);
  // The input is closed before destPath is opened and truncated, which matters when both paths
  // name the same file.
  delete in;
  if (loaded) return 0;
  CSFont target;
  if (!ConvertToSFNT(&source, &target)) return 1;
  CFileStream* out = OpenFileStream(
      destPath, STREAM_READ | STREAM_WRITE | STREAM_CREATE | STREAM_TRUNCATE, nullptr);
  if (!out) return 0;
  target.Save(out);
  delete out;
  return 1;
}

}  // namespace DOKA
