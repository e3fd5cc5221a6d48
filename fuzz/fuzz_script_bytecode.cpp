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
// fresh handle manager and script system, so orphans of earlier runs cannot use up the handle
// pools of later ones.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZUN_LSAN_SCOPE 1
#endif
#endif

namespace {

struct FreshScriptSystem {
  FreshScriptSystem() {
    TAZ::CreateHandleManager(1 << 12, 1 << 11);
    ready = InitScriptSystem(nullptr, 0) == nullptr;
  }
  ~FreshScriptSystem() {
    ShutdownScriptSystem();
    TAZ::DestroyHandleManager();
  }
  bool ready = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FreshScriptSystem system;
  if (!system.ready) return 0;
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
