// The change-height, add-water and delete-objects brushes: the three brushes that carry the
// stroke model's shared parts (height weights with water re-levelling, the basin flood, the swept
// mark grid over the map's objects).
#pragma once
#include <memory>
#include <unordered_set>
#include <vector>

#include "TAZ/geClass.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "editor/EditBrush.h"

namespace EDIT {

using KOB::u16;

// Raises or lowers the ground by the state's height change times the stroke weight; lowering
// re-levels the water around each step.
class ChangeHeightBrush final : public IEditBrush, public KOB::CRefCounted {
 public:
  ChangeHeightBrush() { Attach(nullptr); }
  ~ChangeHeightBrush() override { Detach(); }
  void Attach(TAZ::Terrain* terrain) override;
  void Detach() override;
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override { Stroke(p); }
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;
  // Heights of the stroke box from snapshot, weights and height change, clamped to [0, 64999].
  void Update() override;

  const KOB::Box& GetStrokeBox() const { return m_StrokeBox; }
  const float* GetWeights() const { return m_Weights.get(); }

 private:
  void Stroke(const KOB::Point& p);

  TAZ::Terrain* m_Terrain = nullptr;
  std::unique_ptr<u16[]> m_HeightSnapshot;
  std::unique_ptr<u16[]> m_WaterSnapshot;
  std::unique_ptr<float[]> m_Weights;
  KOB::Point m_Older, m_Newer;
  KOB::Box m_StrokeBox;
  bool m_HasBox = false;  // a step with a point has set the stroke box
  s32 m_HeightChange = 0;
  s32 m_Inner = 0, m_Outer = 0;
};

// Floods the basin under the point up to the ground height there, each step replacing the water
// of the step before.
class AddWaterBrush final : public IEditBrush, public KOB::CRefCounted {
 public:
  AddWaterBrush() { Attach(nullptr); }
  ~AddWaterBrush() override { Detach(); }
  void Attach(TAZ::Terrain* terrain) override;
  void Detach() override;
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override { Stroke(p); }
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;

  // Every area the stroke has changed.
  const KOB::Box& GetStrokeBox() const { return m_StrokeBox; }

 private:
  void Stroke(const KOB::Point& p);

  TAZ::Terrain* m_Terrain = nullptr;
  std::unique_ptr<u16[]> m_WaterSnapshot;
  KOB::Box m_StepBox;
  KOB::Box m_StrokeBox;
};

// Collects the objects of the listed classes whose 100-unit cell the stroke sweeps, hides them
// during the stroke and deletes them at its end.
class DeleteObjectsBrush final : public IEditBrush, public TAZ::IMapEnum, public KOB::CRefCounted {
 public:
  DeleteObjectsBrush();
  ~DeleteObjectsBrush() override;
  void Attach(TAZ::Terrain* terrain) override;
  void Detach() override;
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override { Stroke(p); }
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;
  // Collects the swept objects of the stroke box and hides them.
  void Update() override;
  int Visit(TAZ::IMapObject* object) override;

  TAZ::ObjList& GetCollected() { return *m_Collected; }
  const KOB::Box& GetStrokeBox() const { return m_StrokeBox; }

 private:
  void Stroke(const KOB::Point& p);

  std::unique_ptr<float[]> m_Marks;
  s32 m_Cells = 0;  // C = W / 100 cells a side
  KOB::Point m_Older, m_Newer;
  KOB::Box m_StrokeBox;
  bool m_HasBox = false;
  s32 m_Radius = 0;
  TAZ::ClassList m_Filter;
  TAZ::ObjList* m_Collected;  // counted: the list is reference-counted by its holders
  std::unordered_set<s32> m_CollectedHandles;  // what m_Collected holds, for the visits
};

}  // namespace EDIT
