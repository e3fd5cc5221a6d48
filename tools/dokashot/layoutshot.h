// The layout mode of the screenshot tool: a layout file built as a dialog on the memory
// terminal's desktop, optionally driven by replayed input, painted or listed object by object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace DokaShot {

struct LayoutOptions {
  const char* layout = nullptr;
  const char* events = nullptr;  // the input to replay, or null
  int width = 800, height = 600;
  bool dump = false;  // list the objects on standard output instead of painting
  // Further folders mounted over the working folder and the layout's own folder, the last
  // given first; none given: "build/game" when it exists (the game folder scripts/run.sh fills
  // with the pictures and fonts).
  std::vector<std::string> data;
};

// The folder mounted when no data folder is given, relative to the working folder.
extern const char kDefaultDataFolder[];

// "WxH" with both from 1 to 4096.
bool ParseSize(const char* text, int& width, int& height);

// Builds the layout. In dump mode prints the object list (or "error: FILE: FAULT") and returns the
// exit code; otherwise fills bgra with the painted screen (blue, green, red, alpha; rows top to
// bottom) and returns 0, or reports on standard error and returns 1.
int RunLayout(const LayoutOptions& options, std::vector<std::uint8_t>& bgra);

}  // namespace DokaShot
