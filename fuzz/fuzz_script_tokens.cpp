// Arbitrary script text through the tokenizer with the compiler's keyword table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TAZ/geHandle.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scToken.h"

using namespace TAZSC;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    TAZ::CreateHandleManager(1 << 12, 1 << 11);
    return InitScriptSystem(nullptr, 0) == nullptr;
  }();
  if (!ready) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  CToken t(text.c_str(), 0);
  t.SetTable(GetNativeRegistry().GetCompiler()->GetKeywordTable());
  // Small capacities reach the size checks; the token area is capacity bytes plus room for a
  // string token's kind and count words.
  u32 capacity = size ? 16 + data[0] % 64 : 1024;
  std::vector<u8> buffer(capacity + 8);
  for (int i = 0; i < 100000; ++i) {
    const char* err = t.GetToken(buffer.data(), capacity);
    if (err == kTokEOF) break;
    if (err == kTokNotEnoughSize && capacity <= 9) break;
  }
  return 0;
}
