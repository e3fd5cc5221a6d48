// realmgen: shapes a realm of 257 samples from a description and writes its four grid files as
// compressed grid files.
//   realmgen DESCRIPTION OUT_FOLDER
// The description holds one command per line ('#' starts a comment); distances in world units:
//   ground HEIGHT TYPE                     level ground of one terrain type
//   hill X Y INNER OUTER HEIGHT            ground at HEIGHT within INNER, blending out to OUTER
//   lake X Y INNER OUTER FLOOR LEVEL       a basin down to FLOOR, water at LEVEL within OUTER
//   river X1 Y1 X2 Y2 INNER OUTER FLOOR LEVEL  a channel along a segment: the ground down to
//                                          FLOOR within INNER of it, blending out to OUTER,
//                                          water at LEVEL within OUTER
//   cliff X Y RADIUS HEIGHT                a plateau whose sides rise within one lattice step
//   slopetype X Y RADIUS FLAT STEEP        terrain types by slope
//   type X Y RADIUS TYPE                   one terrain type in a circle
//   road X1 Y1 X2 Y2 RADIUS CLASS          a road along a segment
// Commands apply in order; every line ends with a line end, and at least one holds a command.
// Values must fit the grids: heights 0 to 65535, terrain types 0 to 255,
// road classes 0 to 3, road radii 36 to 102400. Errors: one line on stderr and a non-zero exit.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "TAZ/geTerrain.h"
#include "realmFiles.h"
#include "toolInput.h"
#include "toolOutput.h"

