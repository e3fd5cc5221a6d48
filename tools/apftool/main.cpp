// apftool build FONT.ttf PIXELS OUT.apf [RANGES]   rasterise a TrueType font into a page font
// apftool render FONT.apf TEXT OUT.png             draw a UTF-8 text with a page font
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiPageFont.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "apfBuild.h"
#include "toolInput.h"
#include "toolOutput.h"

namespace {

// Asked for: on standard output, exit code 0; after a wrong call: on standard error, 2.
int Usage(bool asked = false) {
  std::fprintf(asked ? stdout : stderr,
               "usage: apftool build FONT.ttf PIXELS OUT.apf [RANGES]\n"
               "       apftool render FONT.apf TEXT OUT.png\n"
               "RANGES: hexadecimal code ranges, e.g. 20-7E,A0-FF (default: the letters of\n"
               "European languages, 20-7E,A0-FF,100-17F,218-21B, Greek and Cyrillic 370-4FF,\n"
               "punctuation 2010-2026 and the euro sign 20AC)\n");
  return asked ? 0 : 2;
}

// Returns 2 for a wrong call and 1 when the input, the build or the writing fails. Each failing
// path has printed its line before it returns, so the caller adds none.
int Build(int argc, char** argv) {
  if (argc < 5 || argc > 6) return Usage();
  char* end = nullptr;
  const long pixels = std::strtol(argv[3], &end, 10);
  // The end pointer refuses trailing text: "12px" stops at 'p'. An empty argument leaves nothing
  // behind it but yields 0, which the lower bound refuses, and a number too large for long is
  // clamped by strtol and fails the upper bound.
  if (*end || pixels < 4 || pixels > 256) {
    std::fprintf(stderr, "apftool: PIXELS must be a number from 4 to 256, not \"%s\"\n", argv[3]);
    return 2;
  }
  ApfTool::Ranges ranges = ApfTool::DefaultRanges();
  if (argc == 6 && !ApfTool::ParseRanges(argv[5], ranges)) {
    std::fprintf(stderr, "apftool: bad character ranges \"%s\"\n", argv[5]);
    return 2;
  }
  if (!ToolInput::Check("apftool", argv[2], "a font FreeType can read")) return 1;
  std::string error;
  const auto bytes = ApfTool::BuildPageFont(argv[2], int(pixels), ranges, error);
  // An empty result is the only sign of failure; error then holds the reason.
  if (bytes.empty()) {
    std::fprintf(stderr, "apftool: %s\n", error.c_str());
    return 1;
  }
  // OUT is opened only once the whole font is in memory, so a failed build leaves an existing file
  // as it was.
  return ToolOutput::WriteFile("apftool", argv[4], bytes.data(), bytes.size()) ? 0 : 1;
}

int Render(int argc, char** argv) {
  if (argc != 5) return Usage();
  if (!ToolInput::Check("apftool", argv[2], "a page font")) return 1;
  // The font is read through the game's file system, mounted on the machine's root.
  KOB::RCPtr<KOB::IFileSystem> root;
  KOB::CreateNativeFS(root, "/");
  KOB::FS::SetRoot(root);
  // With the root mounted at "/", the font needs its absolute path without the leading slash:
  // "a.apf" given in /home/u becomes "home/u/a.apf".
  std::string path = std::filesystem::absolute(argv[2]).lexically_normal().generic_string();
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  DOKA::CPageFont* font = DOKA::LoadPageFont(path.c_str());
  // The loader gives null for whatever it cannot use, so the first four bytes are read again here
  // to choose the message. A file shorter than that fails the read and counts as no page font.
  if (!font) {
    KOB::FS::ClearRoot();
    char magic[4] = {};
    std::ifstream in(argv[2], std::ios::binary);
    in.read(magic, 4);
    if (in && !std::memcmp(magic, "ABCF", 4))
      std::fprintf(stderr, "apftool: %s: is a page font cut short or damaged\n", argv[2]);
    else
      std::fprintf(stderr, "apftool: %s: is not a page font\n", argv[2]);
    return 1;
  }
  DOKA::AbcFontMetrics m;
  font->GetMetrics(m);
  const DOKA::s32 width = DOKA::GetTextWidthUtf8(font, argv[3], -1);
  const DOKA::s32 margin = 4;
  DOKA::CBitmap bitmap;
  int status = 0;
  // Create returns null on success and a result text on failure. The margin lies on both sides: a
  // text 100 pixels wide gets a bitmap of 108.
  if (bitmap.Create(width + 2 * margin, DOKA::s32(m.metric[0]) + 2 * margin, DOKA::X8R8G8B8,
                    nullptr, 1, 0)) {
    std::fprintf(stderr, "apftool: the text is too wide to draw\n");
    status = 1;
  } else {
    // Page fonts blend through the glyph cache, so it must exist before the text is drawn; the
    // inner block ends the drawing context before the cache goes.
    DOKA::InitGlyphCache();
    {
      DOKA::CMemoryDC dc(&bitmap);
      dc.FillRect(DOKA::Rect32{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1}, 0xFFFFFF);
      DOKA::DrawTextUtf8(&dc, font, margin, margin, argv[3], -1, 0x000000);
    }
    DOKA::DoneGlyphCache();
    std::vector<unsigned char> rgb;
    for (DOKA::s32 y = 0; y < bitmap.GetHeight(); ++y)
      for (DOKA::s32 x = 0; x < bitmap.GetWidth(); ++x) {
        // In X8R8G8B8 red sits in bits 16 to 23, and the casts drop what lies above each byte:
        // 0x00FF8040 gives FF, 80, 40.
        const DOKA::u32 p = bitmap.GetPixel(x, y);
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
      }
    int size = 0;
    unsigned char* png = stbi_write_png_to_mem(rgb.data(), bitmap.GetWidth() * 3, bitmap.GetWidth(),
                                               bitmap.GetHeight(), 3, &size);
    if (!png) {
      std::fprintf(stderr, "apftool: the picture cannot be encoded\n");
      status = 1;
    } else if (!ToolOutput::WriteFile("apftool", argv[4], png, std::size_t(size))) {
      status = 1;
    }
    // The encoder's buffer belongs to the caller; freeing null after a failed encoding does
    // nothing.
    STBIW_FREE(png);
  }
  delete font;
  KOB::FS::ClearRoot();
  return status;
}

// The count is tested before argv[1] is compared, and a help switch counts only as the sole
// argument.
int Run(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")))
    return Usage(true);
  if (argc < 2) return Usage();
  if (!std::strcmp(argv[1], "build")) return Build(argc, argv);
  if (!std::strcmp(argv[1], "render")) return Render(argc, argv);
  return Usage();
}

}  // namespace

// Run returns its status instead of exiting, so that Finish can still flush standard output and
// turn a 0 into 1 when that fails.
int main(int argc, char** argv) {
  ToolOutput::HoldStandardStreams();
  return ToolOutput::Finish("apftool", Run(argc, argv));
}
