// Decoding of "LZIS" blocks: the stored container and the page decoder on raw input.
#include <cstdint>
#include <vector>

#include "KOB/blkLZIS.h"
#include "fuzz_common_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStoredBlock(data, size, KOB::OpenLZISBlock);
  static std::vector<KOB::u8> out(32768);
  KOB::u32 produced;
  KOB::LZIS::Decompress(data, KOB::u32(size), out.data(), KOB::u32(out.size()), produced);
  return 0;
}
