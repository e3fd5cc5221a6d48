// Anti-aliased page fonts (".apf"): sizes with metrics, characters in pages read on first use,
// glyphs as eight-level run-length coverage, blended through per-colour tables kept in a small
// global cache. Characters are 16-bit units; the UTF-8 entry points convert first.
#pragma once
#include "DOKA/uiObject.h"
#include "DOKA/uiRect.h"

namespace DOKA {

using KOB::u16;
using KOB::u32;

class CDC;
class CFileStream;
class CPalette;

// Texts of this many characters or more are neither drawn nor measured.
constexpr s32 kMaxTextChars = 2048;

// One size of a font: key values 1, 3 and 2 of the file's size table.
struct AbcSizeKey {
  float value1 = 0;
  s32 value3 = 0;
  float value2 = 0;
};

// The 14 metrics of a size: 0 line height, 1 average width, 2 caret size, 4 line gap.
struct AbcFontMetrics {
  float metric[14] = {};
};

// The interface of anti-aliased fonts.
class CAbcFont {
 public:
  virtual ~CAbcFont() = default;
  virtual const char* GetName() = 0;
  virtual const char* GetInfoText() = 0;
  virtual u32 GetDefaultChar() = 0;
  virtual void GetSize(AbcSizeKey& out) = 0;
  virtual Result SelectSize(const AbcSizeKey& key) = 0;
  virtual int HasSize(const AbcSizeKey& key) = 0;
  virtual void GetMetrics(AbcFontMetrics& out) = 0;
  virtual int HasFlags(u32 bits) = 0;
  virtual int HasChar(u32 ch) = 0;
  virtual void GetCharWidths(float& a, float& b, float& c, u32 ch) = 0;
  virtual void GetCharBox(float& left, float& top, float& right, float& bottom, u32 ch) = 0;
  virtual float GetKerning(u32 first, u32 second) = 0;
  // colour is a pixel value of the context's bitmap; (x, y) is the pen, y the top of the line.
  virtual Result DrawChar(CDC* dc, s32 x, s32 y, u32 ch, u32 colour) = 0;
  virtual int DrawText(CDC* dc, s32 x, s32 y, const char16_t* text, s32 count, u32 colour,
                       s32 flags, void* extra) = 0;
  // n characters (-1: up to the terminator). Each output is optional and takes n + 1 entries
  // (the copy its terminator). 0 without writing when n is not below capacity, else 1. The
  // entries below n depend only on the characters up to theirs (callers lay out prefixes).
  virtual int LayoutText(const char16_t* text, s32 n, char16_t* copy, s32* order,
                         s32* glyphLeft, s32* cellLeft, s32* classes, s32 capacity) = 0;
  virtual int GetTransformInfo(s32, s32, s32) { return 0; }
  // dest when the text is shorter than capacity (and copied with its terminator), else null.
  virtual char16_t* TransformText(const char16_t* text, char16_t* dest, s32 capacity);
};

// Blends one glyph's runs into a device context.
class CGlyphDrawer {
 public:
  virtual ~CGlyphDrawer() = default;
  // box is relative to the pen (x, y), inclusive.
  virtual Result Draw(CDC* dc, s32 x, s32 y, u32 colour, const Rect32& box, const u8* runs,
                      u32 count) = 0;
};

class CAAPageFontDrawer : public CGlyphDrawer {
 public:
  Result Draw(CDC* dc, s32 x, s32 y, u32 colour, const Rect32& box, const u8* runs,
              u32 count) override;
  // The instance every page font shares.
  static CAAPageFontDrawer& Shared();
};

class CPageFont : public CAbcFont {
 public:
  CPageFont() = default;
  ~CPageFont() override;
  CPageFont(const CPageFont&) = delete;
  CPageFont& operator=(const CPageFont&) = delete;

  // Reads the directory of the file in stream and selects size 0; the font reads from the stream
  // from then on and deletes it when it owns it. 0 when the stream holds no readable, consistent
  // directory: the stream then stays the caller's, whatever owns says.
  int Load(CFileStream* stream, bool owns);
  void Clear();
  CGlyphDrawer* SetDrawer(CGlyphDrawer* drawer);
  int SelectSizeIndex(u32 index);
  // The number of sizes of the directory.
  u32 GetSizeCount() const;

