// Transaction blocks: changes to a target block collect in a shadow store until they are committed
// to the target or rolled back.
#pragma once
#include <vector>

#include "KOB/blk.h"

namespace KOB {

// The change log of a transaction: which logical ranges live in the shadow store. Logical bytes
// inside a range come from the shadow store, all others from the target. Ranges are sorted by
// logical start and never overlap, and no range ends past the logical size.
class CShadowFile {
 public:
  struct Range {
    u32 start, length, offset;  // logical start, length, offset in the shadow store
  };
  struct Stats {
    u32 operations = 0, shadowReads = 0, shadowWrites = 0, targetReads = 0, alignmentBytes = 0;
  };
  enum Status { OK = 0, END_OF_FILE = 1, NO_MEMORY = 2, TOO_LARGE = 3 };

  // alignment 0 or 1: ranges are not widened.
  CShadowFile(RCPtr<IBlock> target, RCPtr<IBlock> shadow, u8 flags, u32 alignment);
  virtual ~CShadowFile() = default;

  virtual int Read(void* data, u32 length, u32& bytesRead);
  virtual int Write(const void* data, u32 length, u32& bytesWritten);
  virtual void Seek(u32 position) { m_Position = position; }
  virtual u32 GetSize() const { return m_Size; }
  virtual u32 Tell() const { return m_Position; }
  virtual int Truncate();
  virtual int Flush();
  virtual int Rollback();
  virtual int Commit();

  const std::vector<Range>& GetRanges() const { return m_Ranges; }
  const Stats& GetStats() const { return m_Stats; }

 private:
  std::size_t FirstRangeEndingAfter(u32 pos) const;
  // Reads target bytes; those past the target's end read as zero.
  void ReadTarget(u32 pos, u8* out, u32 count);
  // Appends [pos, pos + count) to the shadow store as a new range before index i, widened to the
  // alignment inside its neighbours; returns the index of the range that holds pos.
  std::size_t AddRange(std::size_t i, u32 pos, u32 count);

  RCPtr<IBlock> m_Target, m_Shadow;
  std::vector<Range> m_Ranges;
  u32 m_Committed, m_Size, m_Position = 0;
  u32 m_Used = 0;  // bytes used in the shadow store
  u32 m_Alignment;
  Stats m_Stats;
};

class ITransactionBlock : public IBlock {
 public:
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

// A transaction over target whose changes are kept in shadowStore until Commit.
RCPtr<ITransactionBlock> CreateTransactionBlock(RCPtr<IBlock> shadowStore, RCPtr<IBlock> target);

}  // namespace KOB
