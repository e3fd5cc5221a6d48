#include "KOB/blkMemBlock.h"

#include <cstring>

namespace KOB {

CMemBlock::CMemBlock(u32 granularity) : m_Granularity(granularity ? granularity : 256) {}

CMemBlock::~CMemBlock() { delete[] m_Data; }

void CMemBlock::Read(u32 offset, void* buffer, u32 count) {
  CheckBlockRange(offset, count, m_Size);
  if (count) std::memcpy(buffer, m_Data + offset, count);
}

void CMemBlock::Write(u32 offset, const void* data, u32 count) {
  CheckBlockRange(offset, count, m_Size);
  if (count) std::memcpy(m_Data + offset, data, count);
}

void CMemBlock::SetSize(u32 size) {
  if (size == 0) {
    delete[] m_Data;
    m_Data = nullptr;
    m_Size = m_Capacity = 0;
    return;
  }
  if (size <= m_Capacity) {
    m_Size = size;
    return;
  }
  // The next multiple of the granularity, computed wide: near 4 GiB it would wrap to a tiny
  // array; there the capacity is the size itself.
  u64 cap = u64(m_Granularity) + ((u64(size) - 1) & ~(u64(m_Granularity) - 1));
  if (cap > 0xFFFFFFFFull) cap = size;
  u8* data = new u8[cap];
  if (m_Size) std::memcpy(data, m_Data, m_Size);
  delete[] m_Data;
  m_Data = data;
  m_Size = size;
  m_Capacity = u32(cap);
}

CStaticMemBlock::CStaticMemBlock(const void* data, u32 size) : CMemBlock(256) {
  m_Data = static_cast<u8*>(const_cast<void*>(data));
  m_Size = size;
}

CStaticMemBlock::~CStaticMemBlock() {
  // The caller owns the bytes.
  m_Data = nullptr;
  m_Size = 0;
}

void CStaticMemBlock::SetSize(u32) { KOB_THROW(ExMemBlockNotSizable); }

RCPtr<IBlock> CreateMemBlock(u32 granularity) { return RCPtr<IBlock>(new CMemBlock(granularity)); }

RCPtr<IBlock> CreateStaticMemBlock(const void* data, u32 size) {
  return RCPtr<IBlock>(new CStaticMemBlock(data, size));
}

}  // namespace KOB
