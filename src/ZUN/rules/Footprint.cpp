// Footprint templates per entity, their transformation to an object's place, and overlap tests.
#include "ZUN/rules/Footprint.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crMath.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scHandleTable.h"
#include "ZUN/rules/ConstructionState.h"
#include "ZUN/rules/PlacementRequest.h"

namespace ZUN {

using KOB::Box;
using KOB::Point;
using KOB::s64;
using KOB::kNoHeight;

KOB::Debug::Category g_CatConstruction("Construction", true, 0);

namespace {

// Holds untransformed templates, built around the origin at scale 100 and keyed by entity name, so
// classes that share an entity share one template.
std::map<std::string, Footprint>& Cache() {
  static std::map<std::string, Footprint> cache;
  return cache;
}

// Footprints of attached classes build further footprints; a class whose attachments lead back
// to an entity being built would recurse without end, so nesting stops here.
constexpr int kMaxNesting = 8;
// Depth of the BuildTemplate calls now running; each attached class or garden part can add a
// level.
int g_Nesting = 0;

// Corner arithmetic wraps at 32 bits, as KOB::Point's does: positions from scripts are unchecked.
s32 Wrap(s64 v) { return s32(KOB::u32(KOB::u64(v))); }

Box EmptyBox() { return Box(Point(0, 0, kNoHeight), Point(0, 0, kNoHeight)); }
Point Flat(const Point& p) { return Point(p.x, p.y, kNoHeight); }

// Spot type ids and state indices, looked up once per run.
struct Ids {
  s32 enterexit, enterexitInner, protest, take, takeInner;
  s32 piles[4];
  s32 pileStates[11];
};
// Looked up on first use after start-up or a cache clear (entities loaded anew).
std::optional<Ids> g_Ids;

// The indices stay valid only while the same entities are loaded; FootprintCache::Clear drops
// them. A negative id means the type or state is unknown, and the users of these ids skip it.
const Ids& GetIds() {
  if (!g_Ids) {
    Ids i{};
    i.enterexit = TAZ::GetSpotTypeId("Enterexit");
    i.enterexitInner = TAZ::GetSpotTypeId("Enterexitinner");
    i.protest = TAZ::GetSpotTypeId("Protest");
    i.take = TAZ::GetSpotTypeId("Take");
    i.takeInner = TAZ::GetSpotTypeId("Takeinner");
    const char* piles[4] = {"Constructionpiletimber", "Constructionpilestone",
                            "Constructionpilemarble", "Constructionpilebricks"};
    for (int k = 0; k < 4; ++k) i.piles[k] = TAZ::GetSpotTypeId(piles[k]);
    for (int k = 0; k < 11; ++k)
      i.pileStates[k] = TAZ::GetStateIndex(("pile" + std::to_string(k)).c_str());
    g_Ids = i;
  }
  return *g_Ids;
}

// An undefined constant reads as 0, which AddBorder takes as no border.
s32 ConstInt(const char* name) {
  s32 v = 0;
  return TAZ::LookupConstInt(KOB::Atom(name), v) ? v : 0;
}

// The product is formed in 64 bits so it can't overflow, and the division cuts towards zero: -15
// at 50 percent gives -7.
s32 Scaled(s32 v, s32 percent) { return s32(s64(v) * percent / 100); }

// The spots [first, end) of a type in the idle state; an empty range when it has none.
void IdleSpots(const TAZ::Entity* d, s32 type, s32& first, s32& end) {
  first = end = 0;
  if (type < 0) return;
  d->GetSpotRange(TAZ::GetIdleStateIndex(), type, first, end);
  // A negative or reversed range becomes an empty one, so callers can loop from first to end
  // without checks of their own.
  if (first < 0 || end < first) first = end = 0;
}

// Puts one convex polygon around all the corners, so notches in an outline count as covered.
void HullInto(std::vector<Point>& corners, PolygonSet& set, s32 type) {
  FootprintPolygon poly;
  poly.type = type;
  KOB::ConvexHull(corners.data(), int(corners.size()), poly.points);
  set.push_back(std::move(poly));
}

void CollectSurfaceCorners(const TAZ::Entity* d, s32 state, std::vector<Point>& out) {
  const s32 n = d->GetSurfaceCount(state);
  for (s32 i = 0; i < n; ++i) {
    const TAZ::EntitySurface s = d->GetSurface(state, i);
    if (s.type == TAZ::kSurfBlockPass || s.type == TAZ::kSurfCollision)
      for (const Point& p : s.points) out.push_back(p);
  }
}

// A decimal integer: leading blanks and a sign allowed, reading stops at the first other
// character; overflow wraps as the 32-bit reading does.
s32 ReadDecimal(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  // Unsigned arithmetic gives overflow a defined result: "4294967297" reads as 1. Text without
  // digits gives 0, and " -12,7" gives -12.
  KOB::u32 v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10 + KOB::u32(*s++ - '0');
  return s32(neg ? 0u - v : v);
}

// Grows the pile, take and inner boxes from the eleven pile states of a class's entity.
void GetPileBoxes(const TAZ::IClass* cls, Box& pile, Box& take, Box& inner) {
  const TAZ::Entity* e = TAZ::GetClassEntity(cls);
  // A class without an entity leaves the boxes as they came in.
  if (!e) return;
  const Ids& ids = GetIds();
  // The boxes gather all pile states, so the area reserved has room for the pile at every stage.
  // States the game doesn't define are skipped.
  for (s32 state : ids.pileStates) {
    if (state < 0) continue;
    std::vector<Point> corners;
    CollectSurfaceCorners(e, state, corners);
    for (const Point& p : corners) pile.Include(Flat(p));
    s32 first = 0, end = 0;
    auto spots = [&](s32 type, Box& into) {
      if (type < 0) return;
      e->GetSpotRange(state, type, first, end);
      for (s32 n = first; first >= 0 && n < end; ++n) into.Include(Flat(e->GetSpotPos(n)));
    };
    spots(ids.take, take);
    spots(ids.takeInner, inner);
  }
}

// The corners move outwards by the given distance and lose their height: x from 0 to 100 grown by
// 50 becomes -50 to 150.
Box Grown(const Box& b, s32 by) {
  return Box(Point(Wrap(s64(b.min.x) - by), Wrap(s64(b.min.y) - by), kNoHeight),
             Point(Wrap(s64(b.max.x) + by), Wrap(s64(b.max.y) + by), kNoHeight));
}

}  // namespace

// Polygons.

FootprintPolygon FootprintPolygon::FromBox(const Box& b, s32 type) {
  FootprintPolygon poly;
  poly.type = type;
  // A box of a single point becomes a small triangle, since a point has no area to overlap with:
  // (10, 10) gives (9, 9), (11, 9) and (11, 11).
  if (b.min == b.max) {
    const Point& p = b.min;
    poly.points = {Point(Wrap(s64(p.x) - 1), Wrap(s64(p.y) - 1), p.z),
                   Point(Wrap(s64(p.x) + 1), Wrap(s64(p.y) - 1), p.z),
                   Point(Wrap(s64(p.x) + 1), Wrap(s64(p.y) + 1), p.z)};
  } else {
    poly.points = {b.min, Point(b.min.x, b.max.y, kNoHeight), Point(b.max.x, b.max.y, kNoHeight),
                   Point(b.max.x, b.min.y, kNoHeight)};
  }
  return poly;
}

void FootprintPolygon::Scale(s32 percent) {
  for (Point& p : points) {
    p.x = Scaled(p.x, percent);
    p.y = Scaled(p.y, percent);
    // kNoHeight is a marker and not a height, so arithmetic on it would turn it into a false
    // height; Translate makes the same exception.
    if (p.z != kNoHeight) p.z = Scaled(p.z, percent);
  }
}

void FootprintPolygon::Rotate(s32 degrees) {
  for (Point& p : points) p = p.Rotate(degrees);
}

void FootprintPolygon::Translate(const Point& by) {
  for (Point& p : points) {
    p.x = Wrap(s64(p.x) + by.x);
    p.y = Wrap(s64(p.y) + by.y);
    if (p.z != kNoHeight && by.z != kNoHeight) p.z = Wrap(s64(p.z) + by.z);
  }
}

void FootprintPolygon::AddToBox(Box& box) const {
  for (const Point& p : points) box.Include(Flat(p));
}

Box FootprintPolygon::BoundingBox() const {
  Box b = EmptyBox();
  AddToBox(b);
  return b;
}

// Leaves every polygon with at least one point more than a segment needs, because the overlap test
// works on areas. Repeated neighbouring points are dropped first, then a last point equal to the
// first: A, A, B, A becomes A, B, which is then widened to a triangle.
void NormalizePolygons(PolygonSet& set) {
  for (FootprintPolygon& poly : set) {
    std::vector<Point>& pts = poly.points;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pts.size(); ++i)
      if (kept == 0 || !(pts[i] == pts[kept - 1])) pts[kept++] = pts[i];
    if (kept >= 2 && pts[kept - 1] == pts[0]) --kept;
    pts.resize(kept);
    // An empty polygon becomes the origin point, which the one-point case below turns into a
    // triangle.
    if (pts.empty()) pts.push_back(Point(0, 0, kNoHeight));
    if (pts.size() == 2) {
      Point p0 = pts[0], p1 = pts[1];
      const bool heights = p0.z != kNoHeight && p1.z != kNoHeight;
      Point m(s32((s64(p0.x) + p1.x) / 2), s32((s64(p0.y) + p1.y) / 2),
              heights ? s32((s64(p0.z) + p1.z) / 2) : kNoHeight);
      const s64 dx = s64(p1.x) - p0.x, dy = s64(p1.y) - p0.y;
      // True when the segment runs more along x than along y, so the shift goes across it. From
      // (0, 0) to (10, 0) the ends move to y = 1 and the midpoint to y = -1, giving (0, 1), (10,
      // 1) and (5, -1).
      const bool diagonal = (dx - dy > 0 && dx + dy > 0) || (dx - dy < 0 && dx + dy < 0);
      const s32 ux = diagonal ? 0 : 1, uy = diagonal ? 1 : 0;
      p0 = Point(Wrap(s64(p0.x) + ux), Wrap(s64(p0.y) + uy), p0.z);
      p1 = Point(Wrap(s64(p1.x) + ux), Wrap(s64(p1.y) + uy), p1.z);
      m = Point(Wrap(s64(m.x) - ux), Wrap(s64(m.y) - uy), m.z);
      pts = {p0, p1, m};
    } else if (pts.size() == 1) {
      const Point p = pts[0];
      pts = FootprintPolygon::FromBox(Box(p, p)).points;
    }
  }
}

