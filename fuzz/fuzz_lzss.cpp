// Decoding of "LZSS" blocks: the stored container and the page decoder on raw input, with the
// parameter taken from where a stored block keeps it.
#include <cstdint>
#include <vector>

#include "KOB/blkLZSS.h"
#include "fuzz_common_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStoredBlock(data, size, KOB::OpenLZSSBlock);
  static std::vector<KOB::u8> out(32768);
  KOB::u32 produced;
  const KOB::u8 parameter = size > 12 ? data[12] : KOB::LZSS::kDefaultParameter;
  KOB::LZSS::Decompress(data, KOB::u32(size), out.data(), KOB::u32(out.size()), parameter,
                        produced);
  return 0;
}
