#include "DOKA/uiImageFile.h"

#include <cstdint>
#include <cstring>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiMem.h"

namespace DOKA {

namespace {

using KOB::s16;
using KOB::s32;
using KOB::u16;
using KOB::u32;
using KOB::u8;

u16 Get16(const u8* p) { return u16(p[0] | p[1] << 8); }
u32 Get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
void Put16(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}
void Put32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = u8(v >> (8 * i));
}

Result Finish(Result* out, Result r) {
  if (out) *out = r;
  return r;
}

constexpr u8 kReadMode = STREAM_READ | STREAM_SHARE_READ;                 // 65
constexpr u8 kWriteMode = STREAM_READ | STREAM_WRITE | STREAM_CREATE | STREAM_TRUNCATE;  // 15

// Bytes after the stream's position (0 past the end).
u32 Remaining(CFileStream* stream) {
  const u32 size = stream->GetSize(), at = stream->GetPosition();
  return at < size ? size - at : 0;
}

// Moves on by count bytes; OUTOFRANGE (the position at the end) when fewer are left.
Result Skip(CFileStream* stream, u32 count) {
  const u32 left = Remaining(stream);
  const Result result = count > left ? OUTOFRANGE : nullptr;
  if (count > left) count = left;
  // Seek takes signed offsets: move in steps that fit.
  while (count) {
    const u32 step = count < 0x40000000u ? count : 0x40000000u;
    if (Result r = stream->Seek(s32(step), SEEK_FROM_CURRENT)) return r;
    count -= step;
  }
  return result;
}

// Reads exactly count bytes; nothing to read is no error, even at the end of the file.
Result ReadExactly(CFileStream* stream, void* buffer, u32 count) {
  return count ? stream->Read(buffer, count) : nullptr;
}

// Owns a stream opened by path; closes it on every path.
struct OpenedStream {
  CFileStream* stream;
  OpenedStream(const char* path, u8 mode, Result* error) : stream(OpenFileStream(path, mode, error)) {}
  ~OpenedStream() { delete stream; }
  OpenedStream(const OpenedStream&) = delete;
  OpenedStream& operator=(const OpenedStream&) = delete;
};

// The info header's bytes, freed on every path.
struct InfoHeader {
  u8* bytes = nullptr;
  ~InfoHeader() { MemFree(bytes); }
};

}  // namespace

CBitmap* ReadBMP(CFileStream* stream, Result* result, bool headerOnly) {
  if (!stream) return Finish(result, NOBMPFILE), nullptr;
  u8 file[14];
  if (Result r = stream->Read(file, 14)) return Finish(result, r), nullptr;
  if (!((file[0] == 'B' && file[1] == 'M') || (file[0] == 'M' && file[1] == 'B')))
    return Finish(result, BMP_BADFILEFORMAT), nullptr;
  const u32 dataOffset = Get32(file + 10);

  u8 sizeBytes[4];
  if (Result r = stream->Read(sizeBytes, 4)) return Finish(result, r), nullptr;
  const u32 infoSize = Get32(sizeBytes);
  // The header must hold width, height and depth, and lie inside the file; the pixel data may
  // not start inside it.
  if (infoSize < 16 || infoSize > kMaxBMPInfoHeader || infoSize > Remaining(stream) + 4 ||
      dataOffset < 14 + infoSize)
    return Finish(result, BMP_BADFILEFORMAT), nullptr;
  InfoHeader info;
  info.bytes = static_cast<u8*>(MemAlloc(infoSize));
  if (!info.bytes) return Finish(result, NOTENOUGHMEM), nullptr;
  if (Result r = stream->Seek(-4, 1)) return Finish(result, r), nullptr;
  if (Result r = stream->Read(info.bytes, infoSize)) return Finish(result, r), nullptr;

  const s32 width = s32(Get32(info.bytes + 4));
  const s32 height = s32(Get32(info.bytes + 8));
  const u16 bits = Get16(info.bytes + 14);
  const u32 entries = (dataOffset - infoSize - 14) / 4;

  s16 format;
  switch (bits) {
    case 8: format = Indexed8; break;
    case 16: format = X1R5G5B5; break;
    case 24: format = R8G8B8; break;
    case 32: format = X8R8G8B8; break;
    default: return Finish(result, BMPBADTYPE), nullptr;
  }
  if (bits == 8 && entries > 256) return Finish(result, BMP_BADFILEFORMAT), nullptr;
  if (width < 0 || height == INT32_MIN) return Finish(result, BMP_BADFILEFORMAT), nullptr;
  const s32 rows = height < 0 ? -height : height;
  // The file must hold the palette or gap and the whole pixel block.
  const std::int64_t rowBytes = (std::int64_t(width) * bits / 8 + 3) & ~std::int64_t(3);
  // Rows the bitmap cannot hold (Create's own answer), checked before the size product.
  if (rowBytes > CBitmap::kMaxPitch) return Finish(result, BADPARAMS), nullptr;
  const std::int64_t need = std::int64_t(entries) * 4 + rowBytes * rows;
  if (need > std::int64_t(Remaining(stream))) return Finish(result, BMP_BADFILEFORMAT), nullptr;

  CPalette* palette = nullptr;
  if (entries > 0 && !headerOnly) {
    if (bits == 8) {
      palette = new CPalette;
      if (!palette) return Finish(result, NOTENOUGHMEM), nullptr;
      if (palette->SetCount(entries)) {
        delete palette;
        return Finish(result, PALNOMEM), nullptr;
      }
      // The entries are stored as in the file: blue, green, red, fourth byte.
      if (Result r = stream->Read(const_cast<Color*>(palette->GetEntries()), entries * 4)) {
        delete palette;
        return Finish(result, r), nullptr;
      }
    } else if (Result r = Skip(stream, entries * 4)) {
      return Finish(result, r), nullptr;
    }
  }

  CBitmap* bitmap = new CBitmap;
  if (!bitmap) {
    delete palette;
    return Finish(result, NOTENOUGHMEM), nullptr;
  }
  if (Result r = bitmap->Create(width, rows, format, palette, height <= 0 ? 1 : -1, 0)) {
    delete bitmap;  // and the palette with it
    return Finish(result, r), nullptr;
  }
  if (!headerOnly) {
    u8* pixels = bitmap->Lock();
    Result r = pixels ? ReadExactly(stream, pixels, u32(bitmap->GetSize())) : LOCKFAIL;
    bitmap->Unlock();
    if (r) {
      delete bitmap;
      return Finish(result, r), nullptr;
    }
  }
  Finish(result, nullptr);
  return bitmap;
}

