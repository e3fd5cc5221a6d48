// A positioned stream over a file-system block for the image and font files. The block's
// exceptions become result texts; reading past the end reads what exists and gives OUTOFRANGE.
#pragma once
#include "DOKA/uiObject.h"
#include "KOB/blk.h"

namespace DOKA {

using KOB::u32;

// Mode bits of Open.
enum : unsigned {
  STREAM_READ = 0x1,
  STREAM_WRITE = 0x2,
  STREAM_CREATE = 0x4,  // create and truncate
  STREAM_TRUNCATE = 0x8,
  STREAM_SHARE_READ = 0x40,
  STREAM_SHARE_WRITE = 0x80,
};

class CBlockStream {
 public:
  CBlockStream() = default;
  explicit CBlockStream(KOB::RCPtr<KOB::IBlock> block) : m_Block(static_cast<KOB::RCPtr<KOB::IBlock>&&>(block)) {}

  // Opens a path of the file-system root; UNKNOWNERROR when the file system refuses.
  Result Open(const char* path, unsigned mode);
  void Close() { m_Block = nullptr; m_Position = 0; }
  bool IsOpen() const { return m_Block.Get() != nullptr; }

  u32 GetPosition() const { return m_Position; }
  // origin 0: from the start, 1: from the position, 2: from the end.
  Result Seek(KOB::s32 offset, int origin);
  // 0 when the block fails.
  u32 GetSize() const;
  // Bytes left after the position (0 past the end).
  u32 GetRemaining() const;

  Result ReadAt(void* buffer, u32 position, u32 count, u32* read = nullptr);
  Result Read(void* buffer, u32 count, u32* read = nullptr) {
    return ReadAt(buffer, m_Position, count, read);
  }
  // Grows the block when the bytes pass its end.
  Result WriteAt(const void* buffer, u32 position, u32 count, u32* written = nullptr);
  Result Write(const void* buffer, u32 count, u32* written = nullptr) {
    return WriteAt(buffer, m_Position, count, written);
  }
  // Moves the position on by count bytes; OUTOFRANGE (the position at the end) past the end.
  Result Skip(u32 count);

 private:
  KOB::RCPtr<KOB::IBlock> m_Block;
  u32 m_Position = 0;
};

}  // namespace DOKA