// The first idle origin spot is the reference point for corridors, squares and pile areas; an
// entity without one uses (0, 0).
KOB::Point GetSpotOffset(const TAZ::Entity* d) {
  if (d) {
    s32 first = 0, end = 0;
    IdleSpots(d, TAZ::GetOriginSpotType(), first, end);
    if (first < end) return d->GetSpotPos(first);
  }
  return Point(0, 0, kNoHeight);
}

// The sets are not interchangeable: pilesIgnored skips construction piles in b only, while those
// in a still count. Resource piles and attached piles have types of their own and are tested
// either way.
bool SetsOverlap(const PolygonSet& a, const PolygonSet& b, bool pilesIgnored) {
  for (const FootprintPolygon& p : a)
    for (const FootprintPolygon& q : b) {
      if (pilesIgnored && q.type == FootprintPolygon::kConstructionPile) continue;
      if (KOB::PolygonsOverlap(p.points.data(), int(p.points.size()), q.points.data(),
                               int(q.points.size())))
        return true;
    }
  return false;
}

// Footprint.

void Footprint::Reset() {
  box = EmptyBox();
  body.clear();
  access.clear();
  border.clear();
}

Box Footprint::ComputeBox(bool withBorder) const {
  Box b = EmptyBox();
  auto add = [&b](const PolygonSet& set) {
    for (const FootprintPolygon& p : set) b.Union(p.BoundingBox());
  };
  add(body);
  add(access);
  if (withBorder) add(border);
  return b;
}

