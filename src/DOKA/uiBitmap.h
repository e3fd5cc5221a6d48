// Pixel formats, colours, the memory bitmap, palettes with their lookup tables, and cursors.
#pragma once
#include "DOKA/uiObject.h"
#include "DOKA/uiRect.h"

namespace DOKA {

using KOB::u32;

// Result texts of bitmaps and palettes.
extern const char PALNOMEM[];
extern const char PALBIGINDEX[];
extern const char BMPBADTYPE[];
extern const char BMPNOMEM[];
extern const char GRAPHICS[];

// Pixel format codes; 0 and 2 are unused, 7 is known to drawing but never a bitmap's format.
enum PixelFormat : s16 {
  Indexed8 = 1,
  X1R5G5B5 = 3,
  R8G8B8 = 4,
  X8R8G8B8 = 5,
  R5G6B5 = 6,
  A4R4G4B4 = 7,
  A8R8G8B8 = 8,
};

// Bytes blue, green, red, alpha (255 opaque); as a value 0xAARRGGBB.
struct Color {
  u8 blue = 0, green = 0, red = 0, alpha = 0;
  u32 Value() const { return u32(blue) | u32(green) << 8 | u32(red) << 16 | u32(alpha) << 24; }
  static Color FromValue(u32 v) { return Color{u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }
  bool operator==(const Color&) const = default;
};

class CPalette : public CObject {
  DOKA_CLASS(CPalette, CObject)
 public:
  static constexpr int kCells = 512;
  static constexpr u32 kInverseSize = 32768;

  CPalette() = default;
  ~CPalette() override;
  CPalette(const CPalette&) = delete;
  CPalette& operator=(const CPalette&) = delete;

  virtual Result GetEntry(u32 index, Color& out) const;
  virtual Result SetEntry(u32 index, const Color* color);
  // Searches entries first..last with *limit (updated to the distance found); out gets the
  // index of the first nearest entry when one is nearer than the limit.
  virtual Result FindNearestInRange(const Color* color, u32 first, u32 last, u32& out,
                                    s16* limit) const;
  // Through the cell lists when built, else over all entries; always succeeds.
  virtual Result FindNearest(const Color* color, u32& out) const;
  virtual Result BuildInverseTable();
  virtual Result BuildCellLists();
  virtual Result Build555Table();
  virtual Result Build565Table();

  Result CreateFrom(const CPalette& other);
  // Reallocates the entries (uninitialised) unless n is the current count; drops the tables.
  Result SetCount(u32 n);

  u32 GetCount() const { return m_Count; }
  const Color* GetEntries() const { return m_Entries; }
  // Index for every 15-bit colour (red bits 10-14, green 5-9, blue 0-4), null until built.
  const u8* GetInverseTable() const { return m_Inverse; }
  // 513 byte offsets, then per cell entries of blue, green, red and index; null until built.
  const u8* GetCellLists() const { return m_CellLists; }
  const u16* Get555Table() const { return m_Table555; }
  const u16* Get565Table() const { return m_Table565; }

 private:
  void ReleaseTables();

  Color* m_Entries = nullptr;
  u32 m_Count = 0;
  u8* m_Inverse = nullptr;
  u8* m_CellLists = nullptr;
  u16* m_Table555 = nullptr;
  u16* m_Table565 = nullptr;
};

class CBaseBitmap : public CObject {
  DOKA_CLASS(CBaseBitmap, CObject)
};

class CBitmap : public CBaseBitmap {
  DOKA_CLASS(CBitmap, CBaseBitmap)
 public:
  // Rows are at most this many bytes (the pitch is kept to 16 bits).
  static constexpr s32 kMaxPitch = 0xFFFC;

  CBitmap() = default;
  ~CBitmap() override;
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // direction +1: top row first; -1: bottom row first. The bitmap owns palette from now on.
  // The pixels are not cleared.
  virtual Result Create(s32 width, s32 height, s16 format, CPalette* palette, s32 direction,
                        s32 extra);
  virtual u8* GetPixelAddress(s32 x, s32 y) const;
  // 0xFFFFFFFF (-1) outside the bitmap or without pixels.
  virtual u32 GetPixel(s32 x, s32 y) const;
  virtual s16 GetBitsPerPixel() const { return m_BitsPerPixel; }
  virtual void SetPixel(s32 x, s32 y, u32 value);
  virtual void GetRect(Rect32& out) const;
  virtual s32 GetWidth() const { return m_Width; }
  virtual s32 GetHeight() const { return m_Height; }
  virtual s32 GetPitch() const { return m_Pitch; }
  virtual u8* Lock() { return m_Pixels; }
  virtual void Unlock() {}
  virtual s16 GetFormat() const { return m_Format; }
  virtual CPalette* GetPalette() const { return m_Palette; }
  // Stores the pointer only; the previous palette stays with whoever held it.
  virtual void SetPalette(CPalette* palette) { m_Palette = palette; }
  virtual s32 GetSize() const { return m_Size; }
  virtual Result SetOrientation(s32 direction);
  virtual Result Convert555To565();

  // A deep copy of other (palette, geometry, extra bytes and pixels).
  Result CreateFromImage(const CBitmap& other);

 private:
  void Release();

  u8* m_Pixels = nullptr;
  s32 m_Width = 0;
  s32 m_Height = 0;
  s16 m_BitsPerPixel = 0;
  s32 m_Pitch = 0;
  s32 m_Size = 0;
  s16 m_Format = 0;
  CPalette* m_Palette = nullptr;
};

// An image with a hot spot and a colour key; the bitmap is not owned.
class CCursor : public CObject {
  DOKA_CLASS(CCursor, CObject)
 public:
  // hotSpot: x in the low, y in the high 16 bits.
  CCursor(CBitmap* bitmap, u32 hotSpot, u32 key)
      : m_Bitmap(bitmap), m_HotX(s16(hotSpot & 0xFFFF)), m_HotY(s16(hotSpot >> 16)), m_Key(key) {}
  // The image's rectangle with the hot spot on point; empty without an image.
  void GetRect(Rect& out, Point point) const;
  CBitmap* GetBitmap() const { return m_Bitmap; }
  s16 GetHotX() const { return m_HotX; }
  s16 GetHotY() const { return m_HotY; }
  u32 GetKey() const { return m_Key; }

 private:
  CBitmap* m_Bitmap;
  s16 m_HotX, m_HotY;
  u32 m_Key;
};

// Blocks of the system allocator for pixels and tables (null when memory runs out).
void* AllocPixels(std::size_t size);
void FreePixels(void* p);

}  // namespace DOKA
