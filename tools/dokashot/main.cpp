// dokashot --demo OUT.png                                 the interface demo desktop
// dokashot LAYOUT.ini OUT.png [--size WxH] [--input EVENTS] [--data DIR]...
//                                                          a layout file built as a dialog
// dokashot --dump LAYOUT.ini [--size WxH] [--data DIR]...  the objects such a layout builds
#include <cstdio>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "demo.h"
#include "layoutshot.h"
#include "toolOutput.h"

namespace {

// Turns the command line into a PNG file or an object listing. Run chooses between the demo and a
// layout, and both picture paths end in WritePng, while a dump stops with the listing's own exit
// code. The pixels travel as one vector of four-byte blue, green, red, alpha groups, handed over
// by value. Exit codes built here are 0 for success, 1 for work that failed and 2 for a wrong
// call.
const char kUsage[] =
    "usage: dokashot --demo OUT.png\n"
    "       dokashot LAYOUT.ini OUT.png [--size WxH] [--input EVENTS] [--data DIR]...\n"
    "       dokashot --dump LAYOUT.ini [--size WxH] [--data DIR]...\n"
    "\n"
    "--demo paints the interface demo desktop (320x240). A layout file is built as a dialog on\n"
    "a desktop of the given size (default 800x600); its dialog section is the file name up to\n"
    "its first '.'. Files (the layout, templates, pictures, fonts) are read through the working\n"
    "folder, the layout's own folder and each --data DIR, a later folder first; letter case is\n"
    "ignored as the game ignores it, so \"data/doka/X.ini\" finds DIR/Data/doka/X.ini. Without\n"
    "--data, build/game is mounted when it exists (scripts/run.sh draws the pictures and makes\n"
    "the fonts there).\n"
    "\n"
    "--dump prints one line per object in creation order,\n"
    "  TYPE ID X Y W H STYLE \"TEXT\"\n"
    "(type name as the type table spells it, decimal id, rectangle relative to the parent,\n"
    "style word in hexadecimal, the Text key with \\\" and \\\\ escaped), then \"N objects\";\n"
    "a layout that fails ends with \"error: FILE: WHAT IS WRONG\" and exit code 1 (the picture\n"
    "mode says the same on standard error and writes nothing). Objects listed in the\n"
    "file without a section of their own are left out, as the game leaves them out, and named\n"
    "in a line before the count (\"warning: ...: NAME, ...\"); only for the layouts the game\n"
    "cannot do without (the main menu, the in-game interface) is that an error. A layout that\n"
    "lacks controls the game's code expects of a file of its name says so in a line before the\n"
    "count (\"FILE lacks the controls ID ... that the game expects\") and exits with 1.\n"
    "\n"
    "EVENTS is replayed before painting, one event a line (# starts a comment):\n"
    "  move X Y        the pointer moves to X, Y (desktop pixels)\n"
    "  down [BUTTON]   left (default), right or middle button pressed at the pointer\n"
    "  up [BUTTON]     the button released\n"
    "  key NAME        a key pressed and released: a character, a name (RETURN, ESCAPE,\n"
    "                  TAB, ...) or a virtual-key number\n"
    "  text TEXT       the rest of the line typed as characters\n"
    "  wait MS         MS milliseconds pass\n";

// Asked for: on standard output, exit code 0; after a wrong call: on standard error, 2.
int Usage(bool asked = false) {
  std::fputs(kUsage, asked ? stdout : stderr);
  return asked ? 0 : 2;
}

// Takes the pixels by value because it reorders them in place: a group 10, 20, 30, 255 becomes 30,
// 20, 10, 255, the red-first order the PNG encoder expects. The picture is encoded in memory
// first, so a failed encoding never touches the output path.
bool WritePng(const char* path, int width, int height, std::vector<std::uint8_t> pixels) {
  // Adding to i, rather than subtracting from size(), keeps the bound right for an empty vector,
  // where an unsigned size() - 3 would wrap.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  int size = 0;
  // The encoder gets no buffer length and reads width * height * 4 bytes, 1,920,000 for 800x600,
  // so a vector of another size must not reach it. A mismatch takes the same error path as a
  // failed encoding.
  unsigned char* png = pixels.size() != std::size_t(width) * std::size_t(height) * 4
                           ? nullptr
                           : stbi_write_png_to_mem(pixels.data(), width * 4, width, height, 4, &size);
  if (!png) {
    std::fprintf(stderr, "dokashot: the picture for %s cannot be encoded\n", path);
    return false;
  }
  const bool written = ToolOutput::WriteFile("dokashot", path, png, std::size_t(size));
  // The encoder allocated the buffer, so its own macro releases it, whether or not the write
  // succeeded.
  STBIW_FREE(png);
  return written;
}

int Demo(const char* out) {
  DOKADemo::CDemo demo;
  // A result that tests true is the failure, and it prints as its text.
  if (DOKA::Result r = demo.Run()) {
    std::fprintf(stderr, "dokashot: the demo failed: %s\n", r);
    return 1;
  }
  return WritePng(out, DOKADemo::CDemo::kWidth, DOKADemo::CDemo::kHeight, demo.ScreenBGRA()) ? 0 : 1;
}

// A lone "-" or a name such as "-x" is not an option and counts as a file name; the && keeps an
// empty argument from being read past its end.
bool IsOption(const char* arg) { return arg[0] == '-' && arg[1] == '-'; }

// One pass over the arguments, with options and file names in any order: the first bare name is
// the layout, the second the picture. Needs argc of at least 2, which Run ensures.
int Layout(int argc, char** argv) {
  DokaShot::LayoutOptions options;
  const char* out = nullptr;
  int i = 1;
  // The dump switch counts only as the first argument; later on it falls through to the usage text
  // like an unknown option.
  if (!std::strcmp(argv[1], "--dump")) {
    options.dump = true;
    ++i;
  }
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    // An option that comes last, without its value, fails this test and ends at IsOption below,
    // which prints the usage.
    if (!std::strcmp(arg, "--size") && i + 1 < argc) {
      if (!DokaShot::ParseSize(argv[++i], options.width, options.height)) {
        std::fprintf(stderr, "dokashot: bad size \"%s\" (WxH, 1 to 4096 each)\n", argv[i]);
        return 2;
      }
    } else if (!std::strcmp(arg, "--input") && i + 1 < argc && !options.dump) {
      options.events = argv[++i];
    } else if (!std::strcmp(arg, "--data") && i + 1 < argc) {
      options.data.push_back(argv[++i]);
    } else if (IsOption(arg)) {
      return Usage();
    } else if (!options.layout) {
      options.layout = arg;
    } else if (!out && !options.dump) {
      out = arg;
    } else {
      // Reached by a third bare name, or by a second one in dump mode, which writes no picture.
      return Usage();
    }
  }
  if (!options.layout || (!options.dump && !out)) return Usage();
  std::vector<std::uint8_t> pixels;
  const int status = DokaShot::RunLayout(options, pixels);
  // A dump leaves no picture to write, and a failed run has already been reported by RunLayout.
  if (status || options.dump) return status;
  return WritePng(out, options.width, options.height, std::move(pixels)) ? 0 : 1;
}

int Run(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage(true);
  // Has to come before the lines below, which read argv[1].
  if (argc < 2) return Usage();
  if (!std::strcmp(argv[1], "--demo")) return argc == 3 ? Demo(argv[2]) : Usage();
  return Layout(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  ToolOutput::HoldStandardStreams();
  // Run is an argument here, so all its work is over before Finish starts; the process exits with
  // what Finish returns.
  return ToolOutput::Finish("dokashot", Run(argc, argv));
}
