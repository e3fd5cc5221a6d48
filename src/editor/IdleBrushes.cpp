#include "editor/IdleBrushes.h"

namespace EDIT {

namespace {

class SetHeightBrush final : public IdleBrush {};
class SmoothHeightBrush final : public IdleBrush {};
class RemoveWaterBrush final : public IdleBrush {};
class PlaceObjectsBrush final : public IdleBrush {};

}  // namespace

KOB::RCPtr<IEditBrush> CreateSetHeightBrush() { return new SetHeightBrush; }
KOB::RCPtr<IEditBrush> CreateSmoothHeightBrush() { return new SmoothHeightBrush; }
KOB::RCPtr<IEditBrush> CreateRemoveWaterBrush() { return new RemoveWaterBrush; }
KOB::RCPtr<IEditBrush> CreateSelectObjectsBrush() { return new SelectObjectsBrush; }
KOB::RCPtr<IEditBrush> CreatePlaceObjectsBrush() { return new PlaceObjectsBrush; }
KOB::RCPtr<IEditBrush> CreatePlaceSingleObjectBrush() { return new PlaceSingleObjectBrush; }

}  // namespace EDIT
