// Placeholders until the brushes and operations land.
#include "editor/EditBrush.h"
#include "editor/EditOp.h"
#include "editor/UndoQueue.h"

namespace EDIT {
// Gives the brush, edit operation and placement functions bodies that do no work: factories hand
// back a null pointer, setters keep nothing and getters answer with a fixed value or an argument.
// A caller has to test a returned brush or operation for null before using it.
KOB::RCPtr<IEditBrush> CreateChangeHeightBrush() { return nullptr; }
KOB::RCPtr<IEditBrush> CreateAddWaterBrush() { return nullptr; }
KOB::RCPtr<IEditBrush> CreateDeleteObjectsBrush() { return nullptr; }
KOB::RCPtr<IEditOp> MakeTupleEditOp(const KOB::RCPtr<IEditOp>&, const KOB::RCPtr<IEditOp>&) { return nullptr; }
KOB::RCPtr<IEditOp> MakeTupleEditOp3(const KOB::RCPtr<IEditOp>&, const KOB::RCPtr<IEditOp>&, const KOB::RCPtr<IEditOp>&) { return nullptr; }
KOB::RCPtr<IEditOp> MakeHeightEditOp(const u16*, const u16*, const u16*, const u16*, const KOB::Box&, s32) { return nullptr; }
KOB::RCPtr<IEditOp> MakeTypeEditOp(const u8*, const u8*, const KOB::Box&, s32) { return nullptr; }
KOB::RCPtr<IEditOp> MakeTypeEditOp(const u8*, const u8*, const u8*, const u8*, const KOB::Box&, s32) { return nullptr; }
KOB::RCPtr<IEditOp> MakeRoadEditOp(const u8*, const u8*, const KOB::Box&, s32) { return nullptr; }
// The list is not touched, so whatever reference the caller holds on it stays the caller's to
// release.
KOB::RCPtr<IEditOp> MakePlaceObjectsEditOp(TAZ::ObjList*) { return nullptr; }
KOB::RCPtr<IEditOp> MakeDeleteObjectsEditOp(TAZ::ObjList*) { return nullptr; }
KOB::RCPtr<IEditOp> MakeChangeSelectionEditOp(TAZ::ObjList*, TAZ::ObjList*) { return nullptr; }
KOB::RCPtr<IEditOp> MakeScaleObjectsEditOp(TAZ::ObjList*, const std::vector<s32>&) { return nullptr; }
KOB::RCPtr<IEditOp> MakeVertMoveObjectsEditOp(TAZ::ObjList*, const std::vector<s32>&) { return nullptr; }
KOB::RCPtr<IEditOp> MakeRotateObjectsEditOp(TAZ::ObjList*, const std::vector<s32>&) { return nullptr; }
void RegisterUndoNatives() {}
void AddStrengthWeight(float, float&) {}
void SetChangeHeightStrength(s32) {}
// The answer does not depend on the setter: after SetChangeHeightStrength(50) it is still 0.
s32 GetChangeHeightStrength() { return 0; }
void MarkFullWeight(float, float&) {}
// The weights stay as the caller filled them; after a BeginStroke that zeroes them, no cell
// reaches the 1.0 that the type and road brushes need to paint.
void AccumulateStroke(float*, s32, s32, const KOB::Point&, const KOB::Point&, s32, s32, WeightRule) {}
void SeedPlacementTable(s32) {}
// The result is the third argument whatever the seed, so PlacementRandom(5, 9, 2, 7, 1) gives 2.
s32 PlacementRandom(s32, s32, s32 lower, s32, s32) { return lower; }
}  // namespace EDIT
