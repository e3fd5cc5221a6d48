// zunrealm: makes sample realms and inspects them.
//   zunrealm new FOLDER [HEIGHT]
//   zunrealm import-raw RAW MIN MAX FOLDER
//   zunrealm height FOLDER X Y [X Y ...]
//   zunrealm pass FOLDER OUT [--slope DEG] [--water DEPTH]
//   zunrealm save FOLDER OUT_FOLDER
//   zunrealm path FOLDER PATHFIND_INI STAT SX SY GX GY [GX GY ...] [--slope DEG] [--water DEPTH]
// Errors: one line on stderr and a non-zero exit.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfAStar.h"
#include "realmFiles.h"

namespace {

using KOB::s32;
using KOB::u16;
using KOB::u32;
using RealmTool::GridFile;
using TAZ::Terrain;

constexpr s32 kRealmSamples = 257;

struct Failure {
  std::string message;
  int code = 1;
};

[[noreturn]] void Fail(const std::string& message, int code = 1) { throw Failure{message, code}; }

const char kUsage[] =
    "usage: zunrealm new FOLDER [HEIGHT] | import-raw RAW MIN MAX FOLDER | "
    "height FOLDER X Y [X Y ...] | pass FOLDER OUT [--slope DEG] [--water DEPTH] | "
    "save FOLDER OUT_FOLDER | "
    "path FOLDER PATHFIND_INI STAT SX SY GX GY [GX GY ...] [--slope DEG] [--water DEPTH]";

s32 Number(const char* text, const char* what, s32 lo, s32 hi) {
  s32 v;
  if (!RealmTool::ParseInt(text, v) || v < lo || v > hi)
    Fail(std::string("bad ") + what + " '" + text + "' (a whole number from " +
         std::to_string(lo) + " to " + std::to_string(hi) + ")");
  return v;
}

void RequireRealm(const std::string& folder) {
  const std::string missing = RealmTool::MissingGridMessage(folder);
  if (!missing.empty()) Fail(missing);
}

// The four grids as stored, without recomputing passability.
void LoadGrids(Terrain& t, const std::string& folder) {
  RequireRealm(folder);
  t.Allocate(kRealmSamples);
  t.LoadHeights(GridFile(folder, "realm.terrain").c_str());
  t.LoadWater(GridFile(folder, "realm.water").c_str());
  t.LoadTypes(GridFile(folder, "realm.type").c_str());
  t.LoadRoads(GridFile(folder, "realm.road").c_str());
}

void EnsureFolder(const std::string& folder) {
  const std::string f = RealmTool::Path(folder);
  if (f.empty() || KOB::FS::Exists(f.c_str())) return;
  KOB::FS::CreateFolder(f.c_str());
}

void New(const std::vector<const char*>& a) {
  if (a.size() < 1 || a.size() > 2) Fail(kUsage, 2);
  const s32 height = a.size() == 2 ? Number(a[1], "HEIGHT", 0, 65535) : 0;
  EnsureFolder(a[0]);
  Terrain t;
  t.Allocate(kRealmSamples);
  for (u32 k = 0; k < u32(kRealmSamples * kRealmSamples); ++k) t.GetHeights()[k] = u16(height);
  Terrain::SaveGridRaw(GridFile(a[0], "realm.terrain").c_str(), t.HeightBytes(), t.GetHeights());
  Terrain::SaveGridRaw(GridFile(a[0], "realm.water").c_str(), t.HeightBytes(), t.GetWater());
  Terrain::SaveGridRaw(GridFile(a[0], "realm.type").c_str(), t.TypeBytes(), t.GetBaseTypes());
  Terrain::SaveGridRaw(GridFile(a[0], "realm.road").c_str(), t.PassBytes(), t.GetPassGrid());
}

void ImportRaw(const std::vector<const char*>& a) {
  if (a.size() != 4) Fail(kUsage, 2);
  const s32 lo = Number(a[1], "MIN", 0, 65535), hi = Number(a[2], "MAX", 0, 65535);
  const std::string folder = RealmTool::Path(a[3]);
  if (!(KOB::FS::GetAttributes(folder.c_str()) & KOB::FS::ATTR_FOLDER))
    Fail(std::string("not a folder: ") + a[3]);
  Terrain t;
  t.Allocate(kRealmSamples);
  t.ImportHeightMap(RealmTool::Path(a[0]).c_str(), lo, hi);
  t.SaveHeightsRaw(GridFile(a[3], "realm.terrain").c_str());
}

void Height(const std::vector<const char*>& a) {
  if (a.size() < 3 || a.size() % 2 != 1) Fail(kUsage, 2);
  std::vector<KOB::Point> points;
  for (size_t k = 1; k < a.size(); k += 2)
    points.emplace_back(Number(a[k], "X", INT32_MIN, INT32_MAX),
                        Number(a[k + 1], "Y", INT32_MIN, INT32_MAX));
  RequireRealm(a[0]);
  Terrain t;
  t.Allocate(kRealmSamples);
  t.LoadHeights(GridFile(a[0], "realm.terrain").c_str());
  t.LoadWater(GridFile(a[0], "realm.water").c_str());
  for (const KOB::Point& p : points) std::printf("%u %u\n", t.GetHeight(p), t.GetWaterHeight(p));
}

s32 g_Slope = 45;
s32 g_Water = 0;

bool ToolConstants(const char* name, s32& value) {
  if (std::strcmp(name, "MaxPassableTerrainSlope") == 0) return value = g_Slope, true;
  if (std::strcmp(name, "MaxPassableWaterDepth") == 0) return value = g_Water, true;
  return false;
}

// Reads "--slope DEG" and "--water DEPTH" from a[from] on.
void PassOptions(const std::vector<const char*>& a, size_t from) {
  for (size_t k = from; k < a.size(); k += 2) {
    if (k + 1 >= a.size()) Fail(kUsage, 2);
    if (std::strcmp(a[k], "--slope") == 0)
      g_Slope = Number(a[k + 1], "DEG", INT32_MIN, INT32_MAX);
    else if (std::strcmp(a[k], "--water") == 0)
      g_Water = Number(a[k + 1], "DEPTH", INT32_MIN, INT32_MAX);
    else
      Fail(std::string("unknown option ") + a[k], 2);
  }
}

// The grids with passability recomputed under the thresholds of the options.
void CreateTerrain(Terrain& t, const std::string& folder) {
  RequireRealm(folder);
  TAZ::SetRuleConstantLookup(ToolConstants);
  t.Create(kRealmSamples, GridFile(folder, "realm.terrain").c_str(),
           GridFile(folder, "realm.water").c_str(), GridFile(folder, "realm.type").c_str(),
           GridFile(folder, "realm.road").c_str());
}

void Pass(const std::vector<const char*>& a) {
  if (a.size() < 2) Fail(kUsage, 2);
  PassOptions(a, 2);
  Terrain t;
  CreateTerrain(t, a[0]);
  Terrain::SaveGridRaw(RealmTool::Path(a[1]).c_str(), t.PassBytes(), t.GetPassGrid());
}

void Path(const std::vector<const char*>& a) {
  size_t options = a.size();
  for (size_t k = 0; k < a.size(); ++k)
    if (std::strncmp(a[k], "--", 2) == 0) {
      options = k;
      break;
    }
  if (options < 7 || (options - 3) % 2 != 0) Fail(kUsage, 2);
  PassOptions(a, options);
  const s32 stat = Number(a[2], "STAT", INT32_MIN, INT32_MAX);
  std::vector<KOB::Point> points;
  for (size_t k = 3; k < options; k += 2)
    points.emplace_back(Number(a[k], "X", INT32_MIN, INT32_MAX),
                        Number(a[k + 1], "Y", INT32_MIN, INT32_MAX));
  const std::string ini = RealmTool::Path(a[1]);
  if (!KOB::FS::Exists(ini.c_str())) Fail(std::string("cannot read ") + a[1]);
  auto terrain = std::make_unique<Terrain>();
  CreateTerrain(*terrain, a[0]);
  TAZ::Realm realm(a[0]);
  realm.SetTerrain(std::move(terrain));
  TAZ::AStarPathfinder pathfinder(&realm, ini.c_str());
  TAZ::PathParams params;
  params.stepLength = 120;
  params.stepTime = 500;
  params.stat = stat;
  std::unique_ptr<TAZ::IPath> path(
      pathfinder.FindPath(points[0], points.data() + 1, points.data() + points.size(), params));
  if (!path) {
    std::printf("null\n");
    return;
  }
  std::vector<KOB::Point> waypoints;
  bool partial = false;
  path->GetWaypoints(waypoints, partial);
  std::printf("%s %zu\n", partial ? "partial" : "found", waypoints.size());
  for (const KOB::Point& p : waypoints) std::printf("%d %d\n", int(p.x), int(p.y));
}

void Save(const std::vector<const char*>& a) {
  if (a.size() != 2) Fail(kUsage, 2);
  Terrain t;
  LoadGrids(t, a[0]);
  EnsureFolder(a[1]);
  t.SaveHeights(GridFile(a[1], "realm.terrain").c_str());
  t.SaveWater(GridFile(a[1], "realm.water").c_str());
  t.SaveTypes(GridFile(a[1], "realm.type").c_str());
  t.SaveRoads(GridFile(a[1], "realm.road").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  const std::string command = argv[1];
  if (argc == 2 && (command == "--help" || command == "-h")) {
    std::printf("%s\n", kUsage);
    return 0;
  }
  const std::vector<const char*> args(argv + 2, argv + argc);
  int status = 0;
  try {
    RealmTool::MountMachine();
    if (command == "new")
      New(args);
    else if (command == "import-raw")
      ImportRaw(args);
    else if (command == "height")
      Height(args);
    else if (command == "pass")
      Pass(args);
    else if (command == "save")
      Save(args);
    else if (command == "path")
      Path(args);
    else
      Fail("unknown command '" + command + "'; " + kUsage, 2);
  } catch (const Failure& f) {
    std::fprintf(stderr, "zunrealm: %s\n", f.message.c_str());
    status = f.code;
  } catch (...) {
    std::fprintf(stderr, "zunrealm %s: %s\n", command.c_str(),
                 RealmTool::DescribeCurrentException().c_str());
    status = 1;
  }
  RealmTool::Unmount();
  return status;
}
