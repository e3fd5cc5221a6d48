// Loads arbitrary bytes as one game object's saved record, behind a handle table whose slots 1
// and 2 are in use and empty bucket records of the game- and local-time managers. Realms, maps and
// further objects (the extension object, the objects a map holds) come through the factory. The
// load either succeeds or throws; either way the object is then deleted with everything it loaded.
#include <cstdint>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scPersist.h"
#include "fuzz_objects.h"

namespace {

struct LoadObject : TAZ::GameObject {
  LoadObject() : GameObject(ForLoad{}) {}
};

bool Init() {
  KOB::Debug::SetOutputDebugString(false);
  TAZSC::InitScriptSystem(nullptr, 0);
  TAZ::CreateThreadManagers();
  TAZ::RegisterRealmFactory();
  TAZ::RegisterMapFactory();
  TAZ::RegisterGameObjectFactory();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Init();
  static const std::vector<uint8_t> head = FuzzObjects::Head(2);
  (void)ready;
  FuzzObjects::NullStore store;
  TAZSC::SetBytecodeStore(&store);
  FuzzObjects::Reset();
  auto* object = new LoadObject;
  std::vector<uint8_t> bytes;
  KOB::RCPtr<KOB::IPersistStream> s = FuzzObjects::Open(head, data, size, bytes);
  try {
    FuzzObjects::ReadHead(s.Get());
    object->PersistObject(s.Get());
    FuzzObjects::FinishLoad(s.Get());
  } catch (const KOB::Exception&) {
  }
  delete object;
  // What the load made and no holder took: realms first (they take their objects along).
  for (bool realms : {true, false}) {
    TAZ::HandleManager* h = TAZ::g_HandleManager;
    for (KOB::s32 slot = h->GetLowestSlot(); slot <= h->GetHighestSlot(); ++slot) {
      if (slot == 0) continue;
      TAZ::GameObject* o =
          TAZ::GameObject::FromHandle(TAZ::Handle::Make(slot, h->GetGeneration(slot)));
      if (o && (!realms || dynamic_cast<TAZ::Realm*>(o))) delete o;
    }
  }
  TAZSC::SetBytecodeStore(nullptr);
  return 0;
}
