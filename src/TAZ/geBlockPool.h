// Fixed-size block pools: free lists that grow by chunks and never shrink, so objects that come and
// go often (script threads, their script names) do not touch the general heap in the common case.
#pragma once
#include <cstddef>
#include <vector>

#include "KOB/crTypes.h"

namespace TAZ {

class BlockPool {
 public:
  BlockPool(std::size_t blockSize, KOB::u32 chunkBlocks);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // A free block, or null when the pool is exhausted: its limit is reached or no chunk can be
  // allocated. Blocks are aligned for any fundamental type.
  void* Take();
  void Give(void* block);

  // At most this many blocks in use at once; 0 leaves memory as the only bound.
  void SetLimit(KOB::u32 blocks) { m_Limit = blocks; }
  KOB::u32 GetLimit() const { return m_Limit; }
  KOB::u32 GetInUse() const { return m_InUse; }
  KOB::u32 GetCapacity() const { return KOB::u32(m_Chunks.size()) * m_ChunkBlocks; }
  std::size_t GetBlockSize() const { return m_BlockSize; }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  std::size_t m_BlockSize;
  KOB::u32 m_ChunkBlocks;
  KOB::u32 m_Limit = 0;
  KOB::u32 m_InUse = 0;
  FreeBlock* m_Free = nullptr;
  std::vector<void*> m_Chunks;
};

}  // namespace TAZ
