// The "LZIS" page codec: LZ77 over a 32 KiB window with one set of static Huffman codes per page.
//
// A page is a bit stream, most significant bit first: the literal/length code lengths (a 2-bit
// width W1 - 2, then 286 lengths of W1 bits), the distance code lengths (W2 - 2, 60 lengths of W2
// bits), the symbols, and zero bits to the byte end. Symbols 0-255 are literals, 256-284 the
// deflate length codes 257-285 with their extra bits, 285 ends the page. Distance symbol s is
// deflate distance code s / 2; its low bit is the low bit of (distance - base), the rest follows in
// max(extra - 1, 0) bits. Codes are canonical, as in deflate.
#pragma once
#include "KOB/blkPageCompress.h"

namespace KOB {

namespace LZIS {
constexpr u32 kTag = 0x53495A4C;  // "LZIS"
// Compresses n bytes at level 1-3; false when the output would not fit in capacity.
bool Compress(const u8* source, u32 n, u8* target, u32 capacity, u32 level, u32& produced);
// Expands one page; false for damaged data or output past capacity.
bool Decompress(const u8* source, u32 n, u8* target, u32 capacity, u32& produced);
}  // namespace LZIS

class CLZISBlock : public CPageCompressBlock {
 public:
  CLZISBlock() = default;
  ~CLZISBlock() override { WriteBackQuietly(); }

  u32 GetCodecTag() override { return LZIS::kTag; }
  u32 GetCodecHeaderSize() override { return 2; }
  void ReadCodecHeader(RCPtr<IBlock> storage, u32 offset) override;
  void WriteCodecHeader(RCPtr<IBlock> storage, u32 offset) override;
  u32 GetWorkSize(u32 pageSize) override;
  void CompressPage(const void* source, u32 sourceLength, void* target, u32* targetLength) override;
  void DecompressPage(const void* source, u32 sourceLength, void* target,
                      u32* targetLength) override;

  u8 GetLevel() const { return m_Level; }
  void SetLevel(u8 level) { m_Level = level; }

 private:
  u8 m_Level = 0;
};

RCPtr<IBlock> OpenLZISBlock(RCPtr<IBlock> storage);
// The game stores with page size 32768 and level 2.
RCPtr<IBlock> CreateLZISBlock(RCPtr<IBlock> storage, u32 pageSize, u8 level);

}  // namespace KOB
