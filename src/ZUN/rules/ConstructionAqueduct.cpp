// The aqueduct mode of the construction tool: a span from an existing well towards the pointer,
// snapped to eight directions, its one height window over the ground, its preview pieces, and the
// links made when the new well is placed.
#include <algorithm>
#include <cmath>
#include <optional>

#include "KOB/crMath.h"
#include "KOB/loc.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInt.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/Footprint.h"

namespace ZUN {

using KOB::Atom;
using KOB::Point;
using TAZ::GameObject;

namespace {

AqueductTuning g_Tuning;
// The end that was last previewed and, below, its verdict. UpdateAqueduct reuses them while the
// snapped end keeps its x and y.
std::optional<Point> g_CachedEnd;
bool g_CachedVerdict = false;

void ReadInt(const char* name, s32 fallback, s32& out) {
  if (!TAZ::LookupConstInt(Atom(name), out)) out = fallback;
}

const TAZ::Terrain* CurrentTerrain() {
  TAZ::Realm* realm = PlacementRequest().GetRealm();
  return realm ? realm->GetTerrain() : nullptr;
}

s32 GroundAt(const Point& p) {
  const TAZ::Terrain* t = CurrentTerrain();
  return t && t->GetHeights() ? t->GetHeight(p) : 0;
}

// Where water stands above the ground, its surface counts. AqueductHeights uses this for the new
// well, whereas the segments are measured against the bare ground.
s32 GroundOrWaterAt(const Point& p) {
  const TAZ::Terrain* t = CurrentTerrain();
  if (!t || !t->GetHeights()) return 0;
  return std::max(t->GetHeight(p), t->GetWaterHeight(p));
}

// The sine and cosine are scaled by 4096. The product needs 64 bits: a distance of 600000, which
// five segments reach at the largest spacings, times 4096 is already beyond 32 bits.
Point AlongRaw(const Point& w, s32 d, s32 distance) {
  const KOB::s64 dx = KOB::s64(distance) * KOB::Cos(d) / 4096;
  const KOB::s64 dy = KOB::s64(distance) * KOB::Sin(d) / 4096;
  return Point(s32(KOB::s64(w.x) + dx), s32(KOB::s64(w.y) + dy));
}
Point Along(const Point& w, s32 d, s32 distance) {
  return ClampToPlayableGround(AlongRaw(w, d, distance));
}
// Distance from the old well to the new one: one wellSpacing at each end and n - 1 gaps between
// segments. With a segment spacing of 1000 and a well spacing of 500, four segments give 3000 +
// 1000 = 4000.
s32 EndDistance(s32 n) {
  return s32(KOB::s64(g_Tuning.segmentSpacing) * (n - 1) + 2 * KOB::s64(g_Tuning.wellSpacing));
}

// The class a part previews.
bool PreviewsKindOf(GameObject* o, const char* kind) {
  const char* cls = o->GetClassInstance().GetMemberString(Atom("current_class"));
  const TAZ::IClass* c = cls ? TAZ::FindClass(Atom(cls)) : nullptr;
  return c && c->IsKindOfName(Atom(kind));
}

// A preview of the class standing at p, turned to angle at once, with the scale; null without
// the class.
GameObject* StandPreview(const char* cls, const Point& p, s32 angle, s32 scale) {
  GameObject* o = GameObject::FromHandle(CreateClassPreview(cls));
  if (!o) return nullptr;
  o->SetPos(p);
  o->SetOrientation(angle, GameObject::GetTime(), 0);
  o->SetScale(scale);
  return o;
}

// The first spot of the type in the object's idle state; -1 without one.
s32 FirstSpot(const GameObject* o, s32 type) {
  const TAZ::Entity* e = o->GetEntity();
  if (!e || type < 0) return -1;
  s32 first = 0, end = 0;
  e->GetSpotRange(TAZ::GetIdleStateIndex(), type, first, end);
  return first >= 0 && first < end ? first : -1;
}

GameObject* AttachAt(GameObject* parent, const char* cls, s32 spotType) {
  // The spot is looked up before the child is created, so no preview is left unattached for want
  // of a spot.
  const s32 spot = FirstSpot(parent, spotType);
  if (spot < 0) return nullptr;
  GameObject* child = GameObject::FromHandle(CreateClassPreview(cls));
  if (child) parent->Attach(child, spot, false);
  return child;
}

void Append(TAZ::ObjList& list, const GameObject* o) {
  if (o) list.Handles().push_back(TAZ::Handle{o->GetHandle()});
}

}  // namespace

// Measures the straight distance from the class's origin to its first spot of the type, in the
// idle state: an offset of (30, 40, 0) gives 50. A missing class, entity, spot type, spot or
// origin height gives 1000.
s32 AqueductSpacing(const char* className, const char* spotType) {
  const TAZ::IClass* cls = TAZ::FindClass(Atom(className));
  const TAZ::Entity* e = cls ? TAZ::GetClassEntity(cls) : nullptr;
  if (!e) return 1000;
  const s32 type = TAZ::GetSpotTypeId(spotType);
  if (type < 0) return 1000;
  s32 first = 0, end = 0;
  e->GetSpotRange(TAZ::GetIdleStateIndex(), type, first, end);
  const Point origin = GetSpotOffset(e);
  if (first < 0 || first >= end || origin.z == KOB::kNoHeight) return 1000;
  const Point s = e->GetSpotPos(first);
  const double dx = double(s.x) - origin.x, dy = double(s.y) - origin.y,
               dz = double(s.z) - origin.z;
  const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The lower limit of 1 matters because UpdateAqueduct divides by the segment spacing.
  return s32(std::clamp(len, 1.0, 100000.0));
}

// Must run once the aqueduct classes can be found, since both spacings are measured on their
// entities and otherwise become 1000. Constants that are not defined take the fallbacks given
// here.
void ReadConstructionTuning() {
  AqueductTuning& t = g_Tuning;
  ReadInt("MinAqueductSegments", 2, t.minSegments);
  ReadInt("MaxAqueductSegments", 5, t.maxSegments);
  ReadInt("AqueductSegmentsMinZ", -1000, t.segmentsMinZ);
  ReadInt("AqueductSegmentsMaxZ", 0, t.segmentsMaxZ);
  ReadInt("AqueductSegmentsZChangeType", -700, t.segmentsZChangeType);
  ReadInt("AqueductWellMinZ", -1000, t.wellMinZ);
  ReadInt("AqueductWellMaxZ", 0, t.wellMaxZ);
  ReadInt("WellSegmentMinOffsetZ", -200, t.wellSegmentMinOffsetZ);
  ReadInt("WellSegmentMaxOffsetZ", 0, t.wellSegmentMaxOffsetZ);
  ReadInt("SegmentWellMinOffsetZ", -200, t.segmentWellMinOffsetZ);
  ReadInt("SegmentWellMaxOffsetZ", 0, t.segmentWellMaxOffsetZ);
  t.segmentSpacing = AqueductSpacing("AqueductSegment1", "Previous");
  t.wellSpacing = AqueductSpacing("AqueductWell", "Previous01");
}

const AqueductTuning& GetAqueductTuning() { return g_Tuning; }

// Segments count from 0, and the first stands one wellSpacing from the well. The result is clamped
// to the playable ground.
Point AqueductSegmentPos(const Point& w, s32 d, s32 i) {
  const AqueductTuning& t = g_Tuning;
  return Along(w, d, s32(KOB::s64(t.segmentSpacing) * i + t.wellSpacing));
}

Point AqueductEndPos(const Point& w, s32 d, s32 n) { return Along(w, d, EndDistance(n)); }

// The list also holds other pieces, such as the overflow and the well, so the class of each live
// part is checked.
s32 AqueductSegmentCount(TAZ::ObjList& parts) {
  s32 n = 0;
  parts.ForEachLive([&](GameObject* o) { n += PreviewsKindOf(o, "AqueductSegment") ? 1 : 0; });
  return n;
}

// Snaps the span to a direction and a segment count, sets placement.position to its end, then
// rebuilds and verifies the pieces if that end has moved. The result is whether the aqueduct may
// be placed.
bool ConstructionCursor::UpdateAqueduct(const Point&) {
  const AqueductTuning& t = g_Tuning;
  DestroyPreview();
  GameObject* start = GameObject::FromHandle(well.value);
  if (!start) return false;
  const Point w = start->GetPosAt(GameObject::GetTime());
  const Point p = pointer.position;
  const s32 angle = w.AngleTo(p);
  // In three dimensions when both the well and the pointer have a height.
  const KOB::s64 len = (p - w).Len();
  const s32 s = t.segmentSpacing, ws = t.wellSpacing;
  // Inverts EndDistance, rounded to the nearest whole segment. With spacings of 1000 and 500, a
  // length of 3600 gives (500 + 3600 - 1000) / 1000 + 1 = 4, and 3400 gives 3.
  const KOB::s64 n = (KOB::s64(s) / 2 + len - 2 * KOB::s64(ws)) / s + 1;
  // Rounds to the nearest multiple of 45 degrees: 67 becomes 45 and 68 becomes 90.
  const s32 d = (angle + 22) / 45 * 45;
  // The limits are applied in 64 bits, before the count is narrowed.
  s32 count = n < t.minSegments ? t.minSegments : s32(std::min<KOB::s64>(n, t.maxSegments));
  if (count >= t.minSegments) {
    for (;;) {
      // The end as laid out, before clamping: a span that would leave the box loses segments.
      const Point e = AlongRaw(w, d, EndDistance(count));
      const Point c = ClampToPlayableGround(e);
      // Clamping that moves the end would bend the span off its direction, so only an end that
      // stays unchanged is accepted.
      if (c.x == e.x && c.y == e.y) {
        placement.position = c;
        break;
      }
      if (--count < t.minSegments) break;
    }
  }
  // Small pointer movements often snap to the same end, and then the standing pieces and verdict
  // are kept. An empty parts list forces a rebuild.
  if (parts.Size() != 0 && g_CachedEnd && g_CachedEnd->x == placement.position.x &&
      g_CachedEnd->y == placement.position.y)
    return g_CachedVerdict;
  g_CachedEnd = placement.position;
  std::string reason;
  const bool ok = PreviewAqueduct(count, d, reason);
  // The new pieces must be in placement before it is verified together with its parts.
  CopyObjList(parts, placement.parts);
  g_CachedVerdict = PlacementRequest::VerifyWithParts(placement);
  // A height failure overrules the verification. It is applied afterwards so that its reason is
  // the one left in placement.
  if (!ok) {
    g_CachedVerdict = false;
    if (reason.empty())
      KOB::Translate(placement.reason, "[[56][Cannot place an aqueduct here][]]");
    else
      placement.reason = reason;
  }
  return g_CachedVerdict;
}

// Looks for one height shared by all segments by intersecting the ranges allowed by the old well,
// the new well and the ground under each segment. With the fallback constants, an old well at 5000
// and ground of 4900 at the end, the range is 4800 to 4900; a segment over ground at 4850 lowers
// the top to 4850.
bool ConstructionCursor::AqueductHeights(s32 n, s32 d, s32& top, s32& wellHeight,
                                         std::string& reason) {
  const AqueductTuning& t = g_Tuning;
  GameObject* start = GameObject::FromHandle(well.value);
  const Point w = start ? start->GetPosAt(GameObject::GetTime()) : placement.position;
  const s32 h = w.z == KOB::kNoHeight ? 0 : w.z;
  const s32 g = GroundOrWaterAt(placement.position);
  const s32 wellLow = g + t.wellMinZ, wellHigh = g + t.wellMaxZ;
  // Subtracting the offsets turns the new well's range into one for the segments, such that a well
  // at either offset from them still lies between wellLow and wellHigh.
  const s32 startLow = std::max(h + t.wellSegmentMinOffsetZ, wellLow - t.segmentWellMinOffsetZ);
  const s32 startHigh =
      std::min(h + t.wellSegmentMaxOffsetZ, wellHigh - t.segmentWellMaxOffsetZ);
  s32 low = startLow, high = startHigh;
  for (s32 i = 0; i < n; ++i) {
    const s32 f = GroundAt(AqueductSegmentPos(w, d, i));
    low = std::max(low, f + t.segmentsMinZ);
    high = std::min(high, f + t.segmentsMaxZ);
  }
  // The highest allowed height is taken. It is set on failure too, because PreviewAqueduct still
  // shows the pieces then.
  top = high;
  wellHeight = wellLow;
  // The well goes as high as the offset from the segments and its own upper limit allow; if that
  // would fall below its range, it stays at wellLow.
  if (high + t.segmentWellMaxOffsetZ >= wellLow)
    wellHeight = std::min(wellHigh, high + t.segmentWellMaxOffsetZ);
  if (high >= low) return true;
  // Insufficient height is reported only when the two wells alone rule out a common height and no
  // segment narrowed the range further. For example, an old well at 0 and end ground at 2000 give
  // a low of 1200 and a high of 0. Other failures are blamed on the terrain.
  if (h + t.wellSegmentMinOffsetZ < low && startHigh < startLow && high == startHigh &&
      low == startLow)
    KOB::Translate(reason, "[[54][Insufficient height to build aqueduct][]]");
  else
    KOB::Translate(reason,
                   "[[55][Terrain too rugged to allow the construction of an Aqueduct][]]");
  return false;
}

// Replaces the preview pieces with a new set. Pieces are built even when the heights fail, so the
// player still sees the span; the result only tells whether the heights fit.
bool ConstructionCursor::PreviewAqueduct(s32 n, s32 d, std::string& reason) {
  const AqueductTuning& t = g_Tuning;
  for (const TAZ::Handle& h : parts.Handles())
    if (GameObject* o = GameObject::FromHandle(h.value)) TAZ::DestroyObject(o);
  parts.Handles().clear();
  // The old pieces are already gone here, so a span that is too short shows nothing.
  if (n < t.minSegments) return false;
  s32 top = 0, wellHeight = 0;
  const bool ok = AqueductHeights(n, d, top, wellHeight, reason);
  GameObject* start = GameObject::FromHandle(well.value);
  const Point w = start ? start->GetPosAt(GameObject::GetTime()) : placement.position;
  const s32 origin = TAZ::GetOriginSpotType();
  const s32 turned = d + 90;
  for (s32 i = 0; i < n; ++i) {
    const Point s = AqueductSegmentPos(w, d, i);
    const s32 g = GroundAt(s);
    // When a common height was found this is simply top. Otherwise each segment is held within the
    // limits over its own ground, so the pieces may stand at different heights.
    const s32 z = top < g + t.segmentsMinZ ? g + t.segmentsMinZ : std::min(top, g + t.segmentsMaxZ);
    // With the fallback of -700, a segment 800 below the ground is AqueductSegment1 and one
    // exactly 700 below is AqueductSegment2.
    const char* segClass = z - g < t.segmentsZChangeType ? "AqueductSegment1" : "AqueductSegment2";
    const TAZ::IClass* cls = TAZ::FindClass(Atom(segClass));
    if (!cls) continue;
    GameObject* seg = StandPreview(segClass, Point(s.x, s.y, z), turned, placement.scale);
    if (!seg) continue;
    Append(parts, seg);
    // The base stands on the ground under the segment, not at the segment's height.
    const std::string& base = cls->GetStaticString(Atom("segment_base_class"));
    if (!base.empty())
      Append(parts, StandPreview(base.c_str(), Point(s.x, s.y, g), turned, placement.scale));
    // The water is not added to parts, so LinkAqueduct runs no script for it.
    AttachAt(seg, "AqueductSegmentWater", origin);
    if (i == 0) Append(parts, AttachAt(seg, "AqueductOverflow", origin));
    // The last segment carries the spout and, where its class names an effect and the entity has
    // the spot, the waterfall. A span of one segment gets both overflow and spout.
    if (i == n - 1) {
      Append(parts, AttachAt(seg, "AqueductSpout", origin));
      const std::string& fall = cls->GetStaticString(Atom("segment_waterfall_class"));
      const s32 spot = FirstSpot(seg, TAZ::GetSpotTypeId("Aqueductwaterfall"));
      if (!fall.empty() && spot >= 0)
        if (GameObject* fx = GameObject::FromHandle(
                TAZ::CreateParSystemObject(seg->GetRealm(), fall.c_str())))
          seg->Attach(fx, spot, false);
    }
  }
  if (GameObject* wp = StandPreview("AqueductWell",
                                    Point(placement.position.x, placement.position.y, wellHeight),
                                    turned, placement.scale)) {
    Append(parts, wp);
    AttachAt(wp, "AqueductWellWater", origin);
  }
  return ok;
}

// Ties the newly placed well, which must not be null, to the old well's parent in both directions,
// then runs the placement script once for each preview piece.
void ConstructionCursor::LinkAqueduct(GameObject* made) {
  GameObject* start = GameObject::FromHandle(well.value);
  if (start)
    if (GameObject* parent = start->GetClassInstance().GetMemberObject(Atom("parent"))) {
      if (TAZ::ObjList* next = parent->GetClassInstance().GetMemberObjList(Atom("next_objects")))
        next->Handles().push_back(TAZ::Handle{made->GetHandle()});
      made->GetClassInstance().SetMemberObject(Atom("scaffolding_parent_object"), parent);
    }
  const KOB::u8* code =
      TAZSC::ScriptCache::Get(Atom("Data/Scripts/Functions/PlaceScaffoldingObject.vqs"), false);
  // The links made above remain even when there is no script to run.
  if (!code) return;
  TAZ::Realm* realm = placement.GetRealm();
  // The script may change the world: the parts are visited from a copy of their handles.
  const std::vector<TAZ::Handle> pieces(parts.Handles().begin(), parts.Handles().end());
  for (const TAZ::Handle& h : pieces) {
    GameObject* part = GameObject::FromHandle(h.value);
    // An earlier script call may have removed this piece.
    if (!part) continue;
    const char* cls = part->GetClassInstance().GetMemberString(Atom("current_class"));
    if (!cls) continue;
    const Point pos = part->GetPos();
    TAZSC::ArgPacker args;
    // The arguments must keep the order the script expects: realm, 0, new well, 0, class,
    // position, orientation, scale.
    args.Object(realm ? realm->GetHandle() : 0).Int(0).Object(made->GetHandle()).Int(0);
    args.String(TAZSC::ScriptString::New(cls)).Point(pos.x, pos.y, pos.z);
    args.Int(part->GetOrientation()).Int(part->GetScale());
    TAZSC::ScriptCall call;
    call.Run(code, args);
  }
}

}  // namespace ZUN
