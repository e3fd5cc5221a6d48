// Footprints: the ground shape of one object as sets of convex polygons in world units (body,
// access room and the grown border), built once per entity from its surfaces, spots, piles, a
// few class statics and the attachments script, then moved to the object's place.
#pragma once
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crGeometry.h"

namespace TAZ {
class Entity;
class IClass;
}  // namespace TAZ

namespace ZUN {

using KOB::s32;

struct PlacementRequest;

extern KOB::Debug::Category g_CatConstruction;  // "Construction"

struct FootprintPolygon {
  enum Type : s32 {
    kOrdinary = -1,
    kResourcePile = 2,
    kConstructionPile = 3,
    kUnitBox = 4,
    kAttachedPile = 5,
  };
  s32 type = kOrdinary;
  // Corners of a convex polygon in hull order (for a box: (x0,y0), (x0,y1), (x1,y1), (x1,y0));
  // the grid rasteriser relies on that order.
  std::vector<KOB::Point> points;

  // The box as a polygon; a single point becomes a triangle two units wide.
  static FootprintPolygon FromBox(const KOB::Box& box, s32 type = kOrdinary);
  void Scale(s32 percent);
  void Rotate(s32 degrees);
  void Translate(const KOB::Point& p);
  // Grows the box by the unit cell of every corner.
  void AddToBox(KOB::Box& box) const;
  KOB::Box BoundingBox() const;
};
using PolygonSet = std::vector<FootprintPolygon>;

// Drops repeated corners and a closing corner equal to the first; a two-corner polygon becomes a
// thin triangle one unit wide, a one-corner (or empty) polygon a triangle two units wide.
void NormalizePolygons(PolygonSet& set);

class Footprint {
 public:
  Footprint() = default;
  // The request's footprint at its place; withBorder decides only whether the box covers the
  // border set. Templates come from the cache, built on first use per entity.
  Footprint(const PlacementRequest& request, bool withBorder);

  // The untransformed footprint of an entity for the request's class.
  void BuildTemplate(const PlacementRequest& request, const KOB::Atom& entityName);
  void Transform(const KOB::Point& position, s32 orientation, s32 scale);
  // Own border against the other's body, own body against its access, own access against its
  // body; with pilesIgnored the other's construction piles (type 3) take no part.
  bool Overlaps(const Footprint& other, bool pilesIgnored) const;
  // The union of the bounding boxes of body, access and (withBorder) border; empty when none.
  KOB::Box ComputeBox(bool withBorder) const;
  void Reset();

  KOB::Box box{{0, 0, KOB::kNoHeight}, {0, 0, KOB::kNoHeight}};
  PolygonSet body;
  PolygonSet access;
  PolygonSet border;

 private:
  void AddCorridors(const TAZ::Entity* d, s32 fromType, s32 toType);
  void AddSquares(const TAZ::Entity* d, s32 spotType, s32 side);
  void AddScriptAttachments(const TAZ::IClass* c, const TAZ::Entity* d, const PlacementRequest& r);
  void AddAttachedFootprints(const TAZ::Entity* d, s32 spotType,
                             const std::vector<TAZ::IClass*>& classes, const PlacementRequest& r);
  void AddPiles(const TAZ::Entity* d);
  void AddPileAreas(const TAZ::Entity* d, s32 spotType, const std::vector<TAZ::IClass*>& classes,
                    s32 type);
  void AddBorder(const TAZ::IClass* c);
};

// Whether any polygon of a overlaps any of b (b's construction piles skipped with pilesIgnored).
bool SetsOverlap(const PolygonSet& a, const PolygonSet& b, bool pilesIgnored);

// The first origin spot of the entity's idle state, or (0, 0) with no height.
KOB::Point GetSpotOffset(const TAZ::Entity* entity);

// The templates kept per entity name for the program's lifetime.
namespace FootprintCache {
// Forgets every template and the spot and state ids (entities or classes loaded anew).
void Clear();
std::size_t Size();
}  // namespace FootprintCache

}  // namespace ZUN