namespace {

using KOB::Point;
using KOB::s32;
using TAZ::Terrain;

// What an argument may hold: any coordinate, a distance, a height or water level (16 bits), a
// terrain type (one byte), a road's radius or a road class (two bits of the pass cell).
enum Kind { kCoord, kDistance, kHeight, kType, kRoadRadius, kRoadClass };
struct Range {
  s32 lo, hi;
  const char* what;
};
// A road is the 50-unit cells whose corner lies within its radius of the segment: below half a
// cell's diagonal (35.4) a stretch of it can miss every corner, and beyond the map's width
// nothing more is covered.
constexpr s32 kMinRoadRadius = 36;
constexpr s32 kMaxRoadRadius = 256 * Terrain::kLattice;
constexpr Range kRanges[] = {{INT32_MIN, INT32_MAX, "coordinate"},
                             {0, INT32_MAX, "distance"},
                             {0, 65535, "height"},
                             {0, 255, "terrain type"},
                             {kMinRoadRadius, kMaxRoadRadius, "road radius"},
                             {0, 3, "road class"}};

struct Command {
  const char* name;
  std::vector<Kind> args;
};
const Command kCommands[] = {
    {"ground", {kHeight, kType}},
    {"hill", {kCoord, kCoord, kDistance, kDistance, kHeight}},
    {"lake", {kCoord, kCoord, kDistance, kDistance, kHeight, kHeight}},
    {"river",
     {kCoord, kCoord, kCoord, kCoord, kDistance, kDistance, kHeight, kHeight}},
    {"cliff", {kCoord, kCoord, kDistance, kHeight}},
    {"slopetype", {kCoord, kCoord, kDistance, kType, kType}},
    {"type", {kCoord, kCoord, kDistance, kType}},
    {"road", {kCoord, kCoord, kCoord, kCoord, kRoadRadius, kRoadClass}}};

// A word of the description as a message shows it: printable ASCII as it stands, any other byte
// as \xNN, and at most 24 characters of it.
std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (size_t k = 0; k < word.size(); ++k) {
    if (k == 24) return out + "...'";
    const unsigned char c = static_cast<unsigned char>(word[k]);
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "'";
}

// Distance from the lattice point (x, y) to the segment a-b, in world units.
double SegmentDistance(double x, double y, const Point& a, const Point& b) {
  const double ax = a.x, ay = a.y, dx = double(b.x) - ax, dy = double(b.y) - ay;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
  const double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// A channel along a-b: the ground at floor within inner of the segment, blending linearly back to
// the ground as it was at outer; water at level within outer (below the ground it stays hidden).
void River(Terrain& t, const Point& a, const Point& b, s32 inner, s32 outer, s32 floor,
           s32 level) {
  const s32 n = t.GetSamples();
  KOB::u16* heights = t.GetHeights();
  KOB::u16* water = t.GetWater();
  for (s32 row = 0; row < n; ++row) {
    for (s32 col = 0; col < n; ++col) {
      const double d = SegmentDistance(double(col) * Terrain::kLattice,
                                       double(row) * Terrain::kLattice, a, b);
      if (d > outer) continue;
      const size_t k = size_t(row) * size_t(n) + size_t(col);
      if (d <= inner) {
        heights[k] = KOB::u16(floor);
      } else {
        const double f = (d - inner) / double(outer - inner);
        heights[k] = KOB::u16(std::lround((double(heights[k]) - floor) * f + floor));
      }
      water[k] = KOB::u16(level);
    }
  }
}

// Empty when the line was applied, else what is wrong with it.
std::string Apply(Terrain& t, const std::string& line) {
  std::istringstream in(line.substr(0, line.find('#')));
  std::string name;
  if (!(in >> name)) return {};
  const Command* cmd = nullptr;
  for (const Command& c : kCommands)
    if (name == c.name) cmd = &c;
  if (!cmd) return "unknown command " + Quoted(name);
  std::vector<s32> v;
  std::string word;
  while (in >> word) {
    s32 n;
    if (!RealmTool::ParseInt(word.c_str(), n)) return "bad number " + Quoted(word);
    v.push_back(n);
  }
  if (v.size() != cmd->args.size())
    return name + " takes " + std::to_string(cmd->args.size()) + " numbers, not " +
           std::to_string(v.size());
  for (size_t k = 0; k < v.size(); ++k) {
    const Range& r = kRanges[cmd->args[k]];
    if (v[k] < r.lo || v[k] > r.hi)
      return name + ": " + r.what + " " + std::to_string(v[k]) + " out of range (" +
             (r.hi == INT32_MAX ? "at least " + std::to_string(r.lo)
                                : std::to_string(r.lo) + " to " + std::to_string(r.hi)) +
             ")";
  }
  const s32 n = t.GetSamples();
  if (name == "ground") {
    for (s32 k = 0; k < n * n; ++k) t.GetHeights()[k] = KOB::u16(v[0]);
    t.SetTypeCircle(Point(0, 0), 1 << 30, v[1]);
  } else if (name == "hill") {
    t.SetHeightCircle(Point(v[0], v[1]), v[2], v[3], v[4]);
  } else if (name == "lake") {
    t.SetHeightCircle(Point(v[0], v[1]), v[2], v[3], v[4]);
    t.SetWaterCircle(Point(v[0], v[1]), v[3], v[3], v[5]);
  } else if (name == "river") {
    if (v[5] < v[4]) return "river: outer " + std::to_string(v[5]) + " below inner " +
                             std::to_string(v[4]);
    River(t, Point(v[0], v[1]), Point(v[2], v[3]), v[4], v[5], v[6], v[7]);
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

int Run(int argc, char** argv) {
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
    const std::string description = RealmTool::Path(argv[1]);
    // A description is text: a byte below the blank other than tab and line ends marks a binary.
    const auto binary = [](const std::string& s) {
      return std::find_if(s.begin(), s.end(), [](char c) {
               const unsigned char u = static_cast<unsigned char>(c);
               return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F;
             }) != s.end();
    };
    // Read whole, NUL bytes included.
    const auto read = [&] {
      try {
        KOB::RCPtr<KOB::IBlock> b;
        KOB::FS::OpenFile(b, description.c_str(), KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
        text.assign(b->GetSize(), '\0');
        if (!text.empty()) b->Read(0, text.data(), KOB::u32(text.size()));
        return true;
      } catch (const KOB::Exception&) {
        return false;
      }
    };
    const std::string fault =
        ToolInput::Fault(RealmTool::Shown(description), "a realm description");
    if (!fault.empty()) {
      std::fprintf(stderr, "realmgen: %s: %s\n", RealmTool::Shown(description).c_str(),
                   fault.c_str());
      status = 1;
    } else if (!read()) {
      std::fprintf(stderr, "realmgen: %s: cannot be read\n", RealmTool::Shown(description).c_str());
      status = 1;
    } else if (binary(text)) {
      std::fprintf(stderr, "realmgen: %s: not a text description\n",
                   RealmTool::Shown(description).c_str());
      status = 1;
    } else if (text.back() != '\n') {
      // Every line ends with its line end, so a file cut inside a line is told apart.
      std::fprintf(stderr, "realmgen: %s: its last line has no line end (a description cut short?)\n",
                   RealmTool::Shown(description).c_str());
      status = 1;
    } else {
      Terrain t;
      t.Allocate(257);
      std::istringstream lines(text);
      std::string line;
      bool commands = false;
      for (int number = 1; status == 0 && std::getline(lines, line); ++number) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        if (words >> word) commands = true;
        const std::string error = Apply(t, line);
        if (!error.empty()) {
          std::fprintf(stderr, "realmgen: %s(%d): %s\n", argv[1], number, error.c_str());
          status = 1;
        }
      }
      if (status == 0 && !commands) {
        std::fprintf(stderr, "realmgen: %s: describes nothing (only comments and blank lines)\n",
                     RealmTool::Shown(description).c_str());
        status = 1;
      }
      if (status == 0) {
        const std::string out = RealmTool::Path(argv[2]);
        RealmTool::MakeFolder(out);
        const auto save = [&](const char* name, const void* grid, KOB::u32 bytes) {
          const std::string path = RealmTool::GridFile(argv[2], name);
          RealmTool::OnOutput(path, [&] { Terrain::SaveGrid(path.c_str(), bytes, grid); });
        };
        save("realm.terrain", t.GetHeights(), t.HeightBytes());
        save("realm.water", t.GetWater(), t.HeightBytes());
        save("realm.type", t.GetBaseTypes(), t.TypeBytes());
        save("realm.road", t.GetPassGrid(), t.PassBytes());
      }
    }
  } catch (...) {
    std::fprintf(stderr, "realmgen: %s\n", RealmTool::DescribeCurrentException().c_str());
    status = 1;
  }
  RealmTool::Unmount();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ToolOutput::HoldStandardStreams();
  return ToolOutput::Finish("realmgen", Run(argc, argv));
}
