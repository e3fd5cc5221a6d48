// Reads arbitrary bytes as a render-path file, without an engine: the chain read stays within
// its limits and every stage names a register that exists, or none.
#include <cstdlib>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "support/MemFS.h"
#include "XJ/xjEnginePostproc.h"
#include "XJ/xjRenderConfig.h"

using namespace XJ;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (KOB::Debug::SetCategory("Debug", false), true);
  (void)quiet;
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  fs->Put("path.xml", std::string(reinterpret_cast<const char*>(data), size));
  KOB::FS::SetRoot(fs);
  RenderConfig::Get().RenderPath = KOB::Atom("GPU_DX9");
  LoadRenderPath("path.xml");
  const RenderPath& p = GetRenderPath();
  if (p.stages.size() > 8 || p.registers.size() > 10) std::abort();
  for (const RenderPathStage& s : p.stages) {
    if (s.output < -1 || s.output >= int(p.registers.size())) std::abort();
    for (int in : s.inputs)
      if (in < -1 || in >= int(p.registers.size())) std::abort();
  }
  ShutdownPostProcess();
  KOB::FS::ClearRoot();
  return 0;
}
