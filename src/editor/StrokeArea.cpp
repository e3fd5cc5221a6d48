// Stroke boxes and the marking of changed terrain.
#include "editor/StrokeArea.h"

#include <algorithm>

#include "TAZ/geRealm.h"
#include "editor/EditHost.h"

namespace EDIT {

// Grows stroke boxes in x and y and reports changed ground to the terrain and the edited realm.
// This overload leaves any z bounds of the box alone.
void Cover(KOB::Box& box, const KOB::Box& add) {
  box.min.x = std::min(box.min.x, add.min.x);
  box.min.y = std::min(box.min.y, add.min.y);
  box.max.x = std::max(box.max.x, add.max.x);
  box.max.y = std::max(box.max.y, add.max.y);
}

void Cover(KOB::Box& box, bool& set, const KOB::Box& add) {
  if (set) {
    Cover(box, add);
  } else {
    box = add;
    set = true;
  }
}

KOB::Box DirtyBox(const KOB::Point& p, const KOB::Point& q, s32 r) {
  // With p = (10, 10), q = (20, 10) and r = 2 the corners taken in are (8, 8), (12, 12), (18, 8)
  // and (22, 12).
  KOB::Box box = KOB::Box(KOB::Point(p.x - r, p.y - r));
  box.Include(KOB::Point(p.x + r, p.y + r));
  box.Include(KOB::Point(q.x - r, q.y - r));
  box.Include(KOB::Point(q.x + r, q.y + r));
  return box;
}

void HeightsChanged(TAZ::Terrain* terrain, const KOB::Box& box) {
  terrain->InvalidateHeights(box);
  terrain->InvalidatePassability(box);
  TAZ::Realm* realm = GetEditRealm();
  if (realm && realm->GetTerrain() == terrain) realm->ReapplySurfaces(box, 1);
}

}  // namespace EDIT
