// Loads arbitrary bytes as the game realm's own records: the first byte picks the resource log,
// the diplomacy or the notifications list, the rest is the record. The load either succeeds or
// throws Persist::Exception; a loaded record answers its queries and saves, loads and saves again
// to the same bytes.
#include <cstdlib>
#include <memory>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "ZUN/rules/Diplomacy.h"
#include "ZUN/rules/GameNotifications.h"
#include "ZUN/rules/ResourceLog.h"
#include "ZUN/rules/ZUNRealm.h"

using namespace KOB;

namespace {

std::vector<u8> Save(IPersistent& record) {
  RCPtr<IBlock> block = CreateMemBlock(256);
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_WRITE, block);
  record.Persist(s.Get());
  s->Close();
  std::vector<u8> bytes(block->GetSize());
  if (!bytes.empty()) block->Read(0, bytes.data(), u32(bytes.size()));
  return bytes;
}

bool Load(const u8* data, std::size_t size, IPersistent& record) {
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(data, u32(size)));
  try {
    record.Persist(s.Get());
  } catch (const Persist::Exception&) {
    return false;
  }
  return true;
}

std::unique_ptr<IPersistent> Make(u8 kind) {
  switch (kind % 3) {
    case 0:
      return std::unique_ptr<IPersistent>(ZUN::ResourceLog::Create());
    case 1:
      return std::unique_ptr<IPersistent>(ZUN::Diplomacy::Create());
    default:
      return std::make_unique<ZUN::GameNotifications>();
  }
}

void Query(IPersistent& record) {
  if (auto* log = dynamic_cast<ZUN::ResourceLog*>(&record)) {
    s32 a = 0, p = 0, m = 0;
    for (const ZUN::ResourceLogEntry& e : std::vector<ZUN::ResourceLogEntry>(log->GetEntries()))
      log->Get(e.building, e.time, e.resource, &p, &m);
    for (const auto& g : std::vector<ZUN::ResourceLogGlobalEntry>(log->GetGlobalEntries()))
      log->GetGlobal(g.time, g.resource, &a, &p, &m);
    log->GetGlobal(0, 1, &a, &p, &m);
  } else if (auto* d = dynamic_cast<ZUN::Diplomacy*>(&record)) {
    for (s32 i = 0; i < d->GetPlayerCount(); ++i) (void)(d->GetEnemies(i) | d->GetNeutrals(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
  static bool ready = [] {
    ZUN::RegisterRealmFactory();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  // A fresh table each run: a load rewrites the generations of the slots it names.
  TAZ::CreateHandleManager(64, 16);
  std::vector<TAZ::GameObject*> objects;
  for (int i = 0; i < 3; ++i) objects.push_back(new TAZ::GameObject);
  {
    std::unique_ptr<IPersistent> record = Make(data[0]);
    if (Load(data + 1, size - 1, *record)) {
      Query(*record);
      const std::vector<u8> first = Save(*record);
      std::unique_ptr<IPersistent> again = Make(data[0]);
      if (!Load(first.data(), first.size(), *again) || Save(*again) != first) std::abort();
    }
  }
  for (TAZ::GameObject* o : objects) delete o;
  TAZ::DestroyHandleManager();
  return 0;
}
