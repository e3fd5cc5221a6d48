// Reads arbitrary bytes as an INI document: reading never fails, and a written document reads
// back to the same bytes.
#include <cstdlib>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"

using namespace KOB;

namespace {
std::string Written(RCPtr<IIni> ini) {
  RCPtr<IBlock> block = CreateMemBlock(256);
  ini->Write(block);
  std::string text(block->GetSize(), '\0');
  if (!text.empty()) block->Read(0, text.data(), u32(text.size()));
  return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RCPtr<IIni> ini;
  // Nothing here catches exceptions, so a throw while reading counts as a failure.
  ReadIni(ini, CreateStaticMemBlock(data, u32(size)));
  RCPtr<IIni::IEnum> sections;
  ini->CreateSectionEnum(sections);
  while (sections->Next()) {
    RCPtr<IIni::IEnum> keys;
    ini->CreateKeyEnum(keys, sections->GetName());
    while (keys->Next()) {
      // A key that the enumerator lists must also be found by name. The typed getters after it run
      // on any text, and their results are ignored.
      if (!ini->GetString(sections->GetName(), keys->GetName())) std::abort();
      ini->GetInt(sections->GetName(), keys->GetName());
      ini->GetColorHSV(sections->GetName(), keys->GetName());
      float f[4];
      ini->GetFloats(sections->GetName(), keys->GetName(), f, 4);
    }
  }
  // The input itself is not compared, so the writer may normalise it. From the first writing on,
  // the bytes must stay the same.
  std::string once = Written(ini);
  RCPtr<IIni> again;
  ReadIni(again, CreateStaticMemBlock(once.data(), u32(once.size())));
  if (Written(again) != once) std::abort();
  return 0;
}
