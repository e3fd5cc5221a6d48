// Reads the input as a BMP file, whole and header-only; a bitmap read must write back and read
// again to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiImageFile.h"
#include "fuzz_ui_stream.h"

using namespace DOKA;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  for (bool headerOnly : {true, false}) {
    CFileStream in = FuzzStream(data, size);
    Result r = nullptr;
    CBitmap* b = ReadBMP(&in, &r, headerOnly);
    if (!b) {
      if (!r) std::abort();
      continue;
    }
    if (r) std::abort();
    if (!headerOnly) {
      CFileStream out = FuzzStream(nullptr, 0);
      if (WriteBMP(&out, b, 0)) std::abort();
      out.Seek(0, 0);
      CBitmap* back = ReadBMP(&out, &r, false);
      if (!back || back->GetSize() != b->GetSize() ||
          std::memcmp(back->Lock(), b->Lock(), std::size_t(b->GetSize())) != 0)
        std::abort();
      delete back;
    }
    delete b;
  }
  return 0;
}
