// The scroll bar's pictures (arrows, track, thumb) as the data build draws them from the sample
// gallery's art, by their paths in a game folder; made once for the test program, empty when the
// art tool fails. Also the strokes of the mouse that move a vertical bar.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "DOKA/uiScroll.h"

namespace ZUNTest {

// How the player moves a vertical bar down: its down arrow, the track below the thumb, the thumb
// dragged.
enum class ScrollMove { Arrow, Track, Drag };

// Each way, with its name for a test's trace.
struct NamedScrollMove {
  const char* name;
  ScrollMove move;
};
inline constexpr NamedScrollMove kScrollMoves[] = {
    {"arrow", ScrollMove::Arrow}, {"track", ScrollMove::Track}, {"thumb", ScrollMove::Drag}};

// A press at (x0, y0) released at (x1, y1).
struct ScrollStroke {
  int x0, y0, x1, y1;
};

// The stroke that moves `bar` down by `move`; a dragged thumb is released at `dragTo`.
inline ScrollStroke StrokeFor(ScrollMove move, const DOKA::CUIScroll& bar,
                              const DOKA::CWindow& downArrow, int dragTo) {
  const DOKA::Rect b = bar.Bounds();
  const int x = (b.left + b.right) / 2;
  switch (move) {
    case ScrollMove::Arrow: {
      const DOKA::Rect r = downArrow.Bounds();
      const int ax = (r.left + r.right) / 2, ay = (r.top + r.bottom) / 2;
      return {ax, ay, ax, ay};
    }
    case ScrollMove::Track:
      return {x, b.bottom - 2, x, b.bottom - 2};
    case ScrollMove::Drag:
      break;
  }
  const int y = bar.GetThumbPos() + 20;  // the middle of the 40-pixel thumb
  return {x, y, x, dragTo};
}

inline const std::vector<std::pair<std::string, std::string>>& ScrollBarPictures() {
  static const std::vector<std::pair<std::string, std::string>> pictures = [] {
    namespace fsys = std::filesystem;
    std::vector<std::pair<std::string, std::string>> out;
    const fsys::path folder =
        fsys::temp_directory_path() / ("zun-scrollbar-art-" + std::to_string(::getpid()));
    fsys::create_directories(folder);
    const std::string command = std::string(ZUN_UIART) + " " + ZUN_SAMPLE_DATA +
                                "/Data/doka/art/gallery.art " + folder.string() + " >/dev/null";
    if (std::system(command.c_str()) == 0)
      for (const char* name : {"arrow_up.bmp", "arrow_down.bmp", "vtrack.bmp", "vthumb.bmp"}) {
        std::ifstream in(folder / name, std::ios::binary);
        out.emplace_back(std::string("Data/doka/Images/") + name,
                         std::string(std::istreambuf_iterator<char>(in), {}));
      }
    fsys::remove_all(folder);
    return out;
  }();
  return pictures;
}

}  // namespace ZUNTest