Result WriteBMP(CFileStream* stream, CBitmap* bitmap, s16 direction) {
  if (!stream) return NOBMPFILE;
  if (!bitmap) return BADPARAMS;
  if (direction)
    if (Result r = bitmap->SetOrientation(direction)) return r;
  CPalette* palette = bitmap->GetPalette();
  const u32 entries = palette ? palette->GetCount() : 0;
  if (palette && !palette->GetEntries()) return LOCKFAIL;
  u8 header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, 54 + 4 * entries + u32(bitmap->GetSize()));
  Put32(header + 10, 54 + 4 * entries);
  Put32(header + 14, 40);
  Put32(header + 18, u32(bitmap->GetWidth()));
  Put32(header + 22, u32(bitmap->GetPitch() < 0 ? bitmap->GetHeight() : -bitmap->GetHeight()));
  Put16(header + 26, 1);
  Put16(header + 28, u32(bitmap->GetBitsPerPixel()));
  Put32(header + 46, entries);
  Put32(header + 50, entries);
  if (Result r = stream->Write(header, 54)) return r;
  if (entries)
    if (Result r = stream->Write(palette->GetEntries(), entries * 4)) return r;
  u8* pixels = bitmap->Lock();
  Result r = pixels ? stream->Write(pixels, u32(bitmap->GetSize())) : LOCKFAIL;
  bitmap->Unlock();
  return r;
}

CBitmap* LoadBMP(const char* path, Result* result, bool headerOnly) {
  Result r = nullptr;
  OpenedStream in(path, kReadMode, &r);
  if (!in.stream) return Finish(result, r), nullptr;
  return ReadBMP(in.stream, result, headerOnly);
}

Result SaveBMP(const char* path, CBitmap* bitmap, s16 direction) {
  Result r = nullptr;
  OpenedStream out(path, kWriteMode, &r);
  if (!out.stream) return r;
  return WriteBMP(out.stream, bitmap, direction);
}

Result GetBMPSize(const char* path, s32& width, s32& height) {
  Result r = nullptr;
  CBitmap* bitmap = LoadBMP(path, &r, true);
  if (!bitmap) return r;
  width = bitmap->GetWidth();
  height = bitmap->GetHeight();
  delete bitmap;
  return nullptr;
}

namespace {

// Reads the packets of a run-length TGA in chunks instead of one stream call per packet.
class ChunkReader {
 public:
  explicit ChunkReader(CFileStream& stream) : m_Stream(stream) {}
  // Reads count bytes; the stream's result when the file ends first.
  Result Get(u8* out, u32 count) {
    while (count) {
      if (m_Pos == m_End) {
        u32 got = 0;
        Result r = m_Stream.Read(m_Buffer, sizeof m_Buffer, &got);
        if (!got) return r ? r : OUTOFRANGE;
        m_Pos = 0;
        m_End = got;
      }
      const u32 n = count < m_End - m_Pos ? count : m_End - m_Pos;
      std::memcpy(out, m_Buffer + m_Pos, n);
      m_Pos += n;
      out += n;
      count -= n;
    }
    return nullptr;
  }
  // Leaves the stream just after the bytes used.
  ~ChunkReader() { m_Stream.Seek(-s32(m_End - m_Pos), 1); }