Footprint::Footprint(const PlacementRequest& request, bool withBorder) {
  KOB::Atom name = request.entity;
  const TAZ::IClass* cls = request.className == KOB::Atom::Null()
                               ? nullptr
                               : TAZ::FindClass(request.className);
  // A request may leave the entity out; the class's entity then supplies the name, and with it the
  // cache key.
  if (name == KOB::Atom::Null() && cls)
    if (const TAZ::Entity* e = TAZ::GetClassEntity(cls)) name = e->GetName();
  Footprint& cached = Cache()[name.GetText()];
  // Indexing the map has just added an entry for a new name, and equal box corners mark it as not
  // built yet. BuildTemplate ends with a one-unit box when it finds nothing, so that a finished
  // template is not taken for an unbuilt one.
  if (cached.box.min == cached.box.max) {
    // Built aside and stored when complete, because attachments construct further footprints that
    // use the same map while this one is in progress.
    Footprint built;
    built.BuildTemplate(request, name);
    Cache()[name.GetText()] = std::move(built);
  }
  *this = Cache()[name.GetText()];
  // Works on this object's copy, so the cached template stays at the origin for the next request.
  Transform(request.position, request.orientation, request.scale);
  box = ComputeBox(withBorder);
  if (box.IsEmpty()) box = Box(Flat(request.position));
}

