// Arbitrary instructions run by the interpreter: every run must end in a state, never read or
// write outside its code or data block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TAZ/geHandle.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

using namespace TAZSC;

// Raw stack instructions can orphan managed values that only compiled code keeps linked; such
// leaks are bounded by the input and are not what this target looks for, so the run's own
// allocations are hidden from the leak checker (memory errors are still caught). Each run gets a
// fresh handle manager, so orphans of earlier runs cannot use up the handle pools of later ones;
// the script system does not depend on it and is made once.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZUN_LSAN_SCOPE 1
#endif
#endif

namespace {

struct FreshHandleManager {
  FreshHandleManager() { TAZ::CreateHandleManager(1 << 12, 1 << 11); }
  ~FreshHandleManager() { TAZ::DestroyHandleManager(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = InitScriptSystem(nullptr, 0) == nullptr;
  if (!ready || size < 1) return 0;
  FreshHandleManager handles;
  // The first byte picks the frame size, the rest is code.
  CodeHeader h;
  h.dataSize = u32(data[0]) * 4;
  CodeBuilder b;
  b.Code().assign(data + 1, data + size);
  std::vector<u8> block = b.Build(h);
#ifdef ZUN_LSAN_SCOPE
  __lsan::ScopedDisabler noLeakCheck;
#endif
  CInterpreter* in = CInterpreter::Create();
  if (!in->Call(block.data())) {
    for (int slice = 0; slice < 4 && in->GetRunState() == kRunSuspended; ++slice) in->Execute(2000);
    std::vector<std::string> listing = ListBlock(block.data(), block.size());
  }
  in->Destroy();
  return 0;
}
