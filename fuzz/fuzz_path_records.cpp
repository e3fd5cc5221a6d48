// Loads arbitrary bytes as one saved path or pathfinder record (waypoint, destination-lock and
// straight-line paths, the grid search, the lock and straight-line pathfinders, the statistics
// wrapper). A path that loads is walked for a while and asked about boxes; then what was loaded
// is deleted. No walker loads here, so a grid search's live paths stay unclaimed: deleting the
// search (or a failed load deleting it) deletes them, and nothing may leak.
#include <cstdint>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfPath.h"
#include "TAZ/pfStats.h"

namespace {

bool Init() {
  KOB::Debug::SetOutputDebugString(false);
  TAZ::RegisterPathfindingFactories();
  return true;
}

void Exercise(TAZ::IPath* path) {
  KOB::Point p;
  KOB::s32 time = 0;
  for (int k = 0; k < 64; ++k) {
    const int s = path->GetNextStep(p, time);
    if (s != TAZ::pfInProgress) break;
  }
  path->IntersectsBox({{0, 0}, {100000, 100000}});
  path->GetFinalPoint();
  path->GetState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Init();
  (void)ready;
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                           KOB::CreateStaticMemBlock(data, KOB::u32(size)));
  KOB::IPersistent* object = nullptr;
  try {
    object = s->PersistPtr(static_cast<KOB::IPersistent*>(nullptr));
  } catch (const KOB::Exception&) {
    return 0;
  }
  if (auto* path = dynamic_cast<TAZ::IPath*>(object)) Exercise(path);
  delete object;
  return 0;
}
