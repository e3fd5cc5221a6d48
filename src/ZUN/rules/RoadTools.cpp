// The road builder and remover, their enumerators and the road search that joins a point to
// the nearest road.
#include "ZUN/rules/RoadTools.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crMath.h"
#include "KOB/loc.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfPathfinder.h"
#include "TAZSC/scCache.h"
#include "XJ/xjEngine.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/rules/PlacementRequest.h"

namespace ZUN {

using KOB::Box;
using KOB::Point;
using TAZ::GameObject;
using TAZ::ISqrt64;

// Lays road from clicks on the terrain, wipes road along a drag, and paints a joining road from a
// point to a road cell nearby. The builder collects points, previews their segments while hiding
// the objects in the way, and changes the realm for good only when it commits; the remover edits
// the realm at every step of a drag. A changed box, grown with each placed point and previewed
// pointer point, tells the builder what to wipe, redraw and recheck. Both tools are globals that
// must be created before they are registered, and both ignore input until activated.
KOB::Debug::Category g_CatRoadConstr("catRoadConstr", true, 0);
KOB::Debug::Category g_CatRoadDestr("catRoadDestr", true, 0);

namespace {

// As a coordinate this is above every map limit, so OnMap rejects an unknown pointer point and
// callers need no separate test for it.
constexpr s32 kUnknown = 0x7FFFFFFF;
constexpr Box kEmptyBox{{0, 0, KOB::kNoHeight}, {0, 0, KOB::kNoHeight}};
constexpr const char* kValidateScript = "Data/Scripts/Functions/ValidateRoadsInRect.vqs";
constexpr const char* kInfoScript = "Data/Scripts/Functions/Infopanels/BuildRoad.vqs";
constexpr int kVkEscape = 27;
constexpr int kVkDelete = 0x2E;
constexpr int kVkDecimal = 0x6E;

XJ::TerrainCursor* g_TerrainCursor = nullptr;
ConstructionActiveQuery g_ConstructionActive = nullptr;
std::unique_ptr<RoadConstructor> g_Constructor;
std::unique_ptr<RoadDestructor> g_Destructor;

s32 ConstInt(const char* name) {
  s32 v = 0;
  return TAZ::LookupConstInt(KOB::Atom(name), v) ? v : 0;
}

// Coordinates wrap rather than overflow on points far out of range.
s32 Add(s32 a, s32 b) { return s32(KOB::u32(a) + KOB::u32(b)); }

// Moves the brush box to p: a brush of -100 to 100 on both axes at (500, 700) gives (400,
// 600)-(600, 800).
Box BrushAt(const Box& brush, const Point& p) {
  return {{Add(brush.min.x, p.x), Add(brush.min.y, p.y), KOB::kNoHeight},
          {Add(brush.max.x, p.x), Add(brush.max.y, p.y), KOB::kNoHeight}};
}

TAZ::Terrain* RoadTerrain() {
  TAZ::Realm* realm = RoadRealm();
  return realm ? realm->GetTerrain() : nullptr;
}

// Whether p lies in (0, 0)-(world size - 1, world size - 1), half-open.
bool OnMap(const Point& p) {
  // With a world size of 1000 the coordinates 0 to 998 pass and 999 does not. Without a terrain no
  // point is on the map, which stops the tools from placing or clearing anything.
  const TAZ::Terrain* t = RoadTerrain();
  if (!t) return false;
  const s32 last = t->GetWorldSize() - 1;
  return p.x >= 0 && p.y >= 0 && p.x < last && p.y < last;
}

// Shared by both enumerators, so the builder and the remover agree on what may go. The distance
// must be strictly below the radius, hence a radius of 0 matches nothing; the square is taken in
// 64 bits because a large radius would overflow 32.
bool Removable(GameObject* o, const Point& a, const Point& b, s32 radius, s32 ucRemove) {
  if (GetRootUnderConstruction(o) != ucRemove) return false;
  return KOB::SegmentPointDistanceSq(a, b, o->GetPos()) < s64(radius) * radius;
}

// The map enumeration over the box spanning a and b widened by c, z unbounded.
void EnumerateSegment(TAZ::Realm* realm, const Point& a, const Point& b, s32 c,
                      TAZ::IMapEnum* e) {
  // The box is only a coarse filter: its corners lie farther from the segment than c, so the
  // enumerators still measure the distance themselves. For a = (100, 50), b = (300, 50) and c = 40
  // it spans x 60 to 340 and y 10 to 90.
  if (!realm || !realm->GetMap()) return;
  // Widened in 64 bits and then clamped, so a point near the integer limits gives a cut-off box
  // and not one wrapped to the far side.
  const auto lo = [c](s32 u, s32 v) { return s32(std::max<s64>(s64(std::min(u, v)) - c, INT32_MIN)); };
  const auto hi = [c](s32 u, s32 v) { return s32(std::min<s64>(s64(std::max(u, v)) + c, INT32_MAX)); };
  realm->GetMap()->EnumerateBox(lo(a.x, b.x), lo(a.y, b.y), KOB::kNoHeight, hi(a.x, b.x),
                                hi(a.y, b.y), KOB::kNoHeight, e);
}

// The name is recorded even without an engine, and only its pointer is kept: it must outlive the
// tool, as the string literals passed here do.
void SetCursorImage(const char*& last, const char* name) {
  last = name;
  if (XJ::Engine* engine = XJ::GetEngine()) engine->SetCursorImage(name);
}

// The handle may already be stale; it is zeroed either way, so a later MakeMarker starts afresh.
void DeleteMarker(s32& marker) {
  if (GameObject* o = GameObject::FromHandle(marker)) TAZ::DestroyObject(o);
  marker = 0;
}

void MakeMarker(s32& marker, const char* effect, s32 halfWidth) {
  // A live marker is kept, so this can be called on every cursor update without piling up effects.
  // A stale handle falls through and is replaced.
  if (GameObject::FromHandle(marker)) return;
  marker = 0;
  TAZ::Realm* realm = RoadRealm();
  if (!realm) return;
  marker = TAZ::CreateParSystemObject(realm, effect);
  // Integer division: a half width of 150 gives scale 15, and one below 10 gives scale 0.
  if (GameObject* o = GameObject::FromHandle(marker)) o->SetScale(halfWidth / 10);
}

void MoveMarkerTo(s32 marker) {
  GameObject* o = GameObject::FromHandle(marker);
  if (!o) return;
  const Point p = GetTerrainCursorPoint();
  // With the pointer off the map the marker stays where it last was.
  if (OnMap(p)) o->SetPos(p);
}

}  // namespace

void SetGameTerrainCursor(XJ::TerrainCursor* cursor) { g_TerrainCursor = cursor; }
XJ::TerrainCursor* GetGameTerrainCursor() {
  if (g_TerrainCursor) return g_TerrainCursor;
  GameView* view = GetGameView();
  return view ? &view->GetCursor() : nullptr;
}
Point GetTerrainCursorPoint() {
  const XJ::TerrainCursor* c = GetGameTerrainCursor();
  return c ? c->GetPosition() : Point(kUnknown, kUnknown, kUnknown);
}

void SetConstructionActiveQuery(ConstructionActiveQuery query) { g_ConstructionActive = query; }
bool IsConstructionPreviewActive() { return g_ConstructionActive && g_ConstructionActive(); }

TAZ::Realm* RoadRealm() { return PlacementRequest().GetRealm(); }

// The object must not be null, since the walk reads its parent at once. Removable compares the
// answer with the constant "ucRemove", so an object whose root has no class matches only if that
// constant is -1.
s32 GetRootUnderConstruction(GameObject* o) {
  // Parent chains are loop-free; the bound only guards the walk.
  for (int i = 0; i < 4096 && o->GetParent(); ++i) o = o->GetParent();
  const TAZ::IClass* cls = o->GetClass();
  return cls ? cls->GetStaticInt(KOB::Atom("under_construction")) : -1;
}

Point SnapRoadPoint(const Point& from, const Point& to, s32 maximum) {
  const s64 dx = s64(to.x) - from.x, dy = s64(to.y) - from.y;
  // A difference of 2^31 or more is longer than any maximum (and its square would overflow).
  constexpr s64 kFar = s64(1) << 31;
  // Starts at the maximum and is shortened only for a nearer point, so the far case, whose square
  // is not computed, needs no branch of its own.
  float length = float(maximum);
  if (dx > -kFar && dx < kFar && dy > -kFar && dy < kFar) {
    const KOB::u64 d2 = KOB::u64(dx * dx) + KOB::u64(dy * dy);
    if (d2 < KOB::u64(s64(maximum) * maximum)) length = float(ISqrt64(d2));
  }
  s32 step = 15;
  // A constant that exists replaces the 15 even when it is 0 or negative; the test on step below
  // deals with those values.
  if (s32 v = 0; TAZ::LookupConstInt(KOB::Atom("RotationAngle"), v)) step = v;
  constexpr float kDegrees = 57.2957763671875f;
  float a = std::atan2(float(dy), float(dx)) * kDegrees;
  // A step of 0 or less would divide by zero: the direction is then kept as clicked.
  if (step > 0) a = std::floor(a / float(step) + 0.5f) * float(step);
  a /= kDegrees;
  const auto part = [length](float f) {
    const float v = std::trunc(f * length);
    // The upper bound is the largest float below 2^31. The next float up is 2^31 itself, which
    // does not fit in s32, and converting it would be undefined.
    return s32(std::clamp(v, -2147483648.0f, 2147483520.0f));
  };
  return {Add(from.x, part(std::cos(a))), Add(from.y, part(std::sin(a))), KOB::kNoHeight};
}

int HideObjectsEnum::Visit(TAZ::IMapObject* object) {
  if (auto* o = dynamic_cast<GameObject*>(object)) {
    // Hiding an object clears flag 8, so one already hidden by a neighbouring segment is not
    // collected a second time. Visit only collects; the flags change after the enumeration has
    // ended.
    if ((o->GetMapFlags() & 8) && Removable(o, m_A, m_B, m_Radius, m_UcRemove))
      found.Handles().push_back(TAZ::Handle{o->GetHandle()});
  }
  return kGoOn;
}

int DestroySegmentEnum::Visit(TAZ::IMapObject* object) {
  if (auto* o = dynamic_cast<GameObject*>(object)) {
    // Unlike the hiding enumerator this does not test flag 8. The marker follows the pointer and
    // so lies in the path of the sweep; without the exception the tool would delete its own
    // marker.
    if (o != m_Marker && Removable(o, m_A, m_B, m_Radius, m_UcRemove))
      found.Handles().push_back(TAZ::Handle{o->GetHandle()});
  }
  return kGoOn;
}

DestroySegmentEnum::~DestroySegmentEnum() {
  // Deletion waits for the destructor so that no object vanishes from the map while the map is
  // being enumerated. Whoever creates the enumerator decides by its scope when the objects go.
  found.ForEachLive([](GameObject* o) { TAZ::DestroyObject(o); });
}

// ---- the road builder ----

RoadConstructor::RoadConstructor()
    : m_Changed(kEmptyBox),
      m_HalfWidth(ConstInt("RoadWidth") / 2),
      m_ClearRadius(ConstInt("RoadWidthClearObjects")),
      m_Brush({{-m_HalfWidth, -m_HalfWidth, KOB::kNoHeight}, {m_HalfWidth, m_HalfWidth, KOB::kNoHeight}}),
      m_MaxSegment(ConstInt("RoadMaxSegment")),
      m_MinSegment(ConstInt("RoadMinSegment")),
      m_UcRemove(ConstInt("ucRemove")) {
  m_Hidden.AddRef();
}

RoadConstructor::~RoadConstructor() = default;

// Calling this again replaces the tool and destroys the former one. Register does nothing while no
// tool exists.
void RoadConstructor::Create() { g_Constructor = std::make_unique<RoadConstructor>(); }
void RoadConstructor::Register() {
  if (g_Constructor) KOB::Terminal::AddTarget(g_Constructor.get());
}
void RoadConstructor::Destroy() { g_Constructor.reset(); }
RoadConstructor* RoadConstructor::Get() { return g_Constructor.get(); }
void RoadConstructor::Render() {
  if (g_Constructor) g_Constructor->MoveMarker();
}
// Cancelling does not discard the points: End commits them, so the road placed so far is built.
void RoadConstructor::CancelActive() {
  if (g_Constructor) g_Constructor->End();
}

GameObject* RoadConstructor::GetMarker() const { return GameObject::FromHandle(m_Marker); }

// The box only grows until Commit resets it. It therefore still covers segments that were
// previewed and then dropped, which ClearPreview relies on to wipe them.
void RoadConstructor::Grow(const Point& p) { m_Changed.Union(BrushAt(m_Brush, p)); }

// Wipes the preview in the whole changed box, so a caller that continues drawing must preview
// every remaining segment again.
void RoadConstructor::ClearPreview() {
  if (TAZ::Terrain* t = RoadTerrain()) t->ClearRoadBox(m_Changed);
}

// Sets flag 8 again on the hidden objects that still exist, then forgets them all. It has to run
// before segments are previewed anew, since the enumerator skips objects without that flag.
void RoadConstructor::ShowHidden() {
  m_Hidden.ForEachLive([](GameObject* o) { o->SetMapFlags(8); });
  m_Hidden.Handles().clear();
}

void RoadConstructor::PreviewSegment(const Point& a, const Point& b) {
  if (TAZ::Terrain* t = RoadTerrain()) t->SetRoadPreviewSegment(a, b, m_HalfWidth);
  // The objects are collected first and hidden afterwards, and their handles go to m_Hidden so
  // that ShowHidden can bring them back or Commit can delete them.
  HideObjectsEnum e(a, b, m_ClearRadius, m_UcRemove);
  EnumerateSegment(RoadRealm(), a, b, m_ClearRadius, &e);
  e.found.ForEachLive([this](GameObject* o) {
    o->ClearMapFlags(8);
    m_Hidden.Handles().push_back(TAZ::Handle{o->GetHandle()});
  });
}

// The first point is taken as clicked and later ones are snapped from the last point. From the
// third on, a click may also go back along the road, which shortens or removes the last segment.
// UpdatePreview draws the same cases for the pointer, so a change to the rules here must be made
// there too.
void RoadConstructor::AddPoint(const Point& p) {
  const std::size_t n = m_Points.size();
  if (n == 0) {
    Grow(p);
    m_Points.push_back(p);
  } else if (n == 1) {
    const Point q = SnapRoadPoint(m_Points.back(), p, m_MaxSegment);
    Grow(q);
    m_Points.push_back(q);
  } else {
    const Point last = m_Points[n - 1], prev = m_Points[n - 2];
    const Point q = SnapRoadPoint(last, p, m_MaxSegment);
    // Within 10 units of the last segment. With points (0, 0) and (1000, 0), a click at (600, 0)
    // takes off (1000, 0) and puts (600, 0) in its place, provided 600 is more than the minimum
    // segment.
    if (KOB::SegmentPointDistanceSq(prev, last, q) < 100) {
      // Back along the last segment: it is replaced, or only removed when too short.
      RemoveLastPoint();
      if (s64(ISqrt64(KOB::u64(prev.DistSq2D(q)))) > m_MinSegment) {
        Grow(q);
        m_Points.push_back(q);
      }
    } else if (KOB::SegmentPointDistanceSq(q, last, prev) < 100) {
      RemoveLastPoint();
    } else {
      Grow(q);
      m_Points.push_back(q);
    }
  }
  const std::size_t now = m_Points.size();
  // After a plain removal this draws a segment RemoveLastPoint has already drawn. Nothing is
  // hidden twice, because the objects there have lost flag 8.
  if (now >= 2) PreviewSegment(m_Points[now - 1], m_Points[now - 2]);
}

void RoadConstructor::RemoveLastPoint() {
  // Both steps use what the old points left behind, the changed box and the hidden list, so they
  // come before the remaining segments are drawn. Objects that stood only under the removed
  // segment stay visible.
  ClearPreview();
  ShowHidden();
  if (!m_Points.empty()) m_Points.pop_back();
  for (const Point& p : m_Points) Grow(p);
  for (std::size_t i = 1; i < m_Points.size(); ++i) PreviewSegment(m_Points[i - 1], m_Points[i]);
}

// A full update shows the placed segments alone. Otherwise the segment a click at the pointer
// would give is drawn as well, with the same snapping as AddPoint.
void RoadConstructor::UpdatePreview(bool full) {
  if (full) {
    ClearPreview();
    ShowHidden();
    for (std::size_t i = 1; i < m_Points.size(); ++i) PreviewSegment(m_Points[i - 1], m_Points[i]);
    return;
  }
  const Point c = GetTerrainCursorPoint();
  if (!OnMap(c) || m_Points.empty()) return;
  const std::size_t n = m_Points.size();
  const Point q = SnapRoadPoint(m_Points.back(), c, m_MaxSegment);
  // Grown for a point that may never be placed, so that the next ClearPreview also wipes the
  // segment to the pointer. The changed box can thus be larger than the road that is finally
  // built.
  Grow(q);
  ClearPreview();
  ShowHidden();
  if (n == 1) {
    PreviewSegment(m_Points.back(), q);
    return;
  }
  // Stops short of the last placed segment, because the pointer may shorten or remove it. With
  // three points only the first segment is drawn here, and the cases below settle the second.
  for (std::size_t i = 1; i + 1 < n; ++i) PreviewSegment(m_Points[i - 1], m_Points[i]);
  const Point prev = m_Points[n - 2], last = m_Points[n - 1];
  if (KOB::SegmentPointDistanceSq(prev, last, q) < 100) {
    if (s64(ISqrt64(KOB::u64(prev.DistSq2D(q)))) > m_MinSegment) PreviewSegment(prev, q);
  } else if (KOB::SegmentPointDistanceSq(q, last, prev) >= 100) {
    PreviewSegment(prev, last);
    PreviewSegment(last, q);
  }
}

void RoadConstructor::Commit() {
  // Drops the segment to the pointer and shows its objects again, leaving hidden only those along
  // placed segments. Without this the deletion below would also take objects beside a road that is
  // never built.
  UpdatePreview(true);
  ClearPreview();
  m_Hidden.ForEachLive([](GameObject* o) { TAZ::DestroyObject(o); });
  TAZ::Realm* realm = RoadRealm();
  TAZ::Terrain* terrain = realm ? realm->GetTerrain() : nullptr;
  if (terrain)
    for (std::size_t i = 1; i < m_Points.size(); ++i)
      terrain->SetRoadSegment(m_Points[i - 1], m_Points[i], m_HalfWidth, 0);
  // The check runs once the segments are in the grid, over the whole changed box; without the
  // script it is skipped. Surfaces are reapplied after it, so they follow the grid as the check
  // left it.
  if (const KOB::u8* code = TAZSC::ScriptCache::Get(KOB::Atom(kValidateScript), false)) {
    const s32 box[6] = {m_Changed.min.x, m_Changed.min.y, m_Changed.min.z,
                        m_Changed.max.x, m_Changed.max.y, m_Changed.max.z};
    TAZSC::ArgPacker args;
    args.Box(box).Int(50);
    TAZSC::RunScript(code, args);
  }
  if (realm) realm->ReapplySurfaces(m_Changed, -1);
  // Points and box are reset together, so a second Commit straight after this one has no segments
  // to lay.
  m_Points.clear();
  m_Changed = kEmptyBox;
}

void RoadConstructor::UpdateCursor() {
  // The marker shows only until the first point is placed; from then on the preview follows the
  // pointer. Undoing every point returns to the armed state and brings the marker back.
  if (m_State == kArmed) {
    MakeMarker(m_Marker, "particles/buildroad", m_HalfWidth);
  } else {
    DeleteMarker(m_Marker);
  }
  SetCursorImage(m_CursorImage, m_State == kInactive ? "UI/cursor.tga" : "UI/road.tga");
}

namespace {
void ShowToolInfo(const char* title, const char* text, const char* icon) {
  std::string t, x;
  KOB::Translate(t, title);
  KOB::Translate(x, text);
  InGameUI::ShowInfoText(t.c_str(), x.c_str(), icon, false);
}
}  // namespace

// Works out the result cell by cell without touching the grid, so it can run on every pointer
// move. The changed box is the one Commit hands to the check.
s32 RoadConstructor::CountDirtCellsAfterBuild() const {
  const TAZ::Terrain* t = RoadTerrain();
  if (!t || t->GetPassSize() <= 0 || m_Points.empty()) return 0;
  // The check walks the multiples of 50 in the box; points off the map read as no road.
  const s32 last = t->GetPassSize() - 1;
  // Rounds down and clips at 0: a box starting at 130 begins with cell 2, one starting at -70 with
  // cell 0.
  const auto first = [](s32 v) { return std::max(v / 50, 0); };
  // Division truncates towards zero, so -30 / 50 would name cell 0. A box ending below 0 gets -1
  // instead, which leaves its loop empty.
  const auto end = [last](s32 v) { return v < 0 ? -1 : std::min(v / 50, last); };
  const s32 i0 = first(m_Changed.min.x), i1 = end(m_Changed.max.x);
  const s32 j0 = first(m_Changed.min.y), j1 = end(m_Changed.max.y);
  // The cells the segments may paint lie in their boxes widened by the half width.
  s64 lo[2] = {INT64_MAX, INT64_MAX}, hi[2] = {INT64_MIN, INT64_MIN};
  for (const Point& p : m_Points) {
    lo[0] = std::min<s64>(lo[0], s64(p.x) - m_HalfWidth);
    hi[0] = std::max<s64>(hi[0], s64(p.x) + m_HalfWidth);
    lo[1] = std::min<s64>(lo[1], s64(p.y) - m_HalfWidth);
    hi[1] = std::max<s64>(hi[1], s64(p.y) + m_HalfWidth);
  }
  const s64 rr = s64(m_HalfWidth) * m_HalfWidth;
  s32 count = 0;
  for (s32 j = j0; j <= j1; ++j) {
    for (s32 i = i0; i <= i1; ++i) {
      KOB::u8 v = t->PassCell(i, j);
      const s64 x = s64(i) * 50, y = s64(j) * 50;
      // Blocked cells are not repainted, but they still count below if they already hold dirt
      // road. The bounds test spares distant cells the loop over all segments.
      if (!(v & TAZ::PASS_BLOCKED) && x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1]) {
        const Point corner{s32(x), s32(y), KOB::kNoHeight};
        for (std::size_t k = 1; k < m_Points.size(); ++k)
          if (KOB::SegmentPointDistanceSq(m_Points[k - 1], m_Points[k], corner) < rr) {
            // The class bits are cleared as well, so paved road under a new segment counts as
            // dirt.
            v = KOB::u8((v & ~TAZ::PASS_CLASS) | TAZ::PASS_ROAD);
            break;
          }
      }
      if ((v & (TAZ::PASS_ROAD | TAZ::PASS_CLASS)) == TAZ::PASS_ROAD) ++count;
    }
  }
  return count;
}

