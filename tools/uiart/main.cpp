// uiart: draws the interface's sample pictures from a description (see artDesc.h) and writes
// each as a 24-bit BMP named after it.
//   uiart DESCRIPTION FOLDER     writes NAME.bmp for every picture into the folder
//   uiart --list DESCRIPTION     prints each picture's name, size and cells
// A fault in the description is one line on standard error, "uiart: FILE(LINE): reason", and
// exit code 1; nothing is written then.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolInput.h"
#include "toolOutput.h"
#include "artDesc.h"

namespace {

const char* kUsage =
    "usage: uiart DESCRIPTION FOLDER\n"
    "       uiart --list DESCRIPTION\n"
    "Draws the pictures of DESCRIPTION and writes each as FOLDER/NAME.bmp (24-bit), or lists\n"
    "their names, sizes and cells. The description's statements:\n"
    "  colour NAME #RRGGBB                a named colour\n"
    "  picture NAME WIDTH HEIGHT ... end  a picture (at most 2048 on a side)\n"
    "  strip COLUMNS [ROWS]               later operations draw into every cell\n"
    "  vary NAME V...  varyrow NAME V...  values per column or row, used as $NAME\n"
    "  when col=I,J row=I,J OP ...        an operation in some cells only\n"
    "Operations: fill C; rect|frame X Y W H C; pixel X Y C; line X0 Y0 X1 Y1 C;\n"
    "  bevel raised|sunken X Y W H LIGHT DARK [DEPTH]; gradient h|v X Y W H FROM TO;\n"
    "  round|roundframe|corners X Y W H R C; arrow up|down|left|right X Y W H C;\n"
    "  check X Y W H C; speckle X Y W H C PERMILLE SEED; text X Y C \"TEXT\";\n"
    "  label X Y W H C \"TEXT\". Numbers may add and subtract $variables; $w $h $col $row\n"
    "  are the cell's size and place.\n";

// Reads the whole file in binary mode, so line ends and all other bytes reach the parser as
// stored. A false result leaves the message to the caller.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Growing the string can throw, for instance when memory runs out; catching it here turns that
  // into the same plain failure as a file that does not open.
  try {
    text.assign(std::istreambuf_iterator<char>(in), {});
  } catch (const std::exception&) {
    return false;
  }
  return !in.bad();
}

// Works in memory only: the pictures are filled from the description and nothing is written to
// disk, so both modes of Run can share it. The path is checked before ReadFile because opening a
// FIFO would wait for a writer.
bool Draw(const std::string& path, std::vector<UiArt::Picture>& pictures) {
  std::string text;
  if (!ToolInput::Check("uiart", path, "an art description")) return false;
  if (!ReadFile(path, text)) {
    std::fprintf(stderr, "uiart: %s: cannot be read\n", path.c_str());
    return false;
  }
  // An empty string means no objection. This comes before parsing, so its message carries the path
  // but no line number.
  if (const std::string cut = ToolInput::CutInsideLine(text); !cut.empty()) {
    std::fprintf(stderr, "uiart: %s: %s\n", path.c_str(), cut.c_str());
    return false;
  }
  UiArt::ArtError error;
  if (!UiArt::ReadArt(text, pictures, error)) {
    std::fprintf(stderr, "uiart: %s(%d): %s\n", path.c_str(), error.line, error.message.c_str());
    return false;
  }
  // A description can parse without error and still yield nothing; failing here gives exit code 1
  // instead of a silent success.
  if (pictures.empty()) {
    std::fprintf(stderr, "uiart: %s: describes no picture\n", path.c_str());
    return false;
  }
  return true;
}

// Returns 0 on success, 1 when reading, drawing or writing fails, and 2 for a wrong number of
// arguments.
int Run(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<UiArt::Picture> pictures;
  if (std::strcmp(argv[1], "--list") == 0) {
    if (!Draw(argv[2], pictures)) return 1;
    // Cell size is derived by division, so columns and rows must not be zero: a 64 by 16 picture
    // of 4 columns and 1 row prints "64x16 cells 4x1 of 16x16".
    for (const UiArt::Picture& p : pictures)
      std::printf("%s.bmp %dx%d cells %dx%d of %dx%d\n", p.name.c_str(), p.width, p.height, p.columns, p.rows,
                  p.width / p.columns, p.height / p.rows);
    return 0;
  }
  // Every picture is drawn before the folder is made, so a faulty description leaves no folder
  // behind.
  if (!Draw(argv[1], pictures)) return 1;
  const std::filesystem::path folder = argv[2];
  if (!ToolOutput::MakeFolder("uiart", folder.string())) return 1;
  // The first failed write ends the run; pictures written before it stay in the folder.
  for (const UiArt::Picture& p : pictures) {
    const std::string bytes = UiArt::EncodeBMP(p);
    if (!ToolOutput::WriteFile("uiart", (folder / (p.name + ".bmp")).string(), bytes.data(), bytes.size()))
      return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ToolOutput::HoldStandardStreams();
  return ToolOutput::Finish("uiart", Run(argc, argv));
}
