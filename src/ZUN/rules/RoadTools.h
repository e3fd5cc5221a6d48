// The road tools: the builder lays a polyline of straight segments clicked on the terrain into
// the realm's pass grid, the remover wipes road under the pointer while the left button is held.
// Both listen to the main window's input after the interface, so they see clicks on bare ground.
#pragma once
#include <string>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/crTerminal.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"

namespace TAZ {
class GameObject;
class Realm;
}  // namespace TAZ
namespace XJ {
class TerrainCursor;
}

namespace ZUN {

using KOB::s32;
using KOB::s64;

// The picking object whose point under the pointer the tools read: the one set here (tools and
// tests), else the game view's; without either the point is unknown (off the map).
void SetGameTerrainCursor(XJ::TerrainCursor* cursor);
XJ::TerrainCursor* GetGameTerrainCursor();
// The terrain point under the pointer: x, y and z all 0x7FFFFFFF when unknown.
KOB::Point GetTerrainCursorPoint();

// Whether a construction preview is active; the road natives start nothing while it is. Null
// (the default) answers false.
using ConstructionActiveQuery = bool (*)();
void SetConstructionActiveQuery(ConstructionActiveQuery query);
bool IsConstructionPreviewActive();

// The realm the tools edit: the running session's (or the construction realm tests set).
TAZ::Realm* RoadRealm();

// The class static "under_construction" of the object's topmost owner; -1 without class.
s32 GetRootUnderConstruction(TAZ::GameObject* object);

// The end of a segment from `from` towards `to`: at most `maximum` long, its direction rounded
// to a multiple of the constant "RotationAngle" degrees (15 when missing).
KOB::Point SnapRoadPoint(const KOB::Point& from, const KOB::Point& to, s32 maximum);

// Collects removable objects carrying map flag 8 within the radius of a segment.
class HideObjectsEnum : public TAZ::IMapEnum {
 public:
  HideObjectsEnum(const KOB::Point& a, const KOB::Point& b, s32 radius, s32 ucRemove)
      : m_A(a), m_B(b), m_Radius(radius), m_UcRemove(ucRemove) {}
  int Visit(TAZ::IMapObject* object) override;
  KOB::u32 GetRequiredFlags() override { return 8; }
  TAZ::ObjList found;

 private:
  KOB::Point m_A, m_B;
  s32 m_Radius;
  s32 m_UcRemove;
};

// Collects removable objects within the radius of a segment, the marker excepted; deletes the
// collected objects still alive when it is destroyed.
class DestroySegmentEnum : public TAZ::IMapEnum {
 public:
  DestroySegmentEnum(const KOB::Point& a, const KOB::Point& b, s32 radius, s32 ucRemove,
                     const TAZ::GameObject* marker)
      : m_A(a), m_B(b), m_Radius(radius), m_UcRemove(ucRemove), m_Marker(marker) {}
  ~DestroySegmentEnum() override;
  int Visit(TAZ::IMapObject* object) override;
  TAZ::ObjList found;

 private:
  KOB::Point m_A, m_B;
  s32 m_Radius;
  s32 m_UcRemove;
  const TAZ::GameObject* m_Marker;
};

class RoadConstructor : public KOB::Terminal::Target {
 public:
  enum State { kInactive = 0, kArmed = 1, kDrawing = 2 };

  // Reads "RoadWidth", "RoadWidthClearObjects", "RoadMaxSegment", "RoadMinSegment" and
  // "ucRemove" (missing constants read as 0).
  RoadConstructor();
  ~RoadConstructor() override;

  // The global tool.
  static void Create();
  static void Register();
  static void Destroy();
  static RoadConstructor* Get();
  static void Render();
  static void CancelActive();

  void Activate();
  void End();
  int OnKey(const KOB::Terminal::KeyEvent& event) override;
  int OnMouse(const KOB::Terminal::MouseEvent& event) override;
  void MoveMarker();

  void AddPoint(const KOB::Point& p);
  void RemoveLastPoint();
  void UpdatePreview(bool full);
  void Commit();

  s32 GetState() const { return m_State; }
  const std::vector<KOB::Point>& GetPoints() const { return m_Points; }
  const KOB::Box& GetChangedBox() const { return m_Changed; }
  const TAZ::ObjList& GetHiddenObjects() const { return m_Hidden; }
  TAZ::GameObject* GetMarker() const;
  s32 GetHalfWidth() const { return m_HalfWidth; }
  // The pointer image the tool set last; null before it set one.
  const char* GetCursorImage() const { return m_CursorImage; }
  // The 50-unit cells of the changed box, on the lattice the road check walks, that hold dirt
  // road once the placed segments are built: what the check paves after the paved-road entry.
  s32 CountDirtCellsAfterBuild() const;
  // The information panel's text as last shown: what the buttons do, then the price of the road
  // laid so far and the treasury (from the panel script); empty while inactive.
  const std::string& GetInfoText() const { return m_InfoText; }

 private:
  void Grow(const KOB::Point& p);
  void PreviewSegment(const KOB::Point& a, const KOB::Point& b);
  void ShowHidden();
  void ClearPreview();
  void UpdateCursor();
  void ShowInfo();

  s32 m_State = kInactive;
  KOB::Box m_Changed;
  s32 m_HalfWidth;
  s32 m_ClearRadius;
  KOB::Box m_Brush;
  s32 m_MaxSegment;
  s32 m_MinSegment;
  s32 m_UcRemove;
  TAZ::ObjList m_Hidden;
  s32 m_Marker = 0;  // by handle: the realm may delete it first
  std::vector<KOB::Point> m_Points;
  const char* m_CursorImage = nullptr;
  std::string m_InfoText;
};

class RoadDestructor : public KOB::Terminal::Target {
 public:
  enum State { kInactive = 0, kArmed = 1, kDragging = 2 };

  // Reads "RoadClearWidth" and "ucRemove".
  RoadDestructor();
  ~RoadDestructor() override;

  static void Create();
  static void Register();
  static void Destroy();
  static RoadDestructor* Get();
  static void Render();
  static void CancelActive();

  void Activate();
  void End();
  int OnKey(const KOB::Terminal::KeyEvent& event) override;
  int OnMouse(const KOB::Terminal::MouseEvent& event) override;
  void MoveMarker();
  void ClearSegment();

  s32 GetState() const { return m_State; }
  TAZ::GameObject* GetMarker() const;
  s32 GetHalfWidth() const { return m_HalfWidth; }
  const char* GetCursorImage() const { return m_CursorImage; }

 private:
  void UpdateCursor();
  void ShowInfo();

  s32 m_State = kInactive;
  s32 m_HalfWidth;
  KOB::Point m_Last;
  s32 m_Marker = 0;
  s32 m_UcRemove;
  const char* m_CursorImage = nullptr;
};

// Paints road from the point to the nearest road cell of the tools' realm within the search
// radius (breadth-first over 50-unit cells); true when a road was reached.
bool RoadToRoad(s32 x, s32 y, s32 radius, s32 roadType, s32 width);

}  // namespace ZUN
