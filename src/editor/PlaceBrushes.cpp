// The scatter and single-object brushes, the group scripts and the variant natives.
#include "editor/PlaceBrushes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "KOB/crDebug.h"
#include "KOB/crMath.h"
#include "KOB/fs.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scCode.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "XJ/xjDebugMarks.h"
#include "editor/EditHost.h"
#include "editor/Editor.h"
#include "platform/plTime.h"

namespace EDIT {

namespace {

constexpr s32 kCell = 100;  // the scatter grid's cell size

const KOB::Atom& ScaleDev() {
  static const KOB::Atom a("scale_dev");
  return a;
}
const KOB::Atom& ColorDev() {
  static const KOB::Atom a("color_dev");
  return a;
}

s32 TimerSeed() { return s32(platform::TickMs()); }
// Shared by all scatter brushes; replacing it can make a stroke's layout repeatable, and
// SetSeedSource(nullptr) returns to the timer.
PlaceObjectsBrush::SeedSource g_SeedSource = TimerSeed;

KOB::u64 PackXY(const KOB::Point& p) { return (KOB::u64(u32(p.x)) << 32) | u32(p.y); }

// A static int that is missing (-1) counts as 0.
s32 Deviation(const TAZ::IClass* cls, const KOB::Atom& name) {
  const s32 v = cls->GetStaticInt(name);
  return v == -1 ? 0 : v;
}

// Stamps the surfaces of the live objects of the list (their flag 0x10 cleared before), then has
// the realm recompute the passability under them and stamp its other objects there again.
void StampSurfaces(TAZ::Realm* realm, TAZ::ObjList& list) {
  if (!realm) return;
  KOB::Box all = TAZ::Terrain::EmptyBox();
  bool any = false;
  list.ForEachLive([&](TAZ::GameObject* o) {
    const TAZ::Entity* entity = o->GetEntity();
    if (!entity) return;
    o->ApplySurfaces(TAZ::GameObject::kAllSurfaces);
    KOB::Box local = TAZ::Terrain::EmptyBox();
    entity->GetSurfacesBox(o->GetState(), local);
    if (local.IsEmpty()) return;
    const KOB::Box world = o->LocalBoxToWorld(local);
    if (any) {
      all.min.x = std::min(all.min.x, world.min.x);
      all.min.y = std::min(all.min.y, world.min.y);
      all.max.x = std::max(all.max.x, world.max.x);
      all.max.y = std::max(all.max.y, world.max.y);
    } else {
      all = world;
      any = true;
    }
  });
  if (any) realm->ReapplySurfaces(all, -1);
}

}  // namespace

// Whole degrees from a to b, cut toward zero. The arc tangent alone cannot tell opposite
// directions apart, so a negative dx adds 180: dx 10, dy -5 gives -26, while dx -10, dy 5 gives
// -26 + 180 = 154. Results may be negative; BeginStroke and Turn use only the difference of two.
s32 DirectionAngle(const KOB::Point& a, const KOB::Point& b) {
  const double dx = double(b.x) - double(a.x), dy = double(b.y) - double(a.y);
  // 0 / 0 has no direction: a press exactly at the anchor turns nothing.
  if (dx == 0 && dy == 0) return 0;
  // dx = 0 gives an infinite quotient and so +-90.
  s32 angle = s32(std::trunc(KOB::ATan(dy / dx) / (std::numbers::pi / 180.0)));
  if (dx < 0) angle += 180;
  return angle % 360;
}

KOB::Point ClampToPlayableBox(const KOB::Point& p) {
  TAZ::Realm* realm = GetEditRealm();
  if (!realm) return p;
  const KOB::Box box = realm->GetPlayableBox();
  if (box.Contains2D(p)) return p;
  return {std::clamp(p.x, box.min.x, box.max.x), std::clamp(p.y, box.min.y, box.max.y), p.z};
}

bool GroupScriptPath(const std::string& name, std::string& path) {
  if (name.empty()) return false;
  // Without dots and slashes the name cannot lead out of Data/Groups. The name camp_1 becomes
  // Data/Groups/camp_1.vqs; a refused name leaves path untouched.
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-'))
      return false;
  path = "Data/Groups/" + name + ".vqs";
  return true;
}

// ---- PlaceObjectsBrush ----

void PlaceObjectsBrush::SetSeedSource(SeedSource source) {
  g_SeedSource = source ? source : TimerSeed;
}

PlaceObjectsBrush::PlaceObjectsBrush()
    : m_Placed(new TAZ::ObjList), m_Removed(new TAZ::ObjList), m_Found(new TAZ::ObjList) {
  m_Placed->AddRef();
  m_Removed->AddRef();
  m_Found->AddRef();
  Attach(nullptr);
}

PlaceObjectsBrush::~PlaceObjectsBrush() {
  Detach();
  TAZ::ObjList::Release(m_Placed);
  TAZ::ObjList::Release(m_Removed);
  TAZ::ObjList::Release(m_Found);
}

void PlaceObjectsBrush::Attach(TAZ::Terrain* terrain) {
  Detach();
  m_Radius = 0;
  m_Spacing = 1;
  m_StrokeBox = TAZ::Terrain::EmptyBox();
  m_HasBox = false;
  if (!terrain) return;
  m_World = terrain->GetWorldSize();
  m_Cells = m_World / kCell;
  // One zeroed float per 100-unit cell: a world 25600 wide has 256 cells a side and 65536 weights.
  m_Weights.reset(new float[std::size_t(m_Cells) * std::size_t(m_Cells)]());
}

// A null m_Weights marks the brush as detached; the stroke methods test it and do nothing.
void PlaceObjectsBrush::Detach() {
  m_Weights.reset();
  m_Cells = 0;
  m_World = 0;
}

void PlaceObjectsBrush::BeginStroke(const KOB::Point& p) {
  if (!m_Weights) return;
  std::fill_n(m_Weights.get(), std::size_t(m_Cells) * std::size_t(m_Cells), 0.0f);
  // Both history points start at p, so the first step sweeps from p to p, a single dab.
  m_Newer = m_Older = p;
  const BrushParams params = GetEditBrushParams();
  m_Radius = params.size;
  m_Classes = TAZ::ExpandClassList(TAZ::ParseClassList(params.classList.c_str()));
  // One seed for the whole stroke: each step walks the lattice of the whole stroke box again, and
  // the same lattice point must yield the same candidate each time.
  m_Seed = g_SeedSource();
  SeedPlacementTable(m_Seed);
  // The lattice divides by the spacing: 0 or less counts as 1.
  m_Spacing = std::max(params.objectsDensity, 1);
  m_HasBox = !IsNoPoint(p);
  m_StrokeBox = m_HasBox ? KOB::Box({p.x - m_Radius, p.y - m_Radius}, {p.x + m_Radius, p.y + m_Radius})
                         : TAZ::Terrain::EmptyBox();
  m_Placed->Handles().clear();
  m_PlacedHandles.clear();
  m_PlacedAt.clear();
  m_CellMap.clear();
  Stroke(p);
}

void PlaceObjectsBrush::Stroke(const KOB::Point& p) {
  if (!m_Weights || IsNoPoint(p) || IsNoPoint(m_Older)) return;
  // The weights are wiped at each step, so they mark only what this step swept, while the stroke
  // box keeps growing.
  std::fill_n(m_Weights.get(), std::size_t(m_Cells) * std::size_t(m_Cells), 0.0f);
  // Once the stroke is under way m_Older lags two points behind p, so consecutive sweeps overlap.
  // For points A, B, C, D the sweeps run A to A, A to B, A to C and B to D.
  AccumulateStroke(m_Weights.get(), m_Cells, kCell, m_Older, p, m_Radius, m_Radius, MarkFullWeight);
  const KOB::Box around({p.x - m_Radius, p.y - m_Radius}, {p.x + m_Radius, p.y + m_Radius});
  if (m_HasBox) {
    m_StrokeBox.min.x = std::min(m_StrokeBox.min.x, around.min.x);
    m_StrokeBox.min.y = std::min(m_StrokeBox.min.y, around.min.y);
    m_StrokeBox.max.x = std::max(m_StrokeBox.max.x, around.max.x);
    m_StrokeBox.max.y = std::max(m_StrokeBox.max.y, around.max.y);
  } else {
    m_StrokeBox = around;
    m_HasBox = true;
  }
  // Keeps the box on the map and its corners non-negative, so the divisions in Scatter round down.
  m_StrokeBox.min.x = std::clamp(m_StrokeBox.min.x, 0, m_World);
  m_StrokeBox.min.y = std::clamp(m_StrokeBox.min.y, 0, m_World);
  m_StrokeBox.max.x = std::clamp(m_StrokeBox.max.x, 0, m_World);
  m_StrokeBox.max.y = std::clamp(m_StrokeBox.max.y, 0, m_World);
  Update();
  m_Older = m_Newer;
  m_Newer = p;
}

int PlaceObjectsBrush::Visit(TAZ::IMapObject* object) {
  TAZ::GameObject* o = object->AsGameObject();
  if (!o || !m_Weights) return kGoOn;
  const TAZ::IClass* cls = o->GetClass();
  if (!cls || !cls->IsKindOfAny(m_Classes)) return kGoOn;
  const KOB::Point pos = o->GetPos();
  // Column and row are tested apart, so a position past the right edge does not wrap onto the
  // next row's first cell.
  if (pos.x < 0 || pos.y < 0) return kGoOn;
  const s32 cx = pos.x / kCell, cy = pos.y / kCell;
  if (!Swept(cx, cy)) return kGoOn;
  // Row times cells a side plus column: at (250, 730) with 256 cells a side, cx is 2, cy is 7 and
  // the cell is 7 * 256 + 2 = 1794.
  const s32 cell = cy * m_Cells + cx;
  if (m_CellMap.count(cell)) return kGoOn;
  const s32 h = o->GetHandle();
  m_Found->Handles().push_back(TAZ::Handle{h});
  m_CellMap.emplace(cell, h);
  // Objects in the placed set, whether new or kept, are not recorded as removed. One that stood
  // here before the stroke was recorded at its first claim, before Scatter could keep it.
  if (!m_PlacedHandles.count(h) && m_RemovedHandles.insert(h).second)
    m_Removed->Handles().push_back(TAZ::Handle{h});
  return kGoOn;
}

void PlaceObjectsBrush::Update() {
  TAZ::Realm* realm = GetEditRealm();
  TAZ::IMap* map = realm ? realm->GetMap() : nullptr;
  if (!map || !m_HasBox || !m_Weights) return;
  // Visit claims objects during the enumeration, and they are hidden only after it ends. Scatter
  // shows again those it keeps, and the rest stay hidden until EndStroke destroys them.
  map->EnumerateBox(m_StrokeBox.min.x, m_StrokeBox.min.y, KOB::kNoHeight, m_StrokeBox.max.x,
                    m_StrokeBox.max.y, KOB::kNoHeight, this);
  m_Found->ForEachLive([](TAZ::GameObject* o) { o->ClearMapFlags(kMapDrawn); });
  m_Found->Handles().clear();
  Scatter(realm);
}

void PlaceObjectsBrush::AddPlaced(TAZ::GameObject* o) {
  const s32 h = o->GetHandle();
  if (!m_PlacedHandles.insert(h).second) return;
  m_Placed->Handles().push_back(TAZ::Handle{h});
  m_PlacedAt.emplace(PackXY(o->GetPos()), h);
}

bool PlaceObjectsBrush::PlacedAt(const KOB::Point& q) const {
  auto [it, end] = m_PlacedAt.equal_range(PackXY(q));
  for (; it != end; ++it) {
    const TAZ::GameObject* o = TAZ::GameObject::FromHandle(it->second);
    if (o && o->GetPos() == q) return true;
  }
  return false;
}

void PlaceObjectsBrush::Scatter(TAZ::Realm* realm) {
  const s32 d = m_Spacing;
  const KOB::Box playable = realm->GetPlayableBox();
  // Runs from the lattice line at or below the low edge to the one at or below the high edge: with
  // d = 300, x from 450 to 1200 gives columns 1 to 4.
  const s32 row0 = m_StrokeBox.min.y / d, row1 = m_StrokeBox.max.y / d;
  const s32 col0 = m_StrokeBox.min.x / d, col1 = m_StrokeBox.max.x / d;
  const s32 now = TAZ::GameObject::GetTime();
  for (s32 row = row0; row <= row1; ++row) {
    for (s32 col = col0; col <= col1; ++col) {
      // One offset for x and y: every candidate lies on the diagonal through its lattice point.
      const s32 t = PlacementRandom(m_Seed, d, -d, col, row);
      const KOB::Point q(col * d + t, row * d + t);
      if (!playable.Contains2D(q)) continue;
      const s32 cx = q.x / kCell, cy = q.y / kCell;
      if (!Swept(cx, cy)) continue;
      const s32 cell = cy * m_Cells + cx;
      // An object already claimed in the candidate's cell is kept where it stands instead of a new
      // one being made. Erasing the claim saves it from EndStroke and lets it serve one candidate
      // only; a second candidate in the cell goes on to the placing code below.
      if (auto kept = m_CellMap.find(cell); kept != m_CellMap.end()) {
        TAZ::GameObject* o = TAZ::GameObject::FromHandle(kept->second);
        m_CellMap.erase(kept);
        if (!o) continue;
        o->SetMapFlags(kMapDrawn);
        AddPlaced(o);
        o->SetMapFlags(TAZ::GameObject::kMapNoSurfaces);
        continue;
      }
      // Stops stacking when a later step meets the same candidate again. With two placed objects
      // in one cell, Visit claims just one; the other's lattice point finds its object here.
      if (m_Classes.empty() || PlacedAt(q)) continue;
      const TAZ::IClass* cls =
          m_Classes[std::size_t(PlacementRandom(m_Seed, s32(m_Classes.size()), 0, col, row))];
      TAZ::GameObject* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm, cls->GetName()));
      if (!o) continue;
      o->SetMapFlags(TAZ::GameObject::kMapNoSurfaces);
      o->SetPos(q);
      const s32 angle = PlacementRandom(m_Seed, 359, 0, col, row);
      // The deviation is the full width of the range, halved to each side: scale_dev 30 draws a
      // scale between 85 and 115, and 25 rounds down to 12, between 88 and 112.
      const s32 s = Deviation(cls, ScaleDev()) / 2, g = Deviation(cls, ColorDev()) / 2;
      const s32 scale = PlacementRandom(m_Seed, 100 + s, 100 - s, col, row);
      const s32 grey = PlacementRandom(m_Seed, 100 + g, 100 - g, col, row);
      o->SetOrientation(angle, now, 0);
      o->SetScale(scale);
      // Multiplying by 0x010101 copies the grey level into three bytes: 100 is 0x64 and gives
      // 0xFF646464.
      o->SetColorModifier(0xFF000000u + (u32(grey) & 0xFFu) * 0x010101u);
      AddPlaced(o);
    }
  }
}