  const char* GetName() override;
  const char* GetInfoText() override;
  u32 GetDefaultChar() override;
  void GetSize(AbcSizeKey& out) override;
  Result SelectSize(const AbcSizeKey& key) override;
  int HasSize(const AbcSizeKey& key) override;
  void GetMetrics(AbcFontMetrics& out) override;
  int HasFlags(u32 bits) override;
  int HasChar(u32 ch) override;
  void GetCharWidths(float& a, float& b, float& c, u32 ch) override;
  void GetCharBox(float& left, float& top, float& right, float& bottom, u32 ch) override;
  float GetKerning(u32 first, u32 second) override;
  Result DrawChar(CDC* dc, s32 x, s32 y, u32 ch, u32 colour) override;
  int DrawText(CDC*, s32, s32, const char16_t*, s32, u32, s32, void*) override { return 0; }
  int LayoutText(const char16_t* text, s32 n, char16_t* copy, s32* order, s32* glyphLeft,
                 s32* cellLeft, s32* classes, s32 capacity) override;

 private:
  struct Glyph {
    s32 a, b, c;
    Rect32 box;
    const u8* runs;
    u32 runCount;
  };
  // The page of ch (through the default character), read when needed; -1 when missing.
  s32 FindPage(u32 ch, u32& code);
  const u8* PageData(s32 page);
  // Whether the page's kerning table may hold the pair of characters below kQuickChars; null
  // when its bits cannot be had.
  const KOB::u64* KernBits(s32 page, const u8* data);
  // Frees the pages with what was derived from them.
  void FreePages();
  bool FindGlyph(u32 ch, Glyph& out);
  bool ReadAt(u32 offset, u32 count, void* buffer);
  // Every size record and page the directory names lies inside the file.
  bool ReachesEveryPart();
  int Find(const AbcSizeKey& key) const;

  CFileStream* m_Stream = nullptr;
  bool m_OwnsStream = false;
  u32 m_FileSize = 0;
  u8* m_Directory = nullptr;
  u32 m_DirectorySize = 0;
  CGlyphDrawer* m_Drawer = nullptr;
  s32 m_Selected = -1;
  u8* m_Record = nullptr;
  u32 m_PageCount = 0;
  u8** m_Pages = nullptr;

  // What the characters below kQuickChars looked up last under the selected size: their page
  // (kUnknown until asked) and code, and their widths once a glyph was found. Text is mostly of
  // them, and a lookup otherwise scans the page table.
  static constexpr u32 kQuickChars = 128;
  static constexpr s32 kUnknown = -2;
  struct QuickChar {
    s32 page = kUnknown;
    u32 code = 0;
    bool widths = false;
    float a = 0, b = 0, c = 0;
  };
  QuickChar m_Quick[kQuickChars];
  // Per page, the bits of the pairs of such characters that its kerning table holds.
  KOB::u64** m_KernBits = nullptr;
};

// The font of an ".apf" file with the shared drawer, or null.
CPageFont* LoadPageFont(const char* path);

// The global cache of blend tables, 16 entries replaced least recently used first.
class CGlyphCache {
 public:
  static constexpr int kEntries = 16;
  struct Entry {
    u32 stamp = 0;
    u8 blue = 0, green = 0, red = 0;
    u16 kind = 0;
    u8* table = nullptr;
  };

  CGlyphCache() = default;
  ~CGlyphCache();
  CGlyphCache(const CGlyphCache&) = delete;
  CGlyphCache& operator=(const CGlyphCache&) = delete;

  // The table of kind (1, 3, 4, 5 or 6) for the colour; palette only for kind 1. Null when
  // memory runs out or the kind is unknown.
  const u8* GetBlendTable(u8 blue, u8 green, u8 red, u16 kind, CPalette* palette);
  u32 GetCounter() const { return m_Counter; }
  const Entry& GetEntry(int i) const { return m_Entries[i]; }

  // Bytes of a table of kind, 0 for an unknown kind.
  static u32 TableSize(u16 kind);

 private:
  u32 m_Counter = 0;
  bool m_HasLast = false;
  u8 m_LastBlue = 0, m_LastGreen = 0, m_LastRed = 0;
  u16 m_LastKind = 0;
  u8* m_LastTable = nullptr;
  Entry m_Entries[kEntries];
};

void InitGlyphCache();
void DoneGlyphCache();
// Null outside InitGlyphCache .. DoneGlyphCache.
CGlyphCache* GetGlyphCache();

// count -1: the whole text. Widths in pixels; 0 for 2048 characters or more.
s32 GetTextWidthUtf8(CAbcFont* font, const char* text, s32 count);
s32 DrawTextUtf8(CDC* dc, CAbcFont* font, s32 x, s32 y, const char* text, s32 count, u32 colour);
s32 DrawTextW(CDC* dc, CAbcFont* font, s32 x, s32 y, const char16_t* text, s32 count,
              u32 colour);

}  // namespace DOKA