// Scaling and rotation are about the template's origin, so both must come before the move to p.
// Scaling applies to the body alone.
void Footprint::Transform(const Point& p, s32 orientation, s32 scale) {
  if (scale != 100)
    for (FootprintPolygon& poly : body) poly.Scale(scale);
  for (PolygonSet* set : {&body, &access, &border})
    for (FootprintPolygon& poly : *set) {
      poly.Rotate(orientation);
      poly.Translate(p);
    }
  // Rounding in the scaling and rotation can make corners coincide, so the polygons are put in
  // order again.
  NormalizePolygons(body);
  NormalizePolygons(access);
  NormalizePolygons(border);
}

// The distance kept comes from this footprint's border alone, tested against the other's body. Two
// access areas may overlap, as that pair is not tested. The box must include the border, as
// Constructor's does, or the quick rejection would lose objects that touch nothing but the border.
bool Footprint::Overlaps(const Footprint& other, bool pilesIgnored) const {
  if (box.Classify2D(other.box) == 0) return false;
  return SetsOverlap(border, other.body, pilesIgnored) ||
         SetsOverlap(body, other.access, pilesIgnored) ||
         SetsOverlap(access, other.body, pilesIgnored);
}

// Fills the template in the entity's own coordinates. Units, unknown entities and attachments
// nested too deeply skip the main part and end with the one-unit box.
void Footprint::BuildTemplate(const PlacementRequest& request, const KOB::Atom& entityName) {
  Reset();
  const TAZ::IClass* c = request.className == KOB::Atom::Null()
                             ? nullptr
                             : TAZ::FindClass(request.className);
  const TAZ::Entity* d = TAZ::FindEntity(entityName);
  const bool unit = c && c->IsKindOfName(KOB::Atom("Unit"));
  if (d && !unit && g_Nesting >= kMaxNesting)
    KOB_ERROR(g_CatConstruction, "Footprint of entity '%s' nests attachments too deeply",
              entityName.GetText());
  if (d && !unit && g_Nesting < kMaxNesting) {
    ++g_Nesting;
    const s32 idle = TAZ::GetIdleStateIndex();
    std::vector<Point> corners;
    CollectSurfaceCorners(d, idle, corners);
    if (!corners.empty()) {
      HullInto(corners, body, FootprintPolygon::kOrdinary);
      NormalizePolygons(body);
    }
    // A garden's spots are named after the classes of its parts. The corners of all the parts,
    // placed at their spots, get one common hull, which joins any hull made from the garden's own
    // surfaces.
    if (c && c->IsKindOfName(KOB::Atom("Garden"))) {
      corners.clear();
      s32 first = 0, end = 0;
      d->GetSpotIndexRange(first, end);
      for (s32 n = first; n < end; ++n) {
        const TAZ::IClass* part = TAZ::FindClassNoCase(d->GetSpotName(n).GetText());
        if (!part) continue;
        // Placing the part at the spot's position and angle yields corners already in the garden's
        // coordinates.
        PlacementRequest r(part->GetNameId(), d->GetSpotPos(n), d->GetSpotAngle(n), 100);
        Footprint f(r, false);
        for (const FootprintPolygon& poly : f.body)
          corners.insert(corners.end(), poly.points.begin(), poly.points.end());
      }
      if (!corners.empty()) {
        HullInto(corners, body, FootprintPolygon::kOrdinary);
        NormalizePolygons(body);
      }
    }
    const Ids& ids = GetIds();
    AddCorridors(d, ids.enterexit, ids.enterexitInner);
    AddSquares(d, ids.protest, 50);
    if (c) AddScriptAttachments(c, d, request);
    AddPiles(d);
    // Must follow the calls above: it derives the border from the body, to which attachments and
    // piles have added.
    AddBorder(c);
    --g_Nesting;
  }
  box = ComputeBox(true);
  // Gives a footprint without any area something to collide with and a box that marks the template
  // as built. The border is made anew because the body has just changed.
  if (box.IsEmpty()) {
    box = Box(Point(0, 0, kNoHeight), Point(1, 1, kNoHeight));
    body.push_back(FootprintPolygon::FromBox(box, FootprintPolygon::kUnitBox));
    AddBorder(c);
  }
}

