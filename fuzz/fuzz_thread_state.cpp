// Loads arbitrary bytes as the saved script threads of one object, behind valid (empty) game- and
// local-time bucket records, then completes the buckets. The load either succeeds or throws;
// either way the managers then run over simulated time and the object is deleted with everything
// it loaded.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "TAZ/geScriptable.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scPersist.h"

namespace {

// Interpreters are queued without code: they end at once when they run.
struct NullStore : TAZSC::IBytecodeStore {
  void AddInterpreter(std::string&, TAZSC::CInterpreter*) override {}
  void QueueRestore(const std::string&, TAZSC::CInterpreter*) override {}
};

bool Init() {
  KOB::Debug::SetOutputDebugString(false);
  TAZ::CreateHandleManager(1 << 14, 1 << 13);
  TAZSC::InitScriptSystem(nullptr, 0);
  TAZ::CreateThreadManagers();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Init();
  (void)ready;
  NullStore store;
  TAZSC::SetBytecodeStore(&store);
  TAZ::ResetGameThreadManager();
  TAZ::ResetLocalThreadManager();
  auto* object = new TAZ::GameObject;
  // The bucket records of two fresh managers, then the input.
  static const std::vector<uint8_t> head = [] {
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(64);
    KOB::RCPtr<KOB::IPersistStream> w;
    KOB::Persist::OpenStream(w, KOB::Persist::MODE_WRITE, block);
    for (KOB::u32 k : {TAZ::kGameTime, TAZ::kLocalTime})
      TAZ::GetThreadManager(k)->PersistBuckets(w.Get());
    w->Close();
    std::vector<uint8_t> out(block->GetSize());
    block->Read(0, out.data(), KOB::u32(out.size()));
    return out;
  }();
  std::vector<uint8_t> bytes;
  bytes.reserve(head.size() + size);
  bytes.assign(head.begin(), head.end());
  bytes.insert(bytes.end(), data, data + size);
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                           KOB::CreateStaticMemBlock(bytes.data(), KOB::u32(bytes.size())));
  try {
    for (KOB::u32 k : {TAZ::kGameTime, TAZ::kLocalTime})
      TAZ::GetThreadManager(k)->PersistBuckets(s.Get());
    object->GetScriptable()->Persist(s.Get(), object);
    for (KOB::u32 k : {TAZ::kLocalTime, TAZ::kGameTime})
      TAZ::GetThreadManager(k)->FinishLoad(s.Get());
  } catch (const KOB::Exception&) {
  }
  for (KOB::u32 k : {TAZ::kGameTime, TAZ::kLocalTime}) TAZ::GetThreadManager(k)->AdvanceTo(300);
  delete object;
  TAZSC::SetBytecodeStore(nullptr);
  return 0;
}
