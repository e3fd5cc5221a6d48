// Sequential reading and writing over a block: a running position, an end-of-data test and
// automatic growth.
#pragma once
#include "KOB/blk.h"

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

class CReadBlockStream : public IReadStream, public CRefCounted {
 public:
  explicit CReadBlockStream(RCPtr<IBlock> block) : m_Block(std::move(block)) {}
  bool Read(void* buffer, u32 count) override;
  bool Skip(u32 count) override;

 private:
  RCPtr<IBlock> m_Block;
  u32 m_Position = 0;
};

// Grows the block by 8 KiB steps up to 8 KiB, doubling above, so the block may be larger than
// what was written until the stream trims it.
class CWriteBlockStream : public IWriteStream, public CRefCounted {
 public:
  CWriteBlockStream(RCPtr<IBlock> block, u32 position)
      : m_Block(std::move(block)), m_Position(position) {}
  ~CWriteBlockStream() override;
  void Write(const void* data, u32 count) override { Advance(data, count); }
  void Skip(u32 count) override { Advance(nullptr, count); }
  void Close() override;

 private:
  void Advance(const void* data, u32 count);

  RCPtr<IBlock> m_Block;
  bool m_Grown = false;
  u32 m_Position;
};

void CreateReadBlockStream(RCPtr<IReadStream>& out, RCPtr<IBlock> block);
void CreateWriteBlockStream(RCPtr<IWriteStream>& out, RCPtr<IBlock> block);
// Starts at the block's size when the stream is made.
void CreateAppendBlockStream(RCPtr<IWriteStream>& out, RCPtr<IBlock> block);

}  // namespace KOB
