// Random-access byte blocks: the one abstraction of stored bytes, and whole-block helpers.
#pragma once
#include "KOB/crException.h"
#include "KOB/crRefCount.h"
#include "KOB/crTypes.h"

namespace KOB {

// Offsets and sizes are 32-bit: a block holds at most 4 GiB - 1 bytes. Reads and writes never
// leave [0, size); a write never grows a block (callers grow first with SetSize).
class IBlock : public virtual IRefCounted {
 public:
  virtual void Read(u32 offset, void* buffer, u32 count) = 0;
  virtual void Write(u32 offset, const void* data, u32 count) = 0;
  virtual u32 GetSize() = 0;
  virtual void SetSize(u32 size) = 0;
  virtual void Flush() = 0;
  // Copies count bytes inside the block, correct for overlapping ranges.
  virtual void Move(u32 to, u32 from, u32 count);
};

// Throws unless [offset, offset + count) lies inside [0, size).
void CheckBlockRange(u32 offset, u32 count, u32 size);

// Makes target a byte copy of source.
void CopyBlock(RCPtr<IBlock> source, RCPtr<IBlock> target);
// -1, 0 or 1: sizes decide first, then the first differing byte as an unsigned value.
int CompareBlocks(RCPtr<IBlock> a, RCPtr<IBlock> b);

}  // namespace KOB
