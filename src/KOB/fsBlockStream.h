// Sequential reading and writing over a block: a running position, an end-of-data test and
// automatic growth.
#pragma once
#include <cstring>

#include "KOB/blk.h"
#include "KOB/blkMemBlock.h"

namespace KOB {

class IReadStream : public virtual IRefCounted {
 public:
  // Both return false, copying nothing and keeping the position, when fewer than count bytes are
  // left; the block's size is asked anew on every call.
  virtual bool Read(void* buffer, u32 count) = 0;
  virtual bool Skip(u32 count) = 0;
};

class IWriteStream : public virtual IRefCounted {
 public:
  // Writes at the position, growing the block first when needed.
  virtual void Write(const void* data, u32 count) = 0;
  // Advances, growing the block when needed; skipped bytes keep what the block holds there.
  virtual void Skip(u32 count) = 0;
  // Trims a block this stream grew to the bytes written or skipped, and ends the stream: later
  // calls throw. Release trims too, but can only log a failure; call Close to see it.
  virtual void Close() = 0;
};

// Over a memory block the streams copy the bytes themselves, without a call per value; the
// outcome is the same as through the block's interface.
class CReadBlockStream final : public IReadStream, public CRefCounted {
 public:
  explicit CReadBlockStream(RCPtr<IBlock> block);
  bool Read(void* buffer, u32 count) override { return ReadHere(buffer, count); }
  bool Skip(u32 count) override;

  // Read, for callers that hold this class.
  bool ReadHere(void* buffer, u32 count) {
    if (!m_Mem) return ReadBlock(buffer, count);
    const u32 n = m_Mem->CMemBlock::GetSize();
    if (n < m_Position || n - m_Position < count) return false;
    if (count) std::memcpy(buffer, m_Mem->GetData() + m_Position, count);
    m_Position += count;
    return true;
  }

 private:
  bool ReadBlock(void* buffer, u32 count);

  RCPtr<IBlock> m_Block;
  CMemBlock* m_Mem;  // the block when it is a memory block
  u32 m_Position = 0;
};

// Grows the block by 8 KiB steps up to 8 KiB, doubling above, so the block may be larger than
// what was written until the stream trims it.
class CWriteBlockStream final : public IWriteStream, public CRefCounted {
 public:
  CWriteBlockStream(RCPtr<IBlock> block, u32 position);
  ~CWriteBlockStream() override;
  void Write(const void* data, u32 count) override { WriteHere(data, count); }
  void Skip(u32 count) override { Advance(nullptr, count); }
  void Close() override;

  // Write, for callers that hold this class.
  void WriteHere(const void* data, u32 count) {
    if (m_Mem) {
      const u32 n = m_Mem->CMemBlock::GetSize();
      if (m_Position <= n && count <= n - m_Position) {
        if (count) std::memcpy(m_Mem->GetData() + m_Position, data, count);
        m_Position += count;
        return;
      }
    }
    Advance(data, count);
  }

 private:
  void Advance(const void* data, u32 count);

  RCPtr<IBlock> m_Block;
  CMemBlock* m_Mem;  // the block when it is a memory block; null once closed
  bool m_Grown = false;
  u32 m_Position;
};

void CreateReadBlockStream(RCPtr<IReadStream>& out, RCPtr<IBlock> block);
void CreateWriteBlockStream(RCPtr<IWriteStream>& out, RCPtr<IBlock> block);
// Starts at the block's size when the stream is made.
void CreateAppendBlockStream(RCPtr<IWriteStream>& out, RCPtr<IBlock> block);

}  // namespace KOB
