// Image writers for screenshots: baseline JPEG through libjpeg and uncompressed 24-bit TGA.
#pragma once
#include "KOB/blk.h"
#include "KOB/crException.h"

namespace KOB {

// A libjpeg error while writing; the destination holds what was written before it.
class ExJpeg : public Exception {};
// A TGA of a width or height its 16-bit header fields cannot hold.
class ExTgaSize : public Exception {};

// source: width x height pixels of 4 bytes (blue, green, red, unused), rows top to bottom.
// Writes from the destination's start without emptying it first; quality is libjpeg's 0-100.
// Failures of the blocks propagate as their own exceptions.
void WriteJpeg(RCPtr<IBlock> source, RCPtr<IBlock> destination, int width, int height, int quality);
// pixels: width x height pixels of 3 bytes (blue, green, red), rows top to bottom; the caller
// guarantees that many bytes. The destination is emptied and receives an 18-byte header and the
// rows bottom-up.
void WriteTga(const void* pixels, RCPtr<IBlock> destination, int width, int height);

}  // namespace KOB
