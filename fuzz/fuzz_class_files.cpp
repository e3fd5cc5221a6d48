// Reads the input as up to four class files (separated by NUL bytes, named C0..C3) in a memory
// folder, loads them as the class tree, then gives every class an instance and saves and loads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geHandle.h"
#include "support/MemFS.h"

using namespace KOB;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    Debug::SetCategory("Classes", false);
    return true;
  }();
  (void)quiet;
  RCPtr<KOBTest::MemFS> files = new KOBTest::MemFS;
  std::string input(reinterpret_cast<const char*>(data), size);
  // An input of "a", NUL, "b" gives C0 = "a" and C1 = "b". The test is <= so that an empty input
  // still makes one empty C0, and a trailing NUL makes a last empty file. Text after the fourth
  // NUL is dropped.
  for (std::size_t start = 0, n = 0; start <= input.size() && n < 4; ++n) {
    std::size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    files->Put("c/C" + std::to_string(n) + ".sc.xml", input.substr(start, end - start));
    start = end + 1;
  }
  FS::SetRoot(files.Get());
  TAZ::ClearClassNameKinds();
  TAZ::CreateHandleManager(1024, 512);
  TAZ::CreateClassManager();
  try {
    // A refused tree is no failure: the loop below runs over whatever classes the manager then
    // holds. An exception of another type is not caught and ends the run.
    TAZ::LoadClasses("c", nullptr);
  } catch (const TAZ::ClassManager::ClassMgrException&) {
  }
  for (TAZ::s32 i = 0; i < TAZ::GetClassCount(); ++i) {
    TAZ::ClassInstance instance;
    instance.Init(TAZ::GetClassSlot(i));
    for (TAZ::s32 m = 0; m < instance.GetClass()->GetMemberCount(); ++m) {
      const Atom& name = instance.GetClass()->GetMemberName(m);
      // Every setter is tried on each member whatever its type, so mismatched kinds are covered
      // too. The array write goes to index size - 1, the last element: 3 for a size of 4.
      instance.SetMemberInt(name, m);
      instance.SetMemberString(name, "s");
      instance.SetMemberIntArr(name, instance.GetIntArrSize(name) - 1, m);
    }
    (void)instance.DumpMembers();
    RCPtr<IBlock> block = CreateMemBlock(256);
    RCPtr<IPersistStream> out;
    Persist::OpenStream(out, Persist::MODE_WRITE, block);
    // The handle table goes into the stream ahead of the instance, and the load below must read
    // them in the same order.
    TAZ::g_HandleManager->Persist(out.Get());
    instance.Persist(out.Get());
    out->Close();
    instance.Destroy();
    // The load starts from a newly made table of the same sizes, not the one that did the saving.
    TAZ::CreateHandleManager(1024, 512);
    RCPtr<IPersistStream> in;
    Persist::OpenStream(in, Persist::MODE_READ, block);
    TAZ::ClassInstance loaded;
    TAZ::g_HandleManager->Persist(in.Get());
    loaded.Persist(in.Get());
    // Bytes left over mean that the instance read less than it wrote.
    if (in->GetBytesLeft() != 0) __builtin_trap();
    loaded.Destroy();
  }
  TAZ::DestroyClassManager();
  TAZ::DestroyHandleManager();
  FS::ClearRoot();
  return 0;
}
