// The selection brush and the selection's script natives.
#include "editor/SelectBrush.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "KOB/crDebug.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "XJ/xjDebugMarks.h"
#include "XJ/xjImm.h"
#include "editor/EditHost.h"
#include "editor/Editor.h"
#include "editor/PlaceBrushes.h"

namespace EDIT {

namespace {

// A mask with every bit set, so removing and re-applying surfaces covers whatever kinds an object
// has.
constexpr u32 kAllSurfaces = 0xFFFFFFFFu;
constexpr std::uint32_t kMarkColour = 0xFFFFFF;

constexpr int kVkShift = 0x10, kVkControl = 0x11, kVkAlt = 0x12, kVkEscape = 27, kVkDelete = 0x2E;
constexpr int kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3;
constexpr int kVkLAlt = 0xA4, kVkRAlt = 0xA5;

// Scale factors in percent at the top and the bottom edge of the window.
constexpr float kScaleTop = 300.0f, kScaleBottom = 30.0f;
constexpr float kVertMoveScale = 1000.0f;

// GetKeyState reports a pressed key in its top bit, which makes the signed result negative.
bool Held(int vk) { return KOB::Terminal::GetKeyState(vk) < 0; }
// Asks for the general code and both sided codes, so it does not matter which of them the key
// state is kept under.
bool HeldEither(int vk, int left, int right) { return Held(vk) || Held(left) || Held(right); }

// The list comes back with one reference already counted, and whoever keeps it must give that up
// with ObjList::Release.
TAZ::ObjList* NewList() {
  auto* list = new TAZ::ObjList;
  list->AddRef();
  return list;
}

// Copies handles and nothing else: the objects' selected flags stay as they are.
void CopyList(TAZ::ObjList& to, TAZ::ObjList& from) { to.Handles() = from.Handles(); }

// Every member of the object's group, the object itself first; just the object when ungrouped.
template <class F>
void ForEachInGroup(TAZ::GameObject* o, F&& f) {
  if (!o->IsGrouped()) {
    f(o);
    return;
  }
  // The members are collected first: f may change flags, never the ring.
  std::vector<TAZ::GameObject*> members;
  KOB::RCPtr<TAZ::GameObject::IGroupEnum> e = o->GetGroupEnum();
  while (e->Next())
    if (TAZ::GameObject* m = e->Get()) members.push_back(m);
  for (TAZ::GameObject* m : members) f(m);
}

}  // namespace

KOB::RCPtr<IEditBrush> CreateSelectObjectsBrush() { return new SelectObjectsBrush; }

// The found list lives as long as the brush, while the saved list is made by each successful
// Attach. Attaching to null here leaves the selection and working pointers null, which the entry
// points test before they act.
SelectObjectsBrush::SelectObjectsBrush() : m_Found(NewList()) { Attach(nullptr); }

SelectObjectsBrush::~SelectObjectsBrush() {
  Detach();
  TAZ::ObjList::Release(m_Found);
}

// Detaching first releases the saved list of an earlier attachment, which would otherwise leak.
// The selection and working lists belong to the editor and are borrowed without a reference;
// m_Saved is the brush's own.
void SelectObjectsBrush::Attach(TAZ::Terrain* terrain) {
  Detach();
  m_Mode = Mode::kIdle;
  m_Centre = KOB::Point(-1, -1, KOB::kNoHeight);
  Editor* editor = Editor::Get();
  if (!terrain || !editor) {
    m_Selection = m_Working = nullptr;
    return;
  }
  m_Selection = editor->GetSelection();
  m_Working = &editor->GetPreviewList();
  m_Saved = NewList();
}

void SelectObjectsBrush::Detach() {
  TAZ::ObjList::Release(m_Saved);
  m_Saved = nullptr;
  m_Pending.Reset();
  m_WorkingSet.clear();
  m_Offsets.clear();
}

// The flag is the cheap test that rejects most objects, but it does not prove membership, so the
// handle is also looked up. That search is linear in the size of the selection; passes over many
// objects use m_PassSelected instead.
bool SelectObjectsBrush::IsSelected(TAZ::GameObject* o) const {
  if (!(o->GetMapFlags() & kMapSelected) || !m_Selection) return false;
  const s32 h = o->GetHandle();
  return std::any_of(m_Selection->Handles().begin(), m_Selection->Handles().end(),
                     [h](const TAZ::Handle& e) { return e.value == h; });
}

// The flags go first, while the handles can still be resolved; after the list is emptied nothing
// would lead back to the marked objects.
void SelectObjectsBrush::ClearSelection() {
  if (!m_Selection) return;
  m_Selection->ForEachLive([](TAZ::GameObject* o) { o->ClearMapFlags(kMapSelected); });
  m_Selection->Handles().clear();
}

// Members that are already selected are skipped, so no handle enters the list twice. The caller
// must have checked that m_Selection is not null.
void SelectObjectsBrush::SelectWithGroup(TAZ::GameObject* o) {
  ForEachInGroup(o, [this](TAZ::GameObject* m) {
    if (IsSelected(m)) return;
    m->SetMapFlags(kMapSelected);
    m_Selection->Handles().push_back(TAZ::Handle{m->GetHandle()});
  });
}

// ---- rectangle ----

void SelectObjectsBrush::RectanglePass(const KOB::Point& a, const KOB::Point& b) {
  TAZ::Realm* realm = GetEditRealm();
  TAZ::IMap* map = realm ? realm->GetMap() : nullptr;
  TAZ::Terrain* terrain = realm ? realm->GetTerrain() : nullptr;
  if (!map || !terrain || !m_Selection || IsNoPoint(a) || IsNoPoint(b)) return;
  const s32 w = terrain->GetWorldSize();
  KOB::Box box({std::min(a.x, b.x), std::min(a.y, b.y), KOB::kNoHeight},
               {std::max(a.x, b.x), std::max(a.y, b.y), KOB::kNoHeight});
  // Clips the sorted box to the world. Corners (500, -20) and (300, 80) sort to (300, -20) and
  // (500, 80), then become (300, 0) to (500, 80) in a world larger than that.
  box.Intersect(KOB::Box({0, 0, KOB::kNoHeight}, {w - 1, w - 1, KOB::kNoHeight}));
  // A hashed copy of the selection for this pass, so Visit need not search the list for each
  // object it meets.
  m_PassSelected.clear();
  for (const TAZ::Handle& h : m_Selection->Handles()) m_PassSelected.insert(h.value);
  map->EnumerateBox(box.min.x, box.min.y, KOB::kNoHeight, box.max.x, box.max.y, KOB::kNoHeight,
                    this);
  // Flags are changed after the enumeration, so every Visit of a pass sees them as they were at
  // its start. An object may occur in m_Found more than once; setting or clearing its flag again
  // has no effect.
  const bool mark = m_Mode == Mode::kRectangle;
  m_Found->ForEachLive([mark](TAZ::GameObject* o) {
    if (mark)
      o->SetMapFlags(kMapSelected);
    else
      o->ClearMapFlags(kMapSelected);
  });
  m_Found->Handles().clear();
  m_PassSelected.clear();
}

int SelectObjectsBrush::Visit(TAZ::IMapObject* object) {
  TAZ::GameObject* o = object->AsGameObject();
  if (!o || !m_Selection) return kGoOn;
  if (m_Mode == Mode::kRectangle) {
    // Skips objects selected before the pass as well as group members that an earlier visit of
    // this pass has added, whose flags are not set yet.
    if ((o->GetMapFlags() & kMapSelected) || m_PassSelected.count(o->GetHandle())) return kGoOn;
    ForEachInGroup(o, [this](TAZ::GameObject* m) {
      const s32 h = m->GetHandle();
      if (!m_PassSelected.insert(h).second) return;
      m_Found->Handles().push_back(TAZ::Handle{h});
      m_Selection->Handles().push_back(TAZ::Handle{h});
    });
  } else if (m_Mode == Mode::kRectangleClear) {
    if (!(o->GetMapFlags() & kMapSelected)) return kGoOn;
    // The flags are still set during the pass, so a group is walked once for each member visited.
    // With two of three members visited, m_Found receives six entries, but erase succeeds three
    // times, so each handle is removed from the selection once.
    ForEachInGroup(o, [this](TAZ::GameObject* m) {
      const s32 h = m->GetHandle();
      m_Found->Handles().push_back(TAZ::Handle{h});
      if (m_PassSelected.erase(h)) m_Selection->Remove(h);
    });
  }
  return kGoOn;
}

// ---- working list ----

void SelectObjectsBrush::AddOneToWorking(TAZ::GameObject* o) {
  const s32 h = o->GetHandle();
  if (!m_WorkingSet.insert(h).second) return;
  // Takes the object's surfaces off the map and keeps it out of queries while it is being changed.
  // ReselectWorking reverses this when the stroke ends.
  o->RemoveSurfaces(kAllSurfaces);
  o->SetMapFlags(kMapNoQueries | TAZ::GameObject::kMapNoSurfaces);
  m_Working->Handles().push_back(TAZ::Handle{h});
  // The offset is fixed at the press. An object at x 1200 grabbed at x 1000 has offset 200, so a
  // cursor at x 1500 puts it at 1700.
  m_Offsets.push_back(o->GetPos() - m_Start);
}

void SelectObjectsBrush::AddToWorking(TAZ::GameObject* o) {
  if (!m_Working) return;
  ForEachInGroup(o, [this](TAZ::GameObject* m) { AddOneToWorking(m); });
}

// The flags are changed on the selection, not on the working list. At the end of a stroke it must
// therefore run after ReselectWorking, and at the start before AddToWorking, whose kMapNoQueries
// it would otherwise clear again.
void SelectObjectsBrush::ResetWorking() {
  if (m_Selection)
    m_Selection->ForEachLive([](TAZ::GameObject* o) {
      o->SetMapFlags(kMapPlacedByEditor);
      o->ClearMapFlags(kMapNoQueries);
    });
  if (m_Working) m_Working->Handles().clear();
  m_WorkingSet.clear();
  m_Offsets.clear();
}

// An object that still counts as selected is skipped and would keep its surfaces off, so EndStroke
// empties the selection before calling this. The handles are appended in working-list order, on
// which LiveValues relies.
void SelectObjectsBrush::ReselectWorking() {
  if (!m_Working || !m_Selection) return;
  m_Working->ForEachLive([this](TAZ::GameObject* o) {
    if (IsSelected(o)) return;
    o->SetMapFlags(kMapSelected);
    // The no-surfaces flag is cleared before the surfaces are applied, the reverse of the order in
    // AddOneToWorking.
    o->ClearMapFlags(kMapNoQueries | TAZ::GameObject::kMapNoSurfaces);
    o->ApplySurfaces(kAllSurfaces);
    m_Selection->Handles().push_back(TAZ::Handle{o->GetHandle()});
  });
}

// The truncated mean of the live positions: (100, 200) and (201, 300) give (150, 250). The sums
// are 64-bit so that many large coordinates cannot overflow. With no live object the previous
// centre stays.
void SelectObjectsBrush::ComputeCentre() {
  if (!m_Working) return;
  KOB::s64 sx = 0, sy = 0, n = 0;
  m_Working->ForEachLive([&](TAZ::GameObject* o) {
    const KOB::Point p = o->GetPos();
    sx += p.x, sy += p.y, ++n;
  });
  if (n) m_Centre = KOB::Point(s32(sx / n), s32(sy / n), KOB::kNoHeight);
}

// Copies all selected objects first, because a group can be linked only when the copies of its
// members exist. Objects for which Clone returns null are left out.
void SelectObjectsBrush::AddClonesToWorking() {
  std::unordered_map<TAZ::GameObject*, TAZ::GameObject*> cloneOf;
  std::vector<TAZ::GameObject*> originals;
  m_Selection->ForEachLive([&](TAZ::GameObject* o) {
    if (cloneOf.count(o)) return;
    if (TAZ::GameObject* c = o->Clone()) {
      cloneOf[o] = c;
      originals.push_back(o);
    }
  });
  // A copied group stays a group: the copies are linked in the order of the original ring.
  std::unordered_set<TAZ::GameObject*> linked;
  // Marking every member as linked makes each ring be built once, at its first original. Members
  // without a copy are missing from the new ring: if two of three were copied, the copies form a
  // group of two, and a single copy stays ungrouped.
  for (TAZ::GameObject* o : originals) {
    if (!o->IsGrouped() || linked.count(o)) continue;
    std::deque<TAZ::Handle> ring;
    ForEachInGroup(o, [&](TAZ::GameObject* m) {
      linked.insert(m);
      auto it = cloneOf.find(m);
      if (it != cloneOf.end()) ring.push_back(TAZ::Handle{it->second->GetHandle()});
    });
    if (ring.size() > 1) TAZ::Group(ring);
  }
  // A linked copy brings its whole group into the working list; the later calls for the other
  // members then find them in m_WorkingSet.
  for (TAZ::GameObject* o : originals) AddToWorking(cloneOf[o]);
}

// Saved values have one entry for each working handle, dead ones included, while the rebuilt
// selection holds live objects. Dropping the dead entries lines the two up: values 10, 20, 30 with
// the second object gone give 10, 30.
std::vector<s32> SelectObjectsBrush::LiveValues(const std::vector<s32>& saved) {
  std::vector<s32> out;
  if (!m_Working) return out;
  auto& handles = m_Working->Handles();
  for (std::size_t j = 0; j < handles.size() && j < saved.size(); ++j)
    if (TAZ::ObjList::LiveObject(handles[j])) out.push_back(saved[j]);
  return out;
}

// ---- transforms ----

void SelectObjectsBrush::Move(const KOB::Point& p) {
  // Positions are computed from the offsets of the press, not from the last position. Objects are
  // clamped one by one, so a formation is squeezed at the edge of the playable box but regains its
  // shape when the cursor comes back.
  if (!m_Working || IsNoPoint(p)) return;
  auto& handles = m_Working->Handles();
  for (std::size_t j = 0; j < handles.size() && j < m_Offsets.size(); ++j)
    if (TAZ::GameObject* o = TAZ::ObjList::LiveObject(handles[j]))
      o->SetPos(ClampToPlayableBox(m_Offsets[j] + p));
}

void SelectObjectsBrush::Rotate(const KOB::Point& p) {
  if (!m_Working || IsNoPoint(p)) return;
  // The turn since the press, applied to the saved orientations and positions so that rounding
  // does not build up over a drag. A press at 30 degrees and a cursor at 75 give 45, so a saved
  // orientation of 10 becomes 55.
  const s32 delta = DirectionAngle(m_Centre, p) - m_BaseAngle;
  auto& handles = m_Working->Handles();
  const std::size_t n = std::min(m_SavedPos.size(), m_SavedOrientations.size());
  for (std::size_t j = 0; j < handles.size() && j < n; ++j) {
    TAZ::GameObject* o = TAZ::ObjList::LiveObject(handles[j]);
    if (!o) continue;
    o->SetOrientation(m_SavedOrientations[j] + delta, TAZ::GameObject::GetTime(), 0);
    KOB::Point to = ClampToPlayableBox(m_Centre + (m_SavedPos[j] - m_Centre).Rotate(delta));
    // The height is that of the object's visual position before this SetPos, and replaces the one
    // in the saved point.
    to.z = o->GetVisualPos().z;
    o->SetPos(to);
  }
}

// Each object turns towards the point from its own position, so the result does not depend on the
// centre or on an angle at the press.
void SelectObjectsBrush::Face(const KOB::Point& p) {
  if (!m_Working || IsNoPoint(p)) return;
  m_Working->ForEachLive([&p](TAZ::GameObject* o) {
    o->SetOrientation(DirectionAngle(o->GetPos(), p), TAZ::GameObject::GetTime(), 0);
  });
}

void SelectObjectsBrush::Scale() {
  if (!m_Working || !KOB::Terminal::IsActive()) return;
  float x, f;
  KOB::Terminal::GetCursorNormalized(x, f);
  // A cursor past the edges counts as on them, and a press on an edge divides by nothing: the
  // factor stays within 30 .. 300 percent.
  const float g = std::clamp(m_StartCursorY, -1.0f, 1.0f);
  f = std::clamp(f, -1.0f, 1.0f);
  // The factor runs linearly from 100 at the press height to 300 at the top (-1) and 30 at the
  // bottom (1). From a press at 0, a cursor at -0.5 gives 0.5 * 300 + 0.5 * 100 = 200, and one at
  // 0.5 gives 0.5 * 30 + 0.5 * 100 = 65.
  float factor = 100.0f;
  if (g > f)
    factor = (g - f) / (g + 1) * kScaleTop + (f + 1) / (g + 1) * 100.0f;
  else if (g < 1.0f)
    factor = (f - g) / (1 - g) * kScaleBottom + (1 - f) / (1 - g) * 100.0f;
  factor = std::clamp(factor, kScaleBottom, kScaleTop);
  auto& handles = m_Working->Handles();
  for (std::size_t j = 0; j < handles.size() && j < m_SavedScales.size(); ++j)
    if (TAZ::GameObject* o = TAZ::ObjList::LiveObject(handles[j]))
      o->SetScale(s32(factor * float(m_SavedScales[j]) / 100.0f));
}

// Heights follow the cursor: its vertical movement since the press in window heights (up is
// positive) times kVertMoveScale, added to the heights at the press.
void SelectObjectsBrush::VertMove() {
  float x, y;
  KOB::Terminal::GetCursorNormalized(x, y);
  // Moving up from 0.25 to 0 gives 250, so a saved height of 100 becomes 350. Moving down by as
  // much gives -250, and the height stops at 0.
  const s32 delta = s32((m_StartCursorY - y) * kVertMoveScale);
  auto& handles = m_Working->Handles();
  for (std::size_t j = 0; j < handles.size() && j < m_SavedHeights.size(); ++j)
    if (TAZ::GameObject* o = TAZ::ObjList::LiveObject(handles[j])) {
      KOB::Point p = o->GetPos();
      p.z = std::max(0, m_SavedHeights[j] + delta);
      o->SetPos(p);
    }
}

// ---- strokes ----

void SelectObjectsBrush::BeginStroke(const KOB::Point& p) {
  if (!KOB::Terminal::IsActive() || !m_Selection || !m_Working) return;
  Editor* editor = Editor::Get();
  TAZ::GameObject* target = editor ? TAZ::GameObject::FromHandle(editor->GetCursorObject()) : nullptr;
  m_Start = p;
  m_Rect = KOB::Box(p, p);
  // Taken before any branch clears the selection: EndStroke hands this list to the selection
  // operation as the earlier state.
  CopyList(*m_Saved, *m_Selection);
  m_Pending.Reset();
  if (m_Mode != Mode::kIdle) return;
  // The modifiers are read once, at the press. They fix the mode, and releasing a key during the
  // drag does not change it.
  const bool ctrl = HeldEither(kVkControl, kVkLControl, kVkRControl);
  const bool shift = HeldEither(kVkShift, kVkLShift, kVkRShift);
  const bool alt = HeldEither(kVkAlt, kVkLAlt, kVkRAlt);
  const bool anySelected = m_Selection->Size() != 0;
  // Without a point under the cursor an object cannot be picked up: offsets and angles would be
  // measured from nowhere. Only the rectangle (which then covers nothing) may begin.
  if (IsNoPoint(p) && (target || (anySelected && alt))) return;

  // The Alt branches come first and need no object under the cursor, since they act on the
  // existing selection. As in the other transforms, the working list is filled from the selection
  // before ClearSelection empties it.
  if (anySelected && alt && ctrl) {
    ResetWorking();
    m_Mode = Mode::kVertMove;
    m_Selection->ForEachLive([this](TAZ::GameObject* o) { AddToWorking(o); });
    // An object on the ground starts from the ground's height under it.
    TAZ::Realm* realm = editor ? editor->GetRealm() : nullptr;
    TAZ::Terrain* terrain = realm ? realm->GetTerrain() : nullptr;
    m_SavedHeights.clear();
    m_SavedZ.clear();
    // Dead handles get a default entry too, so the saved arrays keep the indices of the working
    // list.
    for (TAZ::Handle& h : m_Working->Handles()) {
      TAZ::GameObject* o = TAZ::ObjList::LiveObject(h);
      KOB::Point at = o ? o->GetPos() : KOB::Point();
      // The height is kept as it was, kNoHeight included, separately from the number the drag
      // starts from. On ground 140 high, an object without a height saves kNoHeight here and 140
      // in m_SavedHeights.
      m_SavedZ.push_back(at.z);
      if (at.z == KOB::kNoHeight) at.z = terrain ? s32(terrain->GetHeight(at)) : 0;
      m_SavedHeights.push_back(at.z);
    }
    float x;
    KOB::Terminal::GetCursorNormalized(x, m_StartCursorY);
    VertMove();
    ClearSelection();
  } else if (anySelected && alt) {
    ResetWorking();
    m_Selection->ForEachLive([this](TAZ::GameObject* o) { AddToWorking(o); });
    // Needs the filled working list. The centre stays fixed for the stroke, although the objects
    // move around it.
    ComputeCentre();
    m_SavedOrientations.clear();
    m_SavedPos.clear();
    for (TAZ::Handle& h : m_Working->Handles()) {
      TAZ::GameObject* o = TAZ::ObjList::LiveObject(h);
      m_SavedOrientations.push_back(o ? o->GetOrientation() : 0);
      m_SavedPos.push_back(o ? o->GetPos() : KOB::Point());
    }
    if (shift) {
      m_Mode = Mode::kFace;
      Face(p);
    } else {
      m_Mode = Mode::kRotate;
      // Set before the first Rotate, which then turns by zero. The delete operation is also made
      // before it, while the objects stand at their old places.
      m_BaseAngle = DirectionAngle(m_Centre, p);
      m_Pending = MakeDeleteObjectsEditOp(m_Working);
      Rotate(p);
    }
    ClearSelection();
  } else if (!target) {
    // Without an object under the cursor a rectangle begins; Shift keeps the current selection and
    // adds to it.
    m_Mode = Mode::kRectangle;
    if (!shift) ClearSelection();
  } else if (!IsSelected(target)) {
    // A press on an unselected object selects it with its group and goes on as a rectangle, so
    // moving it takes a second press.
    ClearSelection();
    ResetWorking();
    m_Mode = Mode::kRectangle;
    SelectWithGroup(target);
  } else {
    ResetWorking();
    if (shift && ctrl) {
      ClearSelection();
    } else if (shift) {
      m_Mode = Mode::kScale;
      m_Selection->ForEachLive([this](TAZ::GameObject* o) { AddToWorking(o); });
      m_SavedScales.clear();
      for (TAZ::Handle& h : m_Working->Handles()) {
        TAZ::GameObject* o = TAZ::ObjList::LiveObject(h);
        m_SavedScales.push_back(o ? o->GetScale() : 0);
      }
      float x;
      KOB::Terminal::GetCursorNormalized(x, m_StartCursorY);
      Scale();
      ClearSelection();
    } else {
      m_Mode = Mode::kMove;
      if (ctrl) {
        // The copies are dragged and the originals stay where they are, so m_Pending remains empty
        // and nothing is deleted at the old places.
        AddClonesToWorking();
      } else {
        m_Selection->ForEachLive([this](TAZ::GameObject* o) { AddToWorking(o); });
        m_Pending = MakeDeleteObjectsEditOp(m_Working);
      }
      ClearSelection();
    }
  }
}

void SelectObjectsBrush::ContinueStroke(const KOB::Point& p) {
  switch (m_Mode) {
    case Mode::kRectangle:
      if (IsNoPoint(p)) return;
      // The old rectangle is deselected before the new one is selected, so objects lose their mark
      // when the rectangle shrinks away from them. The mode is switched around each pass because
      // Visit chooses its action by it.
      m_Mode = Mode::kRectangleClear;
      RectanglePass(m_Rect.min, m_Rect.max);
      m_Rect = KOB::Box(m_Start, p);
      m_Mode = Mode::kRectangle;
      RectanglePass(m_Rect.min, m_Rect.max);
      break;
    case Mode::kMove: Move(p); break;
    case Mode::kRotate: Rotate(p); break;
    case Mode::kFace: Face(p); break;
    case Mode::kScale: Scale(); break;
    case Mode::kVertMove: VertMove(); break;
    case Mode::kIdle:
    case Mode::kRectangleClear: break;
  }
}

// The transforms share one order: rebuild the selection from the working list, apply the last
// cursor position, make the operation, then reset. ResetWorking must come last, because it empties
// the list that the transform, LiveValues and the place operation read.
void SelectObjectsBrush::EndStroke(const KOB::Point& p, KOB::RCPtr<IEditOp>& op) {
  switch (m_Mode) {
    case Mode::kRectangle:
      ContinueStroke(p);
      op = MakeChangeSelectionEditOp(m_Selection, m_Saved);
      m_Rect = KOB::Box();
      break;
    case Mode::kMove: {
      ClearSelection();
      ReselectWorking();
      Move(p);
      KOB::RCPtr<IEditOp> select = MakeChangeSelectionEditOp(m_Selection, m_Saved);
      KOB::RCPtr<IEditOp> place = MakePlaceObjectsEditOp(m_Working);
      // Without Ctrl the pending operation deletes the moved objects at their old places.
      op = MakeTupleEditOp3(select, m_Pending, place);
      ResetWorking();
      break;
    }
    case Mode::kFace: {
      ClearSelection();
      ReselectWorking();
      Face(p);
      op = MakeRotateObjectsEditOp(m_Selection, LiveValues(m_SavedOrientations));
      ResetWorking();
      break;
    }
    case Mode::kRotate: {
      ClearSelection();
      ReselectWorking();
      Rotate(p);
      // A rotation changes positions as well as orientations, so it is recorded as deleting the
      // old objects and placing the new ones, not as a list of angles.
      op = MakeTupleEditOp(m_Pending, MakePlaceObjectsEditOp(m_Working));
      ResetWorking();
      break;
    }
    case Mode::kScale: {
      ClearSelection();
      ReselectWorking();
      Scale();
      op = MakeScaleObjectsEditOp(m_Selection, LiveValues(m_SavedScales));
      ResetWorking();
      break;
    }
    case Mode::kVertMove: {
      ClearSelection();
      ReselectWorking();
      VertMove();
      // Passes the original heights, not the ones the drag started from, so an object that had no
      // height is recorded with kNoHeight.
      op = MakeVertMoveObjectsEditOp(m_Selection, LiveValues(m_SavedZ));
      ResetWorking();
      break;
    }
    case Mode::kIdle:
    case Mode::kRectangleClear: break;
  }
  m_Pending.Reset();
  m_Mode = Mode::kIdle;
}

// ---- keys and drawing ----

bool SelectObjectsBrush::OnKey(const KOB::Terminal::KeyEvent& event, KOB::RCPtr<IEditOp>& op) {
  // The operation is empty unless a branch below fills it.
  op.Reset();
  if (!m_Selection) return false;
  if (event.kind == KOB::Terminal::KEY_DOWN && event.vk == kVkEscape) {
    // Made before the selection is cleared, since it needs the old list.
    op = MakeChangeSelectionEditOp(nullptr, m_Selection);
    ClearSelection();
    return true;
  }
  // Tests whether Delete is down, not which key the event is about. The size test keeps further
  // events, while the key is held, from making another operation.
  if (Held(kVkDelete) && m_Selection->Size() != 0) {
    // Both operations are made while the objects still exist; the loop below destroys them.
    KOB::RCPtr<IEditOp> select = MakeChangeSelectionEditOp(m_Selection, m_Selection);
    KOB::RCPtr<IEditOp> erase = MakeDeleteObjectsEditOp(m_Selection);
    op = MakeTupleEditOp(select, erase);
    auto& handles = m_Selection->Handles();
    while (!handles.empty()) {
      // The handle leaves the list before its object is destroyed, and the loop looks at the end
      // of the list afresh each time, so it holds no iterator that a change during destruction
      // could invalidate.
      TAZ::Handle h = handles.back();
      handles.pop_back();
      if (TAZ::GameObject* o = TAZ::ObjList::LiveObject(h)) TAZ::DestroyObject(o);
    }
    return true;
  }
  return false;
}

void SelectObjectsBrush::Draw(const KOB::Point& cursor) {
  if (IsNoPoint(cursor)) return;
  // The marker uses the point's own height and falls back to the ground when it has none.
  XJ::DebugDraw::PointMarker(cursor.x, cursor.y,
                             cursor.z != KOB::kNoHeight ? cursor.z : XJ::DebugDraw::GroundHeight(cursor.x, cursor.y));
  switch (m_Mode) {
    case Mode::kRectangle: XJ::DebugDraw::TerrainBox(m_Rect, kMarkColour); break;
    case Mode::kFace:
    case Mode::kRotate: XJ::DebugDraw::TerrainLine(m_Centre, cursor, kMarkColour); break;
    case Mode::kScale: XJ::DebugDraw::TerrainLine(m_Start, cursor, kMarkColour); break;
    default: break;
  }
}

// ---- natives ----

namespace {

using TAZSC::CInterpreter;

TAZ::ObjList* EditorSelection() {
  Editor* editor = Editor::Get();
  return editor ? editor->GetSelection() : nullptr;
}

// Scripts receive a copy of the handles, so changing the returned list leaves the editor's
// selection alone. The reference counted here passes to the interpreter, or is released if the
// push fails.
s32 EditSel(CInterpreter& in) {
  auto* list = new TAZ::ObjList;
  if (TAZ::ObjList* selection = EditorSelection()) list->Handles() = selection->Handles();
  list->AddRef();
  if (!in.PushManaged(list->GetRef(), TAZSC::kTypeObjList)) TAZ::ObjList::Release(list);
  return TAZSC::kNativeDone;
}

s32 ClearEditSel(CInterpreter&) {
  if (Editor* editor = Editor::Get()) editor->ClearSelection();
  return TAZSC::kNativeDone;
}

s32 AddToEditSel(CInterpreter& in) {
  // The list argument is a reference the native owns.
  TAZ::ObjList* list = TAZ::ObjList::FromRef(in.PopManaged());
  TAZ::ObjList* selection = EditorSelection();
  if (list && selection)
    list->ForEachLive([selection](TAZ::GameObject* o) {
      // The flag is set even for objects already listed; the search below prevents a second
      // handle. Groups are not completed here, unlike in the brush: just the listed objects are
      // added.
      o->SetMapFlags(kMapSelected);
      const s32 h = o->GetHandle();
      const auto& s = selection->Handles();
      if (std::none_of(s.begin(), s.end(), [h](const TAZ::Handle& e) { return e.value == h; }))
        selection->Handles().push_back(TAZ::Handle{h});
    });
  TAZ::ObjList::Release(list);
  return TAZSC::kNativeDone;
}

}  // namespace

// RegisterNative returns an error text, or null on success. A failure is logged and the loop goes
// on with the next native.
void RegisterSelectionNatives() {
  struct Native {
    TAZSC::NativeHandler handler;
    const char* prototype;
  };
  static const Native kNatives[] = {
      {EditSel, "objlist editsel()"},
      {ClearEditSel, "void ClearEditSel()"},
      {AddToEditSel, "void AddToEditSel(objlist ol)"},
  };
  for (const Native& n : kNatives)
    if (const char* err = TAZSC::RegisterNative(n.handler, n.prototype, true))
      KOB_ERROR(TAZSC::g_CatScript, "Cannot register %s: %s", n.prototype, err);
}

}  // namespace EDIT