void PlaceObjectsBrush::EndStroke(const KOB::Point&, KOB::RCPtr<IEditOp>& op) {
  if (!m_Weights) return;
  m_Placed->ForEachLive([](TAZ::GameObject* o) {
    o->ClearMapFlags(TAZ::GameObject::kMapNoSurfaces);
    o->SetMapFlags(kMapPlacedByEditor);
  });
  // The objects were put down with their surfaces suppressed: they stamp them now, as objects
  // placed any other way do.
  StampSurfaces(GetEditRealm(), *m_Placed);
  // Described while the swept objects still exist; after the destruction below their handles would
  // yield empty descriptions.
  KOB::RCPtr<IEditOp> deleted = MakeDeleteObjectsEditOp(m_Removed);
  // Swept over, hidden and not kept.
  std::vector<s32> gone;
  gone.reserve(m_CellMap.size());
  for (const auto& [cell, h] : m_CellMap) gone.push_back(h);
  std::sort(gone.begin(), gone.end());
  for (s32 h : gone)
    if (TAZ::GameObject* o = TAZ::GameObject::FromHandle(h)) TAZ::DestroyObject(o);
  KOB::RCPtr<IEditOp> placed = MakePlaceObjectsEditOp(m_Placed);
  // Applying deletes first and then places. An older object that was kept stands in both lists, so
  // it is deleted and re-created under its id; Undo removes the placed ones and then brings back
  // the removed.
  op = MakeTupleEditOp(deleted, placed);
  m_CellMap.clear();
  m_Removed->Handles().clear();
  m_RemovedHandles.clear();
}

