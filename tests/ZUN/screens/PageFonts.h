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

// The widest letter in a font of the alphabets a player's name is written in (Latin, Greek,
// Russian), and the euro sign.
inline char16_t WidestNameLetter(DOKA::CAbcFont* font) {
  char16_t widest = u'W';
  for (const auto& [first, last] : {std::pair<char16_t, char16_t>{u'A', u'Z'},
                                    {u'a', u'z'},
                                    {0x391, 0x3A9},
                                    {0x3B1, 0x3C9},
                                    {0x410, 0x44F},
                                    {0x20AC, 0x20AC}})
    for (char16_t c = first; c <= last; ++c)
      if (LaidOutWidth(font, std::u16string(1, c)) > LaidOutWidth(font, std::u16string(1, widest)))
        widest = c;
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
