/*
 * Wraps one block in a stream with a current position. ReadAt and WriteAt do the transfers; Read
 * and Write hand them m_Position, so both kinds of call move the same position. A null Result
 * means success.
 */
#include "DOKA/uiBlockStream.h"

#include "KOB/fs.h"

namespace DOKA {

Result CBlockStream::Open(const char* path, unsigned mode) {
  // Closing first means a failed open leaves an empty stream at position 0, not the earlier block.
  Close();
  u32 flags = 0;
  if (mode & STREAM_READ) flags |= KOB::FS::OPEN_READ;
  if (mode & STREAM_WRITE) flags |= KOB::FS::OPEN_WRITE;
  if (mode & STREAM_CREATE) flags |= KOB::FS::OPEN_CREATE | KOB::FS::OPEN_TRUNCATE;
  if (mode & STREAM_TRUNCATE) flags |= KOB::FS::OPEN_TRUNCATE;
  if (mode & STREAM_SHARE_READ) flags |= KOB::FS::OPEN_SHARE_READ;
  if (mode & STREAM_SHARE_WRITE) flags |= KOB::FS::OPEN_SHARE_WRITE;
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, flags);
    m_Block = block;
  } catch (const KOB::Exception&) {
    m_Block = nullptr;
  }
  return m_Block.Get() ? nullptr : UNKNOWNERROR;
}

Result CBlockStream::Seek(KOB::s32 offset, int origin) {
  if (!m_Block.Get()) return UNKNOWNERROR;
  switch (origin) {
    case 0: m_Position = u32(offset); return nullptr;
    // The offset is added modulo 2^32, so a negative one moves back: position 10 and offset -4
    // give 6.
    case 1: m_Position += u32(offset); return nullptr;
    case 2: {
      const u32 size = GetSize();
      m_Position = size + u32(offset);
      return nullptr;
    }
    default: return UNKNOWNERROR;
  }
}

u32 CBlockStream::GetSize() const {
  if (!m_Block.Get()) return 0;
  try {
    return m_Block->GetSize();
  } catch (const KOB::Exception&) {
    return 0;
  }
}

u32 CBlockStream::GetRemaining() const {
  const u32 size = GetSize();
  return m_Position < size ? size - m_Position : 0;
}

Result CBlockStream::ReadAt(void* buffer, u32 position, u32 count, u32* read) {
  // The position moves to the requested place even when the read then fails.
  m_Position = position;
  if (read) *read = 0;
  if (!m_Block.Get()) return UNKNOWNERROR;
  const u32 size = GetSize();
  if (position >= size) return count ? OUTOFRANGE : nullptr;
  Result result = nullptr;
  // The check above keeps size - position from wrapping. With size 100, position 90 and count 20
  // this reads 10 bytes and returns OUTOFRANGE.
  if (count > size - position) {
    count = size - position;
    result = OUTOFRANGE;
  }
  try {
    m_Block->Read(position, buffer, count);
  } catch (const KOB::Exception&) {
    return UNKNOWNERROR;
  }
  m_Position += count;
  if (read) *read = count;
  return result;
}

Result CBlockStream::WriteAt(const void* buffer, u32 position, u32 count, u32* written) {
  m_Position = position;
  if (written) *written = 0;
  if (!m_Block.Get()) return UNKNOWNERROR;
  // Keeps position + count below from wrapping round to a small size.
  if (count > 0xFFFFFFFFu - position) return OUTOFRANGE;
  try {
    if (position + count > m_Block->GetSize()) m_Block->SetSize(position + count);
    m_Block->Write(position, buffer, count);
  } catch (const KOB::Exception&) {
    return UNKNOWNERROR;
  }
  m_Position += count;
  if (written) *written = count;
  return nullptr;
}

Result CBlockStream::Skip(u32 count) {
  const u32 left = GetRemaining();
  // When the position is already past the end, left is 0 and the position stays where it is.
  if (count > left) {
    m_Position += left;
    return OUTOFRANGE;
  }
  m_Position += count;
  return nullptr;
}

}  // namespace DOKA
