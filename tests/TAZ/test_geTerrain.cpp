// Terrain grids: interpolation, grid files, RAW import, the saved block and the queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KOB/blkLZIS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "TAZ/geTerrain.h"
#include "support/MemFS.h"
#include "support/PersistBytes.h"

namespace {

using KOB::Point;
using KOB::RCPtr;
using KOB::u16;
using KOB::u32;
using KOB::u8;
using KOBTest::Bytes;
using TAZ::Terrain;

// Gives each test an empty in-memory file system as the root that Terrain loads from and saves to.
// The test keeps its own reference in mem, so it can plant damaged files with PutBytes and inspect
// saved ones with FileBytes behind the terrain's back. TearDown clears the root so that it doesn't
// carry over to the next test.
class TerrainFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(RCPtr<KOB::IFileSystem>(mem.Get()));
  }
  void TearDown() override { KOB::FS::ClearRoot(); }
  void PutBytes(const std::string& path, const Bytes& b) {
    mem->Put(path, std::string(b.begin(), b.end()));
  }
  Bytes FileBytes(const std::string& path) {
    std::string t = mem->Text(path);
    return Bytes(t.begin(), t.end());
  }
  RCPtr<KOBTest::MemFS> mem;
};

// A small terrain (9 samples, 3200 units) with a recognisable pattern in every grid.
void Fill(Terrain& t, u32 seed) {
  for (int k = 0; k < t.GetSamples() * t.GetSamples(); ++k) {
    t.GetHeights()[k] = u16(k * 37 + seed);
    t.GetWater()[k] = u16(k * 11 + seed * 3);
  }
  // The base types and the current types get the same bytes, so a test that must tell the two
  // grids apart has to change one of them afterwards. The multiplier is odd, so the 256 type cells
  // of a 9-sample terrain all get different values.
  for (u32 k = 0; k < t.TypeBytes(); ++k) t.GetBaseTypes()[k] = t.GetTypes()[k] = u8(k * 7 + seed);
  for (u32 k = 0; k < t.PassBytes(); ++k) t.GetPassGrid()[k] = u8(k * 13 + seed);
}

// N samples span N - 1 squares of 400 units, each with 2 type cells and 8 pass cells a side. For
// 257 samples that is 256 * 400 = 102400 units, 512 type cells and 2048 pass cells. Heights take
// two bytes a sample, types one byte a cell, and two pass cells share a byte: 2048 * 2048 / 2 =
// 2097152. One sample is refused because it spans no square.
TEST(TerrainGrid, SizesFollowTheSampleCount) {
  Terrain t;
  t.Allocate(257);
  EXPECT_EQ(t.GetWorldSize(), 102400);
  EXPECT_EQ(t.GetTypeSize(), 512);
  EXPECT_EQ(t.GetPassSize(), 2048);
  EXPECT_EQ(t.HeightBytes(), 132098u);
  EXPECT_EQ(t.TypeBytes(), 262144u);
  EXPECT_EQ(t.PassBytes(), 2097152u);
  EXPECT_THROW(t.Allocate(1), Terrain::ExBadSize);
  EXPECT_THROW(t.Allocate(Terrain::kMaxSamples + 1), Terrain::ExBadSize);
}

