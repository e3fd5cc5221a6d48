// The sample page fonts for the screens' golden images: DejaVu rasterised by apftool, as the data
// build makes ui/doka/Fonts/, built once per test run and put into a memory file system.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "DOKA/uiPageFont.h"
#include "support/MemFS.h"

namespace ZUNTest {

// The bytes of the font, empty (and a test failure) when apftool cannot build it.
inline const std::string& DejaVuPageFont(const std::string& ttf, int pixels) {
  static std::map<std::string, std::string> built;
  const std::string key = ttf + std::to_string(pixels);
  auto it = built.find(key);
  if (it != built.end()) return it->second;
  // Test programs run in shards at once: each process builds into a file of its own.
  const std::string out = ::testing::TempDir() + "/zun-font-" + std::to_string(getpid()) + "-" + key + ".apf";
  const std::string command = std::string("'") + ZUN_APFTOOL + "' build '/usr/share/fonts/truetype/dejavu/" +
                              ttf + "' " + std::to_string(pixels) + " '" + out + "' >/dev/null";
  std::string bytes;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(out);
  EXPECT_FALSE(bytes.empty()) << "apftool did not build " << ttf;
  return built[key] = bytes;
}

// Sans14, Sans14b and Sans16b of ui/doka/Fonts/ into the file system.
inline void PutSampleFonts(KOBTest::MemFS& mem) {
  mem.Put("ui/doka/Fonts/Sans14.apf", DejaVuPageFont("DejaVuSans.ttf", 14));
  mem.Put("ui/doka/Fonts/Sans14b.apf", DejaVuPageFont("DejaVuSans-Bold.ttf", 14));
  mem.Put("ui/doka/Fonts/Sans16b.apf", DejaVuPageFont("DejaVuSans-Bold.ttf", 16));
}

// A text's width in pixels as a font lays it out; very large when the font is missing or cannot
// lay it out, so that a check of fitting fails.
inline KOB::s32 LaidOutWidth(DOKA::CAbcFont* font, const std::u16string& text) {
  std::vector<KOB::s32> left(text.size() + 1);
  if (!font || !font->LayoutText(text.c_str(), KOB::s32(text.size()), nullptr, nullptr, left.data(),
                                 nullptr, nullptr, KOB::s32(left.size())))
    return KOB::s32(1 << 20);
  return left.back();
}

// The character a font holds whose run of 22 (the longest name) is widest, of the 16-bit ones a
// player's name may be typed with; measured as a run, so that a mark that joins the letter
// before it counts as narrow as it draws.
inline char16_t WidestNameLetter(DOKA::CAbcFont* font) {
  const auto run = [font](char16_t c) { return LaidOutWidth(font, std::u16string(22, c)); };
  char16_t widest = u'W';
  KOB::s32 widestRun = run(widest);
  for (KOB::u32 c = 0x20; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // halves of a pair, no character
    if (!font || !font->HasChar(c)) continue;
    if (const KOB::s32 width = run(char16_t(c)); width > widestRun) {
      widest = char16_t(c);
      widestRun = width;
    }
  }
  return widest;
}

// The page fonts draw through the glyph cache, which the interface host makes in the game.
struct GlyphCacheScope {
  GlyphCacheScope() { DOKA::InitGlyphCache(); }
  ~GlyphCacheScope() { DOKA::DoneGlyphCache(); }
  GlyphCacheScope(const GlyphCacheScope&) = delete;
  GlyphCacheScope& operator=(const GlyphCacheScope&) = delete;
};

}  // namespace ZUNTest
