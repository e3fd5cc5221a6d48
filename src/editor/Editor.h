// The map editor: one object from the game's start-up to its shutdown. It owns the eleven
// brushes, the selection, the undo queue and the editor state; listens to the main window's keys
// and mouse after the interface and the construction and road tools; turns left-button drags over
// the terrain into brush strokes; and once a frame draws the current brush's marks on the ground
// and a status stack of texts and icons in the bottom-right corner of the screen.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/crRefCount.h"
#include "TAZ/geObjList.h"
#include "ZUN/screens/MapEditor.h"
#include "editor/EditBrush.h"
#include "editor/EditHost.h"
#include "editor/EditorState.h"
#include "editor/UndoQueue.h"

namespace XJ {
class TextDraw;
class FrameController;
}  // namespace XJ

namespace EDIT {

class SelectObjectsBrush;
class PlaceSingleObjectBrush;

// The brushes in the order of the brush-type table.
enum BrushIndex : int {
  kTerrainType,
  kRoadType,
  kSetHeight,
  kChangeHeight,
  kSmoothHeight,
  kAddWater,
  kRemoveWater,
  kSelectObjects,
  kDeleteObjects,
  kPlaceObjects,
  kPlaceSingleObject,
  kBrushCount
};

// The names of the script constants of the brush types, in table order.
extern const char* const kBrushTypeNames[kBrushCount];

// Where the editor meets the game; the editor's own tests put theirs.
class IEditorWorld {
 public:
  virtual ~IEditorWorld() = default;
  // The terrain point under the mouse; x = 0x7FFFFFFF when none.
  virtual KOB::Point GetCursorPoint() = 0;
  // The strategy camera; null when there is none.
  virtual XJ::FrameController* GetStrategyCamera() = 0;
  // A new text drawer in the status font; null without a render device.
  virtual std::unique_ptr<XJ::TextDraw> CreateText() = 0;
  // A new detached brush of the table.
  virtual KOB::RCPtr<IEditBrush> CreateBrush(BrushIndex index);
  // The realm being edited: the game session's current one.
  virtual TAZ::Realm* GetRealm();
  // The handle of the object under the mouse; 0 when none.
  virtual s32 GetCursorObject();
  // The pie menu is open: its clicks, also those beside it that close it, are not strokes.
  virtual bool IsMenuOpen();
};

class Editor final : public IEditor, public IEditHost, public KOB::CRefCounted {
 public:
  // world: null takes the game's.
  explicit Editor(std::unique_ptr<IEditorWorld> world = nullptr);
  ~Editor() override;

  // The one editor while it exists.
  static Editor* Get();

  // IEditor
  void Init() override;
  void Done() override;
  void Render() override;
  bool IsActive() override { return m_State->Active; }
  void SetRealm(TAZ::Realm* realm) override;
  void Leave() override;
  void HoldPreview(bool hold) override;
  // KOB::Terminal::Target: 0 consumes the event.
  int OnKey(const KOB::Terminal::KeyEvent& event) override;
  int OnMouse(const KOB::Terminal::MouseEvent& event) override;

  // IEditHost
  bool IsEditing() override { return m_State->Active; }
  BrushParams GetBrushParams() override;
  TAZ::ObjList* GetSelection() override { return &m_Selection; }
  UndoQueue* GetUndoQueue() override { return m_Undo.get(); }
  KOB::RCPtr<IEditOp>& GetBeforeOperation() override { return m_BeforeOp; }
  TAZ::Realm* GetRealm() override;

  EditorStateConfig& GetState() { return *m_State; }
  // Makes the brush named by BrushType current and rewrites the status.
  void SelectBrush();
  void SetTerrainType(s32 type, bool steep);
  void SetRoadType(s32 type);
  // Road type and ground type of the cell under the terrain cursor into the state.
  void PickRoadTerrain();
  // During a stroke neither direction touches the record.
  void WriteStateToObject(TAZ::GameObject* object);
  void ReadStateFromObject(TAZ::GameObject* object);
  KOB::RCPtr<IEditBrush> GetCurrentBrush() const { return m_Current; }
  IEditBrush* GetBrush(BrushIndex i) const { return m_Brushes[std::size_t(i)].Get(); }
  bool BrushesCreated() const { return m_BrushesCreated; }
  void ClearSelection();
  void DetachBrushes();
  void AttachBrushes(TAZ::Realm* realm);
  bool IsStrokeOpen() const { return m_StrokeOpen; }
  const KOB::Point& GetCursor() const { return m_Cursor; }
  const KOB::Point& GetStrokeStart() const { return m_StrokeStart; }
  s32 GetBrushTypeValue(BrushIndex i) const { return m_BrushTypes[std::size_t(i)]; }
  // The status line (1 to 3) as the drawers hold it; null when it was never set.
  const std::string* GetStatusText(int line) const;
  void SetStatusText(int line, const std::string& text) { SetText(line, text); }
  const std::vector<std::string>& GetRoadIcons() const { return m_RoadIcons; }
  TAZ::ObjList& GetPreviewList() { return m_Preview; }
  s32 GetCursorObject() { return m_World->GetCursorObject(); }

 private:
  void LookupBrushTypes();
  void CreateBrushes();
  void BuildRoadTypeList();
  // Ends the open stroke: the brush's operation onto the undo queue, the camera unlocked.
  void EndStroke(const KOB::Point& point);
  void SetText(int line, const std::string& text);
  BrushIndex CurrentIndex() const;
  SelectObjectsBrush* Selector() const;
  PlaceSingleObjectBrush* SingleObject() const;
  void DrawMarks(const KOB::Point& at, s32 worldSize);
  void DrawStatus();
  void DrawStatusText(int line, float& y);
  void DrawStatusIcon(int slot, float& y);
  // The two held icon textures, let go before the render device goes.
  static void ReleaseStatusIcons();

  std::unique_ptr<IEditorWorld> m_World;
  // Null until Init; an unset line has no text yet and takes no room in the stack.
  std::array<std::unique_ptr<XJ::TextDraw>, 3> m_Texts;
  std::array<bool, 3> m_TextSet{};
  // The texts given while there was no drawer yet.
  std::array<std::string, 3> m_TextValue;
  bool m_BrushesCreated = false;
  bool m_StrokeOpen = false;
  // The preview was taken off the map by HoldPreview and is built again when it ends.
  bool m_PreviewHeld = false;
  KOB::Point m_Cursor{0, 0, KOB::kNoHeight};
  KOB::Point m_StrokeStart{-1, -1, KOB::kNoHeight};
  KOB::RCPtr<IEditBrush> m_Current;
  // The brush the open stroke began on: it ends there even when another became current.
  KOB::RCPtr<IEditBrush> m_StrokeBrush;
  std::array<KOB::RCPtr<IEditBrush>, kBrushCount> m_Brushes;
  std::array<s32, kBrushCount> m_BrushTypes{};
  TAZ::ObjList m_Selection;
  TAZ::ObjList m_Preview;
  std::vector<std::string> m_RoadIcons;
  KOB::RCPtr<IEditOp> m_BeforeOp;
  std::unique_ptr<UndoQueue> m_Undo;
  std::unique_ptr<EditorStateConfig> m_State;
};

// A new editor; the caller takes no reference and deletes it through its listener destructor.
IEditor* CreateEditor();
// The editor's entry in the game's script registration groups: the editor state, undo, the
// selection, then the single-object brush.
void RegisterEditorNatives();

}  // namespace EDIT
