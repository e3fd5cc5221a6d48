// Terrain: passability over the whole map and over a 2,000-unit box, height interpolation, and
// the four grids of a 257-sample realm saved and loaded as compressed grid files, with zlib
// compressing the same grids in the same 32 KiB pages as the peer.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KOB/blkLZIS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geTerrain.h"

namespace {

using KOB::Point;
using TAZ::Terrain;

constexpr TAZ::PassThresholds k45{400, 0};
constexpr KOB::u32 kPage = 0x8000;

// A realm like the sample: hills, a lake, a cliff and two roads.
Terrain& Sample() {
  // Built on first use and shared by the benchmarks that follow, so a lasting change made by one
  // would be seen by the next. It is never deleted.
  static Terrain* t = [] {
    auto* s = new Terrain;
    s->Allocate(257);
    // Level ground comes first, since the circles below shape only parts of the map and this loop
    // would wipe out their work if it ran later.
    for (int k = 0; k < 257 * 257; ++k) s->GetHeights()[k] = 1000;
    s->SetHeightCircle(Point(28000, 26000), 3000, 14000, 3600);
    s->SetHeightCircle(Point(76000, 22000), 2000, 9000, 2400);
    s->SetHeightCircle(Point(74000, 74000), 5000, 11000, 300);
    s->SetWaterCircle(Point(74000, 74000), 11000, 11000, 900);
    s->SetHeightCircle(Point(24000, 76000), 7000, 7400, 4600);
    s->SetSlopeTypeCircle(Point(51200, 51200), 80000, 0, 1);
    s->SetRoadSegment(Point(6000, 51200), Point(96000, 51200), 150, 1);
    s->SetRoadSegment(Point(51200, 6000), Point(51200, 96000), 120, 0);
    // Comes last so that passability is worked out from the finished heights, water and roads.
    s->RecomputePassability(s->WholeMap(), k45);
    return s;
  }();
  return *t;
}

void BM_RecomputePassabilityWholeMap(benchmark::State& state) {
  Terrain& t = Sample();
  for (auto _ : state) t.RecomputePassability(t.WholeMap(), k45);
  // One item is one pass cell, 2048 * 2048 = 4,194,304 for each recomputation of the map.
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
BENCHMARK(BM_RecomputePassabilityWholeMap)->Unit(benchmark::kMillisecond);

// The terrain's share of rebuilding a 2,000-unit box after its surfaces changed.
void BM_RecomputePassabilityBox2000(benchmark::State& state) {
  Terrain& t = Sample();
  const KOB::Box box{{30000, 40000, KOB::kNoHeight}, {32000, 42000, KOB::kNoHeight}};
  for (auto _ : state) {
    t.RecomputePassability(box, k45);
    t.InvalidatePassability(box);
  }
}
BENCHMARK(BM_RecomputePassabilityBox2000)->Unit(benchmark::kMicrosecond);

void BM_InterpolateHeight(benchmark::State& state) {
  Terrain& t = Sample();
  std::vector<Point> points;
  // A fixed seed gives the same points on every run. The unsigned arithmetic wraps by definition,
  // and the points are made before the loop so that their making isn't timed.
  unsigned seed = 12345;
  for (int k = 0; k < 4096; ++k) {
    seed = seed * 1103515245u + 12345u;
    const int x = int(seed % 102400);
    seed = seed * 1103515245u + 12345u;
    points.emplace_back(x, int(seed % 102400));
  }
  // Unsigned, so that the sum may wrap over many passes. Handing it to DoNotOptimize keeps the
  // height lookups from being dropped as unused.
  unsigned sum = 0;
  for (auto _ : state)
    for (const Point& p : points) sum += t.GetHeight(p);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_InterpolateHeight);

// A view of one of the terrain's own arrays. It owns nothing, so it is valid only while the
// terrain keeps that storage.
struct Grid {
  const void* data;
  KOB::u32 bytes;
  const char* name;
};
std::vector<Grid> Grids(Terrain& t) {
  return {{t.GetHeights(), t.HeightBytes(), "realm.terrain"},
          {t.GetWater(), t.HeightBytes(), "realm.water"},
          {t.GetBaseTypes(), t.TypeBytes(), "realm.type"},
          {t.GetPassGrid(), t.PassBytes(), "realm.road"}};
}

// Our codec in memory: a compressed block of 32 KiB pages at level 2 per grid.
void BM_CompressFourGridsLZIS(benchmark::State& state) {
  Terrain& t = Sample();
  size_t out = 0;
  for (auto _ : state) {
    // Reset on every pass, so the counter reports the size of one set of four grids and not a
    // running total.
    out = 0;
    for (const Grid& g : Grids(t)) {
      KOB::RCPtr<KOB::IBlock> mem = KOB::CreateMemBlock(0x4000);
      KOB::RCPtr<KOB::IBlock> packed = KOB::CreateLZISBlock(mem, kPage, 2);
      packed->SetSize(g.bytes);
      packed->Write(0, g.data, g.bytes);
      // Flushed before the size is taken, so that the size covers everything written to the
      // compressed block.
      packed->Flush();
      out += mem->GetSize();
    }
  }
  state.counters["bytes_out"] = double(out);
  // The uncompressed sizes: heights and water take 257 * 257 * 2 = 132,098 bytes each, then come
  // types and passability, 2,623,492 in all. The numbers are written out by hand and hold only for
  // a 257-sample terrain.
  state.SetBytesProcessed(state.iterations() * int64_t(2 * 132098 + 262144 + 2097152));
}
BENCHMARK(BM_CompressFourGridsLZIS)->Unit(benchmark::kMillisecond);

// The peer: zlib's compress2 on the same 32 KiB pages.
void BM_CompressFourGridsZlib(benchmark::State& state) {
  Terrain& t = Sample();
  // compressBound gives the worst case for a full page, so even data that doesn't shrink fits.
  std::vector<Bytef> target(compressBound(kPage));
  size_t out = 0;
  for (auto _ : state) {
    out = 0;
    for (const Grid& g : Grids(t))
      for (KOB::u32 at = 0; at < g.bytes; at += kPage) {
        // zlib reads the buffer's capacity from len and writes the compressed size back, so it
        // must be set again for every page.
        uLongf len = uLongf(target.size());
        // The last page may be short: 132,098 bytes make four full pages and a fifth of 1,026.
        compress2(target.data(), &len, static_cast<const Bytef*>(g.data) + at,
                  uLong(std::min(kPage, g.bytes - at)), Z_DEFAULT_COMPRESSION);
        // Adds up the compressed pages alone. A reader would also need their lengths, which aren't
        // counted here.
        out += len;
      }
  }
  state.counters["bytes_out"] = double(out);
  state.SetBytesProcessed(state.iterations() * int64_t(2 * 132098 + 262144 + 2097152));
}
BENCHMARK(BM_CompressFourGridsZlib)->Unit(benchmark::kMillisecond);

// One entry per grid in each list. The zlib pages of a grid lie end to end, so zlibPages keeps
// each page's compressed length to find where the next begins.
struct PackedGrids {
  std::vector<std::vector<KOB::u8>> lzis, zlib;
  std::vector<std::vector<uLongf>> zlibPages;
};
// Compresses the grids once, on first use and ahead of the timed loops, so the decompression
// benchmarks time only unpacking.
const PackedGrids& Packed() {
  static PackedGrids* p = [] {
    auto* r = new PackedGrids;
    for (const Grid& g : Grids(Sample())) {
      KOB::RCPtr<KOB::IBlock> mem = KOB::CreateMemBlock(0x4000);
      {
        // The inner scope lets go of the compressed block before the memory under it is read out.
        KOB::RCPtr<KOB::IBlock> packed = KOB::CreateLZISBlock(mem, kPage, 2);
        packed->SetSize(g.bytes);
        packed->Write(0, g.data, g.bytes);
        packed->Flush();
      }
      std::vector<KOB::u8> bytes(mem->GetSize());
      mem->Read(0, bytes.data(), KOB::u32(bytes.size()));
      r->lzis.push_back(bytes);
      std::vector<KOB::u8> z;
      std::vector<uLongf> sizes;
      for (KOB::u32 at = 0; at < g.bytes; at += kPage) {
        std::vector<Bytef> page(compressBound(kPage));
        uLongf len = uLongf(page.size());
        compress2(page.data(), &len, static_cast<const Bytef*>(g.data) + at,
                  uLong(std::min(kPage, g.bytes - at)), Z_DEFAULT_COMPRESSION);
        // Keeps only the len bytes zlib produced, as the page buffer is larger than that.
        z.insert(z.end(), page.begin(), page.begin() + long(len));
        sizes.push_back(len);
      }
      r->zlib.push_back(z);
      r->zlibPages.push_back(sizes);
    }
    return r;
  }();
  return *p;
}

void BM_DecompressFourGridsLZIS(benchmark::State& state) {
  const PackedGrids& p = Packed();
  // As large as the biggest grid, the passability one. The smaller grids are unpacked over the
  // same memory, so a larger terrain would need a larger buffer.
  std::vector<KOB::u8> grid(2097152);
  for (auto _ : state)
    for (const auto& bytes : p.lzis) {
      // The block is opened over the bytes held by Packed(), which live until the program ends and
      // so outlast it.
      KOB::RCPtr<KOB::IBlock> packed = KOB::OpenLZISBlock(
          KOB::CreateStaticMemBlock(bytes.data(), KOB::u32(bytes.size())));
      packed->Read(0, grid.data(), packed->GetSize());
    }
  state.SetBytesProcessed(state.iterations() * int64_t(2 * 132098 + 262144 + 2097152));
}
BENCHMARK(BM_DecompressFourGridsLZIS)->Unit(benchmark::kMillisecond);

void BM_DecompressFourGridsZlib(benchmark::State& state) {
  const PackedGrids& p = Packed();
  // Each page is unpacked over the one before, so the peer never puts a whole grid together as the
  // LZIS benchmark does.
  std::vector<Bytef> page(kPage);
  for (auto _ : state)
    for (size_t g = 0; g < p.zlib.size(); ++g) {
      size_t at = 0;
      for (uLongf len : p.zlibPages[g]) {
        // Capacity on the way in and unpacked size on the way out, hence set again for each page.
        uLongf out = kPage;
        uncompress(page.data(), &out, p.zlib[g].data() + at, len);
        at += len;
      }
    }
  state.SetBytesProcessed(state.iterations() * int64_t(2 * 132098 + 262144 + 2097152));
}
BENCHMARK(BM_DecompressFourGridsZlib)->Unit(benchmark::kMillisecond);

// The whole path through the file system, as a realm is saved and built.
struct Folder {
  // The process id keeps runs at the same time apart. The root file system is shared by the whole
  // process, so only one Folder should exist at a time.
  Folder() {
    path = std::filesystem::temp_directory_path() / ("bench-terrain-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    KOB::RCPtr<KOB::IFileSystem> root;
    KOB::CreateNativeFS(root, path.c_str());
    KOB::FS::SetRoot(root);
  }
  ~Folder() {
    // The root is let go before the directory it stands on is deleted.
    KOB::FS::ClearRoot();
    std::filesystem::remove_all(path);
  }
  std::filesystem::path path;
};

// The first pass creates the files and later passes save over them.
void BM_SaveFourGridFiles(benchmark::State& state) {
  Folder folder;
  Terrain& t = Sample();
  for (auto _ : state) {
    t.SaveHeights("realm.terrain");
    t.SaveWater("realm.water");
    t.SaveTypes("realm.type");
    t.SaveRoads("realm.road");
  }
}
BENCHMARK(BM_SaveFourGridFiles)->Unit(benchmark::kMillisecond);

void BM_LoadFourGridFiles(benchmark::State& state) {
  Folder folder;
  Terrain& t = Sample();
  // Saved here, untimed, because the new folder is empty and the loop needs files to load.
  t.SaveHeights("realm.terrain");
  t.SaveWater("realm.water");
  t.SaveTypes("realm.type");
  t.SaveRoads("realm.road");
  Terrain loaded;
  // Given the same 257 samples as the saved terrain, so the grids match the files in size.
  loaded.Allocate(257);
  for (auto _ : state) {
    loaded.LoadHeights("realm.terrain");
    loaded.LoadWater("realm.water");
    loaded.LoadTypes("realm.type");
    loaded.LoadRoads("realm.road");
  }
}
BENCHMARK(BM_LoadFourGridFiles)->Unit(benchmark::kMillisecond);

}  // namespace
