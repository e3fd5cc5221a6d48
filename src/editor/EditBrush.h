// The brush contract of the map editor and the stroke model the terrain brushes share: a snapshot
// at the button press, weights accumulated along the mouse path, the grid re-derived from
// snapshot and weights, and an edit operation built from the difference when the button is
// released. Also the brushes' shared algorithms: the stroke weighting and the placement table.
#pragma once
#include "KOB/crGeometry.h"
#include "KOB/crRefCount.h"
#include "KOB/crTypes.h"
#include "editor/EditOp.h"

namespace TAZ {
class Terrain;
}

namespace EDIT {

using KOB::s32;
using KOB::u32;

// The x of a point that is no point: the cursor is not over the terrain.
constexpr s32 kNoPoint = 0x7FFFFFFF;
inline bool IsNoPoint(const KOB::Point& p) { return p.x == kNoPoint; }

class IEditBrush : public virtual KOB::IRefCounted {
 public:
  // Binds the brush to a terrain and sizes its buffers; null leaves it detached. Detaches first.
  virtual void Attach(TAZ::Terrain* terrain) = 0;
  // Frees the buffers.
  virtual void Detach() = 0;
  // The left button went down; also called with no point (x = kNoPoint).
  virtual void BeginStroke(const KOB::Point& p) = 0;
  // The mouse moved while the button is held.
  virtual void ContinueStroke(const KOB::Point& p) = 0;
  // The button went up; the brush may store the stroke's operation in op (which it replaces).
  virtual void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) = 0;
  // The wheel turned while no stroke is open.
  virtual void Cycle(s32 step) {}
  // Re-derives the edited grid from the stroke's snapshot and weights.
  virtual void Update() {}
};

// New detached brushes.
KOB::RCPtr<IEditBrush> CreateChangeHeightBrush();
KOB::RCPtr<IEditBrush> CreateAddWaterBrush();
KOB::RCPtr<IEditBrush> CreateDeleteObjectsBrush();

// A weight rule: updates a cell's weight with the falloff f in [0, 1].
using WeightRule = void (*)(float f, float& cell);
// cell + strength / 100 * f, at most 1; the strength is the change-height brushes' shared one.
void AddStrengthWeight(float f, float& cell);
void SetChangeHeightStrength(s32 strength);
s32 GetChangeHeightStrength();
// 1 when f reaches 1, else unchanged: marks the cells the stroke covers.
void MarkFullWeight(float f, float& cell);

// Adds weights along the segment a-b to the n x n grid of cells of size s: every cell whose
// corner (c * s, r * s) lies in the segment's box grown by ro gets the rule applied with its
// falloff (1 within ri of the segment, 0 beyond ro, linear between) and is clamped to [0, 1].
void AccumulateStroke(float* weights, s32 n, s32 s, const KOB::Point& a, const KOB::Point& b,
                      s32 ri, s32 ro, WeightRule rule);

// The object-scattering brush's table of 100 values and its position hash.
void SeedPlacementTable(s32 seed);
s32 PlacementRandom(s32 seed, s32 upper, s32 lower, s32 column, s32 row);

}  // namespace EDIT