void RoadConstructor::ShowInfo() {
  if (m_State == kInactive) return;
  std::string title, text;
  KOB::Translate(title, "[[231][Road building][]]");
  KOB::Translate(text,
                 "[[232][Left-click: add a point; Delete: undo\nRight-click or Escape: build the road][]]");
  // The price of what a right-click would build, and the treasury, as the data reckons them.
  if (const KOB::u8* code = TAZSC::ScriptCache::Get(KOB::Atom(kInfoScript), false)) {
    TAZSC::ArgPacker args;
    args.Int(CountDirtCellsAfterBuild());
    TAZSC::ScriptCall call;
    // A null result from Run is taken as success; after anything else the panel shows the key help
    // without a price.
    if (call.Run(code, args) == nullptr) {
      const std::string price = call.GetStringResult();
      if (!price.empty()) text += "\n" + price;
    }
  }
  // Shown again only when it changed: the panel rebuilds its lists and icon on every text.
  if (text == m_InfoText) return;
  m_InfoText = text;
  InGameUI::ShowInfoText(title.c_str(), text.c_str(), "Buildings/small/BuildRoad.tga", false);
}

void RoadConstructor::Activate() {
  if (m_State != kInactive) return;
  m_State = kArmed;
  // Forgetting the last text makes ShowInfo fill the panel even if the text equals that of the
  // previous use. The state is set before this because UpdateCursor and ShowInfo both read it.
  m_InfoText.clear();
  UpdateCursor();
  RunSelectionChangeScript();
  ShowInfo();
  if (TAZ::Terrain* t = RoadTerrain()) t->SetPreviewFlag(true);
}

