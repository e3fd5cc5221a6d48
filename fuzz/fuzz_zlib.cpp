// Decoding of "ZLIB" blocks: the stored container over zlib's page decoder.
#include <cstdint>

#include "KOB/blkZLIB.h"
#include "fuzz_common_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStoredBlock(data, size, KOB::OpenZlibBlock);
  return 0;
}