TEST(TerrainGrid, InterpolationAtLatticePointsOnDiagonalsAndOutside) {
  Terrain t;
  t.Allocate(3);  // samples at 0, 400, 800
  // Row by row with y growing, so 200 lies at (400, 0) and 400 at (0, 400). Each square is split
  // along the diagonal from its low corner to its high one, and the unequal neighbours show which
  // triangle a query used. Positions are clamped to 799, one unit short of the world size, which
  // is why (5000, 5000) gives (900 * 399 + 800) / 400 = 899 and not 900.
  const u16 h[9] = {100, 200, 300, 400, 800, 600, 700, 800, 900};
  std::memcpy(t.GetHeights(), h, sizeof h);
  struct Case {
    int x, y;
    u16 expected;
  } cases[] = {
      {0, 0, 100},       {400, 0, 200},     {0, 400, 400},   {400, 400, 800},
      {200, 200, 450},   // diagonal: both formulas give (800*200 + 100*200) / 400
      {100, 100, 275},   {300, 300, 625},
      {200, 100, 300},   // dx > dy: (100*200 + 800*100 + 200*100) / 400
      {100, 200, 350},   // dx <= dy: (800*100 + 100*200 + 400*100) / 400
      {-50, -70, 100},   {-5000, 400, 400},  // clamped to the edge
      {799, 0, 299},     {5000, 5000, 899},  {799, 799, 899},
  };
  for (const Case& c : cases)
    EXPECT_EQ(t.GetHeight(Point(c.x, c.y)), c.expected) << c.x << "," << c.y;
  // On the diagonal the two triangles agree everywhere.
  for (int d = 0; d <= 400; d += 50) {
    // Only the two corners on the diagonal carry weight here. At d = 50 this is (40000 + 35000) /
    // 400, cut from 187.5 to 187.
    const int a = (800 * d + 100 * (400 - d)) / 400;
    EXPECT_EQ(t.GetHeight(Point(d, d)), a);
  }
}

TEST(TerrainGrid, SurfaceQueriesAndRadiusZero) {
  Terrain t;
  t.Allocate(9);
  for (int k = 0; k < 81; ++k) t.GetHeights()[k] = 100;
  t.GetWater()[4 * 9 + 4] = 150;  // one wet sample at (1600, 1600)
  EXPECT_TRUE(t.IsPointUnderWater(Point(1600, 1600)));
  EXPECT_FALSE(t.IsPointUnderWater(Point(800, 800)));
  EXPECT_EQ(t.GetSurfaceHeight(Point(1600, 1600)), 150);
  EXPECT_TRUE(t.IsWaterInRange(Point(1500, 1600), 200));
  EXPECT_FALSE(t.IsWaterInRange(Point(800, 800), 300));
  // Radius 0 still looks at the centre point itself, which is the wet sample here.
  EXPECT_TRUE(t.IsWaterInRange(Point(1600, 1600), 0));
  EXPECT_FALSE(t.IsWaterInRange(Point(800, 800), -5));
  TAZ::Vec3 n = t.GetSurfaceNormal(Point(400, 400));
  EXPECT_FLOAT_EQ(n.z, 1.0f);
  // Raises the sample at (800, 800), which lies at the low corner of the square sampled next.
  t.GetHeights()[2 * 9 + 2] = 500;
  u16 lo = 0, hi = 0, avg = 0;
  // Radius 200 samples exactly (x-200, y-200), (x, y-200), (x-200, y) and (x, y).
  t.GetAreaHeightStats(Point(1000, 1000), 200, &lo, &hi, &avg);
  // The far edges x + 200 and y + 200 are not sampled. The four heights are 500, 300, 300 and 300,
  // so the minimum is 300 and the average 350.
  const int four[4] = {t.GetHeight(Point(800, 800)), t.GetHeight(Point(1000, 800)),
                       t.GetHeight(Point(800, 1000)), t.GetHeight(Point(1000, 1000))};
  EXPECT_EQ(lo, *std::min_element(four, four + 4));
  EXPECT_EQ(hi, 500);
  EXPECT_EQ(avg, (four[0] + four[1] + four[2] + four[3]) / 4);
  // A huge radius samples a bounded area: all edge values, the maximum among them.
  t.GetAreaHeightStats(Point(800, 800), 0x7FFFFFFF, &lo, &hi, &avg);
  EXPECT_EQ(hi, 500);
  EXPECT_EQ(lo, 100);
  EXPECT_TRUE(t.IsWaterInRange(Point(0, 0), 0x7FFFFFFF));
  // A radius of 0 or less samples the centre alone instead of dividing by zero.
  for (int r : {0, -1, -400}) {
    t.GetAreaHeightStats(Point(800, 800), r, &lo, &hi, &avg);
    EXPECT_EQ(lo, 500);
    EXPECT_EQ(hi, 500);
    EXPECT_EQ(avg, 500);
  }
}