void RoadConstructor::End() {
  if (m_State == kInactive) return;
  // Set before the rest so that UpdateCursor removes the marker and restores the normal pointer,
  // and so that a nested call to End returns at once.
  m_State = kInactive;
  m_InfoText.clear();
  Commit();
  UpdateCursor();
  RunSelectionChangeScript();
  if (TAZ::Terrain* t = RoadTerrain()) t->SetPreviewFlag(false);
}

// Returns 0 for a click the tool has used and 1 for everything else. Moves return 1 even while
// they update the preview.
int RoadConstructor::OnMouse(const KOB::Terminal::MouseEvent& event) {
  if (m_State == kInactive) return 1;
  switch (event.kind) {
    case KOB::Terminal::MOUSE_LDOWN: {
      // A click off the map places nothing: its point is not a position.
      const Point p = GetTerrainCursorPoint();
      if (OnMap(p)) {
        AddPoint(p);
        m_State = kDrawing;
        UpdateCursor();
        UpdatePreview(false);
        ShowInfo();
      }
      return 0;
    }
    case KOB::Terminal::MOUSE_MOVE:
      if (m_State == kDrawing) {
        UpdatePreview(false);
        ShowInfo();
      }
      return 1;
    case KOB::Terminal::MOUSE_RDOWN:
      // Commit empties the points, so the one inside End lays nothing more.
      Commit();
      End();
      return 0;
    default:
      return 1;
  }
}

