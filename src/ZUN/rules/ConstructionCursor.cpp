// The construction tool: arming and putting away, the keys and buttons, the preview object with
// its attached helpers, the per-frame update with its marks and ghosts, and placing through the
// data scripts.
#include "ZUN/rules/ConstructionCursor.h"

#include "KOB/loc.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInt.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderObj.h"
#include "ZUN/rules/ConstructionState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/rules/RoadTools.h"

namespace ZUN {

using KOB::Atom;
using KOB::Point;
using TAZ::GameObject;

namespace {

// Keeps one chosen class in hand as a preview object under the mouse and turns clicks into script
// calls that create the real object. `pointer` holds what the player chose, `placement` holds what
// is drawn and placed. SetClass has to come first, because it cancels the old state and builds the
// preview; each frame RenderVisuals then refreshes `placement` through UpdatePosition and moves
// the preview to it, and Place or PlaceInstantly reads it on a click. Objects are kept as handles
// and looked up again at each use, since scripts run in between and may destroy them.
ConstructionCursor* g_Tool = nullptr;

const char* const kPlaceScript = "Data/Scripts/Functions/PlaceBuilding.vqs";
const char* const kInstantScript = "Data/Scripts/Functions/PlaceObjectInstantly.vqs";
const char* const kMustStopScript = "Data/Scripts/Functions/PlaceBuildingMustStop.vqs";
const char* const kTreesScript = "Data/Scripts/Functions/GetPlantTrees.vqs";
const char* const kDecorsScript = "Data/Scripts/Functions/GetPlaceDecors.vqs";

// BuildPreview clears bit 8 again for "AqueductWellBase".
constexpr u32 kMapPreview = 16 | 8;

const KOB::u8* Script(const char* path) { return TAZSC::ScriptCache::Get(Atom(path), false); }

GameObject* Live(const TAZ::Handle& h) { return GameObject::FromHandle(h.value); }

bool KindOf(const TAZ::IClass* cls, const char* name) {
  return cls && cls->IsKindOfName(Atom(name));
}

// Destroyed through the one rule: an object the session holds stays, one whose script thread
// runs or that engine code holds goes when it lets go.
void DeleteObject(s32 handle) {
  if (GameObject* o = GameObject::FromHandle(handle)) TAZ::DestroyObject(o);
}

// Destroys every live object of the list and empties it.
void DeleteAll(TAZ::ObjList& list) {
  for (const TAZ::Handle& h : list.Handles()) DeleteObject(h.value);
  list.Handles().clear();
}

// Queues the object and its attachments for drawing when a renderer runs, as the scene queues
// the objects on its map: the render object follows the object's position, turn and marks.
void Draw(GameObject* o) {
  if (XJ::Engine* engine = XJ::GetEngine()) engine->RenderObject(o, 0, 3);
}

// The class list a script returns as ", "-separated names.
void FillClassList(const char* path, TAZ::ClassList& out) {
  // Emptied before the script runs, so a missing or failing script leaves an empty list, on which
  // StartPlantTrees and StartPlaceDecorations return false.
  out.clear();
  const KOB::u8* code = Script(path);
  if (!code) return;
  TAZSC::ScriptCall call;
  if (call.Run(code) != nullptr) return;
  out = TAZ::ParseClassList(call.GetStringResult().c_str());
}

// The constant holds a key's name, which the terminal turns into a code. A missing or empty
// constant gives -1, and OnKey compares only codes of 0 and above.
s32 KeyOf(const char* constant) {
  std::string name;
  if (!TAZ::LookupConstStr(Atom(constant), name) || name.empty()) return -1;
  return KOB::Terminal::GetKeyCode(name.c_str());
}

// Attaches a preview of the class at the spot; false when no preview could be made.
bool AttachPreview(GameObject* parent, const char* className, s32 spot) {
  GameObject* child = GameObject::FromHandle(CreateClassPreview(className));
  if (!child) return false;
  parent->Attach(child, spot, false);
  return true;
}

// Spots [first, end) of the type (by name) in the entity's idle state.
bool IdleSpotRange(const TAZ::Entity* e, s32 type, s32& first, s32& end) {
  // Bad ranges are turned into the empty one, so callers can loop from first to end without
  // checks: -1, -1 becomes 0, 0 and returns false. A negative type is rejected before the entity
  // is asked.
  first = end = 0;
  if (type < 0) return false;
  e->GetSpotRange(TAZ::GetIdleStateIndex(), type, first, end);
  if (first < 0 || end < first) first = end = 0;
  return first < end;
}

bool ToolArmed() { return g_Tool && g_Tool->IsArmed(); }

}  // namespace

ConstructionCursor* GetConstructionTool() { return g_Tool; }
// The road tools ask the same question as "IsConstructionActive".
void SetConstructionTool(ConstructionCursor* tool) {
  // ToolArmed reads g_Tool at each call, so the query follows whichever tool is set here; without
  // a tool the query itself is taken out.
  g_Tool = tool;
  SetConstructionActiveQuery(tool ? ToolArmed : nullptr);
}

// The object has no realm and starts without a render object, so it appears only when the tool
// passes it to Draw. A null className is for ghosts of which only the entity is known.
s32 CreatePreviewObject(const char* entity, const char* className) {
  GameObject* o = GameObject::FromHandle(TAZ::CreateObject(nullptr, "Shapeshifter"));
  if (!o) return 0;
  o->GetClassInstance().SetMemberString(Atom("current_entity"), entity);
  if (className) o->GetClassInstance().SetMemberString(Atom("current_class"), className);
  o->LoadEntity();
  o->SetRenderObj(nullptr);
  o->SetMapFlags(kMapPreview);
  return o->GetHandle();
}

s32 CreateClassPreview(const char* className) {
  const TAZ::IClass* cls = TAZ::FindClass(Atom(className));
  if (!cls) return 0;
  return CreatePreviewObject(cls->GetStaticString(Atom("entity")).c_str(), className);
}

// The class lists are filled once per tool, unlike the tuning, which SetClass reads again at every
// arming.
ConstructionCursor::ConstructionCursor() {
  rotateCW = KeyOf("kRotateBldCW");
  rotateCCW = KeyOf("kRotateBldCCW");
  InstallFootprintOverlay(this);
  FillClassList(kTreesScript, GetToolTreeClasses());
  FillClassList(kDecorsScript, GetToolDecorationClasses());
}

// The global pointer and the overlay hook go first, so neither can reach this object while it is
// torn down. Cancel may still run the selection-change script, and that script then no longer
// finds this tool through GetConstructionTool.
ConstructionCursor::~ConstructionCursor() {
  if (g_Tool == this) SetConstructionTool(nullptr);
  InstallFootprintOverlay(nullptr);
  Cancel();
  GetToolTreeClasses().clear();
  GetToolDecorationClasses().clear();
}

GameObject* ConstructionCursor::GetPreview() { return Live(preview); }

// A live preview is the armed state itself; there is no separate flag. If something else destroys
// the preview, the tool counts as put away from the next call.
bool ConstructionCursor::IsArmed() {
  if (Live(preview)) return true;
  preview.value = 0;
  return false;
}

// Cancel comes first and resets the modes, the well and both requests, so callers set their mode
// only after this returns true. On failure the tool stays put away.
bool ConstructionCursor::SetClass(const char* className) {
  Cancel();
  ReadConstructionTuning();
  // A new request names no realm, so this yields the session's realm or the one given to
  // SetConstructionRealm.
  TAZ::Realm* realm = PlacementRequest().GetRealm();
  if (!realm) return false;
  BuildPreview(Atom(className));
  GameObject* p = Live(preview);
  if (!p) {
    preview.value = 0;
    return false;
  }
  // The preview is a realm-less "Shapeshifter", so the class and realm read from it are replaced
  // by the real ones.
  placement = PlacementRequest::FromObject(p);
  placement.className = Atom(className);
  placement.realm = realm;
  pointer = placement;
  // `orientation` outlives Cancel, so a newly chosen class starts with the turn the player last
  // used.
  pointer.orientation = orientation;
  RunSelectionChangeScript();
  ForgetShownInfo();
  return true;
}

bool ConstructionCursor::StartPlantTrees() {
  TAZ::ClassList& list = GetToolTreeClasses();
  if (list.empty()) return false;
  // The index is kept between armings, so the last tree comes up again; it is checked here because
  // it must fit the list.
  if (treeIndex < 0 || treeIndex >= s32(list.size())) treeIndex = 0;
  const bool ok = SetClass(list[std::size_t(treeIndex)]->GetName());
  // Set after SetClass, whose Cancel would clear it.
  if (ok) GetConstructionModes().plantTrees = true;
  return ok;
}

bool ConstructionCursor::StartPlaceDecorations() {
  TAZ::ClassList& list = GetToolDecorationClasses();
  if (list.empty()) return false;
  if (decorationIndex < 0 || decorationIndex >= s32(list.size())) decorationIndex = 0;
  const bool ok = SetClass(list[std::size_t(decorationIndex)]->GetName());
  if (ok) GetConstructionModes().placeDecorations = true;
  return ok;
}

// The tool is armed with the new well at the far end, while `well` remembers the existing one. The
// handle is stored last because SetClass zeroes it.
bool ConstructionCursor::StartAqueduct(GameObject* w) {
  if (!w) return false;
  if (!SetClass("AqueductWellBase")) return false;
  well.value = w->GetHandle();
  return true;
}

void ConstructionCursor::ClearMarks() {
  // Only the handles are remembered, so an object destroyed since it was marked is skipped.
  for (const auto& [h, seen] : m_Marked)
    if (GameObject* o = GameObject::FromHandle(h)) o->ClearMapFlagsDeep(kMapBlockingMark);
  m_Marked.clear();
}

// The requests, modes, ghosts and parts are reset even when nothing is armed; the script and the
// info panel are involved only if a preview was live. `orientation` and the list indexes are kept
// for the next arming.
void ConstructionCursor::Cancel() {
  GetConstructionModes() = {};
  DeleteAll(ghosts);
  DeleteAll(parts);
  placement = PlacementRequest();
  pointer = PlacementRequest();
  well.value = 0;
  if (!Live(preview)) {
    preview.value = 0;
    return;
  }
  // Runs before DestroyPreview, so the tool still counts as armed inside the script, although its
  // modes are already cleared.
  RunSelectionChangeScript();
  ForgetShownInfo();
  DestroyPreview();
  ClearMarks();
}

void ConstructionCursor::Rotate(s32 steps) {
  s32 step = 15;
  if (!TAZ::LookupConstInt(Atom("RotationAngle"), step)) step = 15;
  // Unsigned arithmetic makes the sum wrap instead of overflowing, and negative steps still work:
  // 30 with -1 step of 15 gives 15. The angle is not reduced, so 24 steps of 15 from 0 give 360.
  pointer.orientation = s32(KOB::u32(pointer.orientation) + KOB::u32(steps) * KOB::u32(step));
  orientation = pointer.orientation;
}

// Works only in the tree and decoration modes; true means the key was used. Only the class names
// change here, and RenderVisuals rebuilds the preview once it sees a different entity.
bool ConstructionCursor::CycleClass(s32 vk) {
  const ConstructionModes& modes = GetConstructionModes();
  if (!modes.Any()) return false;
  TAZ::ClassList& list = modes.plantTrees ? GetToolTreeClasses() : GetToolDecorationClasses();
  s32& index = modes.plantTrees ? treeIndex : decorationIndex;
  const s32 count = s32(list.size());
  if (count == 0) return false;
  if (vk == 56 || vk == 106) {
    if (count >= 2) {
      // Draws from one value fewer and skips over the current index, so the class changes every
      // time. With 4 classes and index 1, draws of 0, 1, 2 become 0, 2, 3. A list of one keeps its
      // class.
      const s32 r = TAZ::AsyncRandom(count - 1);
      index = r >= index ? r + 1 : r;
    }
  } else if (vk == 107 || vk == 187) {
    index = index + 1 >= count ? 0 : index + 1;
  } else if (vk == 109 || vk == 189) {
    index = index - 1 < 0 ? count - 1 : index - 1;
  } else {
    return false;
  }
  // Catches an index that was already outside the list.
  if (index < 0 || index >= count) index = 0;
  const Atom name = list[std::size_t(index)]->GetNameId();
  placement.className = name;
  pointer.className = name;
  return true;
}

// Returns 0 when the key was used and 1 to leave it to others. The rotate keys are tested first,
// so they win over a cycling key with the same code.
int ConstructionCursor::OnKey(const KOB::Terminal::KeyEvent& e) {
  if (!IsArmed() || e.kind != KOB::Terminal::KEY_DOWN) return 1;
  if (rotateCW >= 0 && e.vk == rotateCW) {
    Rotate(1);
    return 0;
  }
  if (rotateCCW >= 0 && e.vk == rotateCCW) {
    Rotate(-1);
    return 0;
  }
  if (CycleClass(e.vk)) return 0;
  if (e.vk == 27) {
    Cancel();
    return 0;
  }
  return 1;
}

int ConstructionCursor::OnMouse(const KOB::Terminal::MouseEvent& e) {
  if (!IsArmed()) return 1;
  switch (e.kind) {
    case KOB::Terminal::MOUSE_WHEEL:
      // Whole notches only: a delta of -240 turns two steps back, one of 60 turns none. The event
      // is used up even while the cursor is hidden.
      if (!KOB::Terminal::IsCursorHidden()) Rotate(e.delta / 120);
      return 0;
    case KOB::Terminal::MOUSE_LDOWN: {
      if (KOB::Terminal::IsCursorHidden()) return 0;
      // Trees and decorations go through the instant script and skip the aqueduct check below.
      if (GetConstructionModes().Any()) {
        PlaceInstantly();
        return 0;
      }
      const TAZ::IClass* cls = TAZ::FindClass(placement.className);
      if (!KindOf(cls, "AqueductElement")) {
        Place();
        return 0;
      }
      // The aqueduct click: the span as laid out must still fit.
      // The parts are previews: the class each shows is their "current_class".
      const s32 n = AqueductSegmentCount(parts);
      // All segments of a span share one direction, so whichever is read last will do. Segments
      // stand a quarter turn off the span: one at orientation 135 means direction 45.
      s32 d = 0;
      parts.ForEachLive([&](GameObject* o) {
        const char* shown = o->GetClassInstance().GetMemberString(Atom("current_class"));
        if (KindOf(shown ? TAZ::FindClass(Atom(shown)) : nullptr, "AqueductSegment"))
          d = o->GetOrientation() - 90;
      });
      s32 top = 0, wellHeight = 0;
      std::string reason;
      // Only the verdict matters here; the heights and the reason are dropped. The parts are
      // verified only when the heights fit.
      if (AqueductHeights(n, d, top, wellHeight, reason) &&
          PlacementRequest::VerifyWithParts(placement)) {
        Place();
        return 0;
      }
      // Nothing is placed and the tool stays armed, so the player can move on and click again.
      return 1;
    }
    case KOB::Terminal::MOUSE_RDOWN:
      Cancel();
      return 0;
    default:
      return 1;
  }
}

// True means the script was tried, not that an object came of it; false means there was no live
// preview or no script.
bool ConstructionCursor::Place() {
  if (!Live(preview)) return false;
  const KOB::u8* code = Script(kPlaceScript);
  if (!code) return false;
  TAZ::Realm* realm = placement.GetRealm();
  s32 created = 0;
  {
    TAZSC::ArgPacker args;
    // The script takes its arguments by position: realm, 0, class, point, orientation, scale.
    // PlaceInstantly passes the same row, so keep the two alike.
    args.Object(realm ? realm->GetHandle() : 0).Int(0).String(
        TAZSC::ScriptString::New(placement.className.GetText()));
    args.Point(placement.position.x, placement.position.y, placement.position.z)
        .Int(placement.orientation)
        .Int(placement.scale);
    TAZSC::ScriptCall call;
    if (call.Run(code, args) == nullptr) created = call.GetIntResult();
  }
  GameObject* made = GameObject::FromHandle(created);
  // Must come before the Cancel below, which zeroes `well` and deletes the span's parts.
  if (made && placement.className == Atom("AqueductWellBase")) LinkAqueduct(made);
  // MayContinue asks about `pointer.className`, so it has to run before Cancel resets that
  // request.
  if (!MayContinue()) Cancel();
  return true;
}

// The script's result is ignored. OnMouse comes here only while a mode is on, and MayContinue then
// keeps the tool armed for the next click unless the script ended the mode.
bool ConstructionCursor::PlaceInstantly() {
  if (!Live(preview)) return false;
  const KOB::u8* code = Script(kInstantScript);
  if (!code) return false;
  TAZ::Realm* realm = placement.GetRealm();
  {
    TAZSC::ArgPacker args;
    args.Object(realm ? realm->GetHandle() : 0).Int(0).String(
        TAZSC::ScriptString::New(placement.className.GetText()));
    args.Point(placement.position.x, placement.position.y, placement.position.z)
        .Int(placement.orientation)
        .Int(placement.scale);
    TAZSC::ScriptCall call;
    call.Run(code, args);
  }
  if (!MayContinue()) Cancel();
  return true;
}

bool ConstructionCursor::MayContinue() {
  if (GetConstructionModes().Any()) return true;
  const KOB::u8* code = Script(kMustStopScript);
  if (!code) return true;
  TAZSC::ArgPacker args;
  args.String(TAZSC::ScriptString::New(pointer.className.GetText()));
  TAZSC::ScriptCall call;
  if (call.Run(code, args) != nullptr) return true;
  // The script answers whether to stop, so zero means go on. Only the low byte counts: 1 stops,
  // 256 does not. A missing or failing script also lets the tool go on.
  return (call.GetIntResult() & 0xFF) == 0;
}

// Replaces the old preview and hangs the helpers on the new one: arrows, garden parts, water and
// rings. They are attached, so they move with the preview and DestroyPreview finds them.
void ConstructionCursor::BuildPreview(const Atom& className) {
  DestroyPreview();
  const TAZ::IClass* cls = TAZ::FindClass(className);
  if (cls)
    preview.value = CreatePreviewObject(cls->GetStaticString(Atom("entity")).c_str(),
                                        className.GetText());
  GameObject* p = Live(preview);
  if (!p) {
    preview.value = 0;
    return;
  }
  const TAZ::Entity* e = p->GetEntity();
  if (!e) return;
  s32 first = 0, end = 0;
  // "Enterexit" spots are used only when there are no "Arrow" spots; `first` and `end` hold the
  // range that was found. The loop stops at the first failure, as the same class would fail at the
  // next spot too.
  if (IdleSpotRange(e, TAZ::GetSpotTypeId("Arrow"), first, end) ||
      IdleSpotRange(e, TAZ::GetSpotTypeId("Enterexit"), first, end))
    for (s32 s = first; s < end; ++s)
      if (!AttachPreview(p, "ArrowEnterExit", s)) break;
  // A garden's spots are named after the classes that stand on them, in any letter case; spots
  // that name no class are passed over.
  if (KindOf(cls, "Garden")) {
    s32 all = 0, allEnd = 0;
    e->GetSpotIndexRange(all, allEnd);
    for (s32 s = all; s < allEnd; ++s)
      if (const TAZ::IClass* part = TAZ::FindClassNoCase(e->GetSpotName(s).GetText()))
        AttachPreview(p, part->GetName(), s);
  }
  const s32 origin = TAZ::GetOriginSpotType();
  // `cls` cannot be null here: DestroyPreview zeroed the handle, so a live preview exists only if
  // the class was found.
  const std::string& water = cls->GetStaticString(Atom("water_class"));
  if (!water.empty() && TAZ::FindClass(Atom(water.c_str())) &&
      IdleSpotRange(e, origin, first, end))
    AttachPreview(p, water.c_str(), first);
  // The work radius and prestige rings stand at the "Origin" spot, else the first origin spot.
  auto ringSpot = [&](s32& spot) {
    if (IdleSpotRange(e, TAZ::GetSpotTypeId("Origin"), first, end) ||
        IdleSpotRange(e, origin, first, end)) {
      spot = first;
      return true;
    }
    return false;
  };
  auto ring = [&](const char* effect, s32 percent) {
    s32 spot = 0;
    if (!ringSpot(spot)) return;
    GameObject* r = GameObject::FromHandle(TAZ::CreateParSystemObject(p->GetRealm(), effect));
    if (!r) return;
    p->Attach(r, spot, false);
    r->SetScale(percent);
  };
  if (cls->GetStaticInt(Atom("show_work_radius")) >= 1) {
    const s32 l = cls->GetStaticInt(Atom("pick_need_building_radius"));
    s32 g = 0;
    TAZ::LookupConstInt(Atom("PickNeedBuildingRadius"), g);
    // The ring's size in percent of the radius constant: 3000 against 2000 gives 150. The product
    // is taken in 64 bits so a large radius cannot overflow, and a zero or missing constant gives
    // 100.
    ring("particles/selectionbuildingworkradius2", g == 0 ? 100 : s32(KOB::s64(l) * 100 / g));
  }
  const s32 u = cls->GetStaticInt(Atom("prestige_radius")), v = cls->GetStaticInt(Atom("prestige"));
  // Dividing by 30 makes a prestige radius of 3000 the effect's own size, 100 percent; 4500 gives
  // 150.
  if (u > 0 && v > 0) ring("particles/prestigestatic", u / 30);
  if (className == Atom("AqueductWellBase")) p->ClearMapFlags(8);
}

void ConstructionCursor::DestroyPreview() {
  GameObject* p = Live(preview);
  if (!p) {
    preview.value = 0;
    return;
  }
  // Each child is detached before it is destroyed. That lowers the count on every pass and ends
  // the loop even if the child itself lives on for a while.
  while (p->GetAttachCount() > 0) {
    GameObject* child = p->GetAttach(0);
    p->RemoveAttach(child);
    TAZ::DestroyObject(child);
  }
  TAZ::DestroyObject(p);
  preview.value = 0;
}

void ConstructionCursor::ShowInfoPanel(PlacementRequest& r, bool ok) {
  struct Panel {
    const char *title, *icon, *script;
  };
  static const Panel kConstruction{"[[49][Construction][]]", "Buildings/small/House01.tga",
                                   "Data/Scripts/Functions/Infopanels/Construction.vqs"};
  static const Panel kTrees{"[[51][Plant trees][]]", "Buildings/small/Tree.tga",
                            "Data/Scripts/Functions/Infopanels/PlantTrees.vqs"};
  static const Panel kDecors{"[[52][Decorations][]]", "Buildings/small/Statue1.tga",
                             "Data/Scripts/Functions/Infopanels/PlaceDecors.vqs"};
  static const Panel kAqueduct{"[[53][Place Aqueduct][]]", "buildings/small/AqueductBase.tga",
                               "Data/Scripts/Functions/Infopanels/PlaceAqueduct.vqs"};
  const ConstructionModes& modes = GetConstructionModes();
  const Panel* panel = &kConstruction;
  // The modes are asked before the well, and plain construction is what remains.
  if (modes.plantTrees)
    panel = &kTrees;
  else if (modes.placeDecorations)
    panel = &kDecors;
  else if (well.IsValid())
    panel = &kAqueduct;
  KOB::Translate(m_InfoTitle, panel->title);
  m_InfoIcon = panel->icon;
  // Cleared so that a missing or failing script shows no text instead of the previous one.
  m_InfoText.clear();
  if (const KOB::u8* code = Script(panel->script)) {
    TAZSC::ArgPacker args;
    args.Int(ok ? 1 : 0).String(TAZSC::ScriptString::New(r.reason.c_str()));
    TAZSC::ScriptCall call;
    if (call.Run(code, args) == nullptr) m_InfoText = call.GetStringResult();
  }
  // Shown again only when it changed: the panel rebuilds its lists and icon on every text.
  if (m_InfoTitle == m_ShownTitle && m_InfoText == m_ShownText && m_InfoIcon == m_ShownIcon) return;
  m_ShownTitle = m_InfoTitle;
  m_ShownText = m_InfoText;
  m_ShownIcon = m_InfoIcon;
  InGameUI::ShowInfoText(m_InfoTitle.c_str(), m_InfoText.c_str(), m_InfoIcon.c_str(), false);
}

void ConstructionCursor::RenderVisuals(const Point& point) {
  if (pointer.className == Atom::Null()) return;
  // Ghosts last one frame: they are dropped here and made again below for whatever is in the way
  // now.
  DeleteAll(ghosts);
  // With a hidden cursor there is no point to follow, so the placement stays as it was, the marks
  // go and nothing is drawn.
  if (KOB::Terminal::IsCursorHidden()) {
    ClearMarks();
    ShowInfoPanel(placement, true);
    return;
  }
  // Has to come first: it brings `placement` up to date, and the panel, the preview and the
  // conflicts below all read it.
  const bool ok = UpdatePosition(ClampToPlayableGround(point));
  ShowInfoPanel(placement, ok);

  const TAZ::IClass* cls = TAZ::FindClass(placement.className);
  const TAZ::Entity* want = cls ? TAZ::GetClassEntity(cls) : nullptr;
  GameObject* p = Live(preview);
  // Also catches a preview that has died and a class changed by CycleClass.
  if (!p || p->GetEntity() != want) {
    BuildPreview(placement.className);
    p = Live(preview);
    if (!p) return;
  }
  p->SetPos(placement.position);
  p->SetOrientation(placement.orientation, GameObject::GetTime(), 0);
  p->SetScale(placement.scale);

  // Marks are swept in three steps: all are set to unseen here, those still in the way are set to
  // seen below, and the rest are cleared at the end.
  for (auto& [h, seen] : m_Marked) seen = false;
  // Stays empty when the placement is valid, so the sweep then clears every old mark.
  TAZ::ObjList conflicts;
  if (ok) {
    p->ClearMapFlagsDeep(kMapBlockingMark);
  } else {
    p->SetMapFlagsDeep(kMapBlockingMark);
    CopyObjList(placement.conflicts, conflicts);
  }
  Draw(p);
  parts.ForEachLive([&](GameObject* part) {
    if (ok)
      part->ClearMapFlagsDeep(kMapBlockingMark);
    else
      part->SetMapFlagsDeep(kMapBlockingMark);
    Draw(part);
  });

  conflicts.ForEachLive([&](GameObject* v) {
    const TAZ::IClass* vc = v->GetClass();
    s32 ghost = 0;
    // Scaffolding is shown as the building it stands for, with a garden's parts attached as in
    // BuildPreview; a "Shapeshifter" is shown by its entity. Anything else gets no ghost and is
    // marked itself.
    if (KindOf(vc, "Scaffolding") || KindOf(vc, "ScaffoldingObject")) {
      const char* b = v->GetClassInstance().GetMemberString(Atom("building_class"));
      const TAZ::IClass* bc = b && *b ? TAZ::FindClass(Atom(b)) : nullptr;
      if (bc) {
        ghost = CreateClassPreview(bc->GetName());
        GameObject* g = GameObject::FromHandle(ghost);
        if (g && KindOf(bc, "Garden") && g->GetEntity()) {
          s32 all = 0, allEnd = 0;
          g->GetEntity()->GetSpotIndexRange(all, allEnd);
          for (s32 s = all; s < allEnd; ++s)
            if (const TAZ::IClass* part =
                    TAZ::FindClassNoCase(g->GetEntity()->GetSpotName(s).GetText()))
              AttachPreview(g, part->GetName(), s);
        }
      }
    } else if (KindOf(vc, "Shapeshifter")) {
      const char* ent = v->GetClassInstance().GetMemberString(Atom("current_entity"));
      if (ent && *ent) ghost = CreatePreviewObject(ent, nullptr);
    }
    GameObject* mark = v;
    if (GameObject* g = GameObject::FromHandle(ghost)) {
      ghosts.Handles().push_back(TAZ::Handle{ghost});
      g->SetPos(v->GetPosAt(GameObject::GetTime()));
      g->SetOrientation(v->GetOrientation(), GameObject::GetTime(), 0);
      mark = g;
    }
    mark->SetMapFlagsDeep(kMapBlockingMark);
    // An object with a render object is remembered so its mark can be taken off later. A fresh
    // ghost has none, so it is drawn here and needs no entry, as it is deleted next frame.
    if (mark->GetRenderObj())
      m_Marked[mark->GetHandle()] = true;
    else
      Draw(mark);
  });

  for (auto it = m_Marked.begin(); it != m_Marked.end();) {
    if (it->second) {
      ++it;
      continue;
    }
    if (GameObject* o = GameObject::FromHandle(it->first)) o->ClearMapFlagsDeep(kMapBlockingMark);
    // erase returns the next entry, which keeps the loop valid; entries of destroyed objects are
    // dropped as well.
    it = m_Marked.erase(it);
  }
}

}  // namespace ZUN
