// The settings store's save: reading the defaults and the user's file, expanding the current
// preset into the render configuration, writing "AppData/options.ini" through an LZSS block and
// a temporary file, and reloading the merged configuration. Peers: the same save written plain
// (developer mode), and zlib's one-call compression of the same document bytes against LZSS.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KOB/blkLZSS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsBlockDecompress.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsWin.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/HardwareDetect.h"
#include "ZUN/shell/Settings.h"
#include "platform/plAdapter.h"

namespace fsys = std::filesystem;
namespace S = ZUN::Settings;

namespace {

// A program folder with the sample defaults, a user folder, a high-end card and one display.
struct Folder {
  // Sets up everything the settings store asks for before loading it: the files, the mounted root,
  // the graphics card and the display modes. Card and modes are fixed answers, so the result does
  // not depend on the machine running the benchmark.
  Folder() {
    base = fsys::temp_directory_path() / ("zun-bench-settings-" + std::to_string(::getpid()));
    fsys::remove_all(base);
    fsys::create_directories(base / "game/Data");
    fsys::create_directories(base / "user");
    fsys::copy_file(fsys::path(ZUN_DATA_DIR) / "Data/options.ini", base / "game/Data/options.ini");
    fsys::copy_file(fsys::path(ZUN_DATA_DIR) / "config.ini", base / "game/config.ini");
    fsys::copy_file(fsys::path(ZUN_DATA_DIR) / "Data/UserKeyFunctions.xml",
                    base / "game/Data/UserKeyFunctions.xml");
    KOB::RCPtr<KOB::IFileSystem> game, user;
    KOB::CreateNativeFS(game, (base / "game").c_str());
    KOB::CreateNativeFS(user, (base / "user").c_str());
    KOB::RCPtr<KOB::CDispatchFS> dispatch = new KOB::CDispatchFS;
    dispatch->Mount(game, "");
    // With the user folder mounted as "AppData", a save to "AppData/options.ini" lands in
    // base/user/options.ini, where DocumentText reads it.
    dispatch->Mount(user, "AppData");
    KOB::RCPtr<KOB::IBlockDecompressFS> root;
    // The decompressing layer wraps the whole dispatch, so a file saved through LZSS can be read
    // back by the same store. Its codecs are registered before it becomes the root.
    KOB::CreateBlockDecompressFS(root, KOB::RCPtr<KOB::IFileSystem>(dispatch.Get()));
    KOB::RegisterStandardCodecs(*root);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(root.Get()));
    ZUN::SetAdapterQuery([](Platform::Gfx::AdapterInfo& a) {
      a.hasGL = true;
      a.vendor = "NVIDIA Corporation";
      a.renderer = "NVIDIA GeForce GTX 970/PCIe/SSE2";
      a.version = "4.6.0 NVIDIA 525.147.05";
      a.description = a.vendor + " " + a.renderer;
      a.memoryText = "4096.0 MB";
      a.shaderLevel = 0x400;
      return true;
    });
    // Offers modes 0 to 3, all 1920 x 1080 at 32 bits, with rates of 60, 84, 108 and 132.
    // Returning false from mode 4 on ends the list, and the second function reports one display.
    S::SetDisplayModeSource({[](int n, int& w, int& h, int& bits, int& rate) {
                               if (n > 3) return false;
                               w = 1920, h = 1080, bits = 32, rate = 60 + 24 * n;
                               return true;
                             },
                             [] { return 1; }});
    // Comes last because loading reads through the root and the sources set above.
    S::Load();
  }
  // Undoes the setup from the top down: the store is finished while its files are still mounted,
  // and the folder is deleted only after the root is cleared.
  ~Folder() {
    S::Done();
    ZUN::Config.Reset();
    KOB::FS::ClearRoot();
    fsys::remove_all(base);
  }
  fsys::path base;
};

// One folder serves every case; it is built on first use, and the cases call this before their
// loops to keep that out of the timing.
Folder& TheFolder() {
  static Folder folder;
  return folder;
}

void BM_SettingsSaveLZSS(benchmark::State& state) {
  TheFolder();
  // The mode is global state that other cases change, so it is set here and not assumed.
  ZUN::SetDeveloperMode(false);
  for (auto _ : state)
    if (!S::Save()) state.SkipWithError("the save failed");
}
BENCHMARK(BM_SettingsSaveLZSS)->Unit(benchmark::kMicrosecond);

void BM_SettingsSavePlain(benchmark::State& state) {
  TheFolder();
  ZUN::SetDeveloperMode(true);
  for (auto _ : state)
    if (!S::Save()) state.SkipWithError("the save failed");
  // Puts the mode back so that a later case does not save plain by accident.
  ZUN::SetDeveloperMode(false);
}
BENCHMARK(BM_SettingsSavePlain)->Unit(benchmark::kMicrosecond);

// The saved document's bytes.
std::string DocumentText() {
  // Saves once in developer mode so the file on disk is the plain document, then reads it with a
  // standard stream, past the mounted file system. Both compressors therefore get the same
  // uncompressed bytes.
  TheFolder();
  ZUN::SetDeveloperMode(true);
  S::Save();
  ZUN::SetDeveloperMode(false);
  std::ifstream in(TheFolder().base / "user/options.ini", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_DocumentLZSS(benchmark::State& state) {
  const std::string text = DocumentText();
  std::size_t packed = 0;
  for (auto _ : state) {
    KOB::RCPtr<KOB::IBlock> stored = new KOB::CMemBlock(4096);
    {
      // The inner scope releases the LZSS block before the size of the store beneath it is read,
      // and the flush pushes its pending data down first.
      KOB::RCPtr<KOB::IBlock> block = KOB::CreateLZSSBlock(stored, 32768, 196);
      block->SetSize(KOB::u32(text.size()));
      block->Write(0, text.data(), KOB::u32(text.size()));
      block->Flush();
    }
    packed = stored->GetSize();
  }
  state.counters["bytes"] = double(text.size());
  state.counters["packed"] = double(packed);
  // Counts the document's bytes before packing, as the zlib case does, so the two rates compare
  // directly.
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_DocumentLZSS)->Unit(benchmark::kMicrosecond);

void BM_DocumentZlib(benchmark::State& state) {
  const std::string text = DocumentText();
  // compressBound gives the largest size the packed document can reach, so the buffer always
  // suffices.
  std::vector<Bytef> out(compressBound(uLong(text.size())));
  uLongf packed = 0;
  for (auto _ : state) {
    // compress2 reads this as the buffer's capacity and overwrites it with the packed size, so it
    // is reset on each pass.
    packed = uLongf(out.size());
    compress2(out.data(), &packed, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()),
              Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(text.size());
  state.counters["packed"] = double(packed);
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_DocumentZlib)->Unit(benchmark::kMicrosecond);

}  // namespace