// ---- PlaceSingleObjectBrush ----

PlaceSingleObjectBrush::PlaceSingleObjectBrush() : m_OwnPreview(new TAZ::ObjList) {
  m_OwnPreview->AddRef();
  Attach(nullptr);
}

PlaceSingleObjectBrush::~PlaceSingleObjectBrush() {
  DeletePreview();
  TAZ::ObjList::Release(m_OwnPreview);
}

void PlaceSingleObjectBrush::Attach(TAZ::Terrain* terrain) {
  Detach();
  m_Placing = false;
  if (!terrain) {
    m_Preview = nullptr;
    return;
  }
  Editor* editor = Editor::Get();
  m_Preview = editor ? &editor->GetPreviewList() : m_OwnPreview;
}

void PlaceSingleObjectBrush::DeletePreview() {
  if (!m_Preview) return;
  // Handles, not pointers: deleting one object may take others with it.
  std::vector<s32> handles;
  for (const TAZ::Handle& h : m_Preview->Handles()) handles.push_back(h.value);
  // Emptied before the objects go, so the list holds no dying handles, and BuildPreview, which
  // refuses a filled list, can run again.
  m_Preview->Handles().clear();
  for (s32 h : handles)
    if (TAZ::GameObject* o = TAZ::GameObject::FromHandle(h)) TAZ::DestroyObject(o);
}

