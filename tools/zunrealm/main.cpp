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

#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfCosts.h"
#include "realmFiles.h"
#include "toolInput.h"
#include "toolOutput.h"

namespace {

using KOB::s32;
using KOB::u16;
using KOB::u32;
using RealmTool::GridFile;
using TAZ::Terrain;

// 257 samples on a side enclose 256 lattice steps. Each command allocates its terrain with this
// count, so it also fixes the grid sizes written to disk.
constexpr s32 kRealmSamples = 257;

// Thrown by Fail and caught by type in Run, which prints message and returns code as the exit
// status: 2 where the command line has the wrong form, 1 for bad values or files.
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

// Both bounds are inclusive. With 0 to 65535, "65535" is returned, while "65536", "12x" and an
// empty word all end in Fail with the allowed range in the message.
s32 Number(const char* text, const char* what, s32 lo, s32 hi) {
  s32 v;
  // ParseInt has to be tested first, because v holds no value until it succeeds.
  if (!RealmTool::ParseInt(text, v) || v < lo || v > hi)
    Fail(std::string("bad ") + what + " '" + text + "' (a whole number from " +
         std::to_string(lo) + " to " + std::to_string(hi) + ")");
  return v;
}

// An input named by its fault before it is read: "PATH: no such file", "PATH: is empty, ...".
void RequireInput(const std::string& fsPath, const char* what,
                  ToolInput::Want want = ToolInput::Want::NonEmptyFile) {
  const std::string shown = RealmTool::Shown(fsPath);
  const std::string fault = ToolInput::Fault(shown, what, want);
  if (!fault.empty()) Fail(shown + ": " + fault);
}

// The folder is checked before its files, so a mistyped folder is reported as such and not as a
// missing realm.terrain. All four grids must exist, even for a command that reads fewer.
void RequireRealm(const std::string& folder) {
  RequireInput(RealmTool::Path(folder), "a realm folder", ToolInput::Want::Folder);
  const std::string missing = RealmTool::MissingGridMessage(folder);
  if (!missing.empty()) Fail(missing);
}

using GridLoad = void (Terrain::*)(const char*);
using GridSave = void (*)(const char*, u32, const void*);

// One grid file of the folder into the terrain; a failure names the file.
void LoadGrid(Terrain& t, GridLoad load, const std::string& folder, const char* name) {
  const std::string path = GridFile(folder, name);
  RequireInput(path, "a grid file");
  // OnFile turns whatever the loader throws into one error that names this path.
  RealmTool::OnFile(path, [&] { (t.*load)(path.c_str()); });
}

// The save function picks the format: Terrain::SaveGridRaw or Terrain::SaveGrid, which share a
// signature. bytes must be the size of the grid passed with it.
void SaveGrid(GridSave save, const std::string& path, u32 bytes, const void* grid) {
  RealmTool::OnOutput(path, [&] { save(path.c_str(), bytes, grid); });
}

// The four grids as stored, without recomputing passability.
void LoadGrids(Terrain& t, const std::string& folder) {
  RequireRealm(folder);
  // The grids get their size here, before the first loader runs.
  t.Allocate(kRealmSamples);
  LoadGrid(t, &Terrain::LoadHeights, folder, "realm.terrain");
  LoadGrid(t, &Terrain::LoadWater, folder, "realm.water");
  LoadGrid(t, &Terrain::LoadTypes, folder, "realm.type");
  LoadGrid(t, &Terrain::LoadRoads, folder, "realm.road");
}

// Takes the folder as typed on the command line; MakeFolder wants the converted form, so the
// conversion happens here.
void EnsureFolder(const std::string& folder) { RealmTool::MakeFolder(RealmTool::Path(folder)); }

// Points on the map: heights from 0 to the world size (the last samples stand on its edge),
// pass cells below it.
void RequireOnMap(const std::vector<KOB::Point>& points, s32 end) {
  for (const KOB::Point& p : points)
    if (p.x < 0 || p.y < 0 || p.x > end || p.y > end)
      Fail("point " + std::to_string(p.x) + " " + std::to_string(p.y) + " is off the map (0 to " +
           std::to_string(end) + ")");
}
// Steps are counted, not samples: with a lattice of 400 units this is 256 * 400 = 102400, the
// coordinate of the last sample. Using 257 would put the edge one step too far out.
constexpr s32 kWorldSize = (kRealmSamples - 1) * Terrain::kLattice;

void New(const std::vector<const char*>& a) {
  if (a.size() < 1 || a.size() > 2) Fail(kUsage, 2);
  const s32 height = a.size() == 2 ? Number(a[1], "HEIGHT", 0, 65535) : 0;
  EnsureFolder(a[0]);
  Terrain t;
  t.Allocate(kRealmSamples);
  // Only the heights are filled; the other grids are written as Allocate left them. The range
  // given to Number makes the cast to 16 bits lossless.
  for (u32 k = 0; k < u32(kRealmSamples * kRealmSamples); ++k) t.GetHeights()[k] = u16(height);
  SaveGrid(Terrain::SaveGridRaw, GridFile(a[0], "realm.terrain"), t.HeightBytes(), t.GetHeights());
  SaveGrid(Terrain::SaveGridRaw, GridFile(a[0], "realm.water"), t.HeightBytes(), t.GetWater());
  SaveGrid(Terrain::SaveGridRaw, GridFile(a[0], "realm.type"), t.TypeBytes(), t.GetBaseTypes());
  // The road file is the pass grid, since a road class is kept in bits of the pass cell.
  SaveGrid(Terrain::SaveGridRaw, GridFile(a[0], "realm.road"), t.PassBytes(), t.GetPassGrid());
}

void ImportRaw(const std::vector<const char*>& a) {
  if (a.size() != 4) Fail(kUsage, 2);
  const s32 lo = Number(a[1], "MIN", 0, 65535), hi = Number(a[2], "MAX", 0, 65535);
  const std::string folder = RealmTool::Path(a[3]);
  u32 attributes = 0;
  // Unlike New, this command expects the folder to exist already, and finds out before it reads
  // the RAW file.
  RealmTool::OnFile(folder, [&] { attributes = KOB::FS::GetAttributes(folder.c_str()); });
  if (!(attributes & KOB::FS::ATTR_FOLDER)) Fail(RealmTool::Shown(folder) + ": not a folder");
  Terrain t;
  t.Allocate(kRealmSamples);
  const std::string raw = RealmTool::Path(a[0]);
  RequireInput(raw, "a RAW height map");
  RealmTool::OnFile(raw, [&] { t.ImportHeightMap(raw.c_str(), lo, hi); });
  // Only the heights are replaced. The folder's water, type and road files stay as they are, and
  // RequireRealm will still ask for them in later commands.
  SaveGrid(Terrain::SaveGridRaw, GridFile(a[3], "realm.terrain"), t.HeightBytes(), t.GetHeights());
}

void Height(const std::vector<const char*>& a) {
  // A folder plus whole pairs makes an odd count: 3 words for one point, 5 for two.
  if (a.size() < 3 || a.size() % 2 != 1) Fail(kUsage, 2);
  std::vector<KOB::Point> points;
  // Any 32-bit value is let through here so that an off-map point gets the message of
  // RequireOnMap, which shows both coordinates and the map's limit.
  for (size_t k = 1; k < a.size(); k += 2)
    points.emplace_back(Number(a[k], "X", INT32_MIN, INT32_MAX),
                        Number(a[k + 1], "Y", INT32_MIN, INT32_MAX));
  RequireOnMap(points, kWorldSize);
  RequireRealm(a[0]);
  Terrain t;
  t.Allocate(kRealmSamples);
  LoadGrid(t, &Terrain::LoadHeights, a[0], "realm.terrain");
  LoadGrid(t, &Terrain::LoadWater, a[0], "realm.water");
  for (const KOB::Point& p : points) std::printf("%u %u\n", t.GetHeight(p), t.GetWaterHeight(p));
}

// ToolConstants receives just a name and a place for the value, so the thresholds reach it through
// these globals. PassOptions must set them before CreateTerrain recomputes passability.
s32 g_Slope = 45;
s32 g_Water = 0;

// The comma expression stores the threshold and then returns true. For another name the result is
// false and value is left untouched.
bool ToolConstants(const char* name, s32& value) {
  if (std::strcmp(name, "MaxPassableTerrainSlope") == 0) return value = g_Slope, true;
  if (std::strcmp(name, "MaxPassableWaterDepth") == 0) return value = g_Water, true;
  return false;
}

// Reads "--slope DEG" and "--water DEPTH" from a[from] on.
void PassOptions(const std::vector<const char*>& a, size_t from) {
  // Options come in pairs of name and value. If one is repeated, the last value wins.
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
  // The lookup is installed before the recompute, so the two thresholds asked for there come from
  // the options.
  TAZ::SetRuleConstantLookup(ToolConstants);
  LoadGrids(t, folder);
  const KOB::Box whole = t.WholeMap();
  t.RecomputePassability(whole);
  t.InvalidatePassability(whole);
}

void Pass(const std::vector<const char*>& a) {
  if (a.size() < 2) Fail(kUsage, 2);
  // FOLDER and OUT take the first two places, so options start at index 2.
  PassOptions(a, 2);
  Terrain t;
  CreateTerrain(t, a[0]);
  SaveGrid(Terrain::SaveGridRaw, RealmTool::Path(a[1]), t.PassBytes(), t.GetPassGrid());
}

void Path(const std::vector<const char*>& a) {
  size_t options = a.size();
  // The first word starting with two dashes ends the points. A negative coordinate such as -5 has
  // one dash and still counts as a point. Without options, the index stays at a.size() and
  // PassOptions has nothing to read.
  for (size_t k = 0; k < a.size(); ++k)
    if (std::strncmp(a[k], "--", 2) == 0) {
      options = k;
      break;
    }
  // Three leading words, a start and at least one goal make 7. Each further goal adds 2, so 9
  // passes, while 8 leaves half a point and is refused.
  if (options < 7 || (options - 3) % 2 != 0) Fail(kUsage, 2);
  PassOptions(a, options);
  const s32 stat = Number(a[2], "STAT", 0, TAZ::PathCosts::kStats - 1);
  std::vector<KOB::Point> points;
  for (size_t k = 3; k < options; k += 2)
    points.emplace_back(Number(a[k], "X", INT32_MIN, INT32_MAX),
                        Number(a[k + 1], "Y", INT32_MIN, INT32_MAX));
  // The limit is one less than for heights: 102399 is the last coordinate with a pass cell under
  // it.
  RequireOnMap(points, kWorldSize - 1);
  const std::string ini = RealmTool::Path(a[1]);
  RequireInput(ini, "a path-cost file");
  KOB::RCPtr<KOB::IIni> costs;
  // This copy of the costs serves only the checks below; the pathfinder is given the file's path.
  KOB::LoadIni(costs, ini.c_str());
  if (!costs) Fail(RealmTool::Shown(ini) + ": cannot be read as a path-cost file");
  const std::string section = "stat" + std::to_string(stat);
  if (!costs->HasSection(section.c_str()))
    Fail(RealmTool::Shown(ini) + ": has no [" + section + "], so no stat " + std::to_string(stat) +
         " (a path-cost file cut short, or of another kind)");
  auto terrain = std::make_unique<Terrain>();
  CreateTerrain(*terrain, a[0]);
  TAZ::Realm realm(a[0]);
  // Ownership moves to the realm, and the local pointer is null from here on.
  realm.SetTerrain(std::move(terrain));
  // The pathfinder is handed a pointer to realm. Realm is declared first and so destroyed after
  // it; keep that order.
  TAZ::AStarPathfinder pathfinder(&realm, ini.c_str());
  TAZ::PathParams params;
  params.stepLength = 120;
  params.stepTime = 500;
  params.stat = stat;
  // The first point is the start, and the rest form a half-open range of goals.
  std::unique_ptr<TAZ::IPath> path(
      pathfinder.FindPath(points[0], points.data() + 1, points.data() + points.size(), params));
  // Finding no path is an answer, not an error: it goes to stdout and the exit status stays 0.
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
  // All grids are loaded before the output folder is made, so a bad input leaves no new folder
  // behind. Passability is not recomputed.
  LoadGrids(t, a[0]);
  EnsureFolder(a[1]);
  SaveGrid(Terrain::SaveGrid, GridFile(a[1], "realm.terrain"), t.HeightBytes(), t.GetHeights());
  SaveGrid(Terrain::SaveGrid, GridFile(a[1], "realm.water"), t.HeightBytes(), t.GetWater());
  SaveGrid(Terrain::SaveGrid, GridFile(a[1], "realm.type"), t.TypeBytes(), t.GetBaseTypes());
  SaveGrid(Terrain::SaveGrid, GridFile(a[1], "realm.road"), t.PassBytes(), t.GetPassGrid());
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  const std::string command = argv[1];
  if (argc == 2 && (command == "--help" || command == "-h")) {
    std::printf("%s\n", kUsage);
    return 0;
  }
  // The program name and the command are dropped, so index 0 in each command is its first operand.
  const std::vector<const char*> args(argv + 2, argv + argc);
  int status = 0;
  try {
    // Mounting comes before the commands, whose paths are relative to the mounted root, and inside
    // the try so that its failure is reported too.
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
  // Success and handled failures both arrive here, after the command's own terrain and file
  // objects have been destroyed.
  RealmTool::Unmount();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // This comes before Run, which writes to both streams; Finish then receives the status Run
  // returned.
  ToolOutput::HoldStandardStreams();
  return ToolOutput::Finish("zunrealm", Run(argc, argv));
}
