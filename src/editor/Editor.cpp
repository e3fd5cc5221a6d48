/*
 * Turns mouse and key events into brush strokes and keeps the status texts and icons in step with
 * the chosen brush. The state in m_State comes from the ini or a script object; SelectBrush maps
 * its BrushType to one of the brushes, which are created on first activation, and OnMouse drives
 * that brush from press to release under a camera lock. The release may yield an operation for
 * m_Undo, and SetRealm starts a new queue. The constructor registers the editor as edit host;
 * cursor, camera and realm come through IEditorWorld.
 */
#include "editor/Editor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "KOB/crAtom.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjCamera.h"
#include "XJ/xjDrawText.h"
#include "XJ/xjEngine.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/screens/PieMenu.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameView.h"
#include "editor/HeightBrushes.h"
#include "editor/PlaceBrushes.h"
#include "editor/SelectBrush.h"
#include "editor/TypeBrushes.h"

namespace EDIT {

// The order must match BrushIndex: LookupBrushTypes stores the value of name i in slot i, and
// CurrentIndex turns that slot number back into a BrushIndex.
const char* const kBrushTypeNames[kBrushCount] = {
    "ebtTerrainType",   "ebtRoadType",          "ebtTerrainSetHeight", "ebtTerrainChangeHeight",
    "ebtTerrainSmoothHeight", "ebtAddWater",    "ebtRemoveWater",      "ebtObjects",
    "ebtDeleteObjects", "ebtPlaceObjects",      "ebtPlaceSingleObject"};

namespace {

Editor* g_Editor = nullptr;

constexpr const char* kStatusFolder = "ui/editor/status/";
// The status font: "Lucida Console" at 10 points, bold, not italic. The screen-text drawer renders
// every face it is asked for with the platform's monospaced font, so the name only documents it.
[[maybe_unused]] constexpr const char* kStatusFont = "Lucida Console";
constexpr int kStatusFontSize = 10;

// Status texts are cut at this many bytes.
constexpr std::size_t kStatusBuffer = 512;

// Cuts the text at 511 bytes plus the terminator, so a long class list shortens the status line
// instead of overrunning the buffer.
std::string Format(const char* format, ...) {
  char buffer[kStatusBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Terrain and road records by an index that comes from scripts: out of range gives no name and
// no icon rather than a read outside the table.
bool IsTerrain(s32 i) { return i >= 0 && i < TAZ::TerrainTextures::GetTerrainCount(); }
bool IsRoad(s32 i) { return i >= 0 && i < TAZ::TerrainTextures::GetRoadCount(); }
const char* TerrainName(s32 i) { return IsTerrain(i) ? TAZ::TerrainTextures::GetTerrainName(i) : ""; }
const char* TerrainIcon(s32 i) { return IsTerrain(i) ? TAZ::TerrainTextures::GetTerrainIcon(i) : ""; }
const char* RoadName(s32 i) { return IsRoad(i) ? TAZ::TerrainTextures::GetRoadName(i) : ""; }

// The result stays 0 when the lookup writes nothing.
s32 LookupConst(const char* name) {
  s32 value = 0;
  TAZ::LookupConstInt(KOB::Atom(name), value);
  return value;
}

class GameWorld final : public IEditorWorld {
 public:
  // Without a game view this gives the map origin with no height, which IsNoPoint does not treat
  // as a missing point because its x is 0.
  KOB::Point GetCursorPoint() override {
    if (ZUN::GameView* view = ZUN::GetGameView()) return view->GetCursor().GetPosition();
    return KOB::Point(0, 0, KOB::kNoHeight);
  }
  XJ::FrameController* GetStrategyCamera() override {
    ZUN::GameView* view = ZUN::GetGameView();
    return view ? &view->GetCameras().rts : nullptr;
  }
  // Null until the engine has a device; Init and SetText both accept a missing drawer.
  std::unique_ptr<XJ::TextDraw> CreateText() override {
    XJ::Engine* engine = XJ::GetEngine();
    if (!engine || !engine->GetDevice()) return nullptr;
    return XJ::CreateDrawText(engine->GetDevice()->GetGfx(), kStatusFontSize, true);
  }
};

}  // namespace

// May return null, so the loops that attach and detach brushes test each slot first.
KOB::RCPtr<IEditBrush> IEditorWorld::CreateBrush(BrushIndex index) {
  switch (index) {
    case kTerrainType: return CreateTerrainTypeBrush();
    case kRoadType: return CreateRoadTypeBrush();
    case kSetHeight: return CreateSetHeightBrush();
    case kChangeHeight: return CreateChangeHeightBrush();
    case kSmoothHeight: return CreateSmoothHeightBrush();
    case kAddWater: return CreateAddWaterBrush();
    case kRemoveWater: return CreateRemoveWaterBrush();
    case kSelectObjects: return CreateSelectObjectsBrush();
    case kDeleteObjects: return CreateDeleteObjectsBrush();
    case kPlaceObjects: return CreatePlaceObjectsBrush();
    case kPlaceSingleObject: return CreatePlaceSingleObjectBrush();
    case kBrushCount: break;
  }
  return nullptr;
}

// A null world means the running game's own. No brush exists yet: CreateBrushes makes them once
// the state is active.
Editor::Editor(std::unique_ptr<IEditorWorld> world)
    : m_World(world ? std::move(world) : std::make_unique<GameWorld>()),
      m_Undo(std::make_unique<UndoQueue>()),
      m_State(std::make_unique<EditorStateConfig>()) {
  LookupBrushTypes();
  g_Editor = this;
  SetEditHost(this);
}

// An open stroke is dropped without an undo entry, but its camera lock must still be released.
// Brushes are detached while their references are still held.
Editor::~Editor() {
  if (m_StrokeOpen)
    if (XJ::FrameController* camera = m_World->GetStrategyCamera()) camera->Unlock();
  m_State.reset();
  m_Undo.reset();
  DetachBrushes();
  m_BeforeOp = nullptr;
  m_Current = nullptr;
  for (auto& brush : m_Brushes) brush = nullptr;
  // Both registrations are cleared only if they still point here, so destroying an older editor
  // leaves a newer one registered.
  if (g_Editor == this) g_Editor = nullptr;
  if (GetEditHost() == this) SetEditHost(nullptr);
}

Editor* Editor::Get() { return g_Editor; }

void Editor::LookupBrushTypes() {
  for (int i = 0; i < kBrushCount; ++i) m_BrushTypes[std::size_t(i)] = LookupConst(kBrushTypeNames[i]);
}

// Texts set before the drawers existed were kept by SetText and are handed to the new drawers
// here.
void Editor::Init() {
  for (std::size_t i = 0; i < m_Texts.size(); ++i) {
    m_Texts[i] = m_World->CreateText();
    if (m_Texts[i] && m_TextSet[i]) m_Texts[i]->SetText(m_TextValue[i]);
  }
  if (KOB::RCPtr<KOB::IIni> config = ZUN::Config) m_State->LoadFromIni(*config);
}

// The stored texts survive, so a later Init shows them again. The detached brushes are replaced by
// new ones at the next CreateBrushes with an active state.
void Editor::Done() {
  for (auto& text : m_Texts) text.reset();
  ReleaseStatusIcons();
  DetachBrushes();
}

TAZ::Realm* IEditorWorld::GetRealm() {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  return session ? session->GetRealm() : nullptr;
}

s32 IEditorWorld::GetCursorObject() {
  ZUN::GameView* view = ZUN::GetGameView();
  return view ? view->GetCursor().GetObject() : 0;
}

bool IEditorWorld::IsMenuOpen() { return ZUN::PieMenu::IsOpen(); }

TAZ::Realm* Editor::GetRealm() { return m_World->GetRealm(); }

BrushParams Editor::GetBrushParams() {
  BrushParams p;
  p.size = m_State->BrushSize;
  p.strength = m_State->BrushStrength;
  p.heightChange = m_State->BrushHeightChange;
  p.objectsDensity = m_State->BrushObjectsDensity;
  p.classList = m_State->ObjClassList;
  p.flatType = m_State->BrushVerticalTerrainType;
  p.steepType = m_State->BrushHorizontalTerrainType;
  p.roadType = m_State->BrushRoadType;
  return p;
}

// A null realm is ignored, which keeps the undo queue and the brushes' present terrain.
void Editor::SetRealm(TAZ::Realm* realm) {
  if (!realm) return;
  // A new realm's edits are never undone on another.
  m_Undo = std::make_unique<UndoQueue>();
  AttachBrushes(realm);
}

// The stroke is ended first, while the state is still active, so its operation reaches the undo
// queue. Stroke and preview are cleaned up even when editing is already off; the selection and the
// camera are touched only on the change from active to inactive.
void Editor::Leave() {
  if (m_StrokeOpen) EndStroke(m_Cursor);
  if (PlaceSingleObjectBrush* single = SingleObject()) single->DeletePreview();
  m_PreviewHeld = false;
  if (!m_State->Active) return;
  m_State->Active = false;
  ClearSelection();
  m_State->ApplyGameCamera();
}

// Takes the preview objects off the map for a while and puts them back. A hold that finds no
// preview records nothing, so its release does nothing; a release rebuilds only if editing is
// still active with the single-object brush chosen.
void Editor::HoldPreview(bool hold) {
  PlaceSingleObjectBrush* single = SingleObject();
  if (hold) {
    if (!single || !m_Preview.Size()) return;
    single->DeletePreview();
    m_PreviewHeld = true;
    return;
  }
  if (!m_PreviewHeld) return;
  m_PreviewHeld = false;
  if (single && m_State->Active && CurrentIndex() == kPlaceSingleObject) single->BuildPreview();
}

void Editor::CreateBrushes() {
  if (m_BrushesCreated || !m_State || !m_State->Active) return;
  for (int i = 0; i < kBrushCount; ++i) m_Brushes[std::size_t(i)] = m_World->CreateBrush(BrushIndex(i));
  // Set before the two calls below: AttachBrushes does nothing without it, and SelectBrush calls
  // CreateBrushes again, which must then return at once.
  m_BrushesCreated = true;
  AttachBrushes(nullptr);
  SelectBrush();
}

// Null stands for the current realm. A realm set before the brushes exist is not lost, because
// CreateBrushes attaches them to the current one later.
void Editor::AttachBrushes(TAZ::Realm* realm) {
  if (!realm) realm = GetRealm();
  if (!realm || !m_BrushesCreated) return;
  BuildRoadTypeList();
  for (auto& brush : m_Brushes)
    if (brush) brush->Attach(realm->GetTerrain());
}

// The brush references stay in their slots; clearing the flag is what lets CreateBrushes overwrite
// them.
void Editor::DetachBrushes() {
  if (!m_BrushesCreated) return;
  for (auto& brush : m_Brushes)
    if (brush) brush->Detach();
  m_BrushesCreated = false;
}

// Slot 0 holds the icon for clearing roads, so a road type is looked up at type + 1: -1 reads slot
// 0 and type 2 reads slot 3.
void Editor::BuildRoadTypeList() {
  m_RoadIcons.clear();
  m_RoadIcons.push_back(std::string(kStatusFolder) + "road type.tga");
  for (int i = 0; i < TAZ::TerrainTextures::GetRoadCount(); ++i)
    m_RoadIcons.push_back(TAZ::TerrainTextures::GetRoadIcon(i));
}

// Null before the brushes are created, or when the world supplies a brush of another class;
// callers test for it.
SelectObjectsBrush* Editor::Selector() const {
  return dynamic_cast<SelectObjectsBrush*>(m_Brushes[kSelectObjects].Get());
}

PlaceSingleObjectBrush* Editor::SingleObject() const {
  return dynamic_cast<PlaceSingleObjectBrush*>(m_Brushes[kPlaceSingleObject].Get());
}

// The first matching slot wins; kBrushCount means that no brush has the state's type.
BrushIndex Editor::CurrentIndex() const {
  for (int i = 0; i < kBrushCount; ++i)
    if (m_State->BrushType == m_BrushTypes[std::size_t(i)]) return BrushIndex(i);
  return kBrushCount;
}

void Editor::SetText(int line, const std::string& text) {
  const std::size_t i = std::size_t(line - 1);
  m_TextSet[i] = true;
  m_TextValue[i] = text;
  if (m_Texts[i]) m_Texts[i]->SetText(text);
}

const std::string* Editor::GetStatusText(int line) const {
  const std::size_t i = std::size_t(line - 1);
  return i < m_TextSet.size() && m_TextSet[i] ? &m_TextValue[i] : nullptr;
}

void Editor::SelectBrush() {
  CreateBrushes();
  if (!m_BrushesCreated) return;
  if (PlaceSingleObjectBrush* single = SingleObject()) single->DeletePreview();
  EditorStateConfig& s = *m_State;
  s.StatusIcon1.clear();
  SetText(1, "");
  SetText(3, "");
  const BrushIndex index = CurrentIndex();
  const std::string folder = kStatusFolder;
  const std::string size = Format("Brush Size %d", s.BrushSize);
  const std::string sizeStrength = Format("Brush Size %d; Strength %d", s.BrushSize, s.BrushStrength);
  switch (index) {
    case kTerrainType:
      s.StatusIcon2 = TerrainIcon(s.BrushHorizontalTerrainType);
      s.StatusIcon1 = TerrainIcon(s.BrushVerticalTerrainType);
      SetText(1, Format("Terrain:%s", TerrainName(s.BrushVerticalTerrainType)));
      SetText(2, Format("Terrain:%s", TerrainName(s.BrushHorizontalTerrainType)));
      SetText(3, size);
      break;
    case kRoadType:
      // The first test keeps type + 1 from going negative before the cast. A type outside the list
      // leaves the previous icon.
      if (s.BrushRoadType >= -1 && std::size_t(s.BrushRoadType + 1) < m_RoadIcons.size())
        s.StatusIcon2 = m_RoadIcons[std::size_t(s.BrushRoadType + 1)];
      SetText(2, s.BrushRoadType == -1 ? std::string("Clear roads") : Format("Road:%s", RoadName(s.BrushRoadType)));
      SetText(3, size);
      break;
    case kSetHeight:
      s.StatusIcon2 = folder + "set height.tga";
      SetText(2, "Height");
      SetText(3, sizeStrength);
      break;
    case kChangeHeight:
      s.StatusIcon2 = folder + (s.BrushHeightChange < 0 ? "change height down.tga" : "change height up.tga");
      SetText(2, "Height change");
      SetText(3, Format("Brush Size %d; Height change %d", s.BrushSize, s.BrushHeightChange));
      break;
    case kSmoothHeight:
      s.StatusIcon2 = folder + "smooth terrain.tga";
      SetText(2, "Smooth");
      SetText(3, sizeStrength);
      break;
    case kAddWater:
      s.StatusIcon2 = folder + "add water.tga";
      SetText(2, "Add water");
      break;
    case kRemoveWater:
      s.StatusIcon2 = folder + "remove water.tga";
      SetText(2, "Remove water");
      break;
    case kSelectObjects:
      s.StatusIcon2 = folder + "select objects.tga";
      SetText(2, "Select objects");
      break;
    case kDeleteObjects:
      s.StatusIcon2 = folder + "delete objects.tga";
      SetText(2, Format("Delete [%s]", s.ObjClassList.c_str()));
      SetText(3, size);
      break;
    case kPlaceObjects:
      s.StatusIcon2 = folder + "place objects.tga";
      SetText(2, Format("Place [%s]", s.ObjClassList.c_str()));
      SetText(3, Format("Brush Size %d; Density %d", s.BrushSize, s.BrushObjectsDensity));
      break;
    case kPlaceSingleObject:
      if (PlaceSingleObjectBrush* single = SingleObject()) single->BuildPreview();
      s.StatusIcon2 = folder + "place single object.tga";
      SetText(2, "Place Single Object");
      break;
    case kBrushCount:
      // No brush has this type: the selection brush, the rest of the status as it was.
      m_Current = m_Brushes[kSelectObjects];
      SetText(2, "");
      // Returning here keeps kBrushCount, which is no brush slot, out of the lookup after the
      // switch.
      return;
  }
  m_Current = m_Brushes[std::size_t(index)];
}

void Editor::SetTerrainType(s32 type, bool steep) {
  CreateBrushes();
  EditorStateConfig& s = *m_State;
  const bool shown = m_Current && m_Current.Get() == m_Brushes[kTerrainType].Get();
  if (steep) {
    s.BrushHorizontalTerrainType = type;
    if (shown) {
      s.StatusIcon2 = TerrainIcon(type);
      SetText(2, Format("Terrain:%s", TerrainName(type)));
    }
  } else {
    s.BrushVerticalTerrainType = type;
    if (shown) {
      s.StatusIcon1 = TerrainIcon(type);
      SetText(1, Format("Terrain:%s", TerrainName(type)));
    }
  }
}

void Editor::SetRoadType(s32 type) {
  CreateBrushes();
  EditorStateConfig& s = *m_State;
  s.BrushRoadType = type;
  if (!m_Current || m_Current.Get() != m_Brushes[kRoadType].Get()) return;
  if (type >= -1 && std::size_t(type + 1) < m_RoadIcons.size()) s.StatusIcon2 = m_RoadIcons[std::size_t(type + 1)];
  SetText(2, type == -1 ? std::string("Clear roads") : Format("Road:%s", RoadName(type)));
}

void Editor::PickRoadTerrain() {
  TAZ::Realm* realm = GetRealm();
  TAZ::Terrain* terrain = realm ? realm->GetTerrain() : nullptr;
  if (!terrain) return;
  const KOB::Point p = m_World->GetCursorPoint();
  const u8 v = terrain->GetPassability(p);
  // Bit 4 marks a road and the low two bits give its type: 6 selects road 2, while 3 lacks the bit
  // and selects -1, clearing roads.
  SetRoadType((v & 4) ? s32(v & 3) : -1);
  const s32 w = terrain->GetWorldSize();
  // Clamping brings a cursor off the map to the nearest type cell: with a world size of 800 and 4
  // cells, x = 850 becomes 799 and then cell 3. An empty grid would make the cell index -1, so the
  // read below depends on t > 0.
  const s32 x = std::clamp(p.x, 0, std::max(0, w - 1)), y = std::clamp(p.y, 0, std::max(0, w - 1));
  const s32 t = terrain->GetTypeSize();
  const s32 cx = std::min(x / 200, t - 1), cy = std::min(y / 200, t - 1);
  SetTerrainType(t > 0 ? s32(terrain->GetBaseTypes()[std::size_t(cy) * std::size_t(t) + std::size_t(cx)]) : 0,
                 false);
}

// Takes the selected bit off the objects still alive, then drops all handles, dead ones included.
// The order matters, as the objects are reached through those handles. No undo entry is made.
void Editor::ClearSelection() {
  if (!m_Brushes[kSelectObjects]) return;
  m_Selection.ForEachLive([](TAZ::GameObject* o) { o->ClearMapFlags(0x2); });
  m_Selection.Handles().clear();
}

// Nothing is written while a stroke is open; the object keeps its values.
void Editor::WriteStateToObject(TAZ::GameObject* object) {
  if (!m_StrokeOpen) m_State->WriteToObject(object);
}

// Takes over the script's state and re-selects the brush. When this read is what activates
// editing, the brushes are created by SelectBrush further down, since the call here still sees the
// old flag.
void Editor::ReadStateFromObject(TAZ::GameObject* object) {
  CreateBrushes();
  EditorStateConfig& s = *m_State;
  // Compared before ReadFromObject overwrites the state, after which the differences would be
  // gone.
  const bool t1 = s.StatusTextDiffers(1, object), t2 = s.StatusTextDiffers(2, object);
  const bool classes = s.ClassListDiffers(object);
  // Editing switched off during a stroke ends the stroke, so the camera does not stay locked.
  if (m_StrokeOpen && object && object->GetClassInstance().GetMemberInt(KOB::Atom("Active")) == 0)
    EndStroke(m_Cursor);
  if (!m_StrokeOpen) {
    s.ReadFromObject(object);
    // A changed class list restarts before SelectBrush, which may build a preview from it.
    if (PlaceSingleObjectBrush* single = SingleObject(); single && classes) single->RestartClassList();
    SelectBrush();
  }
  // SelectBrush has just written its own texts, so lines the script changed are set again
  // afterwards to win over them.
  if (t1) SetText(1, s.StatusText1);
  if (t2) SetText(2, s.StatusText2);
  // SelectBrush may have built a preview although the state just read is inactive.
  if (PlaceSingleObjectBrush* single = SingleObject(); single && !s.Active && m_Preview.Size())
    single->DeletePreview();
}

// Closes the stroke with the brush that began it and releases the camera lock taken at the press.
// A brush that returns no operation leaves the undo queue alone.
void Editor::EndStroke(const KOB::Point& point) {
  KOB::RCPtr<IEditBrush> brush = std::move(m_StrokeBrush);
  KOB::RCPtr<IEditOp> op;
  if (brush) brush->EndStroke(point, op);
  if (op) m_Undo->Push(op);
  m_StrokeStart = KOB::Point(-1, -1, KOB::kNoHeight);
  m_StrokeOpen = false;
  if (XJ::FrameController* camera = m_World->GetStrategyCamera()) camera->Unlock();
}

// Returns 0 for an event the editor used and 1 for one it leaves to others.
int Editor::OnMouse(const KOB::Terminal::MouseEvent& event) {
  if (!m_State->Active) {
    // Editing went off while the button was held: the stroke ends here and the camera is free.
    if (m_StrokeOpen) EndStroke(m_Cursor);
    return 1;
  }
  if (m_State->Mode != LookupConst("emBrush") || !m_Current) return 1;
  // An open menu blocks new strokes and the wheel, but a running stroke still gets its moves and
  // its release.
  if (!m_StrokeOpen && m_World->IsMenuOpen()) return 1;
  m_Cursor = m_World->GetCursorPoint();
  switch (event.kind) {
    case KOB::Terminal::MOUSE_MOVE:
      if (!m_StrokeOpen) return 1;
      m_StrokeBrush->ContinueStroke(m_Cursor);
      return 0;
    case KOB::Terminal::MOUSE_WHEEL:
      if (m_StrokeOpen) return 1;
      m_Current->Cycle(event.delta);
      return 0;
    case KOB::Terminal::MOUSE_LDOWN:
      // A press while a stroke is open (its release was lost) ends that stroke first, with its
      // undo entry.
      if (m_StrokeOpen) EndStroke(m_Cursor);
      m_StrokeOpen = true;
      m_StrokeStart = m_Cursor;
      // Kept apart from m_Current, which can change in mid-stroke: Escape selects another brush,
      // yet moves and the release must still reach the one that holds the snapshot.
      m_StrokeBrush = m_Current;
      if (XJ::FrameController* camera = m_World->GetStrategyCamera()) camera->Lock();
      m_StrokeBrush->BeginStroke(m_Cursor);
      return 0;
    case KOB::Terminal::MOUSE_LUP:
      if (!m_StrokeOpen) return 1;
      EndStroke(m_Cursor);
      return 0;
    default:
      return 1;
  }
}

int Editor::OnKey(const KOB::Terminal::KeyEvent& event) {
  if (!m_State->Active) return 1;
  // The selection brush gets the key first and alone, so the Escape handling below applies to the
  // other brushes, where it switches back to selecting.
  if (m_Current && m_Current.Get() == m_Brushes[kSelectObjects].Get()) {
    KOB::RCPtr<IEditOp> op;
    SelectObjectsBrush* selector = Selector();
    if (!selector || !selector->OnKey(event, op)) return 1;
    if (op) m_Undo->Push(op);
    return 0;
  }
  constexpr s32 kVkEscape = 27;
  if (event.kind == KOB::Terminal::KEY_DOWN && event.vk == kVkEscape) {
    m_State->BrushType = m_BrushTypes[kSelectObjects];
    SelectBrush();
    return 0;
  }
  return 1;
}

// The constructor registers the editor, so Get and GetEditHost already return it when this call
// ends.
IEditor* CreateEditor() { return new Editor; }

}  // namespace EDIT
