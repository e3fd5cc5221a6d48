// Image writers for screenshots: baseline JPEG through libjpeg and uncompressed 24-bit TGA; the
// JPEG reader for textures.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "KOB/blk.h"
#include "KOB/crException.h"

namespace KOB {

// A libjpeg error while writing; the destination holds what was written before it.
class ExJpeg : public Exception {};
// A JPEG that cannot be read whole; the message says why.
class ExJpegRead : public Exception {
 public:
  explicit ExJpegRead(std::string message) : m_Message(std::move(message)) {}
  const std::string& GetMessage() const { return m_Message; }

 private:
  std::string m_Message;
};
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

// Decodes a whole JPEG (grey, YCbCr or RGB) into width x height pixels of 4 bytes (blue, green,
// red, 255), rows top to bottom. A side above maxSide is refused before the pixels are allocated;
// any warning of the decoder (a truncated or damaged stream it would patch over) refuses the file,
// so no partial picture is returned.
void ReadJpeg(const void* data, std::size_t size, int maxSide, std::vector<u8>& bgra, int& width, int& height);

}  // namespace KOB
