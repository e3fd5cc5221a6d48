// Reading many small files through a pack against the same files in a native folder, and
// opening a path through an overlay of ten packs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/fsMulti.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/fsWin.h"

using namespace KOB;
namespace fsys = std::filesystem;

namespace {

constexpr int kFolders = 100, kFilesPerFolder = 100;  // 10,000 files

// The same relative path serves the folder tree and the pack: folder 3, file 7 is
// data/f3/file7.txt.
std::string FilePath(int folder, int file) {
  return "data/f" + std::to_string(folder) + "/file" + std::to_string(file) + ".txt";
}

// Sizes run from 200 to at most 1999 bytes and depend only on the two numbers. Folder 3, file 7
// gives 200 + (93 + 119) % 1800 = 412 bytes of 'h'.
std::string Content(int folder, int file) {
  return std::string(200 + (folder * 31 + file * 17) % 1800, char('a' + file % 26));
}

// The tree once on disk, once as a pack file beside it.
struct Fixture {
  Fixture() {
    root = fsys::temp_directory_path() / "zun-bench-pack";
    // The folder's name is fixed, so what an earlier run may have left is removed before the tree
    // is written.
    fsys::remove_all(root);
    fsys::create_directories(root / "tree");
    RCPtr<IBlock> storage = CreateMemBlock(1 << 20);
    {
      RCPtr<IFileSystem> pack = CreatePackFS(CreateBlockPool(storage, 8));
      for (int d = 0; d < kFolders; ++d) {
        // The parent of the folder's first file is the folder itself, data/f0 and so on; it is
        // made in both places before files are opened in it.
        fsys::create_directories(root / "tree" / fsys::path(FilePath(d, 0)).parent_path());
        pack->CreateFolder(fsys::path(FilePath(d, 0)).parent_path().c_str());
        for (int f = 0; f < kFilesPerFolder; ++f) {
          const std::string path = FilePath(d, f), text = Content(d, f);
          std::ofstream(root / "tree" / path, std::ios::binary) << text;
          RCPtr<IBlock> b;
          pack->OpenFile(b, path.c_str(), FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
          b->SetSize(u32(text.size()));
          b->Write(0, text.data(), u32(text.size()));
        }
      }
      // The pack is flushed and then released at the end of this block, before its storage is read
      // below.
      pack->Flush();
    }
    // The same bytes are kept in memory for BM_ReadPackInMemory and written to tree.dqk for
    // BM_ReadPackOnDisk, so both read an identical pack.
    packBytes = storage;
    std::vector<char> bytes(storage->GetSize());
    storage->Read(0, bytes.data(), u32(bytes.size()));
    std::ofstream(root / "tree.dqk", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  ~Fixture() { fsys::remove_all(root); }
  fsys::path root;
  RCPtr<IBlock> packBytes;
};

// Built on the first call, outside any timed loop, and destroyed at exit, which removes the
// folder. A run of BM_OverlayOpen alone does not build it.
Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void ReadAll(benchmark::State& state, IFileSystem& fs) {
  // Must hold the largest file, as each is read whole in one call; Content stays below 2,000
  // bytes.
  std::vector<u8> buffer(4096);
  for (auto _ : state) {
    u64 total = 0;
    for (int d = 0; d < kFolders; ++d) {
      for (int f = 0; f < kFilesPerFolder; ++f) {
        RCPtr<IBlock> b;
        // Building the path string is timed too, but it costs the same for all three file systems.
        fs.OpenFile(b, FilePath(d, f).c_str(), FS::OPEN_READ | FS::OPEN_SHARE_READ);
        const u32 n = b->GetSize();
        b->Read(0, buffer.data(), n);
        total += n;
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

void BM_ReadNativeFolder(benchmark::State& state) {
  RCPtr<IFileSystem> fs;
  CreateNativeFS(fs, (Data().root / "tree").c_str());
  ReadAll(state, *fs);
}
BENCHMARK(BM_ReadNativeFolder)->Unit(benchmark::kMillisecond);

// The pack read from memory, as the shell does for small packs.
void BM_ReadPackInMemory(benchmark::State& state) {
  RCPtr<IFileSystem> fs = CreatePackFS(OpenBlockPool(Data().packBytes));
  ReadAll(state, *fs);
}
BENCHMARK(BM_ReadPackInMemory)->Unit(benchmark::kMillisecond);

// The pack read through the native file.
void BM_ReadPackOnDisk(benchmark::State& state) {
  RCPtr<IFileSystem> folder;
  CreateNativeFS(folder, Data().root.c_str());
  RCPtr<IBlock> file;
  folder->OpenFile(file, "tree.dqk", FS::OPEN_READ | FS::OPEN_SHARE_READ);
  // Opening the pack comes before the loop, so only the opening and reading of its files is timed.
  RCPtr<IFileSystem> fs = CreatePackFS(OpenBlockPool(file));
  ReadAll(state, *fs);
}
BENCHMARK(BM_ReadPackOnDisk)->Unit(benchmark::kMillisecond);

// Ten packs of 100 files each; arg 0 opens a file of the oldest pack (every member asked),
// arg 1 one of the newest.
void BM_OverlayOpen(benchmark::State& state) {
  RCPtr<IMultiFS> overlay;
  CreateMultiFS(overlay);
  for (int p = 0; p < 10; ++p) {
    RCPtr<IFileSystem> pack = CreatePackFS(CreateBlockPool(CreateMemBlock(65536), 8));
    const std::string folder = "data/p" + std::to_string(p);
    pack->CreateFolder(folder.c_str());
    for (int f = 0; f < 100; ++f) {
      RCPtr<IBlock> b;
      const std::string path = folder + "/file" + std::to_string(f) + ".txt";
      pack->OpenFile(b, path.c_str(), FS::OPEN_WRITE | FS::OPEN_CREATE);
      // The files get a size but no content, since the loop opens them and asks the size without
      // reading.
      b->SetSize(64);
    }
    overlay->Add(pack);
  }
  // Each pack has a folder of its own, so only one member holds the path: p0 was added first, p9
  // last.
  const std::string path = state.range(0) ? "data/p9/file50.txt" : "data/p0/file50.txt";
  for (auto _ : state) {
    RCPtr<IBlock> b;
    overlay->OpenFile(b, path.c_str(), FS::OPEN_READ | FS::OPEN_SHARE_READ);
    benchmark::DoNotOptimize(b->GetSize());
  }
}
BENCHMARK(BM_OverlayOpen)->Arg(0)->Arg(1);

}  // namespace
