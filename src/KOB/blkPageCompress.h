// Page-compressed blocks: logical bytes cut into fixed-size pages, each compressed by itself into
// a storage block, with a table of page offsets for random access. Codecs derive and supply only
// the page compressor, the page decompressor and their small header.
//
// Stored layout (little-endian u32 unless noted; H is the codec header size):
//   0       tag ("LZIS", "LZSS", "ZLIB" in file order)
//   4       uncompressed size S
//   8       page size P
//   12      codec header, H bytes
//   12+H    page offsets offset[0..N-1], N = ceil(S / P); absent when S = 0
//   ...     page data back to back; page i ends at offset[i + 1], the last at the storage end
// A page whose stored length is below its logical length is compressed; one as long as its logical
// length (up to P) is raw; one of length 0 was never stored and reads as zeros.
#pragma once
#include <memory>
#include <vector>

#include "KOB/blk.h"

namespace KOB {

class CPageCompressBlock : public IBlock, public CRefCounted {
 public:
  // Bad stored data or a codec failure.
  class ExInvalidFormat : public Exception {};
  // The fixed header itself is not one this codec wrote (wrong tag, impossible page size, codec
  // header or table start): the stored bytes are most likely not a compressed block at all.
  class ExBadHeader : public ExInvalidFormat {};

  // Page sizes above this are refused: the page buffers are allocated from the header's value.
  static constexpr u32 kMaxPageSize = 1u << 24;
  static constexpr u32 kHeaderSize = 12;

  CPageCompressBlock(const CPageCompressBlock&) = delete;
  CPageCompressBlock& operator=(const CPageCompressBlock&) = delete;

  void Read(u32 offset, void* buffer, u32 count) override;
  void Write(u32 offset, const void* data, u32 count) override;
  u32 GetSize() override { return m_Size; }
  void SetSize(u32 size) override { Resize(size); }
  // Stores the cached page, the header and the table, then flushes the storage. Write-back errors
  // surface here; destruction writes back too but can only log them.
  void Flush() override;

  virtual void Open(RCPtr<IBlock> storage);
  virtual void Create(RCPtr<IBlock> storage, u32 pageSize);

  virtual u32 GetCodecTag() = 0;
  virtual u32 GetCodecHeaderSize() = 0;
  virtual void ReadCodecHeader(RCPtr<IBlock> storage, u32 offset) = 0;
  virtual void WriteCodecHeader(RCPtr<IBlock> storage, u32 offset) = 0;
  virtual u32 GetWorkSize(u32 pageSize) = 0;
  // *targetLength: capacity in, bytes produced out. Failures throw ExInvalidFormat.
  virtual void CompressPage(const void* source, u32 sourceLength, void* target,
                            u32* targetLength) = 0;
  virtual void DecompressPage(const void* source, u32 sourceLength, void* target,
                              u32* targetLength) = 0;

  virtual void WriteHeaderAndTable();
  virtual void SetPageCount(u32 count);
  virtual void Resize(u32 size);
  virtual void SelectPage(u32 index, bool load);

  u32 GetPageSize() const { return m_PageSize; }
  u32 GetPageCount() const { return m_PageCount; }

 protected:
  CPageCompressBlock() = default;
  ~CPageCompressBlock() override = default;
  // Called by every codec's destructor (the codec must still exist to store the cached page):
  // writes back and logs a failure instead of throwing.
  void WriteBackQuietly() noexcept;

 private:
  u32 LogicalLength(u32 index) const;
  void StorePage();
  void LoadPage(u32 index);
  void ShiftData(u32 fromIndex, s64 delta);

  RCPtr<IBlock> m_Storage;
  bool m_HeaderDirty = false;
  u32 m_Size = 0;
  u32 m_PageSize = 0;
  bool m_PageDirty = false;
  s64 m_CurrentPage = -1;
  u32 m_PageCount = 0;
  // offset[0..N-1] and offset[N] = the storage end.
  std::vector<u32> m_Table;
  std::unique_ptr<u8[]> m_Page;  // the cached page, P bytes
  std::unique_ptr<u8[]> m_Work;  // codec input or output, W bytes
  u32 m_WorkSize = 0;
};

// Reads a little-endian u32 at p.
inline u32 LoadLE32(const void* p) {
  const u8* b = static_cast<const u8*>(p);
  return u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
}
inline void StoreLE32(void* p, u32 v) {
  u8* b = static_cast<u8*>(p);
  b[0] = u8(v);
  b[1] = u8(v >> 8);
  b[2] = u8(v >> 16);
  b[3] = u8(v >> 24);
}

}  // namespace KOB
