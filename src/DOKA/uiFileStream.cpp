/*
 * Keeps a 32-bit position over a file system block and moves it along with reads and writes.
 * OpenFileStream translates the mode, opens the block, may swap it for a copy in memory, and gives
 * it to a stream that holds its own reference. Read and Write hand the current position to ReadAt
 * and WriteAt, which check the range before they transfer bytes. ReadWholeFile needs no stream and
 * copies the block straight into allocated memory. A null Result means success throughout.
 */
#include "DOKA/uiFileStream.h"

#include "DOKA/uiMem.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"

namespace DOKA {

namespace {

// STREAM_CREATE brings truncation with it, even without STREAM_TRUNCATE. A mode of 0x41 gives
// OPEN_READ and OPEN_SHARE_READ.
u32 FileSystemFlags(u8 mode) {
  u32 flags = 0;
  if (mode & STREAM_READ) flags |= KOB::FS::OPEN_READ;
  if (mode & STREAM_WRITE) flags |= KOB::FS::OPEN_WRITE;
  if (mode & STREAM_CREATE) flags |= KOB::FS::OPEN_CREATE | KOB::FS::OPEN_TRUNCATE;
  if (mode & STREAM_TRUNCATE) flags |= KOB::FS::OPEN_TRUNCATE;
  if (mode & STREAM_SHARE_READ) flags |= KOB::FS::OPEN_SHARE_READ;
  if (mode & STREAM_SHARE_WRITE) flags |= KOB::FS::OPEN_SHARE_WRITE;
  return flags;
}

// Opens through the root; null when the file system throws or hands back no block.
KOB::RCPtr<KOB::IBlock> OpenBlock(const char* path, u32 flags) {
  KOB::RCPtr<KOB::IBlock> block;
  try {
    KOB::FS::OpenFile(block, path, flags);
  } catch (...) {
    block = nullptr;
  }
  return block;
}

void SetOut(Result* error, Result value) {
  if (error) *error = value;
}

}  // namespace

CFileStream::CFileStream(KOB::IBlock* block) : m_Block(block) {
  if (m_Block) m_Block->AddRef();
}

CFileStream::~CFileStream() {
  if (m_Block) m_Block->Release();
}

// Being noexcept, a null return makes the new expression yield null without running the
// constructor; OpenFileStream relies on this to report NOTENOUGHMEM.
void* CFileStream::operator new(std::size_t size) noexcept { return MemAlloc(size); }
void CFileStream::operator delete(void* p) noexcept { MemFree(p); }

Result CFileStream::Seek(s32 offset, int origin) {
  KOB::s64 base;
  switch (origin) {
    case SEEK_FROM_START:
      base = 0;
      break;
    case SEEK_FROM_CURRENT:
      base = m_Position;
      break;
    case SEEK_FROM_END:
      if (!m_Block) return UNKNOWNERROR;
      try {
        base = m_Block->GetSize();
      } catch (...) {
        return UNKNOWNERROR;
      }
      break;
    default:
      return UNKNOWNERROR;
  }
  // Added in 64 bits so that neither end wraps: position 4 with offset -5 gives -1 and is refused.
  // A target past the block's end is accepted.
  KOB::s64 target = base + offset;
  if (target < 0 || target > KOB::s64(0xFFFFFFFFu)) return OUTOFRANGE;
  m_Position = u32(target);
  return nullptr;
}

Result CFileStream::ReadAt(void* buffer, u32 position, u32 count, u32* read) {
  if (read) *read = 0;
  // Stored before the checks, so a failed call still leaves the stream at the requested position.
  m_Position = position;
  if (!buffer && count) return BADPARAMS;
  if (!m_Block) return UNKNOWNERROR;
  u32 size;
  try {
    size = m_Block->GetSize();
  } catch (...) {
    return UNKNOWNERROR;
  }
  // Applies to a count of 0 as well: reading nothing exactly at the end gives OUTOFRANGE.
  if (position >= size) return OUTOFRANGE;
  Result result = nullptr;
  // Compared as what is left, so that position + count cannot wrap.
  if (count > size - position) {
    // A short read delivers its bytes and still reports OUTOFRANGE. With size 10, position 8 and
    // count 5, 2 bytes are read and the position becomes 10.
    count = size - position;
    result = OUTOFRANGE;
  }
  try {
    m_Block->Read(position, buffer, count);
  } catch (...) {
    return UNKNOWNERROR;
  }
  if (read) *read = count;
  m_Position = position + count;
  return result;
}

Result CFileStream::Read(void* buffer, u32 count, u32* read) {
  return ReadAt(buffer, m_Position, count, read);
}

Result CFileStream::WriteAt(const void* buffer, u32 position, u32 count, u32* written) {
  if (written) *written = 0;
  m_Position = position;
  if (!buffer && count) return BADPARAMS;
  if (!m_Block) return UNKNOWNERROR;
  // Tested by subtraction, as the sum could wrap: at position 0xFFFFFFF0 a count of 15 still fits
  // and 16 does not.
  if (count > 0xFFFFFFFFu - position) return OUTOFRANGE;
  u32 end = position + count;
  try {
    // The end counts even when nothing is written, so a write of 0 bytes past the end grows the
    // block to the position.
    if (end > m_Block->GetSize()) m_Block->SetSize(end);
    if (count) m_Block->Write(position, buffer, count);
  } catch (...) {
    return UNKNOWNERROR;
  }
  if (written) *written = count;
  m_Position = end;
  return nullptr;
}

Result CFileStream::Write(const void* buffer, u32 count, u32* written) {
  return WriteAt(buffer, m_Position, count, written);
}

u32 CFileStream::GetSize() {
  if (!m_Block) return 0;
  try {
    return m_Block->GetSize();
  } catch (...) {
    return 0;
  }
}

Result CFileStream::Truncate() {
  if (!m_Block) return UNKNOWNERROR;
  try {
    m_Block->SetSize(m_Position);
  } catch (...) {
    return UNKNOWNERROR;
  }
  return nullptr;
}

KOB::RCPtr<KOB::IBlock> SnapshotBlock(KOB::IBlock* block) {
  constexpr u32 kLimit = 4u << 20;
  const u32 size = block->GetSize();
  // A block of exactly 4 MiB is still copied. A larger one is returned itself, so callers must not
  // count on getting a copy.
  if (size > kLimit) return block;
  KOB::RCPtr<KOB::IBlock> memory = KOB::CreateMemBlock(4096);
  memory->SetSize(size);
  if (size) block->Read(0, static_cast<KOB::CMemBlock*>(memory.Get())->GetData(), size);
  return memory;
}

CFileStream* OpenFileStream(const char* path, u8 mode, Result* error) {
  if (!path) {
    SetOut(error, BADPARAMS);
    return nullptr;
  }
  KOB::RCPtr<KOB::IBlock> block = OpenBlock(path, FileSystemFlags(mode));
  // Any mode that writes, creates, truncates or lets others write needs the real block: a copy
  // would keep its changes from the file and miss those of others.
  if (block && !(mode & (STREAM_WRITE | STREAM_CREATE | STREAM_TRUNCATE | STREAM_SHARE_WRITE))) {
    try {
      block = SnapshotBlock(block.Get());
    } catch (...) {
      block = nullptr;
    }
  }
  if (!block) {
    SetOut(error, UNKNOWNERROR);
    return nullptr;
  }
  // The stream adds its own reference, so the block outlives the local pointer; if no stream could
  // be made, the local pointer releases it.
  CFileStream* stream = new CFileStream(block.Get());
  SetOut(error, stream ? nullptr : NOTENOUGHMEM);
  return stream;
}

char* ReadWholeFile(const char* path, Result* error, u32* size) {
  if (size) *size = 0;
  if (!path) {
    SetOut(error, BADPARAMS);
    return nullptr;
  }
  KOB::RCPtr<KOB::IBlock> block =
      OpenBlock(path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
  if (!block) {
    SetOut(error, UNKNOWNERROR);
    return nullptr;
  }
  u32 length;
  try {
    length = block->GetSize();
  } catch (...) {
    SetOut(error, UNKNOWNERROR);
    return nullptr;
  }
  // The size plus the zero byte, counted wide enough for a file of 4 GiB - 1 bytes.
  char* text = static_cast<char*>(MemAlloc(std::size_t(length) + 1));
  if (!text) {
    SetOut(error, NOTENOUGHMEM);
    return nullptr;
  }
  try {
    if (length) block->Read(0, text, length);
  } catch (...) {
    MemFree(text);
    SetOut(error, UNKNOWNERROR);
    return nullptr;
  }
  // The file may hold zero bytes of its own, so only *size tells its true length.
  text[length] = 0;
  if (size) *size = length;
  SetOut(error, nullptr);
  return text;
}

}  // namespace DOKA
