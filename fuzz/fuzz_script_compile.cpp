// Arbitrary source text through the compiler. Whatever compiles is run for a few instructions:
// compiled code must never push past its frame, and the run leaves no string, array or map
// behind. The budget stays small, since a string that doubles at every step would otherwise
// reach gigabytes within a few hundred instructions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

using namespace TAZSC;

namespace {
void Discard(const char*, std::size_t) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    KOB::Debug::SetOutputDebugString(false);
    TAZ::CreateHandleManager(1 << 12, 1 << 11);
    SetConsoleWriter(Discard);
    bool ok = InitScriptSystem(nullptr, 0) == nullptr;
    GetCellEmptyString();
    return ok;
  }();
  if (!ready) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  const u32 refsBefore = GetCellRefCount();
  std::vector<u8> block = CompileScriptSource("fuzz.vqs", text.c_str(), nullptr);
  if (block.empty()) return 0;
  CodeHeader h = CodeHeader::Read(block.data());
  if (block.size() != kCodeHeaderSize + h.codeSize || block.back() != OP_END) std::abort();
  if (h.latent || h.paramCount) return 0;
  CInterpreter* in = CInterpreter::Create();
  if (!in->Call(block.data())) {
    in->Execute(48);
    if (in->GetError() == kErrStackFault) std::abort();
  }
  in->Destroy();
  if (GetCellRefCount() != refsBefore) std::abort();
  return 0;
}
