#include "TAZ/geBlockPool.h"

#include <algorithm>
#include <new>

namespace TAZ {

namespace {
constexpr std::size_t kAlign = alignof(std::max_align_t);
}

BlockPool::BlockPool(std::size_t blockSize, KOB::u32 chunkBlocks)
    : m_BlockSize((std::max(blockSize, sizeof(FreeBlock)) + kAlign - 1) & ~(kAlign - 1)),
      m_ChunkBlocks(chunkBlocks ? chunkBlocks : 1) {}

BlockPool::~BlockPool() {
  for (void* c : m_Chunks) ::operator delete(c, std::align_val_t(kAlign));
}

void* BlockPool::Take() {
  if (m_Limit && m_InUse >= m_Limit) return nullptr;
  if (!m_Free) {
    auto* chunk = static_cast<KOB::u8*>(
        ::operator new(m_BlockSize* m_ChunkBlocks, std::align_val_t(kAlign), std::nothrow));
    if (!chunk) return nullptr;
    try {
      m_Chunks.push_back(chunk);
    } catch (const std::bad_alloc&) {
      ::operator delete(chunk, std::align_val_t(kAlign));
      return nullptr;
    }
    // Linked so that blocks are handed out in address order.
    for (KOB::u32 i = m_ChunkBlocks; i-- > 0;) {
      auto* b = reinterpret_cast<FreeBlock*>(chunk + i * m_BlockSize);
      b->next = m_Free;
      m_Free = b;
    }
  }
  FreeBlock* b = m_Free;
  m_Free = b->next;
  ++m_InUse;
  return b;
}

void BlockPool::Give(void* block) {
  if (!block) return;
  auto* b = static_cast<FreeBlock*>(block);
  b->next = m_Free;
  m_Free = b;
  --m_InUse;
}

}  // namespace TAZ
