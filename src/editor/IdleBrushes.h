// The brushes whose tools the editor does not have yet: each takes strokes and wheel turns and
// changes nothing, so that every brush type selects a brush. The single-object
// brush also carries the calls the editor makes of it.
#pragma once
#include "KOB/crRefCount.h"
#include "KOB/crTerminal.h"
#include "editor/EditBrush.h"

namespace EDIT {

class IdleBrush : public IEditBrush, public KOB::CRefCounted {
 public:
  void Attach(TAZ::Terrain* terrain) override {}
  void Detach() override {}
  void BeginStroke(const KOB::Point& p) override {}
  void ContinueStroke(const KOB::Point& p) override {}
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override {}
};

class PlaceSingleObjectBrush final : public IdleBrush {
 public:
  void DeletePreview() {}
  void BuildPreview() {}
  // The class list changed: start again at its first class.
  void RestartClassList() {}
  // Once a frame with the cursor point.
  void OnFrame(const KOB::Point& cursor) {}
};

KOB::RCPtr<IEditBrush> CreateTerrainTypeBrush();
KOB::RCPtr<IEditBrush> CreateRoadTypeBrush();
KOB::RCPtr<IEditBrush> CreateSetHeightBrush();
KOB::RCPtr<IEditBrush> CreateSmoothHeightBrush();
KOB::RCPtr<IEditBrush> CreateRemoveWaterBrush();
KOB::RCPtr<IEditBrush> CreatePlaceObjectsBrush();
KOB::RCPtr<IEditBrush> CreatePlaceSingleObjectBrush();

}  // namespace EDIT
