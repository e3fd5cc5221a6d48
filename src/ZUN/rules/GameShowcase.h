// The developer layouts behind the showcase natives, for the natives and their tests.
#pragma once
#include <vector>

#include "KOB/crTypes.h"

namespace TAZ {
class Entity;
class GameObject;
class Realm;
}  // namespace TAZ

namespace ZUN {

using KOB::s32;

struct ShowcasePlace {
  s32 x, y, z, orientation;
  s32 colour1, colour2;  // -1 stands for 0xFFFFFFFF
};

// An object of the class on the realm, in the state (-1 keeps its first), placed and tinted at
// once; its constructor scripts are not run. Null when the class makes no object.
TAZ::GameObject* CreateShowcaseObject(const char* className, TAZ::Realm* realm, s32 state,
                                      const ShowcasePlace& at);
// A "Dog" at every spot of the object's current state, turned as the spot.
void PlaceSpotMarkers(TAZ::Realm* realm, TAZ::GameObject* object);
// Twice the mean over the entity's states of the bounding sphere's horizontal centre distance
// plus its radius; 0 without states.
s32 GetEntityLayoutSize(const TAZ::Entity* entity);

// The layouts; placed, when given, receives every object made, in order (markers included).
void PlaceAllEntities(TAZ::Realm* realm, std::vector<TAZ::GameObject*>* placed = nullptr);
void PlaceAllUnits(TAZ::Realm* realm, std::vector<TAZ::GameObject*>* placed = nullptr);
void PlaceTestEntities(TAZ::Realm* realm, std::vector<TAZ::GameObject*>* placed = nullptr);

}  // namespace ZUN
