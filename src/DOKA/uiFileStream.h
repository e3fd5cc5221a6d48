// A positioned byte stream over an open file of the virtual file system. Every exception of the
// file system or of the block is caught here and reported as a result text; nothing is thrown.
#pragma once
#include <cstddef>

#include "DOKA/uiObject.h"
#include "KOB/crRefCount.h"
#include "KOB/crTypes.h"

namespace KOB {
class IBlock;
}

namespace DOKA {

using KOB::s32;
using KOB::u32;
using KOB::u8;

// Open modes (bits of the mode byte); other bits are ignored.
enum : u8 {
  STREAM_READ = 0x1,
  STREAM_WRITE = 0x2,
  STREAM_CREATE = 0x4,  // create and truncate
  STREAM_TRUNCATE = 0x8,
  STREAM_SHARE_READ = 0x40,
  STREAM_SHARE_WRITE = 0x80,
};

// Seek origins.
enum : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

class CFileStream {
 public:
  // Takes a reference to the block; position 0.
  explicit CFileStream(KOB::IBlock* block);
  ~CFileStream();
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  // Streams come from the system allocator; null when it has no memory left.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  u32 GetPosition() const { return m_Position; }
  // Origin 0: offset; 1: position + offset; 2: size + offset. UNKNOWNERROR for another origin or
  // a failing block; OUTOFRANGE (position unchanged) when the target lies outside 0 to 2^32 - 1.
  Result Seek(s32 offset, int origin);
  // Reads from position on, the position left after the bytes read. OUTOFRANGE when the range
  // passes the end (the bytes that exist are read); UNKNOWNERROR with 0 bytes read when the block
  // fails; BADPARAMS for a null buffer.
  Result ReadAt(void* buffer, u32 position, u32 count, u32* read = nullptr);
  Result Read(void* buffer, u32 count, u32* read = nullptr);
  // Writes at position, growing the block first when the range passes its end. UNKNOWNERROR with
  // 0 bytes written when the block fails; OUTOFRANGE when the range would pass 2^32 - 1 bytes;
  // BADPARAMS for a null buffer.
  Result WriteAt(const void* buffer, u32 position, u32 count, u32* written = nullptr);
  Result Write(const void* buffer, u32 count, u32* written = nullptr);
  // The block's size in bytes; 0 when the block fails.
  u32 GetSize();
  // Sets the block's size to the position. UNKNOWNERROR when the block fails.
  Result Truncate();

 private:
  KOB::IBlock* m_Block;
  u32 m_Position = 0;
};

// Opens the path through the file system's root with the mode's flags (compressed files are
// decoded). The new stream, position 0, with *error null; null with UNKNOWNERROR when the file
// system fails, NOTENOUGHMEM when no memory is left, BADPARAMS for a null path. The caller
// deletes the stream. A file opened to be read while nobody may write it is read whole at once
// when it is small (see SnapshotBlock).
CFileStream* OpenFileStream(const char* path, u8 mode, Result* error);
// For a file that nobody may write while it is open: a copy in memory of the block when it holds
// at most 4 MiB, so that a reader's many small reads cost no call into the file system each; else
// the block. Throws what the block throws.
KOB::RCPtr<KOB::IBlock> SnapshotBlock(KOB::IBlock* block);

// The whole file with a zero byte added, in a block of the system allocator (free it with
// MemFree); *size (optional) receives the file's size. Null with UNKNOWNERROR when the file system
// fails, NOTENOUGHMEM when no block of that size is to be had.
char* ReadWholeFile(const char* path, Result* error, u32* size = nullptr);

}  // namespace DOKA