void PlaceSingleObjectBrush::ShowStatus(const std::string& text) {
  if (Editor* editor = Editor::Get()) editor->SetStatusText(2, text);
}

void PlaceSingleObjectBrush::BuildGroup(const std::string& name) {
  std::string path;
  if (!GroupScriptPath(name, path)) {
    KOB_ERROR(TAZSC::g_CatScript,
              "Group script name refused (only letters, digits, '_' and '-'): \"%s\"\n",
              name.c_str());
    ShowStatus("Bad group name [" + name + "]");
    return;
  }
  TAZ::Realm* realm = GetEditRealm();
  if (realm && KOB::FS::Exists(path.c_str())) {
    // Compiled afresh each time, so an edited group shows at the next preview.
    if (const KOB::u8* block = TAZSC::ScriptCache::GetByString(path.c_str(), true)) {
      TAZSC::ArgPacker args;
      args.Object(realm->GetHandle()).Int(0).Point(m_Anchor.x, m_Anchor.y, m_Anchor.z);
      TAZSC::ScriptCall call;
      const KOB::u16 ret = TAZSC::CodeHeader::Read(block).ret;
      // The result bytes are read as a list reference below, so the declared return type must be
      // an object list and not a pointer.
      const bool list = !(ret & TAZSC::kTypePointer) && (ret & TAZSC::kTypeIdMask) == TAZSC::kTypeObjList;
      TAZSC::CInterpreter* in = nullptr;
      if (call.Run(block, args) == nullptr && list) in = call.GetInterpreter();
      if (in && in->DataStart() && in->DataSize() >= 4) {
        TAZSC::CellRef ref;
        std::memcpy(&ref, in->DataStart(), sizeof ref);
        if (TAZ::ObjList* result = TAZ::ObjList::FromRef(ref))
          for (const TAZ::Handle& h : result->Handles()) m_Preview->Handles().push_back(h);
      }
    }
  }
  ShowStatus("Place [" + name + "]");
}

