// Reads arbitrary bytes as a render-path file, without an engine: the chain read stays within
// its limits and every stage names a register that exists, or none.
#include <cstdlib>
#include <map>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "XJ/xjEnginePostproc.h"
#include "XJ/xjRenderConfig.h"

using namespace XJ;

namespace {

// Just enough of a file system: a fixed set of files.
class Files : public KOB::IFileSystem, public KOB::CRefCounted {
 public:
  std::map<std::string, std::string> files;
  void OpenFile(KOB::RCPtr<KOB::IBlock>& out, const char* path, KOB::u32) override {
    auto it = files.find(path);
    if (it == files.end()) KOB_THROW(KOB::FS::ExFileNotFound);
    out = KOB::CreateStaticMemBlock(it->second.data(), KOB::u32(it->second.size()));
  }
  void FindFirst(KOB::RCPtr<KOB::FS::IEnum>& out, const char*) override { out = nullptr; }
  bool Exists(const char* path) override { return files.count(path) > 0; }
  void Delete(const char*) override {}
  void Rename(const char*, const char*) override {}
  KOB::u32 GetAttributes(const char*) override { return 0; }
  void SetAttributes(const char*, KOB::u32, KOB::u32) override {}
  void CreateFolder(const char*) override {}
  bool Reserved8(const char*, KOB::u32, KOB::u32) override { return false; }
  void GetMetadata(KOB::RCPtr<KOB::IBlock>& out, const char*, const KOB::Atom&) override { out = nullptr; }
  bool Reserved10(const char*, KOB::u32, KOB::u32) override { return false; }
  bool SetMetadata(const char*, const KOB::Atom&, KOB::RCPtr<KOB::IBlock>) override { return false; }
  void Flush() override {}
  void GetBaseFS(KOB::RCPtr<KOB::IFileSystem>& out) override { out = nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (KOB::Debug::SetCategory("Debug", false), true);
  (void)quiet;
  KOB::RCPtr<Files> fs(new Files);
  fs->files["path.xml"] = std::string(reinterpret_cast<const char*>(data), size);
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
