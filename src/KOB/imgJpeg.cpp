#include "KOB/imgJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "KOB/crDebug.h"
#include "KOB/fsBlockStream.h"

namespace KOB {

namespace {

// JPEG output reaches the stream in whole buffers of this size.
constexpr u32 kJpegBuffer = 0x20000;

// libjpeg calls back through C frames: nothing may be thrown through them. Its errors jump back
// to WriteJpeg, and a stream failure in a callback is kept and jumps back the same way; both are
// thrown from there.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

struct Destination {
  jpeg_destination_mgr pub;
  RCPtr<IWriteStream> stream;
  std::exception_ptr failure;
  ErrorManager* errors;
  JOCTET buffer[kJpegBuffer];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

Destination& DestinationOf(j_compress_ptr cinfo) {
  return *reinterpret_cast<Destination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
  Destination& d = DestinationOf(cinfo);
  d.pub.next_output_byte = d.buffer;
  d.pub.free_in_buffer = kJpegBuffer;
}

// Writes count bytes of the buffer; false when the stream threw (kept in failure).
bool WriteOut(Destination& d, u32 count) {
  try {
    if (count) d.stream->Write(d.buffer, count);
    return true;
  } catch (...) {
    d.failure = std::current_exception();
    return false;
  }
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  Destination& d = DestinationOf(cinfo);
  if (!WriteOut(d, kJpegBuffer)) std::longjmp(d.errors->jump, 2);
  d.pub.next_output_byte = d.buffer;
  d.pub.free_in_buffer = kJpegBuffer;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  Destination& d = DestinationOf(cinfo);
  if (!WriteOut(d, u32(kJpegBuffer - d.pub.free_in_buffer))) std::longjmp(d.errors->jump, 2);
}

struct DecompressGuard {
  jpeg_decompress_struct* cinfo;
  ~DecompressGuard() { jpeg_destroy_decompress(cinfo); }
};

// Warnings (damaged or cut data the decoder would fill in) count as failures of the read.
void CountWarning(j_common_ptr cinfo, int level) {
  if (level < 0) ++cinfo->err->num_warnings;
}

struct CompressGuard {
  jpeg_compress_struct* cinfo;
  ~CompressGuard() { jpeg_destroy_compress(cinfo); }
};

template <class T>
void Put(IWriteStream& s, T value) {
  u8 bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = u8(u64(value) >> (8 * i));
  s.Write(bytes, sizeof(T));
}

}  // namespace

void WriteJpeg(RCPtr<IBlock> source, RCPtr<IBlock> destination, int width, int height,
               int quality) {
  jpeg_compress_struct cinfo{};
  CompressGuard guard{&cinfo};  // destroying a compressor never created is safe
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  auto dest = std::make_unique<Destination>();
  dest->errors = &errors;
  std::vector<u8> bgrx, rgb;

  // Every object with a destructor exists before this point, so the jump back skips none.
  if (setjmp(errors.jump)) {
    if (dest->failure) std::rethrow_exception(dest->failure);
    char message[JMSG_LENGTH_MAX] = "";
    (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), message);
    KOB_LOG(Debug::g_CatDebug, "JPEG writing error: %s", message);
    KOB_THROW(ExJpeg);
  }
  jpeg_create_compress(&cinfo);

  CreateWriteBlockStream(dest->stream, destination);
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  cinfo.dest = &dest->pub;

  cinfo.image_width = JDIMENSION(width < 0 ? 0 : width);
  cinfo.image_height = JDIMENSION(height < 0 ? 0 : height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);  // refuses empty and oversized images

  // Declared past the jump point (no local lives across it); the width is positive here.
  const u64 rowBytes = u64(width) * 4;

  bgrx.resize(std::size_t(rowBytes));
  rgb.resize(std::size_t(width) * 3);
  for (int row = 0; row < height; ++row) {
    const u64 offset = u64(row) * rowBytes;
    if (offset + rowBytes > 0xFFFFFFFFu) KOB_THROW(ExJpeg);
    source->Read(u32(offset), bgrx.data(), u32(rowBytes));
    for (int x = 0; x < width; ++x) {
      rgb[3 * x] = bgrx[4 * x + 2];
      rgb[3 * x + 1] = bgrx[4 * x + 1];
      rgb[3 * x + 2] = bgrx[4 * x];
    }
    JSAMPROW line = rgb.data();
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  dest->stream->Close();
}

void WriteTga(const void* pixels, RCPtr<IBlock> destination, int width, int height) {
  if (width < 0 || width > 0xFFFF || height < 0 || height > 0xFFFF) KOB_THROW(ExTgaSize);
  destination->SetSize(0);
  RCPtr<IWriteStream> s;
  CreateWriteBlockStream(s, destination);
  Put<u8>(*s, 0);  // no image id
  Put<u8>(*s, 0);  // no colour map
  Put<u8>(*s, 2);  // uncompressed true colour
  Put<u8>(*s, 0);  // colour-map fields (no colour map)
  Put<u32>(*s, 0);
  Put<u16>(*s, 0);  // x origin
  Put<u16>(*s, 0);  // y origin
  Put<u16>(*s, u16(width));
  Put<u16>(*s, u16(height));
  Put<u8>(*s, 24);
  // Image descriptor: no alpha bits, origin at the bottom left (the rows follow bottom-up).
  Put<u8>(*s, 0);
  const u32 rowBytes = u32(width) * 3;
  const auto* rows = static_cast<const u8*>(pixels);
  for (int row = height - 1; row >= 0; --row)
    s->Write(rows + std::size_t(row) * rowBytes, rowBytes);
  s->Close();
}

void ReadJpeg(const void* data, std::size_t size, int maxSide, std::vector<u8>& bgra, int& width,
              int& height) {
  if (size > 0xFFFFFFFFu) KOB_THROW(ExJpegRead, "JPEG file too large");
  jpeg_decompress_struct cinfo{};
  DecompressGuard guard{&cinfo};  // destroying a decompressor never created is safe
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.emit_message = CountWarning;
  std::vector<u8> pixels;
  std::string failure;

  // Every object with a destructor exists before this point, so the jump back skips none.
  if (setjmp(errors.jump)) {
    char message[JMSG_LENGTH_MAX] = "";
    (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), message);
    failure = std::string("JPEG: ") + message;
  } else {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const J_COLOR_SPACE space = cinfo.jpeg_color_space;
    if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB) {
      failure = "JPEG colour space not supported";
    } else if (cinfo.image_width < 1 || cinfo.image_height < 1 || cinfo.image_width > JDIMENSION(maxSide) ||
               cinfo.image_height > JDIMENSION(maxSide)) {
      failure = "JPEG size " + std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height) +
                " out of range";
    } else {
      cinfo.out_color_space = JCS_EXT_BGRA;
      jpeg_start_decompress(&cinfo);
      const std::size_t row = std::size_t(cinfo.output_width) * 4;
      pixels.resize(row * cinfo.output_height);
      while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW line = pixels.data() + row * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &line, 1);
      }
      jpeg_finish_decompress(&cinfo);
      if (errors.pub.num_warnings) failure = "JPEG data damaged or cut short";
    }
  }
  if (!failure.empty()) KOB_THROW(ExJpegRead, failure);
  width = int(cinfo.output_width);
  height = int(cinfo.output_height);
  bgra = std::move(pixels);
}

}  // namespace KOB
