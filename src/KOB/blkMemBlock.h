// Memory-backed blocks: a growable owned array, and a fixed view of bytes the caller owns.
#pragma once
#include "KOB/blk.h"

namespace KOB {

class ExMemBlockNotSizable : public Exception {};

// Invariant: size <= capacity; capacity grows to whole multiples of the granularity (a power of
// two), with no doubling, and never shrinks except to 0.
class CMemBlock : public IBlock, public CRefCounted {
 public:
  explicit CMemBlock(u32 granularity);
  ~CMemBlock() override;

  void Read(u32 offset, void* buffer, u32 count) override;
  void Write(u32 offset, const void* data, u32 count) override;
  u32 GetSize() override { return m_Size; }
  void SetSize(u32 size) override;
  void Flush() override {}

  u32 GetCapacity() const { return m_Capacity; }
  u8* GetData() { return m_Data; }

 protected:
  u8* m_Data = nullptr;
  u32 m_Size = 0;
  u32 m_Capacity = 0;
  u32 m_Granularity;
};

// Reads and writes the caller's bytes in place; its size is fixed.
class CStaticMemBlock : public CMemBlock {
 public:
  CStaticMemBlock(const void* data, u32 size);
  ~CStaticMemBlock() override;
  void SetSize(u32 size) override;
};

RCPtr<IBlock> CreateMemBlock(u32 granularity);
RCPtr<IBlock> CreateStaticMemBlock(const void* data, u32 size);

}  // namespace KOB
