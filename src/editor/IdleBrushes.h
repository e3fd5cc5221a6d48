// The brushes whose tools the editor does not have yet: each takes strokes and wheel turns and
// changes nothing, so that every brush type selects a brush. The selection brush also carries the
// calls the editor makes of it.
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

KOB::RCPtr<IEditBrush> CreateSelectObjectsBrush();

}  // namespace EDIT
