#include "editor/IdleBrushes.h"

namespace EDIT {

namespace {

class TerrainTypeBrush final : public IdleBrush {};
class RoadTypeBrush final : public IdleBrush {};
class SetHeightBrush final : public IdleBrush {};
class SmoothHeightBrush final : public IdleBrush {};
class RemoveWaterBrush final : public IdleBrush {};

}  // namespace

KOB::RCPtr<IEditBrush> CreateTerrainTypeBrush() { return new TerrainTypeBrush; }
KOB::RCPtr<IEditBrush> CreateRoadTypeBrush() { return new RoadTypeBrush; }
KOB::RCPtr<IEditBrush> CreateSetHeightBrush() { return new SetHeightBrush; }
KOB::RCPtr<IEditBrush> CreateSmoothHeightBrush() { return new SmoothHeightBrush; }
KOB::RCPtr<IEditBrush> CreateRemoveWaterBrush() { return new RemoveWaterBrush; }
KOB::RCPtr<IEditBrush> CreateSelectObjectsBrush() { return new SelectObjectsBrush; }

}  // namespace EDIT
