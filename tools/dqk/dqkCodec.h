// Page compression for the pack tool: the codecs by name, with the parameters the game stores with.
#pragma once
#include <string>

#include "KOB/blk.h"

namespace DQK {

// "LZIS", "LZSS" or "ZLIB" in any letter case; false for any other name.
bool IsCodecName(const std::string& name);

// Makes target the page-compressed form of source (page size 32768; LZIS level 2, LZSS parameter
// 0xC4, zlib's default level). Throws for an unknown codec name.
void CompressBlock(const std::string& codec, KOB::RCPtr<KOB::IBlock> source,
                   KOB::RCPtr<KOB::IBlock> target);

// Makes target the decoded bytes of a page-compressed block, choosing the codec by its tag.
// Throws for a block without a codec tag and for damaged data.
void DecompressBlock(KOB::RCPtr<KOB::IBlock> source, KOB::RCPtr<KOB::IBlock> target);
// The decoded view of a page-compressed block, by its tag; throws as DecompressBlock does.
KOB::RCPtr<KOB::IBlock> OpenDecompressed(KOB::RCPtr<KOB::IBlock> source);

}  // namespace DQK