void PlaceSingleObjectBrush::BuildPreview() {
  if (!m_Preview || m_Preview->Size()) return;
  const BrushParams params = GetEditBrushParams();
  const std::string& list = params.classList;
  if (list.starts_with(':')) {
    BuildGroup(list.substr(1));
    return;
  }
  m_Variants = TAZ::ExpandClassList(TAZ::ParseClassList(list.c_str()));
  if (m_Variants.empty()) return;
  // The class list may have become shorter since the variant was chosen: index 5 in a list of 3
  // becomes 2. The empty list was ruled out above, as clamp needs a valid range.
  m_Variant = std::clamp(m_Variant, 0, s32(m_Variants.size()) - 1);
  TAZ::Realm* realm = GetEditRealm();
  if (!realm) return;
  const TAZ::IClass* cls = m_Variants[std::size_t(m_Variant)];
  TAZ::GameObject* o = TAZ::GameObject::FromHandle(TAZ::CreateObject(realm, cls->GetName()));
  if (!o) return;
  // Two of these flags are temporary: BeginStroke clears kMapNoQueries and EndStroke clears
  // kMapNoSurfaces, when the preview object becomes a placed one.
  o->SetMapFlags(kMapNoQueries | kMapDrawn | TAZ::GameObject::kMapNoSurfaces);
  o->SetPos(m_Anchor);
  s32 player = 0;
  TAZ::LookupConstInt(KOB::Atom("plrInvalid"), player);
  o->SetPlayer(player);
  m_Preview->Handles().push_back(TAZ::Handle{o->GetHandle()});
  ShowStatus(std::string("Place [") + cls->GetName() + "/" + list + "]");
}

