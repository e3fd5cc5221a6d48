#include "editor/IdleBrushes.h"

namespace EDIT {

namespace {

class TerrainTypeBrush final : public IdleBrush {};
class RoadTypeBrush final : public IdleBrush {};

}  // namespace

KOB::RCPtr<IEditBrush> CreateTerrainTypeBrush() { return new TerrainTypeBrush; }
KOB::RCPtr<IEditBrush> CreateRoadTypeBrush() { return new RoadTypeBrush; }

}  // namespace EDIT
