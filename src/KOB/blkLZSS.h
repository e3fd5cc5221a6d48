// The "LZSS" page codec: literals and window matches in fixed-width bit fields, no entropy coding.
//
// The parameter byte holds the window bits W (high nibble, 10-12) and the length bits L (low
// nibble, 1-5). A page is a run of tokens, most significant bit first, zero-padded, with no count
// and no end marker: a literal is 1 then the byte; a match is 0, an offset field F of W bits and a
// length field N of L bits, copying N + 2 bytes from 2^W - F bytes back (F = 0 skips N + 2 bytes
// of the target instead).
#pragma once
#include "KOB/blkPageCompress.h"

namespace KOB {

namespace LZSS {
constexpr u32 kTag = 0x53535A4C;  // "LZSS"
// The game's parameter: a 4096-byte window and lengths 2 to 17.
constexpr u8 kDefaultParameter = 0xC4;
bool IsSupported(u8 parameter);
// False for an unsupported parameter or output that would not fit in capacity. Each call has its
// own working area, so compressions may run on several threads at once.
bool Compress(const u8* source, u32 n, u8* target, u32 capacity, u8 parameter, u32& produced);
// False for an unsupported parameter or damaged data.
bool Decompress(const u8* source, u32 n, u8* target, u32 capacity, u8 parameter, u32& produced);
}  // namespace LZSS

class CLZSSBlock : public CPageCompressBlock {
 public:
  CLZSSBlock() = default;
  ~CLZSSBlock() override { WriteBackQuietly(); }

  u32 GetCodecTag() override { return LZSS::kTag; }
  u32 GetCodecHeaderSize() override { return 2; }
  // The parameter is not checked here: a block with an unknown one opens, and its raw pages read.
  void ReadCodecHeader(RCPtr<IBlock> storage, u32 offset) override;
  void WriteCodecHeader(RCPtr<IBlock> storage, u32 offset) override;
  u32 GetWorkSize(u32 pageSize) override;
  void CompressPage(const void* source, u32 sourceLength, void* target, u32* targetLength) override;
  void DecompressPage(const void* source, u32 sourceLength, void* target,
                      u32* targetLength) override;

  u8 GetParameter() const { return m_Parameter; }
  void SetParameter(u8 parameter) { m_Parameter = parameter; }

 private:
  u8 m_Parameter = 0;
};

RCPtr<IBlock> OpenLZSSBlock(RCPtr<IBlock> storage);
// The game stores with page size 32768 and parameter 0xC4.
RCPtr<IBlock> CreateLZSSBlock(RCPtr<IBlock> storage, u32 pageSize, u8 parameter);

}  // namespace KOB
