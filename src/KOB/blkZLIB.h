// The "ZLIB" page codec: each page is one complete zlib stream (RFC 1950); no codec header.
#pragma once
#include "KOB/blkPageCompress.h"

namespace KOB {

class CZlibBlock : public CPageCompressBlock {
 public:
  static constexpr u32 kTag = 0x42494C5A;  // "ZLIB"

  CZlibBlock() = default;
  ~CZlibBlock() override { WriteBackQuietly(); }

  u32 GetCodecTag() override { return kTag; }
  u32 GetCodecHeaderSize() override { return 0; }
  void ReadCodecHeader(RCPtr<IBlock>, u32) override {}
  void WriteCodecHeader(RCPtr<IBlock>, u32) override {}
  u32 GetWorkSize(u32 pageSize) override;
  void CompressPage(const void* source, u32 sourceLength, void* target, u32* targetLength) override;
  void DecompressPage(const void* source, u32 sourceLength, void* target,
                      u32* targetLength) override;

  // Not stored in the file: an opened block compresses at zlib's default level (-1).
  s32 GetLevel() const { return m_Level; }
  void SetLevel(s32 level) { m_Level = level; }

 private:
  s32 m_Level = -1;
};

RCPtr<IBlock> OpenZlibBlock(RCPtr<IBlock> storage);
RCPtr<IBlock> CreateZlibBlock(RCPtr<IBlock> storage, u32 pageSize, s32 level);

}  // namespace KOB
