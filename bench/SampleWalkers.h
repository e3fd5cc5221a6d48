// The sample world's benchmarks: the program folder that scripts/run.sh prepares (ZUN_BENCH_GAME
// names it) and the walkers they add round the world's four houses.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ZUNBench {

// The walkers a benchmark puts on the sample world, its own four among them.
inline constexpr int kWalkers = 1000;
inline constexpr int kSampleWalkers = 4;

// The folder ZUN_BENCH_GAME names when its sample realm has its grid files; empty otherwise.
inline std::string PreparedGameFolder() {
  const char* game = std::getenv("ZUN_BENCH_GAME");
  if (!game || !std::filesystem::exists(std::string(game) + "/Missions/Sample/Sample/realm.terrain"))
    return {};
  return game;
}

// A script for TAZSC::RunScriptFile that places count walkers in rows of 40 south of the houses,
// each at home in the nearest house (the walk script books its goods there) and walking by the
// sample world's walk script.
inline std::string PlaceWalkersScript(int count) {
  return ":void main() { int i; object u; point at; i = 0; while (i < " + std::to_string(count) +
         ") { at = Point(44000 + (i % 40) * 200, 50800 - (i / 40) * 200);"
         " u = realm().PlaceObject(\"Unit\", esWalk, at, 0, 100);"
         " u.home = realm().FindNearest(\"House\", at, 20000);"
         " u.RunScript(\"walk\", \"Missions/Sample/Sample/walk.vqs\"); i += 1; } }";
}

}  // namespace ZUNBench
