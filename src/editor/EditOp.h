// Edit operations: the undoable record of one change the editor has already made. Apply does the
// change again, Undo reverts it; both act on the realm given (the undo queue passes the current
// one). Terrain operations keep rectangles of the grids, object operations keep descriptions of
// the objects, and a tuple joins up to three operations into one.
#pragma once
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/crRefCount.h"
#include "KOB/crTypes.h"

namespace TAZ {
class ObjList;
class Realm;
}  // namespace TAZ

namespace EDIT {

using KOB::s32;
using KOB::u16;
using KOB::u8;

class IEditOp : public virtual KOB::IRefCounted {
 public:
  virtual void Apply(TAZ::Realm* realm) = 0;
  virtual void Undo(TAZ::Realm* realm) = 0;
};

// Apply runs a, b, c in order, Undo c, b, a; null parts are skipped.
KOB::RCPtr<IEditOp> MakeTupleEditOp(const KOB::RCPtr<IEditOp>& a, const KOB::RCPtr<IEditOp>& b);
KOB::RCPtr<IEditOp> MakeTupleEditOp3(const KOB::RCPtr<IEditOp>& a, const KOB::RCPtr<IEditOp>& b,
                                     const KOB::RCPtr<IEditOp>& c);

// Terrain rectangles, copied at once out of whole-map grids of a terrain of world size W (N =
// W / 400 + 1 samples, T = W / 200 type cells, M = W / 50 road cells a side); the box is clipped
// to the map first. Heights and water: the samples from x0 / 400 to x1 / 400 (both inclusive);
// Apply and Undo write them back, mark the heights changed and recompute the passability and the
// objects' blocking surfaces around them.
KOB::RCPtr<IEditOp> MakeHeightEditOp(const u16* oldHeights, const u16* oldWater,
                                     const u16* newHeights, const u16* newWater,
                                     const KOB::Box& box, s32 worldSize);
// Type cells from x0 / 200 up to the cell holding x1 exclusive of a cell that starts exactly at
// x1 (unless x0 = x1), of the displayed grid and of the base grid (what a saved map stores): undo
// and redo restore both, so that what is saved after an undo is what was there before.
KOB::RCPtr<IEditOp> MakeTypeEditOp(const u8* oldTypes, const u8* newTypes, const u8* oldBase,
                                   const u8* newBase, const KOB::Box& box, s32 worldSize);
// Road and pass bytes (two 50-unit cells a byte): every byte holding a cell of the box.
KOB::RCPtr<IEditOp> MakeRoadEditOp(const u8* oldRoads, const u8* newRoads, const KOB::Box& box,
                                   s32 worldSize);

// Object operations describe the listed objects as they are now (class, position, orientation,
// scale, selection and member values) and find them again by the editor id each object is given
// when first described. A null list is an empty one.
KOB::RCPtr<IEditOp> MakePlaceObjectsEditOp(TAZ::ObjList* list);
KOB::RCPtr<IEditOp> MakeDeleteObjectsEditOp(TAZ::ObjList* list);
// first: the selection after the change; second: the selection before it.
KOB::RCPtr<IEditOp> MakeChangeSelectionEditOp(TAZ::ObjList* first, TAZ::ObjList* second);
// The old values come from the caller, read before it changed the objects; the new ones are read
// from the listed objects now. Apply and Undo write them to the same objects.
KOB::RCPtr<IEditOp> MakeScaleObjectsEditOp(TAZ::ObjList* list, const std::vector<s32>& oldScales);
KOB::RCPtr<IEditOp> MakeVertMoveObjectsEditOp(TAZ::ObjList* list,
                                              const std::vector<s32>& oldHeights);
KOB::RCPtr<IEditOp> MakeRotateObjectsEditOp(TAZ::ObjList* list,
                                            const std::vector<s32>& oldOrientations);

}  // namespace EDIT
