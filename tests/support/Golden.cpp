/*
 * Reads and writes images through stb, whose pixels are red-green-blue-alpha, while Picture holds
 * blue first; DecodePicture and the rewriting branch of MatchesGolden therefore both swap red and
 * blue. MatchesGolden builds the path from ZUN_TEST_DATA and the name, then either writes the
 * picture there or decodes the file and compares. Failures come back as assertion results with a
 * message, not as exceptions.
 */
#include "support/Golden.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace KOBTest {

// The bytes 10 20 30 FF (hex) give 0xFF302010. x and y must lie inside the picture, as the index
// is used as it comes.
std::uint32_t Picture::At(int x, int y) const {
  const std::uint8_t* p = &bgra[(std::size_t(y) * width + x) * 4];
  return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

Picture HalfSize(const Picture& full) {
  Picture half;
  // Integer division drops an odd last column or row: a width of 5 gives 2.
  half.width = full.width / 2;
  half.height = full.height / 2;
  half.bgra.reserve(std::size_t(half.width) * std::size_t(half.height) * 4);
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            sum += full.bgra[std::size_t(((2 * y + dy) * full.width + 2 * x + dx) * 4 + c)];
        // Adding 2 before dividing by 4 rounds to nearest: a sum of 5 gives 1, 6 gives 2. The
        // largest sum, 1020, gives 255 and still fits a byte.
        half.bgra.push_back(std::uint8_t((sum + 2) / 4));
      }
  return half;
}

bool DecodePicture(const std::vector<std::uint8_t>& bytes, Picture& out) {
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels whatever the file stores, so the loop below can rely
  // on 4 bytes per pixel.
  stbi_uc* rgba = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
  if (!rgba) return false;
  out.width = w;
  out.height = h;
  out.bgra.resize(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
    out.bgra[i * 4] = rgba[i * 4 + 2];
    out.bgra[i * 4 + 1] = rgba[i * 4 + 1];
    out.bgra[i * 4 + 2] = rgba[i * 4];
    out.bgra[i * 4 + 3] = rgba[i * 4 + 3];
  }
  stbi_image_free(rgba);
  return true;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const Picture& picture,
                                         int tolerance, double maxBadFraction) {
  const std::string path = std::string(ZUN_TEST_DATA) + "/" + name;
  const char* update = std::getenv("ZUN_UPDATE_GOLDEN");
  if (update && *update == '1') {
    std::vector<std::uint8_t> rgba(picture.bgra.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      rgba[i] = picture.bgra[i + 2];
      rgba[i + 1] = picture.bgra[i + 1];
      rgba[i + 2] = picture.bgra[i];
      rgba[i + 3] = picture.bgra[i + 3];
    }
    if (!stbi_write_png(path.c_str(), picture.width, picture.height, 4, rgba.data(),
                        picture.width * 4))
      return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "rewrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no golden image " << path;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  Picture golden;
  if (!DecodePicture(bytes, golden))
    return ::testing::AssertionFailure() << "golden image " << path << " does not decode";
  // Must come before the pixel loop, which indexes both pictures with the golden one's size.
  if (golden.width != picture.width || golden.height != picture.height)
    return ::testing::AssertionFailure() << "size " << picture.width << "x" << picture.height
                                         << ", golden " << golden.width << "x" << golden.height;
  std::size_t bad = 0, firstBad = SIZE_MAX;
  for (std::size_t i = 0; i < golden.bgra.size(); i += 4)
    for (int c = 0; c < 4; ++c)
      if (std::abs(int(golden.bgra[i + c]) - int(picture.bgra[i + c])) > tolerance) {
        // Counted in pixels, not bytes, so it splits into x and y below: pixel 645 at width 320 is
        // (5, 2).
        if (firstBad == SIZE_MAX) firstBad = i / 4;
        ++bad;
        // One channel is enough; leaving the loop counts a pixel once however many of its channels
        // differ.
        break;
      }
  const std::size_t pixels = golden.bgra.size() / 4;
  // At the fraction 0.005 a 100 x 100 picture passes with 50 bad pixels and fails with 51.
  if (bad > maxBadFraction * pixels) {
    const int x = int(firstBad % golden.width), y = int(firstBad / golden.width);
    char text[128];
    std::snprintf(text, sizeof text, "first at (%d, %d): %08x, golden %08x", x, y, picture.At(x, y),
                  golden.At(x, y));
    return ::testing::AssertionFailure() << bad << " of " << pixels << " pixels differ; " << text;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace KOBTest