TEST(TerrainGrid, ClipBoxAndChangeBoxes) {
  Terrain t;
  t.Allocate(9);
  // The box ends at x = -10, so nothing of it overlaps the map and ClipBox returns false. The next
  // box overlaps and is cut to 0 and 3200; the world size itself counts as a valid upper bound.
  KOB::Box left{{-500, 0, KOB::kNoHeight}, {-10, 100, KOB::kNoHeight}};
  EXPECT_FALSE(t.ClipBox(left));
  KOB::Box wide{{-500, 10, KOB::kNoHeight}, {9000, 20, KOB::kNoHeight}};
  EXPECT_TRUE(t.ClipBox(wide));
  EXPECT_EQ(wide.min.x, 0);
  EXPECT_EQ(wide.max.x, 3200);
  KOB::Box b;
  t.GetDirtyHeights(b);
  EXPECT_TRUE(b.IsEmpty());
  t.InvalidateHeights({{100, 100, KOB::kNoHeight}, {200, 300, KOB::kNoHeight}});
  // Change boxes are clipped and then merged: this one brings min.x down to 0, while max.y stays
  // at the 300 of the first.
  t.InvalidateHeights({{-100, 150, KOB::kNoHeight}, {50, 160, KOB::kNoHeight}});
  t.GetDirtyHeights(b);
  EXPECT_EQ(b.min.x, 0);
  EXPECT_EQ(b.max.y, 300);
  t.ClearDirtyHeights();
  t.GetDirtyHeights(b);
  EXPECT_TRUE(b.IsEmpty());
  // A box wholly off the map leaves an empty change box empty.
  EXPECT_FALSE(t.InvalidateTypes(left));
  t.GetDirtyTypes(b);
  EXPECT_TRUE(b.IsEmpty());
}

// The direction's length bounds the ray as well as aiming it, so a short vector can end before it
// reaches the ground. The last argument restricts the search to the ground; with false the higher
// of ground and water is hit.
TEST(TerrainGrid, RayHitsTheGroundFromAboveAndMissesFromBelow) {
  Terrain t;
  t.Allocate(9);
  for (int k = 0; k < 81; ++k) t.GetHeights()[k] = 1000;
  TAZ::Vec3 hit;
  ASSERT_EQ(t.IntersectRay({1600, 1600, 20000}, {0, 0, -1}, hit, 1.0f, true), 1);
  EXPECT_NEAR(hit.x, 1600, 1);
  EXPECT_EQ(hit.z, 1000);
  // Slanted ray with bisection ends close to where it crosses 1000.
  ASSERT_EQ(t.IntersectRay({200, 1600, 3000}, {1, 0, -1}, hit, 1.0f, true), 1);
  EXPECT_NEAR(hit.x, 2200, 10);
  EXPECT_EQ(t.IntersectRay({1600, 1600, 500}, {0, 0, -1}, hit, 1.0f, true), 0);  // below ground
  EXPECT_EQ(t.IntersectRay({1600, 1600, 5000}, {0, 0, 0.1f}, hit, 1.0f, true), 0);  // too short
  EXPECT_EQ(t.IntersectRay({1600, 1600, 5000}, {1, 0, 0.5f}, hit, 1.0f, true), 0);  // leaves
  // Water counts unless ground only is asked.
  for (int k = 0; k < 81; ++k) t.GetWater()[k] = 3000;
  ASSERT_EQ(t.IntersectRay({1600, 1600, 20000}, {0, 0, -1}, hit, 2.0f, false), 1);
  EXPECT_EQ(hit.z, 3000);
}

