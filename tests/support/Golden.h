// Images in tests: decoding image files into 4-byte blue-green-red-alpha pixels (rows top to
// bottom), and golden images in tests/data compared within a tolerance. Golden files are
// rewritten only on purpose: run the test with ZUN_UPDATE_GOLDEN=1.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KOBTest {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgra;
  // Blue, green, red, alpha of one pixel packed as ARGB.
  std::uint32_t At(int x, int y) const;
};

// PNG, BMP, TGA or JPEG bytes; false when they do not decode.
bool DecodePicture(const std::vector<std::uint8_t>& bytes, Picture& out);

// The picture at half its width and height, each pixel the rounded mean of a 2 x 2 block.
Picture HalfSize(const Picture& full);

// Compares with tests/data/<name> (a PNG): every channel within tolerance on all but
// maxBadFraction of the pixels, and the same size.
::testing::AssertionResult MatchesGolden(const std::string& name, const Picture& picture,
                                         int tolerance = 6, double maxBadFraction = 0.005);

}  // namespace KOBTest
