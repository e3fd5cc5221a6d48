// The block pool: many growable blocks inside one storage block, addressed by 32-bit handles.
// The pack archives and saved games are file systems built on a pool.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "KOB/blk.h"
#include "KOB/crCriticalSection.h"

namespace KOB {

// Handles start at 1; 0 stands for none. The root handle is the user's, kept in the header.
class IPool : public virtual IRefCounted {
 public:
  virtual u32 GetRootHandle() = 0;
  virtual void SetRootHandle(u32 handle) = 0;
  virtual u32 CreateBlock() = 0;
  // Throws while the block is open.
  virtual void DeleteBlock(u32 handle) = 0;
  // One block object per open handle: opening an open handle returns it again.
  virtual RCPtr<IBlock> OpenBlock(u32 handle) = 0;
  virtual u32 GetHandle(RCPtr<IBlock> block) = 0;
  // Writes the entries of open blocks, the allocation table, the hole table and the header.
  virtual void Flush() = 0;
};

// File layout (little-endian u32): "BPUL", header size 28 + 8n, n (spans per entry), first free
// handle, hole-table offset, hole count, root handle, then the n spans {offset, length} of the
// allocation table's own block. The table holds one entry of n spans per handle.
//
// A pool read from storage is validated before use: a corrupt or truncated one throws
// FS::Exception, never reads outside the storage and never loops.
class CBlockPool : public IPool, public CRefCounted {
 public:
  struct Span {
    u32 offset;
    u32 length;
    bool operator==(const Span&) const = default;
  };
  class Block;
  class FAT;

  CBlockPool();
  // Flushes when opened; a failure is logged, never thrown: callers that must know call Flush.
  ~CBlockPool() override;

  virtual void Create(RCPtr<IBlock> storage, u32 spansPerEntry);
  virtual void Open(RCPtr<IBlock> storage);

  u32 GetRootHandle() override { return m_Header.root; }
  void SetRootHandle(u32 handle) override;
  u32 CreateBlock() override;
  void DeleteBlock(u32 handle) override;
  RCPtr<IBlock> OpenBlock(u32 handle) override;
  u32 GetHandle(RCPtr<IBlock> block) override;
  void Flush() override;

  // Diagnostics, not used by the game. CheckSpaceMap logs every gap and overlap between the
  // header, the table, the holes, the blocks and the tail beyond the top, and answers their count.
  u32 CheckSpaceMap();
  void GetFreeSpace(u32& holes, u32& bytes);
  std::vector<Span> GetHoles();
  u32 GetTop();
  u32 GetSpansPerEntry() const { return m_Header.spans; }
  // The spans of a block as they stand, open or not.
  std::vector<Span> GetBlockSpans(u32 handle);

 private:
  struct Header {
    u32 magic = 0, headerSize = 0, spans = 0, firstFree = 0, holeOffset = 0, holeCount = 0,
        root = 0;
  };

  // The hole list: sorted, never overlapping, never touching each other or the top.
  void LoadHoles();
  u32 Allocate(u32 length);
  u32 AllocateTop(u32 length);
  bool AllocateAt(u32 position, u32 length);
  bool AllocateBefore(u32 end, u32 length);
  u64 FreeBytesAt(u32 position);
  void FreeRange(u32 offset, u32 length);
  void StoreHoles();
  void SetStorageSize(u32 size);

  // Allocation-table entries.
  u32 EntryCount() const;
  void ReadEntry(u32 handle, std::vector<Span>& spans);
  void WriteEntry(u32 handle, const std::vector<Span>& spans);
  void ParseSpans(const u8* bytes, std::vector<Span>& spans) const;

  RCPtr<IBlock> m_Storage;
  bool m_Opened = false;
  Header m_Header;
  bool m_HeaderDirty = false;

  bool m_HolesLoaded = false;
  bool m_HolesDirty = false;
  std::vector<Span> m_Holes;
  u32 m_StoredHoleOffset = 0;
  u32 m_StoredHoleCount = 0;
  u32 m_Top = 0;
  u32 m_StorageSize = 0;

  std::unique_ptr<FAT> m_Fat;
  std::map<u32, Block*> m_OpenBlocks;  // by handle; guarded by m_Lock
  CriticalSection m_Lock;
};

RCPtr<IPool> CreateBlockPool(RCPtr<IBlock> storage, u32 spansPerEntry);
RCPtr<IPool> OpenBlockPool(RCPtr<IBlock> storage);

}  // namespace KOB
