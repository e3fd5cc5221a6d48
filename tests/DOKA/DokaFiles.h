// Helpers of the image and font tests: memory streams, fixture files and bitmap comparison.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "KOB/blkMemBlock.h"

namespace DokaTest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Fixture(const std::string& name) {
  std::ifstream f(std::string(ZUN_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << name;
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// A stream over a growable memory block holding a copy of the bytes.
inline DOKA::CFileStream StreamOf(const Bytes& bytes) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  block->SetSize(KOB::u32(bytes.size()));
  if (!bytes.empty()) block->Write(0, bytes.data(), KOB::u32(bytes.size()));
  return DOKA::CFileStream(block.Get());
}

inline Bytes BytesOf(DOKA::CFileStream& stream) {
  Bytes out(stream.GetSize());
  if (!out.empty()) {
    EXPECT_EQ(stream.ReadAt(out.data(), 0, KOB::u32(out.size())), nullptr);
  }
  return out;
}

// Same size, format and pixel values (row order aside).
inline ::testing::AssertionResult SamePixels(const DOKA::CBitmap& a, const DOKA::CBitmap& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
      a.GetFormat() != b.GetFormat())
    return ::testing::AssertionFailure() << "geometry differs";
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << a.GetPixel(x, y)
                                             << " vs " << b.GetPixel(x, y);
  return ::testing::AssertionSuccess();
}

}  // namespace DokaTest
