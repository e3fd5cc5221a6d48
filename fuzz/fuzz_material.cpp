// Reads arbitrary bytes as a material file over a memory file system with one shader and one
// texture: either no material, or one with its shaders set.
#include <cstdlib>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "support/MemFS.h"
#include "XJ/xjMaterial.h"

using namespace XJ;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (KOB::Debug::SetCategory("XJ", false), KOB::Debug::SetCategory("XJ_Shader", false), true);
  (void)quiet;
  static Platform::Gfx::NullDevice device(4, 4);
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  fs->Put("shaders/S.fx", "void main() {}\n");
  fs->Put("m/x.mtl.xml", std::string(reinterpret_cast<const char*>(data), size));
  KOB::FS::SetRoot(fs);
  {
    ShaderContext c;
    c.device = &device;
    SetShaderContext(c);
    TextureCache textures;
    ShaderCache shaders;
    SetMaterialCaches(&textures, &shaders);
    MaterialCache materials;
    KOB::RCPtr<Material> m = materials.GetMaterial("m/x.mtl.xml");
    if (m && (!m->shadowShader || !m->noShadowShader || !m->highlightShader)) std::abort();
    SetMaterialCaches(nullptr, nullptr);
  }
  KOB::FS::ClearRoot();
  return 0;
}