TEST_F(TerrainFiles, EveryGridRoundTripsRawAndCompressed) {
  Terrain a;
  a.Allocate(9);
  Fill(a, 5);
  a.SaveHeights("h.lzis");
  a.SaveWater("w.lzis");
  a.SaveTypes("t.lzis");
  a.SaveRoads("r.lzis");
  a.SaveHeightsRaw("h.raw");
  EXPECT_EQ(FileBytes("h.raw").size(), a.HeightBytes());
  EXPECT_EQ(mem->Text("h.lzis").substr(0, 4), "LZIS");
  // Heights have their own raw save above; the other grids go through the static helper, which
  // needs the byte count of the matching grid.
  Terrain::SaveGridRaw("w.raw", a.HeightBytes(), a.GetWater());
  Terrain::SaveGridRaw("t.raw", a.TypeBytes(), a.GetBaseTypes());
  Terrain::SaveGridRaw("r.raw", a.PassBytes(), a.GetPassGrid());
  for (const char* kind : {"lzis", "raw"}) {
    const std::string k = kind;
    Terrain b;
    b.Allocate(9);
    b.LoadHeights(("h." + k).c_str());
    b.LoadWater(("w." + k).c_str());
    b.LoadTypes(("t." + k).c_str());
    b.LoadRoads(("r." + k).c_str());
    EXPECT_EQ(0, std::memcmp(a.GetHeights(), b.GetHeights(), a.HeightBytes())) << k;
    EXPECT_EQ(0, std::memcmp(a.GetWater(), b.GetWater(), a.HeightBytes())) << k;
    EXPECT_EQ(0, std::memcmp(a.GetBaseTypes(), b.GetBaseTypes(), a.TypeBytes())) << k;
    // Loading types fills the current types along with the base types.
    EXPECT_EQ(0, std::memcmp(a.GetBaseTypes(), b.GetTypes(), a.TypeBytes())) << k;
    EXPECT_EQ(0, std::memcmp(a.GetPassGrid(), b.GetPassGrid(), a.PassBytes())) << k;
    KOB::Box box;
    // Loading roads rewrites the pass grid, so both the road and the passability change boxes must
    // reach the far edge of the map.
    b.GetDirtyRoads(box);
    EXPECT_EQ(box.max.x, 3200);
    b.GetDirtyPassability(box);
    EXPECT_EQ(box.max.y, 3200);
  }
}

TEST_F(TerrainFiles, CorruptGridFilesAreRefusedAndChangeNothing) {
  Terrain t;
  t.Allocate(9);
  Fill(t, 1);
  // A copy to compare with after each refused load, since a loader that wrote before checking
  // would leave the grid half replaced.
  const std::vector<u16> before(t.GetHeights(), t.GetHeights() + 81);
  // Neither raw nor a compressed block.
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/grid-neither-raw-nor-lzis.terrain",
                   std::ios::binary);
  PutBytes("junk", Bytes(std::istreambuf_iterator<char>(in), {}));
  // A compressed block that holds fewer bytes than the grid.
  Terrain small;
  // 5 samples a side make 25 * 2 = 50 bytes, where the 9-sample terrain needs 162.
  small.Allocate(5);
  small.SaveHeights("short");
  // A compressed block cut in its page data.
  t.SaveHeights("whole");
  Bytes cut = FileBytes("whole");
  cut.resize(cut.size() - 8);
  PutBytes("cut", cut);
  for (const char* path : {"junk", "short", "cut"}) {
    EXPECT_ANY_THROW(t.LoadHeights(path)) << path;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), t.GetHeights())) << path;
  }
  EXPECT_ANY_THROW(t.LoadHeights("missing"));
}