int RoadConstructor::OnKey(const KOB::Terminal::KeyEvent& event) {
  if (m_State == kInactive || event.kind != KOB::Terminal::KEY_DOWN) return 1;
  // Undo, also on the numeric keypad's decimal key. With no point placed yet there is nothing to
  // undo and the tool closes instead.
  if (event.vk == kVkDelete || event.vk == kVkDecimal) {
    if (m_State == kArmed) {
      End();
      return 0;
    }
    RemoveLastPoint();
    if (m_Points.empty()) {
      m_State = kArmed;
    } else {
      UpdatePreview(false);
    }
    UpdateCursor();
    ShowInfo();
    return 0;
  }
  // Every other key builds the road and closes the tool, but only Escape returns 0; the rest
  // return 1 as if unused.
  Commit();
  End();
  return event.vk == kVkEscape ? 0 : 1;
}

void RoadConstructor::MoveMarker() { MoveMarkerTo(m_Marker); }

// ---- the road remover ----

RoadDestructor::RoadDestructor()
    : m_HalfWidth(ConstInt("RoadClearWidth") / 2), m_UcRemove(ConstInt("ucRemove")) {}

RoadDestructor::~RoadDestructor() = default;

void RoadDestructor::Create() { g_Destructor = std::make_unique<RoadDestructor>(); }
void RoadDestructor::Register() {
  if (g_Destructor) KOB::Terminal::AddTarget(g_Destructor.get());
}
void RoadDestructor::Destroy() { g_Destructor.reset(); }
RoadDestructor* RoadDestructor::Get() { return g_Destructor.get(); }
void RoadDestructor::Render() {
  if (g_Destructor) g_Destructor->MoveMarker();
}
void RoadDestructor::CancelActive() {
  if (g_Destructor) g_Destructor->End();
}