void PlaceSingleObjectBrush::RestartClassList() {
  m_Variant = 0;
  if (m_Preview && m_Preview->Size()) {
    DeletePreview();
    BuildPreview();
  }
}

void PlaceSingleObjectBrush::Cycle(s32 step) {
  if (!m_Preview || !m_Preview->Size() || m_Variants.empty()) return;
  const s32 n = s32(m_Variants.size());
  // Only the sign of step counts, zero going backward, and both ends wrap: of 3 variants, 0 steps
  // back to 2 and 2 steps on to 0.
  m_Variant = step <= 0 ? (m_Variant - 1 < 0 ? n - 1 : m_Variant - 1)
                        : (m_Variant + 1 >= n ? 0 : m_Variant + 1);
  DeletePreview();
  BuildPreview();
}

void PlaceSingleObjectBrush::OnFrame(const KOB::Point& cursor) {
  if (m_Placing) {
    XJ::DebugDraw::TerrainLine(m_Anchor, cursor, 0xFFFFFFFFu);
    return;
  }
  if (!m_Preview) return;
  // The preview shifts by the cursor's movement since the last frame, which keeps a group's layout
  // as long as no object has to be clamped at the edge.
  const KOB::Point offset = cursor - m_Anchor;
  m_Preview->ForEachLive(
      [&](TAZ::GameObject* o) { o->SetPos(ClampToPlayableBox(o->GetPos() + offset)); });
  m_Anchor = cursor;
}

void PlaceSingleObjectBrush::BeginStroke(const KOB::Point& p) {
  if (!m_Preview || !m_Preview->Size()) return;
  m_Placing = true;
  m_Preview->ForEachLive([](TAZ::GameObject* o) { o->ClearMapFlags(kMapNoQueries); });
  // The direction at the press is the zero of the turn, so pressing beside the anchor does not
  // make the objects jump.
  m_BaseAngle = DirectionAngle(m_Anchor, p);
  // Turn works from these saved values at each step, so rounding does not build up over a long
  // drag.
  m_SavedPos.clear();
  m_SavedAngle.clear();
  m_Preview->ForEachLive([&](TAZ::GameObject* o) {
    m_SavedPos.push_back(o->GetPos());
    m_SavedAngle.push_back(o->GetOrientation());
  });
  Turn(p);
}