 private:
  CFileStream& m_Stream;
  u8 m_Buffer[16384];
  u32 m_Pos = 0, m_End = 0;
};

Result DecodeTGARuns(CFileStream& stream, u8* block, u32 pixelCount) {
  ChunkReader reader(stream);
  u32 p = 0;
  while (p < pixelCount) {
    u8 packet[5];
    if (Result r = reader.Get(packet, 5)) return r;
    const u32 n = packet[0] & 0x7Fu;
    // A packet may not run past the image.
    if (n > pixelCount - p - 1) return INVALIDFORMAT;
    u8* at = block + std::size_t(p) * 4;
    std::memcpy(at, packet + 1, 4);
    if (packet[0] & 0x80) {
      for (u32 i = 1; i <= n; ++i) std::memcpy(at + 4 * i, packet + 1, 4);
    } else if (n) {
      if (Result r = reader.Get(at + 4, n * 4)) return r;
    }
    p += n + 1;
  }
  return nullptr;
}

}  // namespace

CBitmap* ReadTGA(CFileStream* stream, Result* result) {
  if (!stream) return Finish(result, BADPARAMS), nullptr;
  u8 h[18];
  if (Result r = stream->Read(h, 18)) return Finish(result, r), nullptr;
  const u8 type = h[2];
  if ((type != 2 && type != 10) || h[16] != 32) return Finish(result, BADPARAMS), nullptr;
  const u32 mapBytes = h[1] ? (u32(Get16(h + 5)) * h[7] + 7) / 8 : 0;
  if (Result r = Skip(stream, h[0])) return Finish(result, r), nullptr;
  if (Result r = Skip(stream, mapBytes)) return Finish(result, r), nullptr;
  const s32 width = Get16(h + 12), height = Get16(h + 14);
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  // The file must hold the pixels: 4 bytes each, or for runs one 5-byte packet per 128.
  const std::uint64_t need = type == 2 ? pixels * 4 : (pixels + 127) / 128 * 5;
  if (need > Remaining(stream)) return Finish(result, INVALIDFORMAT), nullptr;

  CBitmap* bitmap = new CBitmap;
  if (!bitmap) return Finish(result, NOTENOUGHMEM), nullptr;
  // Bit 5 of the descriptor: the first stored row is the top one. The bitmap is read in file
  // order and then turned, so every TGA gives a bottom-up bitmap.
  const bool topFirst = (h[17] & 0x20) != 0;
  Result r = bitmap->Create(width, height, A8R8G8B8, nullptr, topFirst ? 1 : -1, 0);
  if (!r) {
    u8* block = bitmap->Lock();
    if (!block)
      r = LOCKFAIL;
    else if (type == 2)
      r = ReadExactly(stream, block, u32(bitmap->GetSize()));
    else
      r = DecodeTGARuns(*stream, block, u32(pixels));
    bitmap->Unlock();
  }
  if (!r && topFirst) r = bitmap->SetOrientation(-1);
  if (r) {
    delete bitmap;
    return Finish(result, r), nullptr;
  }
  Finish(result, nullptr);
  return bitmap;
}

Result WriteTGA(CFileStream* stream, CBitmap* bitmap) {
  if (!stream || !bitmap || bitmap->GetWidth() > 65535 || bitmap->GetHeight() > 65535)
    return BADPARAMS;
  u8 h[18] = {};
  h[2] = 2;
  Put16(h + 12, u32(bitmap->GetWidth()));
  Put16(h + 14, u32(bitmap->GetHeight()));
  h[16] = 32;
  h[17] = 8;
  if (Result r = stream->Write(h, 18)) return r;
  u8* pixels = bitmap->Lock();
  Result r = pixels ? stream->Write(pixels, u32(bitmap->GetSize())) : LOCKFAIL;
  bitmap->Unlock();
  return r;
}

CBitmap* LoadTGA(const char* path, Result* result) {
  Result r = nullptr;
  OpenedStream in(path, kReadMode, &r);
  if (!in.stream) return Finish(result, r), nullptr;
  return ReadTGA(in.stream, result);
}

Result SaveTGA(const char* path, CBitmap* bitmap) {
  Result r = nullptr;
  OpenedStream out(path, kWriteMode, &r);
  if (!out.stream) return r;
  return WriteTGA(out.stream, bitmap);
}

}  // namespace DOKA