// Lays a strip 100 wide from each spot of the first type to the nearest spot of the second, or to
// the origin spot when there is none.
void Footprint::AddCorridors(const TAZ::Entity* d, s32 fromType, s32 toType) {
  s32 first = 0, end = 0, tFirst = 0, tEnd = 0;
  IdleSpots(d, fromType, first, end);
  IdleSpots(d, toType, tFirst, tEnd);
  for (s32 n = first; n < end; ++n) {
    const Point s = d->GetSpotPos(n);
    Point t = GetSpotOffset(d);
    bool found = false;
    s64 best = 0;
    for (s32 k = tFirst; k < tEnd; ++k) {
      const Point q = d->GetSpotPos(k);
      const s64 dist = s.DistSq2D(q);
      if (!found || dist < best) found = true, best = dist, t = q;
    }
    // The strip is made along the x axis and then turned and moved, reaching 50 past both ends.
    // From (100, 200) to (400, 600) the length is 500, so it spans -50 to 550 by -50 to 50 before
    // it is turned towards the target and moved to (100, 200).
    const s32 len = s32(std::sqrt(double(s.DistSq2D(t))));
    FootprintPolygon poly = FootprintPolygon::FromBox(
        Box(Point(-50, -50, kNoHeight), Point(len + 50, 50, kNoHeight)));
    poly.Rotate(s.AngleTo(t));
    poly.Translate(s);
    access.push_back(std::move(poly));
  }
}

// Centres a square on each spot and turns it to face the origin spot; a side of 50 reaches 25 each
// way.
void Footprint::AddSquares(const TAZ::Entity* d, s32 spotType, s32 side) {
  s32 first = 0, end = 0;
  IdleSpots(d, spotType, first, end);
  const Point origin = GetSpotOffset(d);
  for (s32 n = first; n < end; ++n) {
    const Point s = d->GetSpotPos(n);
    FootprintPolygon poly = FootprintPolygon::FromBox(
        Box(Point(-side / 2, -side / 2, kNoHeight), Point(side / 2, side / 2, kNoHeight)));
    poly.Rotate(s.AngleTo(origin));
    poly.Translate(s);
    access.push_back(std::move(poly));
  }
}

