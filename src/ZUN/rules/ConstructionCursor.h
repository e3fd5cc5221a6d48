// The construction tool: armed with a class, it follows the terrain point under the mouse every
// frame, shows a preview object (red while the placement fails), and places the object through a
// data script on a click. Trees, decorations and aqueducts are modes of the same tool.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "KOB/crTerminal.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObjList.h"
#include "ZUN/rules/PlacementRequest.h"

namespace TAZ {
class GameObject;
}

namespace ZUN {

class ConstructionCursor : public KOB::Terminal::Target {
 public:
  // Reads the rotate keys and fills the tree and decoration class lists from their scripts.
  ConstructionCursor();
  // Cancels and empties the tree and decoration class lists.
  ~ConstructionCursor() override;

  int OnKey(const KOB::Terminal::KeyEvent& event) override;
  int OnMouse(const KOB::Terminal::MouseEvent& event) override;

  // Arms the tool with a preview of the class; false without a realm or a preview.
  bool SetClass(const char* className);
  bool StartPlantTrees();
  bool StartPlaceDecorations();
  // Arms the aqueduct mode from an existing well; false without one.
  bool StartAqueduct(TAZ::GameObject* well);
  void Cancel();
  // Turns the pointer request by steps of "RotationAngle".
  void Rotate(s32 steps);
  // Whether the preview names a live object; a stale handle is cleared.
  bool IsArmed();

  // The per-frame step; whether the placement stands on a valid position.
  bool UpdatePosition(const KOB::Point& p);
  // The aqueduct form of the step, used while a well is chosen.
  bool UpdateAqueduct(const KOB::Point& p);
  // The height window shared by all n segments of a span in direction d, with the new well's
  // height; false with the reason when the ground leaves none.
  bool AqueductHeights(s32 n, s32 d, s32& top, s32& wellHeight, std::string& reason);
  // Rebuilds the span's preview pieces; the verdict of AqueductHeights.
  bool PreviewAqueduct(s32 n, s32 d, std::string& reason);

  bool Place();
  bool PlaceInstantly();
  bool MayContinue();
  void BuildPreview(const KOB::Atom& className);
  void DestroyPreview();
  // Fills the information panel's title, text and icon for the mode and verdict.
  void ShowInfoPanel(PlacementRequest& request, bool ok);
  // The per-frame update with the terrain point under the mouse.
  void RenderVisuals(const KOB::Point& point);

  TAZ::GameObject* GetPreview();
  const std::string& InfoTitle() const { return m_InfoTitle; }
  const std::string& InfoText() const { return m_InfoText; }
  const std::string& InfoIcon() const { return m_InfoIcon; }
  s32 MarkedCount() const { return s32(m_Marked.size()); }

  PlacementRequest placement;
  PlacementRequest pointer;
  TAZ::Handle preview;
  TAZ::ObjList parts;
  TAZ::ObjList ghosts;
  TAZ::ObjList failedConflicts;
  s32 rotateCW = -1, rotateCCW = -1;
  s32 orientation = 0;
  s32 treeIndex = 0, decorationIndex = 0;
  // The starting well of an aqueduct; a valid handle switches to the aqueduct step.
  TAZ::Handle well;

  // The remembered positions, program-wide: the pointer where a search last moved the
  // placement, and where it moved it to.
  static void ForgetPositions();

 private:
  bool CycleClass(s32 vk);
  void LinkAqueduct(TAZ::GameObject* newWell);
  void ClearMarks();

  // Marked objects by handle value, with their seen-this-frame flag.
  std::map<s32, bool> m_Marked;
  std::string m_InfoTitle, m_InfoText, m_InfoIcon;
  // What the information panel was last given; the selection-change script may have closed it
  // since arming or disarming, so both forget it.
  std::string m_ShownTitle, m_ShownText, m_ShownIcon;
  void ForgetShownInfo() {
    m_ShownTitle.clear();
    m_ShownText.clear();
    m_ShownIcon.clear();
  }
};

// The aqueduct tuning, read again at every arming; the defaults stand for missing constants.
struct AqueductTuning {
  s32 minSegments = 2, maxSegments = 5;
  s32 segmentsMinZ = -1000, segmentsMaxZ = 0, segmentsZChangeType = -700;
  s32 wellMinZ = -1000, wellMaxZ = 0;
  s32 wellSegmentMinOffsetZ = -200, wellSegmentMaxOffsetZ = 0;
  s32 segmentWellMinOffsetZ = -200, segmentWellMaxOffsetZ = 0;
  // Distances between the origin and the "Previous" spot of a segment, "Previous01" of a well.
  s32 segmentSpacing = 1000, wellSpacing = 1000;
};
void ReadConstructionTuning();
const AqueductTuning& GetAqueductTuning();
// The distance between the class entity's first spot of the type and its first origin spot,
// clamped to 1..100000; 1000 when either cannot be found.
s32 AqueductSpacing(const char* className, const char* spotType);
// Where segment i of a span from the well in direction d stands, and the span's end for n
// segments, both clamped to the playable ground.
KOB::Point AqueductSegmentPos(const KOB::Point& well, s32 d, s32 i);
KOB::Point AqueductEndPos(const KOB::Point& well, s32 d, s32 n);
// The live parts that preview a kind of "AqueductSegment".
s32 AqueductSegmentCount(TAZ::ObjList& parts);

// One polygon of the footprint overlay, in world units, with its ARGB colour.
struct OverlayPolygon {
  KOB::u32 argb;
  std::vector<KOB::Point> points;
};
// What the footprint overlay draws for a game object (render flags as the renderer passes them):
// for the tool's preview its levelled footprint with the levelling outlines, for another object
// under construction or forbidding construction its body and access; nothing otherwise.
std::vector<OverlayPolygon> FootprintOverlay(const ConstructionCursor* tool, TAZ::GameObject* o,
                                             KOB::u32 flags);

// Installs the renderer's hook that draws the overlay for the tool (null: removes it).
void InstallFootprintOverlay(const ConstructionCursor* tool);

// The tool the game created at start-up (null: none); the construction natives drive it.
ConstructionCursor* GetConstructionTool();
void SetConstructionTool(ConstructionCursor* tool);

// A realm-less "Shapeshifter" showing the entity, drawn by the tool only; 0 on failure.
s32 CreatePreviewObject(const char* entity, const char* className);
// A preview of the class's "entity"; 0 for an unknown class.
s32 CreateClassPreview(const char* className);

// The blocking mark the tool sets on its preview and the objects in the way.
constexpr KOB::u32 kMapBlockingMark = 0x40000;

// The realm construction uses when a request names none and no session runs (tools and tests);
// null restores the session's.
void SetConstructionRealm(TAZ::Realm* realm);

}  // namespace ZUN