GameObject* RoadDestructor::GetMarker() const { return GameObject::FromHandle(m_Marker); }

void RoadDestructor::ClearSegment() {
  const Point c = GetTerrainCursorPoint();
  // A pointer off the map clears nothing and keeps the drag's last point.
  if (!OnMap(c)) return;
  TAZ::Realm* realm = RoadRealm();
  // Covers the whole stretch from the last point to the pointer, so a fast drag leaves no gaps
  // between moves. The objects collected are deleted when e goes out of scope, after the road has
  // been cleared.
  DestroySegmentEnum e(c, m_Last, m_HalfWidth, m_UcRemove, GetMarker());
  EnumerateSegment(realm, c, m_Last, m_HalfWidth, &e);
  if (TAZ::Terrain* t = realm ? realm->GetTerrain() : nullptr)
    t->SetRoadSegment(c, m_Last, m_HalfWidth, -1);
  m_Last = c;
}

void RoadDestructor::UpdateCursor() {
  if (m_State == kInactive) {
    DeleteMarker(m_Marker);
    SetCursorImage(m_CursorImage, "UI/cursor.tga");
  } else if (m_State == kArmed) {
    MakeMarker(m_Marker, "particles/clearroad", m_HalfWidth);
    SetCursorImage(m_CursorImage, "UI/road.tga");
  }
}

