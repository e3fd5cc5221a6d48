// The save list's listing: 500 slot files of a player's folder on disk, each opened as a pack,
// its description read and (in the first case) its 320 x 240 thumbnail decoded, then sorted
// newest first; the second case reads the descriptions only, as the main menu's continue buttons
// do.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsWin.h"
#include "ZUN/screens/SaveList.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/SaveGame.h"

namespace {

namespace fsys = std::filesystem;
constexpr int kSaves = 500;

// A program folder in the temporary folder holding the player's saves, made once.
struct SaveFolder {
  // Building the folder leaves the global file-system root pointing at it, so both listings find
  // these saves. The root has to be set before the loop below, since the slot files are written
  // through it.
  SaveFolder() {
    root = fsys::temp_directory_path() / ("zun-bench-save-list-" + std::to_string(::getpid()));
    // A folder left behind by an earlier process with the same id would add its own files to the
    // count, so it is emptied first.
    fsys::remove_all(root);
    fsys::create_directories(root / "AppData" / "CurrentUser");
    KOB::RCPtr<KOB::IFileSystem> native;
    KOB::CreateNativeFS(native, (root.string() + "/").c_str());
    KOB::RCPtr<KOB::IDispatchFS> dispatch;
    KOB::CreateDispatchFS(dispatch);
    dispatch->Mount(native, "");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(dispatch.Get()));
    auto picture = std::make_unique<DOKA::CBitmap>();
    picture->Create(320, 240, DOKA::X8R8G8B8, nullptr, 1, 0);
    auto* pixels = reinterpret_cast<KOB::u32*>(picture->Lock());
    // The unsigned product wraps at 32 bits and the shift leaves 24, so the OR with 0xFF000000
    // never disturbs the colour bits. Pixel 1 is 2654435761 >> 8 = 0x9E3779, stored as 0xFF9E3779.
    for (int i = 0; i < 320 * 240; ++i) pixels[i] = 0xFF000000u | KOB::u32(i * 2654435761u >> 8);
    namespace GS = ZUN::GameState;
    for (int i = 0; i < kSaves; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%ssave%04d.sav", ZUN::kSaveFolder, i);
      GS::SaveInfo info;
      info.Clear();
      info.game = KOB::Atom(GS::kGameId);
      // The three types take turns: saves 0, 3, 6 are campaigns, 1, 4, 7 challenges and 2, 5, 8
      // normal games.
      info.type = KOB::Atom(i % 3 == 0 ? GS::kTypeCampaign : i % 3 == 1 ? GS::kTypeChallenge : GS::kTypeNormal);
      info.world = "missions/Sample/";
      info.realmText = "Realm " + std::to_string(i);
      GS::WriteSlotFile(name,
                        [&] {
                          GS::WriteSaveInfo(info);
                          ZUN::SaveGame::WriteThumbnail(
                              (std::string(GS::SaveSet::kMount) + "/" + GS::SaveSet::kThumbnail).c_str(),
                              picture.get());
                        },
                        "benchmark save");
      // Skipping the length of kSaveFolder leaves the bare file name, because the real path on
      // disk is built from root and not from the mounted name.
      const fsys::path file = root / "AppData" / "CurrentUser" / (name + std::string(ZUN::kSaveFolder).size());
      // Set after the write, which would otherwise leave its own time. 7919 shares no factor with
      // 100000, so the 500 offsets all differ and are out of index order: save 1 is 7919 seconds
      // old, save 13 only 2947, which gives the sort real work.
      fsys::last_write_time(file, fsys::file_time_type::clock::now() - std::chrono::seconds(7919 * i % 100000));
    }
  }
  // The root is cleared before the folder it reads from is deleted.
  ~SaveFolder() {
    KOB::FS::ClearRoot();
    fsys::remove_all(root);
  }
  fsys::path root;
};

// Built on the first call and shared by both cases, so the 500 files are written once and removed
// at program exit.
SaveFolder& Folder() {
  static SaveFolder folder;
  return folder;
}

void BM_SaveList_500WithThumbnails(benchmark::State& state) {
  // Called ahead of the loop to keep the writing of the saves out of the measured time.
  Folder();
  std::vector<ZUN::SaveEntry> entries;
  for (auto _ : state) {
    DOKA::BuildSaveList(entries, ZUN::kSaveFolder, KOB::Atom::Empty(), true);
    benchmark::DoNotOptimize(entries.data());
  }
  // The vector outlives the loop, so this checks the list left by the last pass.
  if (entries.size() != std::size_t(kSaves)) state.SkipWithError("not every save was listed");
  state.SetItemsProcessed(state.iterations() * kSaves);
}
BENCHMARK(BM_SaveList_500WithThumbnails)->Unit(benchmark::kMillisecond);

void BM_SaveList_500DescriptionsOnly(benchmark::State& state) {
  Folder();
  for (auto _ : state) {
    // Here the vector is made and destroyed inside each pass, so its allocation is part of the
    // time.
    std::vector<ZUN::SaveEntry> entries = DOKA::ListSaves(ZUN::kSaveFolder);
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(state.iterations() * kSaves);
}
BENCHMARK(BM_SaveList_500DescriptionsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
