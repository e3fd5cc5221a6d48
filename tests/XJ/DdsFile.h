// DDS files made in memory for the texture, material and sprite tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "XJ/xjImage.h"

namespace XJTest {

// One mip level of BGRA pixels, rows from the top; a cube map repeats them on all six faces.
inline std::string DdsFile(int width, int height, std::vector<std::uint8_t> bgra, bool cube = false) {
  XJ::TexData image;
  image.width = width;
  image.height = height;
  image.levels = 1;
  image.cube = cube;
  for (int f = 0; f < (cube ? 6 : 1); ++f) image.images.push_back(XJ::ImageLevel{width, height, bgra});
  const auto bytes = XJ::EncodeDDS(image);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace XJTest
