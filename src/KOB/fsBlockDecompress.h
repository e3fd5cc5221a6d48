// The decompressing file system: files opened for reading whose first four bytes are a registered
// codec tag come back as their decoded bytes; everything else passes to the wrapped file system.
#pragma once
#include "KOB/fs.h"

namespace KOB {

// Returns the decoded view of a stored page-compressed block.
using CodecOpener = RCPtr<IBlock> (*)(RCPtr<IBlock> stored);

class IBlockDecompressFS : public IFileSystem {
 public:
  // tag: the four tag characters in file order read as a little-endian u32. A tag registered
  // again gets the new opener.
  virtual void RegisterCodec(u32 tag, CodecOpener opener) = 0;
};

void CreateBlockDecompressFS(RCPtr<IBlockDecompressFS>& out, RCPtr<IFileSystem> base);
// Registers the three codecs as the running stack does: "LZSS", "LZIS", then "ZLIB".
void RegisterStandardCodecs(IBlockDecompressFS& fs);

}  // namespace KOB