TEST_F(TerrainFiles, RawImportOfBothDepths) {
  Terrain t;
  t.Allocate(5);  // a 4 x 4 image
  Bytes eight(16), sixteen(32);
  // The sample values are spread evenly over the full range of each depth, and the 16-bit ones are
  // stored low byte first. The target ranges are as wide as the source ranges, 255 and 65535, so
  // scaling is exact and each pixel adds a whole step: pixel 5 of the 8-bit image becomes 1000 + 5
  // * 17 = 1085.
  for (int k = 0; k < 16; ++k) {
    eight[k] = u8(k * 17);  // 0 .. 255
    const u16 v = u16(k * 4369);  // 0 .. 65535
    sixteen[2 * k] = u8(v);
    sixteen[2 * k + 1] = u8(v >> 8);
  }
  PutBytes("e.raw", eight);
  PutBytes("s.raw", sixteen);
  struct Case {
    const char* path;
    int lo, hi, step;
  } cases[] = {{"e.raw", 1000, 1255, 17}, {"s.raw", 0, 65535, 4369}};
  for (const Case& c : cases) {
    const char* path = c.path;
    t.ImportHeightMap(path, c.lo, c.hi);
    const u16* h = t.GetHeights();
    // The image has one pixel per square, not per sample, so its rows are 4 long while the grid's
    // are 5.
    for (int b = 0; b < 4; ++b)
      for (int a = 0; a < 4; ++a) EXPECT_EQ(h[b * 5 + a], c.lo + (b * 4 + a) * c.step) << path;
    for (int b = 0; b < 5; ++b) EXPECT_EQ(h[b * 5 + 4], h[b * 5 + 3]);  // last column repeats
    for (int a = 0; a < 5; ++a) EXPECT_EQ(h[20 + a], h[15 + a]);      // last row repeats
  }
}

TEST_F(TerrainFiles, RawImportOfTheWrongSizeNamesBothSizes) {
  Terrain t;
  t.Allocate(257);
  PutBytes("good.raw", Bytes(131072, 0x80));
  t.ImportHeightMap("good.raw", 0, 255);
  EXPECT_EQ(t.GetHeights()[0], 128);  // 0x8080 * 255 / 65535
  t.GetHeights()[0] = 77;
  // 66049 is 257 * 257, one pixel per sample, a size that is easily mistaken for the right one.
  // The 77 set just before must survive the refusal.
  PutBytes("bad.raw", Bytes(66049, 1));
  try {
    t.ImportHeightMap("bad.raw", 0, 1000);
    FAIL();
  } catch (const Terrain::ExImportSize& e) {
    EXPECT_EQ(e.GetMessage(),
              "Error importing bad.raw: incorrect file size, must be 65536 (8-bit, single channel "
              "RAW) or 131072 (16-bit, single channel RAW)");
  }
  EXPECT_EQ(t.GetHeights()[0], 77);
}

Bytes SaveBlock(Terrain& t) {
  return KOBTest::Save([&](KOB::IPersistStream* s) { t.Persist(s); });
}

TEST(TerrainPersist, SavedBlockRoundTripsByteForByte) {
  Terrain a;
  a.Allocate(9);
  Fill(a, 3);
  // Without this the two type grids would be equal, and swapping them in the record would go
  // unnoticed.
  a.GetTypes()[5] = 200;  // a stamped type differs from its base type
  const Bytes saved = SaveBlock(a);
  Terrain b;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { b.Persist(s); }));
  EXPECT_EQ(SaveBlock(b), saved);
  EXPECT_EQ(b.GetTypes()[5], 200);
  EXPECT_EQ(0, std::memcmp(a.GetPassGrid(), b.GetPassGrid(), a.PassBytes()));
}

