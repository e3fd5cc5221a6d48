// Reads arbitrary bytes as an atlas index: never throws, and every entry read names an atlas in
// the folder.
#include <cstdlib>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "XJ/xjTexture.h"

using namespace XJ;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (KOB::Debug::SetCategory("XJ", false), true);
  (void)quiet;
  TextureCache cache;
  cache.ReadAtlasTable(KOB::CreateStaticMemBlock(data, KOB::u32(size)), "index.xml", "Textures/F/");
  std::string path;
  float remap[4];
  if (cache.GetAtlasEntry("a", path, remap) && path.rfind("Textures/F/", 0) != 0) std::abort();
  return 0;
}
