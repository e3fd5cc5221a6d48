// Loads arbitrary bytes as a reference to a game object that may bring parents and attachments
// with it, behind a handle table whose slots 1 to 3 are in use and empty bucket records of the
// game- and local-time managers. The load either succeeds or throws; every object it made is
// then deleted from the top of its parent chain.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scPersist.h"
#include "fuzz_objects.h"

namespace {

// Every object the loads made and nobody deleted yet. A failed load leaves the objects a
// partly read one had received (its parent) to the loader, as a failed game load would.
std::set<TAZ::GameObject*>& Made() {
  static std::set<TAZ::GameObject*> made;
  return made;
}

// A game object saved by reference ("tsob").
struct SavedObject : TAZ::GameObject {
  static constexpr KOB::u32 kClassId = 0x74736F62;
  explicit SavedObject(bool) : GameObject(ForLoad{}) { Made().insert(this); }
  ~SavedObject() override { Made().erase(this); }
  void Persist(KOB::IPersistStream* s) override { PersistObject(s); }
  KOB::u32 GetClassId() override { return kClassId; }
};

bool Init() {
  KOB::Debug::SetOutputDebugString(false);
  TAZSC::InitScriptSystem(nullptr, 0);
  TAZ::CreateThreadManagers();
  KOB::CPersistFactory::Instance()->RegisterPlain(
      SavedObject::kClassId, [] { return static_cast<KOB::IPersistent*>(new SavedObject(true)); });
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Init();
  static const std::vector<uint8_t> head = FuzzObjects::Head(3);
  (void)ready;
  FuzzObjects::NullStore store;
  TAZSC::SetBytecodeStore(&store);
  FuzzObjects::Reset();
  std::vector<uint8_t> bytes;
  KOB::RCPtr<KOB::IPersistStream> s = FuzzObjects::Open(head, data, size, bytes);
  TAZ::GameObject* top = nullptr;
  try {
    FuzzObjects::ReadHead(s.Get());
    top = s->PersistPtr(static_cast<SavedObject*>(nullptr));
    FuzzObjects::FinishLoad(s.Get());
  } catch (const KOB::Exception&) {
  }
  (void)top;
  // Each root owns the objects attached below it.
  while (!Made().empty()) {
    TAZ::GameObject* root = *Made().begin();
    while (root->GetParent()) root = root->GetParent();
    delete root;
  }
  TAZSC::SetBytecodeStore(nullptr);
  return 0;
}
