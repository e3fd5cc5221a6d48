// The game folder the build makes (cmake/GameFolder.cmake) for the program that
// zun_use_game_folder gave one: the full game folder, or the sample data with its realms' grid
// files.
#pragma once
#include <filesystem>
#include <system_error>

namespace ZUNTest {

inline std::filesystem::path BuiltGameFolder() { return ZUN_GAME_FOLDER; }

// A private writable copy of that folder as TO (its parents made); false when it cannot be made.
inline bool CopyBuiltGameFolder(const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_directories(to.parent_path(), ec);
  std::filesystem::copy(BuiltGameFolder(), to, std::filesystem::copy_options::recursive, ec);
  return !ec;
}

}  // namespace ZUNTest
