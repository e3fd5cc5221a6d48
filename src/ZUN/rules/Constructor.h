// The placement test: a map enumerator that sorts the objects around a candidate footprint into
// those that block it, those that give way, and near ones the levelling may touch; then the
// verdict with its reason, and the levelling and road clearing that follow a placement.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "TAZ/geMap.h"
#include "ZUN/rules/Footprint.h"
#include "ZUN/rules/LevelingPlan.h"
#include "ZUN/rules/PlacementRequest.h"

namespace TAZ {
class Terrain;
}

namespace ZUN {

class Constructor : public TAZ::IMapEnum {
 public:
  // Enumerates the map around the request's footprint; grown replaces the footprint by its box
  // widened by 450. stopCount > 0 stops once that many blocking objects are found.
  Constructor(const PlacementRequest& request, s32 stopCount, bool grown);
  // Visits the entries of a list instead of the map (stale entries are cleared and skipped).
  Constructor(const PlacementRequest& request, s32 stopCount, TAZ::ObjList& objects);
  ~Constructor() override;

  int Visit(TAZ::IMapObject* object) override;
  KOB::u32 GetRequiredFlags() override { return 0; }
  KOB::u32 GetAcceptedFlags() override { return 0xFFFFFFFF; }

  // The verdict; checkTerrain below 1 skips the ground. neighboursDecided tells that only
  // nearby buildings prevented the levelling.
  bool Test(s32 checkTerrain, bool& neighboursDecided, std::string& reason);
  // Deletes the objects that give way and levels the ground under the body.
  void ApplyLeveling();

  void FindLevelNeighbours();
  void FindLevelRemovals();
  bool NarrowByNeighbours(s32& low, s32& high);
  bool ChooseLevel(u16& level);

  LevelingPlan& Plan();
  const Footprint& GetFootprint() const { return m_Footprint; }
  TAZ::ObjList& Blocking() { return m_Blocking; }
  TAZ::ObjList& RemovableInTheWay() { return m_Removable; }
  TAZ::ObjList& LevelNeighbours() { return m_LevelNeighbours; }
  TAZ::ObjList& LevelRemovals() { return m_LevelRemovals; }

 private:
  // Objects near the footprint with their footprints and piles-ignored flags, in step.
  struct NearList {
    TAZ::ObjList list;
    std::vector<Footprint> footprints;
    std::vector<bool> pilesIgnored;
    void Clear();
  };
  void Start(const PlacementRequest& request, s32 stopCount);
  void ReadCodes();
  void FindLevelTouching(NearList& from, TAZ::ObjList& into);

  Footprint m_Footprint;
  std::unique_ptr<LevelingPlan> m_Plan;
  s32 m_StopCount = 0;
  PlacementRequest m_Request;
  TAZ::Terrain* m_Terrain = nullptr;
  s32 m_UcIgnore = 0, m_UcForbid = 0, m_UcRemove = 0, m_UcMove = 0;
  TAZ::ObjList m_Blocking;
  TAZ::ObjList m_Removable;
  TAZ::ObjList m_LevelRemovals;
  TAZ::ObjList m_LevelNeighbours;
  NearList m_NearForbidding;
  NearList m_NearRemovable;
};

// Finds the nearest building (not a fisherman's hut) whose ground height lies in [low, high].
class NearbyBuildingsLevel : public TAZ::IMapEnum {
 public:
  NearbyBuildingsLevel(const PlacementRequest& request, s32 low, s32 high);
  int Visit(TAZ::IMapObject* object) override;
  KOB::u32 GetRequiredFlags() override { return 0; }
  KOB::u32 GetAcceptedFlags() override { return 0xFFFFFFFF; }
  bool Found() const { return m_Found; }
  s32 Height() const { return m_Height; }

 private:
  const PlacementRequest& m_Request;
  TAZ::Terrain* m_Terrain;
  s32 m_Low, m_High;
  bool m_Found = false;
  KOB::s64 m_Best = 0;
  s32 m_Height = 0;
};

// Whether the object is in the state "ruins" or its topmost ancestor's class has the
// under-construction code "ucRemove".
bool IsRuin(TAZ::GameObject* object);

// "PlaceObjectTest": the verdict, with the reason and the conflicts left in the request.
bool TestPlacement(PlacementRequest& request, s32 stopCount, s32 checkTerrain);
// "PlaceObjectTerrainClear": the test with the ground, then the levelling.
bool ClearTerrainForPlacement(PlacementRequest& request);
// "PlaceObjectRoadClear": clears the roads under the body.
void ClearRoadsForPlacement(PlacementRequest& request);

}  // namespace ZUN
