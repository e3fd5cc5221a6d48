// The brushes that put objects on the map: the scatter brush, which lays a seeded lattice of
// objects of the listed classes over the swept area, and the single-object brush, which carries a
// preview of one object (or of a group a group script builds) under the mouse and puts it down.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KOB/crGeometry.h"
#include "TAZ/geClass.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "editor/EditBrush.h"

namespace TAZ {
class GameObject;
}

namespace EDIT {

// The direction from a to b in whole degrees, -90 to 269: truncated arctangent of dy / dx, plus
// 180 when dx < 0, then the remainder by 360 with the dividend's sign. A point to itself gives 0.
s32 DirectionAngle(const KOB::Point& a, const KOB::Point& b);
// The point with x and y clamped into the realm's playable box when it lies outside it.
KOB::Point ClampToPlayableBox(const KOB::Point& p);

// A group script's name is the class list after its colon; only [A-Za-z0-9_-] may name one, so
// the typed text cannot lead the path out of "Data/Groups/". False (path untouched) otherwise.
bool GroupScriptPath(const std::string& name, std::string& path);

// Scatters objects of the listed classes over the lattice of the state's density: every random
// value of a lattice point comes from the placement table under the stroke's seed, so each step
// rebuilds the same objects. Listed objects already there are hidden and, unless a lattice point
// falls into their 100-unit cell, deleted when the stroke ends.
class PlaceObjectsBrush final : public IEditBrush, public TAZ::IMapEnum, public KOB::CRefCounted {
 public:
  // Where BeginStroke takes its seed from; null restores the millisecond timer.
  using SeedSource = s32 (*)();
  static void SetSeedSource(SeedSource source);

  PlaceObjectsBrush();
  ~PlaceObjectsBrush() override;
  void Attach(TAZ::Terrain* terrain) override;
  void Detach() override;
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override { Stroke(p); }
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;
  // Finds the listed objects of the swept cells, hides them, and scatters the lattice over them.
  void Update() override;
  int Visit(TAZ::IMapObject* object) override;

  TAZ::ObjList& GetPlaced() { return *m_Placed; }
  TAZ::ObjList& GetRemoved() { return *m_Removed; }
  const KOB::Box& GetStrokeBox() const { return m_StrokeBox; }
  s32 GetSeed() const { return m_Seed; }
  s32 GetSpacing() const { return m_Spacing; }

 private:
  void Stroke(const KOB::Point& p);
  void Scatter(TAZ::Realm* realm);
  void AddPlaced(TAZ::GameObject* o);
  bool PlacedAt(const KOB::Point& q) const;
  bool Swept(s32 cx, s32 cy) const {
    return cx >= 0 && cy >= 0 && cx < m_Cells && cy < m_Cells &&
           m_Weights[std::size_t(cy) * std::size_t(m_Cells) + std::size_t(cx)] == 1.0f;
  }

  std::unique_ptr<float[]> m_Weights;
  s32 m_Cells = 0;  // C = W / 100 cells a side
  s32 m_World = 0;
  KOB::Point m_Older, m_Newer;
  KOB::Box m_StrokeBox;
  bool m_HasBox = false;
  s32 m_Radius = 0;
  s32 m_Spacing = 1;  // at least 1: the lattice divides by it
  s32 m_Seed = 0;
  TAZ::ClassList m_Classes;
  // Counted lists: they are script cells, released with the brush.
  TAZ::ObjList* m_Placed;
  TAZ::ObjList* m_Removed;
  TAZ::ObjList* m_Found;
  // What m_Placed and m_Removed hold, and where the placed objects stand, for the visits and the
  // lattice (a stroke over 10,000 points must not search the lists).
  std::unordered_set<s32> m_PlacedHandles, m_RemovedHandles;
  std::unordered_multimap<KOB::u64, s32> m_PlacedAt;  // x and y packed -> handle
  std::unordered_map<s32, s32> m_CellMap;              // cell index -> handle, not yet kept
};

// Carries a preview of the listed class's current variant (or of a group script's objects) under
// the mouse; a click puts it down, a drag turns it about its anchor. The placed objects become the
// selection and a new preview is built at once.
class PlaceSingleObjectBrush final : public IEditBrush, public KOB::CRefCounted {
 public:
  PlaceSingleObjectBrush();
  ~PlaceSingleObjectBrush() override;
  void Attach(TAZ::Terrain* terrain) override;
  void Detach() override { DeletePreview(); }
  void BeginStroke(const KOB::Point& p) override;
  void ContinueStroke(const KOB::Point& p) override { Turn(p); }
  void EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) override;
  // The previous variant for step <= 0, the next otherwise; the preview is built again.
  void Cycle(s32 step) override;

  // Deletes every preview object and empties the list.
  void DeletePreview();
  // Builds the preview at the anchor when the preview list is empty.
  void BuildPreview();
  // The class list changed: start again at its first class.
  void RestartClassList();
  // Once a frame with the cursor point: the preview follows it, or a line to it while turning.
  void OnFrame(const KOB::Point& cursor);

  // The editor's preview list; the brush's own one while no editor exists. Null when detached.
  TAZ::ObjList* GetPreview() const { return m_Preview; }
  s32 GetVariant() const { return m_Variant; }
  const TAZ::ClassList& GetVariants() const { return m_Variants; }
  const KOB::Point& GetAnchor() const { return m_Anchor; }
  bool IsPlacing() const { return m_Placing; }

 private:
  void Turn(const KOB::Point& p);
  void BuildGroup(const std::string& name);
  void ShowStatus(const std::string& text);

  TAZ::ClassList m_Variants;
  s32 m_Variant = 0;
  TAZ::ObjList* m_Preview = nullptr;
  TAZ::ObjList* m_OwnPreview;  // counted; stands in for the editor's list in its absence
  KOB::Point m_Anchor{10000, 10000, KOB::kNoHeight};
  s32 m_BaseAngle = 0;
  std::vector<KOB::Point> m_SavedPos;
  std::vector<s32> m_SavedAngle;
  bool m_Placing = false;
};

KOB::RCPtr<IEditBrush> CreatePlaceObjectsBrush();
KOB::RCPtr<IEditBrush> CreatePlaceSingleObjectBrush();

// "SetPrevObject" and "SetNextObject": the single-object brush's variants from scripts.
void RegisterObjectNatives();

}  // namespace EDIT
