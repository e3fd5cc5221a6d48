#include "TAZ/geBlockPool.h"

#include <algorithm>
#include <new>

namespace TAZ {

namespace {
constexpr std::size_t kAlign = alignof(std::max_align_t);

// Under AddressSanitizer a free block is poisoned past its free-list link, so that a use after
// the block went back to the pool is reported as one of the heap would be.
#if defined(__SANITIZE_ADDRESS__)
#define ZUN_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUN_POOL_ASAN 1
#endif
#endif
#ifdef ZUN_POOL_ASAN
extern "C" void __asan_poison_memory_region(void const volatile* addr, std::size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, std::size_t size);
void Poison(void* block, std::size_t size) {
  __asan_poison_memory_region(static_cast<KOB::u8*>(block) + sizeof(void*), size - sizeof(void*));
}
void Unpoison(void* block, std::size_t size) { __asan_unpoison_memory_region(block, size); }
#else
void Poison(void*, std::size_t) {}
void Unpoison(void*, std::size_t) {}
#endif
}  // namespace

BlockPool::BlockPool(std::size_t blockSize, KOB::u32 chunkBlocks)
    : m_BlockSize((std::max(blockSize, sizeof(FreeBlock)) + kAlign - 1) & ~(kAlign - 1)),
      m_ChunkBlocks(chunkBlocks ? chunkBlocks : 1) {}

BlockPool::~BlockPool() {
  for (void* c : m_Chunks) Unpoison(c, m_BlockSize * m_ChunkBlocks);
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
      Poison(b, m_BlockSize);
    }
  }
  FreeBlock* b = m_Free;
  m_Free = b->next;
  Unpoison(b, m_BlockSize);
  ++m_InUse;
  return b;
}

void BlockPool::Give(void* block) {
  if (!block) return;
  auto* b = static_cast<FreeBlock*>(block);
  b->next = m_Free;
  m_Free = b;
  Poison(b, m_BlockSize);
  --m_InUse;
}

}  // namespace TAZ
