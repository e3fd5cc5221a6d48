// Reads arbitrary bytes as an effect header: a clean ExBadEffect or a header with at least one
// pass, in-range instance counts and only known render states.
#include <cstdlib>
#include <string>

#include "XJ/xjShader.h"

using namespace XJ;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    EffectHeader h = ParseEffectHeader(text);
    if (h.passes.empty() || h.instancesSupported < 0 || h.instancesSupported > 8) std::abort();
    for (auto& pass : h.passes)
      for (auto& [state, value] : pass)
        if (state < 0 || state >= Platform::Gfx::ST_COUNT) std::abort();
  } catch (const ExBadEffect&) {
  }
  BuildShaderDefines(text, int(size % 4) - 1, text);
  return 0;
}
