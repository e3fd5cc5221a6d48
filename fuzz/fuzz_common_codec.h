// Shared part of the codec fuzz targets: opens the input as a stored page-compressed block and
// reads it through, page by page, within a bounded amount of output.
#pragma once
#include <algorithm>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/blkPageCompress.h"

inline void FuzzStoredBlock(const uint8_t* data, size_t size,
                            KOB::RCPtr<KOB::IBlock> (*open)(KOB::RCPtr<KOB::IBlock>)) {
  using namespace KOB;
  if (size > 0xFFFFFFFFu) return;
  RCPtr<IBlock> storage = CreateStaticMemBlock(data, u32(size));
  try {
    RCPtr<IBlock> block = open(storage);
    std::vector<u8> buf(65536);
    const u32 n = std::min<u32>(block->GetSize(), 64u << 20);
    for (u32 off = 0; off < n;) {
      const u32 k = std::min<u32>(u32(buf.size()), n - off);
      block->Read(off, buf.data(), k);
      off += k;
    }
  } catch (const Exception&) {
  }
}
