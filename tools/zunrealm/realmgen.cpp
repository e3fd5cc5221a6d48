// realmgen: shapes a realm of 257 samples from a description and writes its four grid files as
// compressed grid files.
//   realmgen DESCRIPTION OUT_FOLDER
// The description holds one command per line ('#' starts a comment); distances in world units:
//   ground HEIGHT TYPE                     level ground of one terrain type
//   hill X Y INNER OUTER HEIGHT            ground at HEIGHT within INNER, blending out to OUTER
//   lake X Y INNER OUTER FLOOR LEVEL       a basin down to FLOOR, water at LEVEL within OUTER
//   cliff X Y RADIUS HEIGHT                a plateau whose sides rise within one lattice step
//   slopetype X Y RADIUS FLAT STEEP        terrain types by slope
//   type X Y RADIUS TYPE                   one terrain type in a circle
//   road X1 Y1 X2 Y2 RADIUS CLASS          a road along a segment
// Commands apply in order. Errors: one line on stderr and a non-zero exit.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "TAZ/geTerrain.h"
#include "realmFiles.h"

namespace {

using KOB::Point;
using KOB::s32;
using TAZ::Terrain;

struct Command {
  const char* name;
  size_t args;
};
constexpr Command kCommands[] = {{"ground", 2}, {"hill", 5},      {"lake", 6}, {"cliff", 4},
                                 {"slopetype", 5}, {"type", 4}, {"road", 6}};

// Empty when the line was applied, else what is wrong with it.
std::string Apply(Terrain& t, const std::string& line) {
  std::istringstream in(line.substr(0, line.find('#')));
  std::string name;
  if (!(in >> name)) return {};
  const Command* cmd = nullptr;
  for (const Command& c : kCommands)
    if (name == c.name) cmd = &c;
  if (!cmd) return "unknown command '" + name + "'";
  std::vector<s32> v;
  std::string word;
  while (in >> word) {
    s32 n;
    if (!RealmTool::ParseInt(word.c_str(), n)) return "bad number '" + word + "'";
    v.push_back(n);
  }
  if (v.size() != cmd->args)
    return name + " takes " + std::to_string(cmd->args) + " numbers, not " +
           std::to_string(v.size());
  const s32 n = t.GetSamples();
  if (name == "ground") {
    for (s32 k = 0; k < n * n; ++k) t.GetHeights()[k] = KOB::u16(v[0]);
    t.SetTypeCircle(Point(0, 0), 1 << 30, v[1]);
  } else if (name == "hill") {
    t.SetHeightCircle(Point(v[0], v[1]), v[2], v[3], v[4]);
  } else if (name == "lake") {
    t.SetHeightCircle(Point(v[0], v[1]), v[2], v[3], v[4]);
    t.SetWaterCircle(Point(v[0], v[1]), v[3], v[3], v[5]);
  } else if (name == "cliff") {
    t.SetHeightCircle(Point(v[0], v[1]), v[2], v[2] + Terrain::kLattice, v[3]);
  } else if (name == "slopetype") {
    t.SetSlopeTypeCircle(Point(v[0], v[1]), v[2], v[3], v[4]);
  } else if (name == "type") {
    t.SetTypeCircle(Point(v[0], v[1]), v[2], v[3]);
  } else if (name == "road") {
    t.SetRoadSegment(Point(v[0], v[1]), Point(v[2], v[3]), v[4], v[5]);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const char kUsage[] = "usage: realmgen DESCRIPTION OUT_FOLDER\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s", kUsage);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  int status = 0;
  try {
    RealmTool::MountMachine();
    std::string text;
    if (!KOB::FS::ReadTextFile(RealmTool::Path(argv[1]).c_str(), text)) {
      std::fprintf(stderr, "realmgen: cannot read %s\n", argv[1]);
      status = 1;
    } else {
      Terrain t;
      t.Allocate(257);
      std::istringstream lines(text);
      std::string line;
      for (int number = 1; status == 0 && std::getline(lines, line); ++number) {
        const std::string error = Apply(t, line);
        if (!error.empty()) {
          std::fprintf(stderr, "realmgen: %s(%d): %s\n", argv[1], number, error.c_str());
          status = 1;
        }
      }
      if (status == 0) {
        const std::string out = RealmTool::Path(argv[2]);
        if (!KOB::FS::Exists(out.c_str())) KOB::FS::CreateFolder(out.c_str());
        t.SaveHeights(RealmTool::GridFile(argv[2], "realm.terrain").c_str());
        t.SaveWater(RealmTool::GridFile(argv[2], "realm.water").c_str());
        t.SaveTypes(RealmTool::GridFile(argv[2], "realm.type").c_str());
        t.SaveRoads(RealmTool::GridFile(argv[2], "realm.road").c_str());
      }
    }
  } catch (...) {
    std::fprintf(stderr, "realmgen: %s\n", RealmTool::DescribeCurrentException().c_str());
    status = 1;
  }
  RealmTool::Unmount();
  return status;
}