// Runs a script that fills a map for the class: each key is a spot type number, each value a
// comma-separated list of what belongs at those spots.
void Footprint::AddScriptAttachments(const TAZ::IClass* c, const TAZ::Entity* d,
                                     const PlacementRequest& request) {
  const KOB::u8* code =
      TAZSC::ScriptCache::Get(KOB::Atom("Data/Scripts/Functions/GetObjectAttaches.vqs"), false);
  if (!code) return;
  TAZSC::CKQSCStrMap map;
  TAZSC::CellRef cell = map.GetRef();
  // The script reaches the local cell through this handle, so it is released right after the call,
  // while the cell still exists.
  TAZSC::HandleValue handle = TAZSC::NewAsyncHandle(&cell, sizeof cell, TAZSC::kExtentPlain);
  {
    TAZSC::ArgPacker args;
    args.String(TAZSC::ScriptString::New(c->GetName()))
        .Pointer(TAZSC::Descriptor{handle, 0});
    TAZSC::ScriptCall call;
    call.Run(code, args);
  }
  TAZSC::ReleaseHandle(handle);
  // The script may have assigned another map through the reference; read the one it holds.
  TAZSC::CKQSCStrMap* result = TAZSC::CKQSCStrMap::FromRef(cell);
  if (!result) return;
  for (const auto& [key, index] : result->Keys()) {
    const char* keyText = TAZSC::ScriptString::TextOf(key.Get());
    if (!*keyText) continue;
    const s32 spotType = ReadDecimal(keyText);
    const std::string value = TAZSC::ScriptString::TextOf(result->ValueAt(index).Get());
    std::vector<TAZ::IClass*> classes, resources;
    std::vector<s32> spots;
    std::size_t at = 0;
    // The last token has no comma after it, so at ends one past the size and stops the loop: for
    // "12,7" the tokens start at 0 and 3, then at becomes 5.
    while (at <= value.size()) {
      std::size_t comma = value.find(',', at);
      if (comma == std::string::npos) comma = value.size();
      const std::string token = value.substr(at, comma - at);
      at = comma + 1;
      if (TAZ::IClass* cls = TAZ::FindClass(KOB::Atom(token.c_str()))) {
        (cls->IsKindOfName(KOB::Atom("Resource")) ? resources : classes).push_back(cls);
      } else {
        const s32 n = ReadDecimal(token.c_str());
        // Tokens that name no class are read as numbers, and smaller ones are dropped as they
        // can't be spot types.
        if (n >= TAZ::kSpotTypeBase) spots.push_back(n);
      }
    }
    if (!classes.empty()) AddAttachedFootprints(d, spotType, classes, request);
    if (!resources.empty())
      AddPileAreas(d, spotType, resources, FootprintPolygon::kResourcePile);
    // A listed spot type asks for corridors from the key's spots to the spots of that type.
    for (s32 n : spots) AddCorridors(d, spotType, n);
  }
}

// Adds the footprint of each class at each spot of the type, so several classes at one spot all
// claim their ground.
void Footprint::AddAttachedFootprints(const TAZ::Entity* d, s32 spotType,
                                      const std::vector<TAZ::IClass*>& classes,
                                      const PlacementRequest& request) {
  s32 first = 0, end = 0;
  IdleSpots(d, spotType, first, end);
  for (s32 n = first; n < end; ++n)
    for (const TAZ::IClass* cls : classes) {
      PlacementRequest r(cls->GetNameId(), d->GetSpotPos(n), d->GetSpotAngle(n), 100,
                         request.GetRealm());
      Footprint f(r, true);
      auto append = [](const PolygonSet& from, PolygonSet& to) {
        for (FootprintPolygon poly : from) {
          // The new type keeps an attached object's piles in the overlap test, since pilesIgnored
          // skips only kConstructionPile.
          if (poly.type == FootprintPolygon::kConstructionPile)
            poly.type = FootprintPolygon::kAttachedPile;
          to.push_back(std::move(poly));
        }
      };
      append(f.body, body);
      append(f.access, access);
      append(f.border, border);
    }
}

