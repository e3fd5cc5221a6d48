/*
 * Implements the zlib codec of a compressed-page block, turning one page into one complete zlib
 * stream and back and throwing ExInvalidFormat on any zlib failure; the two factories build such a
 * block over a storage block.
 */
#include "KOB/blkZLIB.h"

#include <zlib.h>

namespace KOB {

// A page of 4096 bytes gives 2 * (4096 + 1 + 0 + 11) = 8216.
u32 CZlibBlock::GetWorkSize(u32 pageSize) {
  // Twice zlib's bound for the compressed size of a page.
  return u32(2 * (u64(pageSize) + (pageSize >> 12) + (pageSize >> 14) + 11));
}

void CZlibBlock::CompressPage(const void* source, u32 sourceLength, void* target,
                              u32* targetLength) {
  // zlib takes the buffer's capacity from len and overwrites it with the size produced; uLongf may
  // be wider than u32, hence the copy.
  uLongf len = *targetLength;
  if (compress2(static_cast<Bytef*>(target), &len, static_cast<const Bytef*>(source), sourceLength,
                m_Level) != Z_OK)
    KOB_THROW(ExInvalidFormat);
  *targetLength = u32(len);
}

void CZlibBlock::DecompressPage(const void* source, u32 sourceLength, void* target,
                                u32* targetLength) {
  uLongf len = *targetLength;
  if (uncompress(static_cast<Bytef*>(target), &len, static_cast<const Bytef*>(source),
                 sourceLength) != Z_OK)
    KOB_THROW(ExInvalidFormat);
  *targetLength = u32(len);
}

RCPtr<IBlock> OpenZlibBlock(RCPtr<IBlock> storage) {
  RCPtr<CZlibBlock> block(new CZlibBlock);
  block->Open(storage);
  return block;
}

RCPtr<IBlock> CreateZlibBlock(RCPtr<IBlock> storage, u32 pageSize, s32 level) {
  RCPtr<CZlibBlock> block(new CZlibBlock);
  block->SetLevel(level);
  block->Create(storage, pageSize);
  return block;
}

}  // namespace KOB
