// Opens the input as a block pool with a pack on it, lists the whole tree and reads every file;
// then changes it and flushes, so the writers run over whatever the reader accepted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fsPack.h"
#include "KOB/fsPool.h"

using namespace KOB;

namespace {

void Walk(IFileSystem& fs, const std::string& folder, int& budget) {
  RCPtr<FS::IEnum> e;
  fs.FindFirst(e, folder.c_str());
  for (; e->IsValid() && --budget > 0; e->Next()) {
    const std::string path = e->GetPath();
    if (e->GetAttributes() & FS::ATTR_FOLDER) {
      Walk(fs, path, budget);
      continue;
    }
    RCPtr<IBlock> b;
    fs.OpenFile(b, path.c_str(), FS::OPEN_READ | FS::OPEN_SHARE_READ);
    u8 buf[256];
    const u32 n = b->GetSize();
    b->Read(0, buf, n < sizeof buf ? n : u32(sizeof buf));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (Debug::SetCategory("fsPool", false),
                             Debug::SetCategory("fsPack", false), true);
  (void)quiet;
  if (size > (1u << 20)) return 0;
  RCPtr<IBlock> storage = CreateMemBlock(4096);
  storage->SetSize(u32(size));
  if (size) storage->Write(0, data, u32(size));
  try {
    RCPtr<IFileSystem> pack = CreatePackFS(OpenBlockPool(storage));
    int budget = 2000;  // bounds the work on wide trees, not the depth (the pack bounds that)
    Walk(*pack, "", budget);
    RCPtr<IBlock> b;
    pack->OpenFile(b, "fuzz.txt", FS::OPEN_WRITE | FS::OPEN_CREATE | FS::OPEN_TRUNCATE);
    b->SetSize(3000);
    b.Reset();
    pack->CreateFolder("fuzz/a");
    pack->Flush();
  } catch (const Exception&) {
  }
  return 0;
}