void Footprint::AddPiles(const TAZ::Entity* d) {
  // The order must match the pile spot names in GetIds, as k picks both the material and its spot
  // type.
  static const char* const kMaterials[4] = {"Timber", "Stone", "Marble", "Bricks"};
  const Ids& ids = GetIds();
  for (int k = 0; k < 4; ++k) {
    TAZ::IClass* material = TAZ::FindClass(KOB::Atom(kMaterials[k]));
    if (!material) continue;
    AddPileAreas(d, ids.piles[k], {material}, FootprintPolygon::kConstructionPile);
  }
}

void Footprint::AddPileAreas(const TAZ::Entity* d, s32 spotType,
                             const std::vector<TAZ::IClass*>& classes, s32 type) {
  s32 first = 0, end = 0;
  IdleSpots(d, spotType, first, end);
  // Without spots the pile states need not be gathered.
  if (first >= end) return;
  Box pile = EmptyBox(), take = EmptyBox(), inner = EmptyBox();
  // The boxes are joined over all the classes, so each spot has room for whichever of them lies
  // there.
  for (const TAZ::IClass* cls : classes) GetPileBoxes(cls, pile, take, inner);
  for (s32 n = first; n < end; ++n) {
    const Point p = d->GetSpotPos(n);
    const s32 angle = d->GetSpotAngle(n);
    // The pile itself goes into the body, and the area for reaching it into access; both are made
    // around the origin and then turned and moved to the spot.
    if (!pile.IsEmpty()) {
      FootprintPolygon poly = FootprintPolygon::FromBox(pile, type);
      poly.Rotate(angle);
      poly.Translate(p);
      body.push_back(std::move(poly));
    }
    if (!take.IsEmpty()) {
      // Without inner spots the entity's origin spot stands in, which grows to a square of side
      // 100.
      Box in = inner.IsEmpty() ? Box(Flat(GetSpotOffset(d))) : inner;
      const Box t = Grown(take, 50);
      in = Grown(in, 50);
      // The hull around both grown boxes makes one strip that joins the take area to the inner
      // one.
      std::vector<Point> corners;
      for (const Box& b : {t, in}) {
        const FootprintPolygon q = FootprintPolygon::FromBox(b);
        corners.insert(corners.end(), q.points.begin(), q.points.end());
      }
      for (Point& c : corners) c.z = kNoHeight;
      FootprintPolygon poly;
      poly.type = type;
      KOB::ConvexHull(corners.data(), int(corners.size()), poly.points);
      poly.Rotate(angle);
      poly.Translate(p);
      access.push_back(std::move(poly));
    }
  }
}

void Footprint::AddBorder(const TAZ::IClass* c) {
  // A class in both tool lists gets the tree width, as that list is asked first.
  s32 w = ConstInt("BuildingBorder");
  if (c && IsToolTreeClass(c))
    w = ConstInt("PlantTreesBorder");
  else if (c && IsToolDecorationClass(c))
    w = ConstInt("PlaceDecorationBorder");
  // Copying the body keeps the border usable: Overlaps compares bodies only through it.
  if (w == 0) {
    border = body;
    return;
  }
  border.clear();
  for (const FootprintPolygon& poly : body) {
    std::vector<Point> grown;
    // Each corner becomes a square reaching w in all four directions, and the hull of the squares
    // is the grown polygon. With w = 100, a body from 0 to 200 on both axes gets a border from
    // -100 to 300.
    for (const Point& p : poly.points) {
      const s32 x0 = Wrap(s64(p.x) - w), x1 = Wrap(s64(p.x) + w);
      const s32 y0 = Wrap(s64(p.y) - w), y1 = Wrap(s64(p.y) + w);
      grown.push_back(Point(x0, y0, kNoHeight));
      grown.push_back(Point(x1, y0, kNoHeight));
      grown.push_back(Point(x1, y1, kNoHeight));
      grown.push_back(Point(x0, y1, kNoHeight));
    }
    HullInto(grown, border, poly.type);
  }
  NormalizePolygons(border);
}

namespace FootprintCache {
// Must run when entities are loaded anew, because both the templates and the looked-up indices
// come from them.
void Clear() {
  Cache().clear();
  g_Ids.reset();
}
std::size_t Size() { return Cache().size(); }
}  // namespace FootprintCache

}  // namespace ZUN
