// Start-up's file-system work: building the stack over a program folder with 20 pack files of
// "Packs/" (read into memory, each holding 64 files) and loading the merged configuration, against
// the same folder without packs. Then one file read through the stack, the newest pack serving it.
// And the whole program: zun started off screen in a copy of the sample data, timed from its start
// until it has drawn its first frame and ended, with and without the 20 packs, and without the
// splash.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameFileSystems.h"
#include "support/GameFolderPath.h"

namespace fsys = std::filesystem;
using namespace KOB;

namespace {

constexpr int kFilesPerPack = 64;

void WritePack(const fsys::path& file, int index) {
  RCPtr<IBlock> storage = CreateMemBlock(65536);
  {
    RCPtr<IFileSystem> pack = CreatePackFS(CreateBlockPool(storage, 8));
    pack->CreateFolder("Data");
    for (int i = 0; i < kFilesPerPack; ++i) {
      const std::string path = "Data/file" + std::to_string(i) + ".txt";
      const std::string text(1024, char('a' + index % 26));
      RCPtr<IBlock> out;
      pack->OpenFile(out, path.c_str(), FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
      out->SetSize(u32(text.size()));
      out->Write(0, text.data(), u32(text.size()));
    }
    pack->Flush();
  }
  std::string bytes(storage->GetSize(), '\0');
  storage->Read(0, bytes.data(), u32(bytes.size()));
  std::ofstream(file, std::ios::binary) << bytes;
}

// A program folder with config.ini and the given number of packs, removed at exit.
struct ProgramFolder {
  explicit ProgramFolder(int packs) {
    path = fsys::temp_directory_path() /
           ("zun-bench-startup-" + std::to_string(::getpid()) + "-" + std::to_string(packs));
    fsys::remove_all(path);
    fsys::create_directories(path / "Packs");
    std::ofstream(path / "config.ini")
        << "[System]\nDeveloper=0\n[Engine]\nWidth=800\nHeight=600\n";
    for (int i = 0; i < packs; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "pack%02d.dqk", i);
      WritePack(path / "Packs" / name, i);
    }
  }
  ~ProgramFolder() { fsys::remove_all(path); }
  fsys::path path;
};

void Startup(benchmark::State& state) {
  Debug::SetCategory("Debug", false);
  ProgramFolder folder(int(state.range(0)));
  RCPtr<IFileSystem> native;
  CreateNativeFS(native, folder.path.c_str());
  std::string text;
  for (auto _ : state) {
    ZUN::MountFileSystems(native);
    ZUN::LoadConfig();
    FS::ReadTextFile("Data/file5.txt", text);
    benchmark::DoNotOptimize(text.data());
    ZUN::Config.Reset();
    ZUN::PackMemoryBlocks.clear();
    FS::ClearRoot();
  }
  if (state.range(0) && text != std::string(1024, char('a' + (state.range(0) - 1) % 26)))
    state.SkipWithError("the newest pack did not serve the file");
}
BENCHMARK(Startup)->Arg(20)->Arg(0)->Unit(benchmark::kMicrosecond);

// The build's game folder (the data with its generated worlds and art), else empty: the data
// sources alone lack the main menu's world.
std::string PreparedGame() {
  const fsys::path game = ZUNTest::BuiltGameFolder();
  if (!fsys::exists(game / "Missions/MainMenu/MainMenu/realm.terrain")) return {};
  return game.string();
}

// The prepared game with the packs beside it, the program's run folders in a private runtime.
struct GameFolder {
  GameFolder(const std::string& game, int packs) : folder(packs) {
    fsys::copy(game, folder.path, fsys::copy_options::recursive | fsys::copy_options::overwrite_existing);
    fsys::create_directories(folder.path / "runtime");
    fsys::permissions(folder.path / "runtime", fsys::perms::owner_all);
  }
  ProgramFolder folder;
};

// ZUN_HEADLESS_MS=1 ends the run after its first frame (the span counts from the first drawn
// frame; a start slow enough to pass a millisecond before it draws ends without one, which the
// log's frame count shows); no world is started. The second argument 0 takes the splash's
// sequences away (the run then also ends without the exit splash).
void ProgramToFirstFrame(benchmark::State& state) {
  const std::string prepared = PreparedGame();
  if (prepared.empty()) {
    state.SkipWithError("no game folder (build game_folder)");
    return;
  }
  GameFolder game(prepared, int(state.range(0)));
  if (!state.range(1)) fsys::remove(game.folder.path / "Data" / "splash.ini");
  const std::string dir = game.folder.path.string();
  const std::string command = "cd '" + dir + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
      "ALSOFT_DRIVERS=null XDG_RUNTIME_DIR='" + dir + "/runtime' XDG_CONFIG_HOME='" + dir +
      "/runtime' ZUN_HEADLESS_MS=1 '" ZUN_EXE "' >out.txt 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("zun did not run to its first frame (out.txt of the run folder)");
      break;
    }
    state.PauseTiming();
    std::string out;
    std::ifstream in(game.folder.path / "out.txt");
    out.assign(std::istreambuf_iterator<char>(in), {});
    state.ResumeTiming();
    if (out.find("Frames drawn: 0,") != std::string::npos || out.find("Frames drawn: ") == std::string::npos) {
      state.SkipWithError("zun ended before its first frame");
      break;
    }
  }
}
BENCHMARK(ProgramToFirstFrame)
    ->ArgNames({"packs", "splash"})
    ->Args({20, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
