// Reads arbitrary bytes as a light model file and applies every section of it, with and without
// a transition, to a realm's scene parameters: any value is taken, none overflows.
#include <cstdlib>
#include <memory>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "TAZ/geHandle.h"
#include "TAZ/geRealm.h"
#include "ZUN/rules/GameSc.h"

using namespace KOB;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (TAZ::CreateHandleManager(64, 32), true);
  (void)ready;
  RCPtr<IIni> ini;
  ReadIni(ini, CreateStaticMemBlock(data, u32(size)));
  TAZ::Realm realm("fuzz");
  realm.SetSceneParams(std::make_unique<TAZ::SceneParams>());
  RCPtr<IIni::IEnum> sections;
  ini->CreateSectionEnum(sections);
  while (sections->Next()) {
    const std::string name = sections->GetName();
    const std::string chosen = ZUN::ChooseLightModelSection(*ini, "", name.c_str());
    // Every section the document has is found, except one with an empty name.
    if (chosen.empty() && !name.empty()) std::abort();
    if (chosen.empty()) continue;
    ZUN::ApplyLightModel(*ini, chosen.c_str(), realm, 1000, 0);
    ZUN::ApplyLightModel(*ini, chosen.c_str(), realm, 0x7FFFFF00, 0x7FFFFFFF);
    realm.GetSceneParams()->fogColor.ValueAt(0x7FFFFFFF);
    realm.GetSceneParams()->farPlane.ValueAt(-5);
  }
  return 0;
}
