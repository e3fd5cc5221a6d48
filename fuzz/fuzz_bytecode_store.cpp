// Arbitrary bytes loaded as a saved game's scripts: the handle manager, the string builders, the
// parts of up to three script threads (key and nested chain), then the bytecode store. The load
// either succeeds or throws KOB::Exception, never reads or writes outside its buffers or leaks;
// what loads is run for a few slices, where verified code must never crash either.
//
// Input: byte 0 (mod 4) is the number of threads, the rest the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scBytecodePersist.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

// Running loaded code can orphan managed values, as raw instructions can; those are hidden from
// the leak checker (the load itself is still checked).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZUN_LSAN_SCOPE 1
#endif
#endif

using namespace TAZSC;

namespace {

s32 Out(CInterpreter& in) {
  ScriptString::Release(in.PopString());
  return kNativeDone;
}
void Natives() { RegisterNative(Out, "void Out(string s)"); }

// The script system with the function the seeds call, made once; a fresh handle manager per
// input (the seeds were saved with this size), and no store left over from the input before.
bool MakeScriptSystem() {
  // Loaded code may report the same script error in a long loop (a nested call runs on a large
  // budget); writing every report out would make such inputs the slowest by far.
  KOB::Debug::SetOutputDebugString(false);
  const Registrar registrars[] = {Natives};
  if (InitScriptSystem(registrars, 1) ||
      GetNativeRegistry().DeclareScriptFunction(
          "int Twice(int a)", ":int Twice(int a) { Out(\"in twice\"); Sleep(10); return a + a; }"))
    return false;
  GetNativeRegistry().RecompileScripts(false);
  return true;
}

struct FreshHandleManager {
  FreshHandleManager() { TAZ::CreateHandleManager(64, 32); }
  ~FreshHandleManager() {
    ClearBytecodeStore();
    TAZ::DestroyHandleManager();
  }
};

// Loads the input into count fresh interpreters; false when the load is refused (they are then
// destroyed).
bool LoadThreads(const uint8_t* data, size_t size, std::vector<CInterpreter*>& threads) {
  for (CInterpreter*& in : threads) in = CInterpreter::Create();
  try {
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                             KOB::CreateStaticMemBlock(data, u32(size)));
    TAZ::g_HandleManager->Persist(s.Get());
    BeginPersistBytecode(s.Get());
    for (CInterpreter* in : threads) {
      std::string key;
      KOB::PersistString(s.Get(), key);
      GetBytecodeStore()->QueueRestore(key, in);
      in->PersistNested(s.Get());
    }
    PersistBytecode(s.Get());
  } catch (const KOB::Exception&) {
    for (CInterpreter* in : threads) in->Destroy();
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = MakeScriptSystem();
  if (!ready || size < 1) return 0;
  FreshHandleManager handles;
  std::vector<CInterpreter*> threads(data[0] % 4);
  // Loaded and destroyed unrun, under the leak checker.
  if (!LoadThreads(data + 1, size - 1, threads)) return 0;
  for (CInterpreter* in : threads) in->Destroy();
    // Loaded again and run: running can orphan what was loaded, which is not what this looks for.
#ifdef ZUN_LSAN_SCOPE
  __lsan::ScopedDisabler noLeakCheck;
#endif
  if (!LoadThreads(data + 1, size - 1, threads)) std::abort();  // the same input loads again
  // A restored nested call runs on the nested budget of hundreds of millions of instructions:
  // loaded code that loops there takes minutes. Only threads without one are run.
  for (CInterpreter* in : threads)
    for (int slice = 0; slice < 4 && !in->GetNested() && in->GetRunState() == kRunSuspended;
         ++slice)
      in->Execute(2000);
  for (CInterpreter* in : threads) in->Destroy();
  return 0;
}
