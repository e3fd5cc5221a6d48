// dokashot --demo OUT.png     the interface demo desktop, painted on the memory terminal
#include <cstdio>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "demo.h"

namespace {

// Asked for: on standard output, exit code 0; after a wrong call: on standard error, 2.
int Usage(bool asked = false) {
  std::fprintf(asked ? stdout : stderr, "usage: dokashot --demo OUT.png\n");
  return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage(true);
  if (argc != 3 || std::strcmp(argv[1], "--demo")) return Usage();
  DOKADemo::CDemo demo;
  if (DOKA::Result r = demo.Run()) {
    std::fprintf(stderr, "dokashot: the demo failed: %s\n", r);
    return 1;
  }
  std::vector<std::uint8_t> pixels = demo.ScreenBGRA();
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  if (!stbi_write_png(argv[2], DOKADemo::CDemo::kWidth, DOKADemo::CDemo::kHeight, 4, pixels.data(),
                      DOKADemo::CDemo::kWidth * 4)) {
    std::fprintf(stderr, "dokashot: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
