// The record every construction operation passes around: one object to be placed, or one already
// on a map, with the reason and the conflicts of the last test made on it.
#pragma once
#include <string>

#include "KOB/crAtom.h"
#include "KOB/crGeometry.h"
#include "TAZ/geObjList.h"

namespace TAZ {
class GameObject;
class Realm;
}  // namespace TAZ

namespace ZUN {

using KOB::s32;
using KOB::u32;

struct PlacementRequest {
  PlacementRequest() = default;
  PlacementRequest(const KOB::Atom& cls, const KOB::Point& pos, s32 ori = 0, s32 sc = 100,
                   TAZ::Realm* r = nullptr)
      : className(cls), realm(r), position(pos), orientation(ori), scale(sc) {}
  // Copies both names, the numbers, both lists (by entries) and the text.
  PlacementRequest(const PlacementRequest& o) { *this = o; }
  PlacementRequest& operator=(const PlacementRequest& o);

  // Class, realm, visual position, orientation and scale of an object on a map; the entity is its
  // class's, or for a "Shapeshifter" with a "current_entity" the one that names.
  static PlacementRequest FromObject(TAZ::GameObject* object);
  // The request's realm, else the current session's; null without either.
  TAZ::Realm* GetRealm() const;

  KOB::Atom className = KOB::Atom::Null();
  KOB::Atom entity = KOB::Atom::Null();
  TAZ::Realm* realm = nullptr;
  KOB::Point position{0, 0, KOB::kNoHeight};
  s32 orientation = 0;
  s32 scale = 100;
  TAZ::ObjList parts;
  std::string reason;
  TAZ::ObjList conflicts;

  // The placement check of the construction tool (the data script "PlaceBuildingVerify").
  static bool Verify(PlacementRequest& request);
  // Verify, then each live part with a "current_class" as a request of its own.
  static bool VerifyWithParts(PlacementRequest& request);
  // Runs "PlaceBuildingFindPlaceholder" for the pointer request into the placement: above 0 the
  // adjusted placement is accepted, 0 refused, below 0 there is no placeholder.
  static s32 FindPlaceholder(PlacementRequest& pointer, PlacementRequest& placement);
  // Probes around an invalid (or, with state true, a valid) position and moves the request to
  // the boundary where the verdict changes.
  static bool FindNearestValid(PlacementRequest& request, bool state);
  // Bisects from F (valid) towards T (invalid); the result also becomes the request position.
  static KOB::Point Bisect(PlacementRequest& request, const KOB::Point& from,
                           const KOB::Point& to);
};

// The point clamped into the current realm's playable box, its z the higher of ground and water.
KOB::Point ClampToPlayableGround(const KOB::Point& p);

// Copies the entries of one list into another, replacing what it held.
void CopyObjList(const TAZ::ObjList& from, TAZ::ObjList& to);

}  // namespace ZUN