void RoadDestructor::ShowInfo() {
  if (m_State != kArmed) return;
  ShowToolInfo("[[233][Remove roads][]]", "[[234][Left-click and drag to remove roads\nRight-click to exit][]]",
               "Buildings/small/DeleteRoad.tga");
}

void RoadDestructor::Activate() {
  if (m_State != kInactive) return;
  m_State = kArmed;
  UpdateCursor();
  RunSelectionChangeScript();
  ShowInfo();
}

// There is nothing to commit, since each drag step has already changed the realm.
void RoadDestructor::End() {
  if (m_State == kInactive) return;
  m_State = kInactive;
  UpdateCursor();
  RunSelectionChangeScript();
}

int RoadDestructor::OnMouse(const KOB::Terminal::MouseEvent& event) {
  if (m_State == kInactive) return 1;
  switch (event.kind) {
    case KOB::Terminal::MOUSE_LDOWN:
      if (m_State != kArmed) return 1;
      m_Last = GetTerrainCursorPoint();
      if (!OnMap(m_Last)) return 0;
      // The last point equals the pointer here, so a click without a drag clears a round patch.
      ClearSegment();
      m_State = kDragging;
      return 0;
    case KOB::Terminal::MOUSE_MOVE:
      if (m_State != kDragging) return 1;
      ClearSegment();
      return 0;
    case KOB::Terminal::MOUSE_LUP:
      if (m_State != kDragging) return 1;
      m_State = kArmed;
      UpdateCursor();
      return 0;
    case KOB::Terminal::MOUSE_RDOWN:
      // A right-click in the middle of a drag is left alone; the button has to be released first.
      if (m_State != kArmed) return 1;
      End();
      return 0;
    default:
      return 1;
  }
}