void PlaceSingleObjectBrush::Turn(const KOB::Point& p) {
  if (!m_Placing || !m_Preview || IsNoPoint(p)) return;
  const s32 delta = DirectionAngle(m_Anchor, p) - m_BaseAngle;
  const s32 now = TAZ::GameObject::GetTime();
  // The index pairs live objects with saved entries, which relies on ForEachLive giving the same
  // objects in the same order as in BeginStroke.
  std::size_t i = 0;
  m_Preview->ForEachLive([&](TAZ::GameObject* o) {
    if (i >= m_SavedPos.size()) return;
    o->SetOrientation(m_SavedAngle[i] + delta, now, 0);
    o->SetPos(ClampToPlayableBox(m_Anchor + (m_SavedPos[i] - m_Anchor).Rotate(delta)));
    ++i;
  });
}

void PlaceSingleObjectBrush::EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) {
  Turn(p);
  TAZ::ObjList* selection = GetEditSelection();
  // Taken before the selection is emptied: Apply clears the old selection and Undo brings it back.
  KOB::RCPtr<IEditOp> selectOp = MakeChangeSelectionEditOp(nullptr, selection);
  if (selection) {
    selection->ForEachLive([](TAZ::GameObject* o) { o->ClearMapFlags(kMapSelected); });
    selection->Handles().clear();
  }
  if (m_Preview) {
    m_Preview->ForEachLive([](TAZ::GameObject* o) {
      // The selected flag must be set before MakePlaceObjectsEditOp describes the objects, so that
      // re-creating them selects them again.
      o->SetMapFlags(kMapSelected | kMapPlacedByEditor);
      o->ClearMapFlags(TAZ::GameObject::kMapNoSurfaces);
    });
    StampSurfaces(GetEditRealm(), *m_Preview);
    if (selection)
      for (const TAZ::Handle& h : m_Preview->Handles()) selection->Handles().push_back(h);
    // The handles are dropped without destroying the objects, which now stay on the map as placed
    // ones; BuildPreview then makes a fresh preview.
    m_Preview->Handles().clear();
  }
  KOB::RCPtr<IEditOp> placeOp = MakePlaceObjectsEditOp(selection);
  op = MakeTupleEditOp(placeOp, selectOp);
  if (!IsNoPoint(p)) m_Anchor = p;
  BuildPreview();
  m_Placing = false;
}

KOB::RCPtr<IEditBrush> CreatePlaceObjectsBrush() { return new PlaceObjectsBrush; }
KOB::RCPtr<IEditBrush> CreatePlaceSingleObjectBrush() { return new PlaceSingleObjectBrush; }

// ---- natives ----

namespace {

// The step is a template argument because a native handler receives only the interpreter. Nothing
// happens unless the current brush is the single-object brush.
template <s32 Step>
s32 StepVariant(TAZSC::CInterpreter&) {
  if (Editor* editor = Editor::Get()) {
    KOB::RCPtr<IEditBrush> brush = editor->GetCurrentBrush();
    if (auto* single = dynamic_cast<PlaceSingleObjectBrush*>(brush.Get())) single->Cycle(Step);
  }
  return TAZSC::kNativeDone;
}

}  // namespace

void RegisterObjectNatives() {
  for (const auto& [handler, prototype] :
       {std::pair<TAZSC::NativeHandler, const char*>{StepVariant<-1>, "void SetPrevObject()"},
        std::pair<TAZSC::NativeHandler, const char*>{StepVariant<1>, "void SetNextObject()"}})
    if (const char* error = TAZSC::RegisterNative(handler, prototype, true))
      KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, prototype);
}

}  // namespace EDIT
