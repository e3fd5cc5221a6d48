// The placement test over the map around a footprint, levelling and road clearing.
#include "ZUN/rules/Constructor.h"

#include <algorithm>
#include <cstdlib>

#include "KOB/loc.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "ZUN/rules/ConstructionState.h"

namespace ZUN {

using KOB::Atom;
using KOB::Box;
using KOB::Point;
using KOB::s64;
using KOB::kNoHeight;
using TAZ::GameObject;
using TAZ::Handle;

namespace {

const char* const kReasonBlocked = "[[44][The objects in red block the construction][]]";
const char* const kReasonWater = "[[45][Buildings cannot be built on water][]]";
const char* const kReasonSteep = "[[46][The terrain under the building is too steep][]]";
const char* const kReasonLevel = "[[47][Cannot level terrain][]]";
const char* const kReasonNeighbours = "[[48][Cannot level terrain due to nearby buildings][]]";

s32 ConstInt(const char* name, s32 missing = 0) {
  s32 v = 0;
  return TAZ::LookupConstInt(Atom(name), v) ? v : missing;
}

bool KindOf(const TAZ::IClass* cls, const char* name) {
  return cls && cls->IsKindOfName(Atom(name));
}

GameObject* Topmost(GameObject* o) {
  // A parent chain is loop-free (loads refuse loops); the bound only guards the walk.
  for (int i = 0; i < 4096 && o->GetParent(); ++i) o = o->GetParent();
  return o;
}

// Reads the code from the topmost ancestor's class, so an attached part follows the object it
// belongs to. Without a class the result is -1, which Visit passes over like any code of zero or
// less.
s32 UnderConstruction(GameObject* o) {
  const TAZ::IClass* cls = Topmost(o)->GetClass();
  return cls ? cls->GetStaticInt(Atom("under_construction")) : -1;
}

u16 GroundAt(const TAZ::Terrain* t, const Point& p) { return t->InterpolateHeight(p, t->GetHeights()); }

void RemoveFirst(TAZ::ObjList& list, s32 handle) { list.Remove(handle); }

}  // namespace

bool IsRuin(GameObject* p) {
  // Looked up at each use: state indices change when entities are loaded anew.
  const s32 ruins = TAZ::GetStateIndex("ruins");
  if (ruins >= 0 && p->GetState() == ruins) return true;
  return UnderConstruction(p) == ConstInt("ucRemove");
}

// The three containers are parallel by index, so they must be emptied together.
void Constructor::NearList::Clear() {
  list.Handles().clear();
  footprints.clear();
  pilesIgnored.clear();
}

Constructor::Constructor(const PlacementRequest& request, s32 stopCount, bool grown)
    : m_Footprint(request, true) {
  // Sets m_Request and m_Terrain, which the lines below and Visit read; ReadCodes must also run
  // before the enumeration, as Visit compares against the codes.
  Start(request, stopCount);
  ReadCodes();
  TAZ::Realm* realm = m_Request.realm;
  if (!m_Terrain || !realm->GetMap()) return;
  auto clampS32 = [](s64 v) { return s32(std::clamp<s64>(v, -0x7FFFFFFE, 0x7FFFFFFE)); };
  Box b = m_Footprint.box;
  // Border and body become the same widened rectangle and access is emptied, so Overlaps then
  // tests just that rectangle. An x range of 100 to 300 becomes -350 to 750.
  if (grown) {
    b = Box(Point(clampS32(s64(b.min.x) - 450), clampS32(s64(b.min.y) - 450), kNoHeight),
            Point(clampS32(s64(b.max.x) + 450), clampS32(s64(b.max.y) + 450), kNoHeight));
    m_Footprint.body = {FootprintPolygon::FromBox(b)};
    m_Footprint.access.clear();
    m_Footprint.border = m_Footprint.body;
    m_Footprint.box = b;
  }
  const Box all = TAZ::GetEntitiesBBox();
  const s64 m = std::max({std::llabs(all.min.x), std::llabs(all.min.y), std::llabs(all.max.x),
                          std::llabs(all.max.y)});
  // The query is widened so that an object placed outside the box whose body reaches into it is
  // still visited. The factor 142/100 is just above the square root of two and so covers a corner
  // turned in any direction: with m = 1000 the margin is 1420 + 800 = 2220, or 2670 when grown.
  const s64 margin = m * 142 / 100 + 800 + (grown ? 450 : 0);
  realm->GetMap()->EnumerateBox(clampS32(b.min.x - margin), clampS32(b.min.y - margin), kNoHeight,
                                clampS32(b.max.x + margin), clampS32(b.max.y + margin), kNoHeight,
                                this);
}

Constructor::Constructor(const PlacementRequest& request, s32 stopCount, TAZ::ObjList& objects)
    : m_Footprint(request, true) {
  Start(request, stopCount);
  if (m_Terrain) ReadCodes();
  // Dead handles are zeroed in the caller's own list, which is why TestPlacement passes a copy of
  // the search cache.
  for (Handle& h : objects.Handles()) {
    GameObject* o = TAZ::ObjList::LiveObject(h);
    if (!o) {
      h.value = 0;
      continue;
    }
    if (Visit(o) == kStop) break;
  }
}

Constructor::~Constructor() = default;

void Constructor::Start(const PlacementRequest& request, s32 stopCount) {
  m_StopCount = stopCount;
  m_Request = request;
  // Unlike the grids and the plan, the test never falls back to the session's realm.
  TAZ::Realm* realm = m_Request.realm;
  m_Terrain = realm ? realm->GetTerrain() : nullptr;
}

void Constructor::ReadCodes() {
  m_UcIgnore = ConstInt("ucIgnore");
  m_UcForbid = ConstInt("ucForbid");
  m_UcRemove = ConstInt("ucRemove");
  m_UcMove = ConstInt("ucMove");
}

// Sorts one object: overlapping ones go to m_Blocking or m_Removable, the rest that matter to one
// of the near lists, kept for the levelling. An object that neither gives way nor forbids is
// passed over.
int Constructor::Visit(TAZ::IMapObject* object) {
  GameObject* o = object->AsGameObject();
  if (!o || !o->GetClass()) return kGoOn;
  PlacementRequest r = PlacementRequest::FromObject(o);
  bool pilesIgnored = true;
  const TAZ::IClass* cls = o->GetClass();
  // A scaffold is measured as the building it stands for. The null entity makes Footprint take the
  // entity of that building's class, and construction piles count here because pilesIgnored turns
  // false. A scaffold whose building class can't be found is passed over.
  if (KindOf(cls, "Scaffolding") || KindOf(cls, "ScaffoldingObject")) {
    const char* building = o->GetClassInstance().GetMemberString(Atom("building_class"));
    const TAZ::IClass* target = building ? TAZ::FindClass(Atom(building)) : nullptr;
    if (!target) return kGoOn;
    r.className = target->GetNameId();
    r.entity = Atom::Null();
    pilesIgnored = false;
  }
  // The lists record the parent's handle, while the footprint tested below is that of the visited
  // part itself.
  GameObject* p = o->GetParent() ? o->GetParent() : o;
  const s32 code = UnderConstruction(o);
  if (code <= 0 || code == m_UcMove) return kGoOn;

  bool removable;
  if (KindOf(cls, "BarbarianDecor"))
    removable = o->GetClassInstance().GetMemberInt(Atom("num_villages")) == 0;
  else
    removable = IsRuin(p);
  // Giving way wins over forbidding: a ruin with the ucForbid code lands in the removable lists.
  bool forbidding = !removable && code == m_UcForbid;
  // For a candidate that is a ScaffoldingElement, a Shapeshifter blocks only while bit 8 is set in
  // its map flags.
  if (forbidding && KindOf(TAZ::FindClass(m_Request.className), "ScaffoldingElement") &&
      KindOf(cls, "Shapeshifter"))
    forbidding = (p->GetMapFlags() & 8) != 0;
  if (!removable && !forbidding) return kGoOn;

  Footprint f(r, false);
  const bool overlap = m_Footprint.Overlaps(f, pilesIgnored);
  const s32 h = p->GetHandle();
  // Removing the handle before adding it keeps one entry per parent when several of its parts
  // overlap. That also keeps the count compared with m_StopCount a count of distinct objects.
  if (overlap) {
    if (removable) {
      RemoveFirst(m_Removable, h);
      m_Removable.Handles().push_front(Handle{h});
    } else {
      RemoveFirst(m_Blocking, h);
      m_Blocking.Handles().push_back(Handle{h});
    }
    if (m_StopCount > 0 && m_Blocking.Size() >= std::size_t(m_StopCount)) return kStop;
    return kGoOn;
  }
  // The three pushes must stay together, since FindLevelTouching reads the containers by a common
  // index. A parent can appear here once for each of its parts.
  NearList& near = removable ? m_NearRemovable : m_NearForbidding;
  near.list.Handles().push_back(Handle{h});
  near.footprints.push_back(std::move(f));
  near.pilesIgnored.push_back(pilesIgnored);
  return kGoOn;
}

// Built on first use, so a test that ends at a blocking object does not build a plan.
LevelingPlan& Constructor::Plan() {
  if (!m_Plan) m_Plan = std::make_unique<LevelingPlan>(m_Request, m_Footprint);
  return *m_Plan;
}

// The checks run in a fixed order and the first failure supplies the reason. A missing terrain or
// a body without cells fails with the reason left empty.
bool Constructor::Test(s32 checkTerrain, bool& neighboursDecided, std::string& reason) {
  neighboursDecided = false;
  reason.clear();
  if (!m_Terrain) return false;
  if (m_Blocking.Size() > 0) {
    KOB::Translate(reason, kReasonBlocked);
    return false;
  }
  if (!Plan().BodyCells().HasCells()) return false;
  if (checkTerrain < 1) return true;
  const TAZ::IClass* cls = TAZ::FindClass(m_Request.className);
  if (KindOf(cls, "AqueductDecor") || KindOf(cls, "AqueductSegmentBase") ||
      KindOf(cls, "AqueductSegment"))
    return true;
  if (Plan().Water()) {
    KOB::Translate(reason, kReasonWater);
    return false;
  }
  if (!Plan().GroundOk()) {
    KOB::Translate(reason, kReasonSteep);
    return false;
  }
  // With either tool mode on no levelling takes place, so its range is not checked; ApplyLeveling
  // leaves at the same condition.
  if (GetConstructionModes().Any()) return true;
  if (!Plan().HasRange()) {
    KOB::Translate(reason, kReasonLevel);
    return false;
  }
  FindLevelNeighbours();
  if (m_LevelNeighbours.Size() == 0) return true;
  // Local copies, so narrowing them leaves the plan's own range as it was; ChooseLevel narrows it
  // again from the start.
  s32 low = Plan().Low(), high = Plan().High();
  if (NarrowByNeighbours(low, high)) return true;
  KOB::Translate(reason, kReasonNeighbours);
  neighboursDecided = true;
  return false;
}

// Moves the near objects whose body touches the levelling contour into the result list. Clearing
// the source makes a second call do nothing, so a list is not filled twice when Test and later
// steps both ask for it.
void Constructor::FindLevelTouching(NearList& from, TAZ::ObjList& into) {
  if (from.list.Size() == 0) return;
  const PolygonSet& contour = Plan().Contour();
  for (std::size_t k = 0; k < from.list.Size(); ++k)
    if (SetsOverlap(contour, from.footprints[k].body, from.pilesIgnored[k]))
      into.Handles().push_front(from.list.Handles()[k]);
  from.Clear();
}

void Constructor::FindLevelNeighbours() { FindLevelTouching(m_NearForbidding, m_LevelNeighbours); }
void Constructor::FindLevelRemovals() { FindLevelTouching(m_NearRemovable, m_LevelRemovals); }

// Each neighbour allows heights within t of its own ground, and the range shrinks to what all of
// them allow. With t = 30, a range of 100 to 200 and ground at 150 leave 120 to 180; a second
// neighbour at 220 needs at least 190, so the result is false. Heights stay within 0 to 65535 to
// fit the u16 level.
bool Constructor::NarrowByNeighbours(s32& low, s32& high) {
  const s32 t = ConstInt("LevelTerrainMaxHeightDifference");
  for (Handle& h : m_LevelNeighbours.Handles()) {
    GameObject* o = TAZ::ObjList::LiveObject(h);
    if (!o) {
      h.value = 0;
      continue;
    }
    const s32 g = GroundAt(m_Terrain, TAZ::CurrentPos(o));
    low = std::clamp(std::max(low, g - t), 0, 65535);
    high = std::clamp(std::min(high, g + t), 0, 65535);
    if (high < low) return false;
  }
  return true;
}

// Prefers the ground height of the nearest suitable building, so that adjoining buildings end up
// level with each other, and otherwise takes the mean. Neighbours narrow the range only if Test
// got as far as FindLevelNeighbours.
bool Constructor::ChooseLevel(u16& level) {
  TAZ::Realm* realm = m_Request.realm;
  if (!realm || !realm->GetMap() || !m_Terrain || !Plan().HasRange()) return false;
  s32 low = Plan().Low(), high = Plan().High();
  if (!NarrowByNeighbours(low, high)) return false;
  s32 d = 0;
  if (TAZ::LookupConstInt(Atom("OtherBuildingsLookUpDistance"), d) && d > 0) {
    const Point& p = m_Request.position;
    NearbyBuildingsLevel nearby(m_Request, low, high);
    auto at = [](s64 v) { return s32(std::clamp<s64>(v, -0x7FFFFFFE, 0x7FFFFFFE)); };
    realm->GetMap()->EnumerateBox(at(s64(p.x) - d), at(s64(p.y) - d), kNoHeight, at(s64(p.x) + d),
                                  at(s64(p.y) + d), kNoHeight, &nearby);
    if (nearby.Found()) {
      level = u16(nearby.Height());
      return true;
    }
  }
  const s32 mean = Plan().MeanHeight();
  // The mean is held inside the range: with 120 to 180, a mean of 90 gives 120, 150 stays and 200
  // gives 180.
  level = u16(mean < low ? low : std::min(high, mean));
  return true;
}

void Constructor::ApplyLeveling() {
  // The caller's own object goes when its thread has unwound (TAZ::DestroyObject).
  m_Removable.ForEachLive([](GameObject* o) { TAZ::DestroyObject(o); });
  m_Removable.Handles().clear();
  if (GetConstructionModes().Any()) return;
  u16 level = 0;
  if (!ChooseLevel(level)) return;
  Plan().Apply(level);
  const s32 t = ConstInt("LevelTerrainMaxHeightDifference");
  FindLevelRemovals();
  // The ground is read after Apply has changed it. Objects that would give way are deleted only
  // where their ground now lies more than t from the level: with level 150 and t = 30, one at 110
  // goes and one at 125 stays.
  m_LevelRemovals.ForEachLive([&](GameObject* o) {
    const s32 g = GroundAt(m_Terrain, TAZ::CurrentPos(o));
    if (g < s32(level) - t || g > s32(level) + t) TAZ::DestroyObject(o);
  });
  m_LevelRemovals.Handles().clear();
}

NearbyBuildingsLevel::NearbyBuildingsLevel(const PlacementRequest& request, s32 low, s32 high)
    : m_Request(request), m_Low(low), m_High(high) {
  TAZ::Realm* realm = request.realm;
  m_Terrain = realm ? realm->GetTerrain() : nullptr;
}

int NearbyBuildingsLevel::Visit(TAZ::IMapObject* object) {
  GameObject* o = object->AsGameObject();
  if (!o || !m_Terrain) return kGoOn;
  const TAZ::IClass* cls = o->GetClass();
  if (!KindOf(cls, "Building") || KindOf(cls, "FishermanHut")) return kGoOn;
  const Point pos = object->GetPos();
  const s32 g = GroundAt(m_Terrain, pos);
  if (g < m_Low || g > m_High) return kGoOn;
  const s64 dist = pos.DistSq2D(m_Request.position);
  // m_Best has a meaning only once m_Found is set; at equal distance the building visited first is
  // kept.
  if (!m_Found || dist < m_Best) {
    m_Found = true;
    m_Best = dist;
    m_Height = g;
  }
  return kGoOn;
}

bool TestPlacement(PlacementRequest& request, s32 stopCount, s32 checkTerrain) {
  std::unique_ptr<Constructor> c;
  if (SearchCache::IsOn()) {
    TAZ::ObjList copy;
    // The list is visited inside the constructor and not kept, so the copy may end with this
    // block.
    copy.Handles() = SearchCache::List();
    c = std::make_unique<Constructor>(request, 1, copy);
  } else {
    c = std::make_unique<Constructor>(request, stopCount, false);
  }
  bool decided = false;
  const bool verdict = c->Test(checkTerrain, decided, request.reason);
  CopyObjList(c->Blocking(), request.conflicts);
  // The neighbours are reported as conflicts only when they alone ruled out the levelling.
  if (c->Blocking().Size() == 0 && decided) CopyObjList(c->LevelNeighbours(), request.conflicts);
  return verdict;
}

bool ClearTerrainForPlacement(PlacementRequest& request) {
  Constructor c(request, 1, false);
  bool decided = false;
  // Nothing has been deleted or levelled when this returns false. Test also fills the neighbour
  // list that ApplyLeveling relies on.
  if (!c.Test(1, decided, request.reason)) return false;
  c.ApplyLeveling();
  return true;
}

void ClearRoadsForPlacement(PlacementRequest& request) {
  Constructor c(request, 1, false);
  c.Plan().ClearRoads();
}

}  // namespace ZUN
