// Reads the input as up to four class files (separated by NUL bytes, named C0..C3) in a memory
// folder, loads them as the class tree, then gives every class an instance and saves and loads it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geHandle.h"

using namespace KOB;

namespace {

// A flat folder "c" of files held in memory.
struct Files : IFileSystem, CRefCounted {
  std::vector<std::string> names;
  std::vector<std::string> texts;

  struct Enum : FS::IEnum, CRefCounted {
    Files* fs;
    std::size_t at = 0;
    std::string path;
    explicit Enum(Files* f) : fs(f) {}
    bool IsValid() override { return at < fs->names.size(); }
    void Next() override { ++at; }
    const char* GetName() override { return fs->names[at].c_str(); }
    const char* GetPath() override { return (path = "c/" + fs->names[at]).c_str(); }
    u32 GetAttributes() override { return 0; }
  };

  void OpenFile(RCPtr<IBlock>& out, const char* path, u32) override {
    for (std::size_t i = 0; i < names.size(); ++i)
      if ("c/" + names[i] == path) {
        out = CreateStaticMemBlock(texts[i].data(), u32(texts[i].size()));
        return;
      }
    KOB_THROW(FS::ExNotFound);
  }
  void FindFirst(RCPtr<FS::IEnum>& out, const char* folder) override {
    if (std::string(folder) != "c") KOB_THROW(FS::ExNotFound);
    out = new Enum(this);
  }
  bool Exists(const char* path) override { return std::string(path) == "c"; }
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
    Debug::SetCategory("Classes", false);
    return true;
  }();
  (void)quiet;
  RCPtr<Files> files = new Files;
  std::string input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0, n = 0; start <= input.size() && n < 4; ++n) {
    std::size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    files->names.push_back("C" + std::to_string(n) + ".sc.xml");
    files->texts.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  FS::SetRoot(files.Get());
  TAZ::ClearClassNameKinds();
  TAZ::CreateHandleManager(1024, 512);
  TAZ::CreateClassManager();
  try {
    TAZ::LoadClasses("c", nullptr);
  } catch (const TAZ::ClassManager::ClassMgrException&) {
  }
  for (TAZ::s32 i = 0; i < TAZ::GetClassCount(); ++i) {
    TAZ::ClassInstance instance;
    instance.Init(TAZ::GetClassSlot(i));
    for (TAZ::s32 m = 0; m < instance.GetClass()->GetMemberCount(); ++m) {
      const Atom& name = instance.GetClass()->GetMemberName(m);
      instance.SetMemberInt(name, m);
      instance.SetMemberString(name, "s");
      instance.SetMemberIntArr(name, instance.GetIntArrSize(name) - 1, m);
    }
    (void)instance.DumpMembers();
    RCPtr<IBlock> block = CreateMemBlock(256);
    RCPtr<IPersistStream> out;
    Persist::OpenStream(out, Persist::MODE_WRITE, block);
    TAZ::g_HandleManager->Persist(out.Get());
    instance.Persist(out.Get());
    out->Close();
    instance.Destroy();
    TAZ::CreateHandleManager(1024, 512);
    RCPtr<IPersistStream> in;
    Persist::OpenStream(in, Persist::MODE_READ, block);
    TAZ::ClassInstance loaded;
    TAZ::g_HandleManager->Persist(in.Get());
    loaded.Persist(in.Get());
    if (in->GetBytesLeft() != 0) __builtin_trap();
    loaded.Destroy();
  }
  TAZ::DestroyClassManager();
  TAZ::DestroyHandleManager();
  FS::ClearRoot();
  return 0;
}
