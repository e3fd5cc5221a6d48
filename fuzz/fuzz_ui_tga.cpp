// Reads the input as a TGA file; a bitmap read must write back and read again to the same
// pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiImageFile.h"
#include "fuzz_ui_stream.h"

using namespace DOKA;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  CFileStream in = FuzzStream(data, size);
  Result r = nullptr;
  CBitmap* b = ReadTGA(&in, &r);
  if (!b) {
    if (!r) std::abort();
    return 0;
  }
  CFileStream out = FuzzStream(nullptr, 0);
  if (WriteTGA(&out, b)) std::abort();
  out.Seek(0, 0);
  CBitmap* back = ReadTGA(&out, &r);
  if (!back || back->GetSize() != b->GetSize() ||
      std::memcmp(back->Lock(), b->Lock(), std::size_t(b->GetSize())) != 0)
    std::abort();
  delete back;
  delete b;
  return 0;
}
