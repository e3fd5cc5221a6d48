// The brushes whose tools the editor does not have yet: each takes strokes and wheel turns and
// changes nothing, so that every brush type selects a brush. The selection and single-object
// brushes also carry the calls the editor makes of them.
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

class SelectObjectsBrush final : public IdleBrush {
 public:
  // Whether the key was handled; op: an operation for the undo queue, or left null.
  bool OnKey(const KOB::Terminal::KeyEvent& event, KOB::RCPtr<IEditOp>& op) { return false; }
  // The rectangle of a selection drag, once a frame.
  void DrawRectangle() {}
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

KOB::RCPtr<IEditBrush> CreateSetHeightBrush();
KOB::RCPtr<IEditBrush> CreateSmoothHeightBrush();
KOB::RCPtr<IEditBrush> CreateRemoveWaterBrush();
KOB::RCPtr<IEditBrush> CreateSelectObjectsBrush();
KOB::RCPtr<IEditBrush> CreatePlaceObjectsBrush();
KOB::RCPtr<IEditBrush> CreatePlaceSingleObjectBrush();

}  // namespace EDIT
