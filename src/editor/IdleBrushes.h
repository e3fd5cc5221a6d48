// The brushes whose tools the editor does not have yet: each takes strokes and wheel turns and
// changes nothing, so that every brush type selects a brush.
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

KOB::RCPtr<IEditBrush> CreateTerrainTypeBrush();
KOB::RCPtr<IEditBrush> CreateRoadTypeBrush();

}  // namespace EDIT
