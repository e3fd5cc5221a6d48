// The construction tool's per-frame position step: the pointer's terrain point becomes a
// placement, which the placeholder and verify scripts check, and an invalid (or, with Ctrl, a
// valid) position slides to the boundary the search finds.
#pragma once
#include "TAZ/geHandle.h"
#include "TAZ/geObjList.h"
#include "ZUN/PlacementRequest.h"

namespace ZUN {

class ConstructionCursor {
 public:
  // The per-frame step; whether the placement stands on a valid position.
  bool UpdatePosition(const KOB::Point& p);
  // The aqueduct form of the step, used while a well is chosen.
  bool UpdateAqueduct(const KOB::Point& p);

  PlacementRequest pointer;
  PlacementRequest placement;
  TAZ::ObjList failedConflicts;
  // The starting well of an aqueduct; a valid handle switches to the aqueduct step.
  TAZ::Handle well;

  // The remembered positions, program-wide: the pointer where a search last moved the
  // placement, and where it moved it to.
  static void ForgetPositions();
};

// The realm construction uses when a request names none and no session runs (tools and tests);
// null restores the session's.
void SetConstructionRealm(TAZ::Realm* realm);

}  // namespace ZUN
