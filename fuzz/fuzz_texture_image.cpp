// Reads arbitrary bytes as a DDS, TGA or BMP texture: either a clean ExBadImage or a complete
// image whose levels hold exactly their size; a DDS written from it reads back the same.
#include <cstdlib>

#include "XJ/xjImage.h"

using namespace XJ;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int kind = 0; kind < 3; ++kind) {
    try {
      TexData image = kind == 2 ? DecodeBMP(data, size) : kind ? DecodeTGA(data, size) : DecodeDDS(data, size);
      if (image.images.size() != std::size_t((image.cube ? 6 : 1) * image.levels)) std::abort();
      for (const ImageLevel& level : image.images) {
        if (level.data.size() != LevelSize(image.format, level.width, level.height)) std::abort();
        if (ToBGRA(image.format, level).size() != std::size_t(level.width) * std::size_t(level.height) * 4)
          std::abort();
      }
      const auto bytes = EncodeDDS(image);
      TexData back = DecodeDDS(bytes.data(), bytes.size());
      for (std::size_t i = 0; i < back.images.size(); ++i)
        if (back.images[i].data != image.images[i].data) std::abort();
    } catch (const ExBadImage&) {
    }
  }
  return 0;
}
