// The set-height, smoothing and remove-water brushes: the ground pulled toward the height under
// the stroke's start or toward a smoothed copy of itself by the stroke weights, with the water
// re-levelled around each step, and the water body under a click drained.
#pragma once
#include <memory>

#include "KOB/crRefCount.h"
#include "editor/EditBrush.h"

namespace EDIT {

using KOB::u16;

// What the set-height and smoothing brushes share: the snapshots of the stroke's start, the
// weights, the stroke box and the radii, and the stroke step that adds weights along a segment,
// re-levels the water around it and marks the change.
class WeightedHeightBrush : public IEditBrush, public KOB::CRefCounted {
 public:
  void Attach(TAZ::Terrain* terrain) override;
  void Detach() override;

  const KOB::Box& GetStrokeBox() const { return m_StrokeBox; }
  const float* GetWeights() const { return m_Weights.get(); }

 protected:
  // Copies the grids into the snapshots, clears the weights, reads the radii from the editor
  // state and sets the stroke box around p; returns the state's strength.
  s32 StartStroke(const KOB::Point& p);
  // Weights along a-b with the rule; false when either point is no point (nothing was done).
  bool Step(const KOB::Point& a, const KOB::Point& b, WeightRule rule);
  // The undo operation of the stroke: the snapshots against the grids over the stroke box.
  KOB::RCPtr<IEditOp> MakeStrokeOp() const;
  virtual void AttachExtra(std::size_t samples) {}
  virtual void DetachExtra() {}

  TAZ::Terrain* m_Terrain = nullptr;
  std::unique_ptr<u16[]> m_HeightSnapshot;
  std::unique_ptr<u16[]> m_WaterSnapshot;
  std::unique_ptr<float[]> m_Weights;
  KOB::Box m_StrokeBox;
  bool m_HasBox = false;  // a step with a point has set the stroke box
  s32 m_Inner = 0, m_Outer = 0;
};

// Pulls the ground toward the height under the point where the stroke began.
class SetHeightBrush final : public WeightedHeightBrush {
 public:
  SetHeightBrush() { Attach(nullptr); }
  ~SetHeightBrush() override { Detach(); }
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override { Stroke(p); }
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;
  // Weighted samples of the stroke box toward the target, clamped to [0, 64999].
  void Update() override;

  u16 GetTarget() const { return m_Target; }

 private:
  void Stroke(const KOB::Point& p);

  u16 m_Target = 0;
  KOB::Point m_Older, m_Newer;
};

// Blends the ground toward a smoothed copy of itself taken when the stroke begins; with Shift
// held at the press, the samples near water keep their height (shore protection).
class SmoothHeightBrush final : public WeightedHeightBrush {
 public:
  SmoothHeightBrush() { Attach(nullptr); }
  ~SmoothHeightBrush() override { Detach(); }
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override { Stroke(p); }
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;
  // Samples of the stroke box from snapshot, smoothed grid and weights, clamped to [0, 64999].
  void Update() override;

  // The smoothed grid of the n x n heights: a 7 x 7 Gaussian window over the samples of the
  // grid, the window cut at the map's edges (it never continues on the neighbouring row).
  static void ComputeSmoothed(const u16* heights, s32 n, u16* smoothed);
  // Whether a sample of the 7 x 7 window around (c, r) lies under water (water above ground).
  static bool IsNearWater(const u16* heights, const u16* water, s32 n, s32 c, s32 r);

  const u16* GetSmoothed() const { return m_Smoothed.get(); }
  bool GetProtectShore() const { return m_ProtectShore; }

 private:
  void AttachExtra(std::size_t samples) override;
  void DetachExtra() override;
  void Stroke(const KOB::Point& p);

  std::unique_ptr<u16[]> m_Smoothed;
  bool m_ProtectShore = false;
  KOB::Point m_Last;
};

// Drains the water body under the button-down point; a drag drains nothing more.
class RemoveWaterBrush final : public IEditBrush, public KOB::CRefCounted {
 public:
  RemoveWaterBrush() { Attach(nullptr); }
  ~RemoveWaterBrush() override { Detach(); }
  void Attach(TAZ::Terrain* terrain) override;
  void Detach() override;
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override {}
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;

  const KOB::Box& GetStrokeBox() const { return m_StrokeBox; }

 private:
  TAZ::Terrain* m_Terrain = nullptr;
  std::unique_ptr<u16[]> m_WaterSnapshot;
  KOB::Box m_StrokeBox;
};

// New detached brushes.
KOB::RCPtr<IEditBrush> CreateSetHeightBrush();
KOB::RCPtr<IEditBrush> CreateSmoothHeightBrush();
KOB::RCPtr<IEditBrush> CreateRemoveWaterBrush();

// The weight rules of the set-height and smoothing brushes: cell + strength * 0.0001 * f, at most
// 1, each with the strength its brushes share (set at every stroke's start).
void SetHeightWeight(float f, float& cell);
void SmoothHeightWeight(float f, float& cell);
void SetSetHeightStrength(s32 strength);
void SetSmoothHeightStrength(s32 strength);

}  // namespace EDIT
