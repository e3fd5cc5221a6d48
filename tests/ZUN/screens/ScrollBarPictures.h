// The scroll bar's pictures (arrows, track, thumb) as the data build draws them from the sample
// gallery's art, by their paths in a game folder; made once for the test program, empty when the
// art tool fails.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace ZUNTest {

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
