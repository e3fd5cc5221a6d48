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

// The page fonts draw through the glyph cache, which the interface host makes in the game.
struct GlyphCacheScope {
  GlyphCacheScope() { DOKA::InitGlyphCache(); }
  ~GlyphCacheScope() { DOKA::DoneGlyphCache(); }
  GlyphCacheScope(const GlyphCacheScope&) = delete;
  GlyphCacheScope& operator=(const GlyphCacheScope&) = delete;
};

}  // namespace ZUNTest