TEST(TerrainPersist, SavedBlockLayoutByHand) {
  Terrain a;
  a.Allocate(2);  // N 2, T 2, P 8, world size 400
  // Both bytes of each height are equal, so the byte order shows in the water value instead:
  // 0xABCD has to appear as CD AB.
  for (int k = 0; k < 4; ++k) a.GetHeights()[k] = u16(0x0101 * (k + 1));
  a.GetWater()[3] = 0xABCD;
  a.GetBaseTypes()[1] = 9;
  a.GetTypes()[2] = 7;
  a.GetPassGrid()[31] = 0x88;
  const Bytes saved = SaveBlock(a);
  const Bytes head = KOBTest::Cat({KOBTest::Le32(2), KOBTest::Le32(2), KOBTest::Le32(8),
                                   KOBTest::Le32(400)});
  // 16 bytes of sizes and a 4-byte count come before the block, which itself opens with 12 bytes
  // of header.
  ASSERT_GT(saved.size(), 20u + 12u);
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 16), head);
  u32 c;
  std::memcpy(&c, &saved[16], 4);
  EXPECT_EQ(c, saved.size() - 20);
  // The block: "LZIS", size 8 + 8 + 4 + 4 + 32 = 56, page size 0x8000.
  const Bytes blockHead = KOBTest::Cat({Bytes{'L', 'Z', 'I', 'S'}, KOBTest::Le32(56),
                                        KOBTest::Le32(0x8000)});
  EXPECT_EQ(Bytes(saved.begin() + 20, saved.begin() + 32), blockHead);
  // Its content, in the order heights, water, base types, types, pass grid.
  RCPtr<KOB::IBlock> packed =
      KOB::OpenLZISBlock(KOB::CreateStaticMemBlock(&saved[20], c));
  ASSERT_EQ(packed->GetSize(), 56u);
  Bytes content(56);
  packed->Read(0, content.data(), 56);
  Bytes pass(32, 0);
  pass[31] = 0x88;
  const Bytes expected = KOBTest::Cat({Bytes{1, 1, 2, 2, 3, 3, 4, 4},             // heights
                                       Bytes{0, 0, 0, 0, 0, 0, 0xCD, 0xAB},      // water
                                       Bytes{0, 9, 0, 0}, Bytes{0, 0, 7, 0},     // base, types
                                       pass});
  EXPECT_EQ(content, expected);
}

TEST(TerrainPersist, CorruptBlocksAreRefusedAndChangeNothing) {
  Terrain a;
  a.Allocate(9);
  Fill(a, 2);
  const Bytes good = SaveBlock(a);
  // Each entry damages one part of a valid record. Offset 0 holds the sample count, 4 the type
  // size, which must be 16 for 9 samples, and 16 the byte count of the block. The block starts at
  // 20 with its tag, followed at 24 by its content size. Bytes from 40 on lie past the block's
  // header.
  struct Case {
    const char* fault;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"truncated", [](Bytes& b) { b.resize(b.size() - 10); }},
      {"huge-count", [](Bytes& b) { KOBTest::Put32(b, 16, 0x7FFFFFF0); }},
      {"sizes-disagree", [](Bytes& b) { KOBTest::Put32(b, 4, 17); }},
      {"huge-samples", [](Bytes& b) { KOBTest::Put32(b, 0, 100000); }},
      {"wrong-tag", [](Bytes& b) { b[20] = 'X'; }},
      {"content-size", [](Bytes& b) { KOBTest::Put32(b, 24, 100); }},
      {"page-data", [](Bytes& b) { for (size_t k = 40; k < b.size(); ++k) b[k] ^= 0x5A; }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    Terrain b;
    // The target differs in size from the saved terrain and carries a marker height, so the checks
    // below notice a load that resizes or overwrites it before the whole record has been accepted.
    b.Allocate(3);
    b.GetHeights()[0] = 4242;
    EXPECT_ANY_THROW(KOBTest::Load(bad, [&](KOB::IPersistStream* s) { b.Persist(s); }))
        << c.fault;
    EXPECT_EQ(b.GetSamples(), 3) << c.fault;
    EXPECT_EQ(b.GetHeights()[0], 4242) << c.fault;
  }
}

}  // namespace
