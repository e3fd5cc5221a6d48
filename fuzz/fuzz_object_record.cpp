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

namespace {

struct NullStore : TAZSC::IBytecodeStore {
  void AddInterpreter(std::string&, TAZSC::CInterpreter*) override {}
  void QueueRestore(const std::string&, TAZSC::CInterpreter*) override {}
};

struct LoadObject : TAZ::GameObject {
  LoadObject() : GameObject(ForLoad{}) {}
};

constexpr KOB::s32 kPool = 64, kAsync = 16;

std::vector<uint8_t> Head() {
  TAZ::CreateHandleManager(kPool, kAsync);
  auto* first = new TAZ::GameObject;   // takes slot 1
  auto* second = new TAZ::GameObject;  // and slot 2
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  KOB::RCPtr<KOB::IPersistStream> w;
  KOB::Persist::OpenStream(w, KOB::Persist::MODE_WRITE, block);
  TAZ::g_HandleManager->Persist(w.Get());
  delete first;
  delete second;
  for (KOB::u32 k : {TAZ::kGameTime, TAZ::kLocalTime})
    TAZ::GetThreadManager(k)->PersistBuckets(w.Get());
  w->Close();
  std::vector<uint8_t> out(block->GetSize());
  block->Read(0, out.data(), KOB::u32(out.size()));
  return out;
}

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
  static const std::vector<uint8_t> head = Head();
  (void)ready;
  NullStore store;
  TAZSC::SetBytecodeStore(&store);
  TAZ::ResetGameThreadManager();
  TAZ::ResetLocalThreadManager();
  TAZ::CreateHandleManager(kPool, kAsync);
  auto* object = new LoadObject;
  std::vector<uint8_t> bytes = head;
  bytes.insert(bytes.end(), data, data + size);
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                           KOB::CreateStaticMemBlock(bytes.data(), KOB::u32(bytes.size())));
  try {
    TAZ::g_HandleManager->Persist(s.Get());
    for (KOB::u32 k : {TAZ::kGameTime, TAZ::kLocalTime})
      TAZ::GetThreadManager(k)->PersistBuckets(s.Get());
    object->PersistObject(s.Get());
    for (KOB::u32 k : {TAZ::kLocalTime, TAZ::kGameTime})
      TAZ::GetThreadManager(k)->FinishLoad(s.Get());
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
