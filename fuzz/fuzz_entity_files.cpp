// Reads the input as an entity file and, after a NUL byte, the fallback entity file, loads both
// through the entity manager and asks the entity for every state, surface and spot it has.
#include <cstddef>
#include <cstdint>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crProgressiveLoad.h"
#include "KOB/fs.h"
#include "TAZ/geEntity.h"

using namespace KOB;

namespace {

// Two files held in memory; every other path is missing.
struct Files : IFileSystem, CRefCounted {
  std::string names[2] = {"Test/f.ent.xml", TAZ::kErrorEntityPath};
  std::string texts[2];

  struct Enum : FS::IEnum, CRefCounted {
    bool valid = true;
    bool IsValid() override { return valid; }
    void Next() override { valid = false; }
    const char* GetName() override { return "f.ent.xml"; }
    const char* GetPath() override { return "Test/f.ent.xml"; }
    u32 GetAttributes() override { return 0; }
  };

  void OpenFile(RCPtr<IBlock>& out, const char* path, u32) override {
    for (int i = 0; i < 2; ++i)
      if (names[i] == path) {
        out = CreateStaticMemBlock(texts[i].data(), u32(texts[i].size()));
        return;
      }
    KOB_THROW(FS::ExNotFound);
  }
  void FindFirst(RCPtr<FS::IEnum>& out, const char* folder) override {
    if (std::string(folder) != "Test") KOB_THROW(FS::ExNotFound);
    out = new Enum;
  }
  bool Exists(const char* path) override {
    std::string p = path;
    return p == "Test" || p == names[0] || p == names[1];
  }
  void Delete(const char*) override {}
  void Rename(const char*, const char*) override {}
  u32 GetAttributes(const char*) override { return 0; }
  void SetAttributes(const char*, u32, u32) override {}
  void CreateFolder(const char*) override {}
  bool Reserved8(const char*, u32, u32) override { return false; }
  void GetMetadata(RCPtr<IBlock>& out, const char*, const Atom&) override { out = nullptr; }
  bool Reserved10(const char*, u32, u32) override { return false; }
  bool SetMetadata(const char*, const Atom&, RCPtr<IBlock>) override { return false; }
  void Flush() override {}
  void GetBaseFS(RCPtr<IFileSystem>& out) override { out = nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    Debug::SetCategory("TAZ_Entity", false);
    return true;
  }();
  (void)quiet;
  RCPtr<Files> files = new Files;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  files->texts[0] = input.substr(0, nul);
  files->texts[1] = nul == std::string::npos ? "" : input.substr(nul + 1);
  FS::SetRoot(files.Get());
  TAZ::EntityFileMap map;
  TAZ::ScanGameEntityFiles(map);
  IProgressiveLoad* load = TAZ::BeginEntityLoad(std::move(map));
  load->Start();
  while (!load->IsDone()) load->Step();
  load->Finish();
  for (const char* name : {"f", "error"}) {
    TAZ::Entity* e = TAZ::FindEntity(name);
    if (!e) __builtin_trap();
    for (TAZ::s32 s = -1; s <= TAZ::GetStateCount(); ++s) {
      (void)e->GetStateName(s);
      for (TAZ::s32 n = -1; n <= e->GetSurfaceCount(s); ++n) (void)e->GetSurface(s, n);
      for (TAZ::s32 t = 0; t < TAZ::GetSpotTypeCount(); ++t) {
        TAZ::s32 first = 0, end = 0;
        e->GetSpotRange(s, TAZ::kSpotTypeBase + t, first, end);
        if (first >= 0 && (end < first || end > e->GetSpotCount())) __builtin_trap();
      }
    }
    float m[4][4];
    for (TAZ::s32 n = -1; n <= e->GetSpotCount(); ++n) e->GetSpotMatrix(n, m);
  }
  TAZ::DestroyEntities();
  FS::ClearRoot();
  return 0;
}