int RoadDestructor::OnKey(const KOB::Terminal::KeyEvent& event) {
  // Any key closes the tool, even during a drag.
  if (m_State == kInactive || event.kind != KOB::Terminal::KEY_DOWN) return 1;
  m_State = kInactive;
  UpdateCursor();
  RunSelectionChangeScript();
  return event.vk == kVkEscape ? 0 : 1;
}

void RoadDestructor::MoveMarker() { MoveMarkerTo(m_Marker); }

// ---- joining a point to the road network ----

bool RoadToRoad(s32 x, s32 y, s32 radius, s32 roadType, s32 width) {
  // Searches outwards from the start cell and, at the first road cell, walks back along the
  // recorded steps painting road. A diagonal step costs as much as a straight one, so nearest
  // means fewest steps. Nothing is painted when no road is found.
  const KOB::u8 paint = KOB::u8(4 | (roadType & 3));
  TAZ::Terrain* t = RoadTerrain();
  if (!t || t->GetPassSize() <= 0) return false;
  const s32 w = t->GetPassSize();
  // Rounds to the nearest cell corner, with halves going down: 25 gives 0, 26 gives 1, 75 gives 1.
  const auto cellOf = [](s64 v) { return s64((v + 24) / 50); };
  const s64 sx = cellOf(x), sy = cellOf(y);
  if (sx < 0 || sy < 0 || sx >= w || sy >= w) return false;
  if (t->PassCell(s32(sx), s32(sy)) & TAZ::PASS_BLOCKED) return false;
  const auto clampCell = [w](s64 v) { return s32(std::clamp<s64>(v, 0, w - 1)); };
  const s32 x0 = clampCell(cellOf(s64(x) - radius)), x1 = clampCell(cellOf(s64(x) + radius));
  const s32 y0 = clampCell(cellOf(s64(y) - radius)), y1 = clampCell(cellOf(s64(y) + radius));
  if (x1 < x0 || y1 < y0) return false;  // a negative radius leaves no window
  const s32 ww = x1 - x0 + 1, wh = y1 - y0 + 1;
  // One byte per window cell: 0 for not reached, 255 for the start, otherwise the index in kStep
  // of the move that entered the cell.
  std::vector<KOB::u8> came(size_t(ww) * size_t(wh), 0);
  const auto at = [&](s32 cx, s32 cy) -> KOB::u8& { return came[size_t(cy - y0) * size_t(ww) + size_t(cx - x0)]; };
  const auto inside = [&](s32 cx, s32 cy) { return cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1; };
  struct Entry {
    s32 x, y;
    KOB::u8 code;
  };
  // Entries 1 to 4 are the straight steps, which the widening below relies on; 5 to 8 are the
  // diagonals. Entry 0 is not a move, as code 0 marks a cell not reached.
  static constexpr s32 kStep[9][2] = {{0, 0}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  // Breadth first: entries are taken in the order they were queued.
  std::vector<Entry> queue{{s32(sx), s32(sy), 255}};
  for (std::size_t next = 0; next < queue.size();) {
    // A copy, because push_back below may move the queue's storage and leave a reference dangling.
    const Entry e = queue[next++];
    KOB::u8& mark = at(e.x, e.y);
    // A cell can be queued by several neighbours before its turn comes; the first entry taken wins
    // and the others are dropped.
    if (mark != 0) continue;
    mark = e.code;
    const KOB::u8 v = t->PassCell(e.x, e.y);
    // Tested before the blocked bit, so a blocked cell that carries road still ends the search. If
    // the start itself has road, the walk back ends at once and nothing is painted.
    if (v & TAZ::PASS_ROAD) {
      s32 cx = e.x, cy = e.y;
      for (;;) {
        const KOB::u8 code = at(cx, cy);
        if (code == 255) {
          t->InvalidateRoads({{x0 * 50, y0 * 50, KOB::kNoHeight}, {x1 * 50, y1 * 50, KOB::kNoHeight}});
          return true;
        }
        // Stepping back before painting leaves the road cell found as it is and includes the
        // start. From (5, 5) to road at (7, 5) this paints (6, 5) and then (5, 5).
        cx -= kStep[code][0];
        cy -= kStep[code][1];
        t->SetPassCell(cx, cy, KOB::u8(t->PassCell(cx, cy) | paint));
        if (width > 1) {
          for (int k = 1; k <= 4; ++k) {
            const s32 nx = cx + kStep[k][0], ny = cy + kStep[k][1];
            // Strict on all sides, so the widening leaves the window's border cells alone.
            if (x0 < nx && nx < x1 && y0 < ny && ny < y1)
              t->SetPassCell(nx, ny, KOB::u8(t->PassCell(nx, ny) | paint));
          }
        }
      }
    }
    if (v & TAZ::PASS_BLOCKED) continue;
    // A cell already reached would be skipped when taken: it is not queued at all.
    for (KOB::u8 code = 1; code <= 8; ++code) {
      const s32 nx = e.x + kStep[code][0], ny = e.y + kStep[code][1];
      if (inside(nx, ny) && at(nx, ny) == 0) queue.push_back({nx, ny, code});
    }
  }
  return false;
}

}  // namespace ZUN
