// Compress and decompress round trip: byte 0 picks the codec and its parameter, byte 1 the page
// size; the rest is written in two pieces, stored, reopened and read back, and must come back
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KOB/blkLZIS.h"
#include "KOB/blkLZSS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/blkZLIB.h"

using namespace KOB;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 14)) return 0;
  const u8 pick = data[0];
  const u32 pageSize = 16u << (data[1] % 12);  // 16 bytes to 32 KiB
  const u8* body = data + 2;
  const u32 n = u32(size - 2);

  static const u8 kLZSS[] = {0xA1, 0xA5, 0xB3, 0xC1, 0xC4, 0xC5};
  RCPtr<IBlock> (*open)(RCPtr<IBlock>) = nullptr;
  RCPtr<IBlock> storage = CreateMemBlock(4096);
  {
    RCPtr<IBlock> block;
    switch (pick % 3) {
      case 0:
        block = CreateLZISBlock(storage, pageSize, u8(1 + pick / 3 % 3));
        open = OpenLZISBlock;
        break;
      case 1:
        block = CreateLZSSBlock(storage, pageSize, kLZSS[pick / 3 % sizeof kLZSS]);
        open = OpenLZSSBlock;
        break;
      default:
        block = CreateZlibBlock(storage, pageSize, pick / 3 % 10);
        open = OpenZlibBlock;
        break;
    }
    // Written back to front in two pieces, so pages are stored, moved and rewritten.
    block->SetSize(n);
    const u32 half = n / 2;
    if (n - half) block->Write(half, body + half, n - half);
    if (half) block->Write(0, body, half);
    block->Flush();
  }
  RCPtr<IBlock> back = open(storage);
  if (back->GetSize() != n) std::abort();
  std::vector<u8> out(n);
  if (n) back->Read(0, out.data(), n);
  if (n && std::memcmp(out.data(), body, n) != 0) std::abort();
  return 0;
}
