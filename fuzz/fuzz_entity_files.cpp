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
#include "support/MemFS.h"

using namespace KOB;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    Debug::SetCategory("TAZ_Entity", false);
    return true;
  }();
  (void)quiet;
  RCPtr<KOBTest::MemFS> files = new KOBTest::MemFS;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  files->Put("Test/f.ent.xml", input.substr(0, nul));
  files->Put(TAZ::kErrorEntityPath, nul == std::string::npos ? "" : input.substr(nul + 1));
  FS::SetRoot(files.Get());
  TAZ::EntityFileMap map;
  TAZ::ScanGameEntityFiles(map);
  TAZ::LoadEntities(std::move(map));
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
