// The reader of entity files: what one "*.ent.xml" describes, before it becomes an entity.
#pragma once
#include <string>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/crTypes.h"

namespace TAZ {

using KOB::s32;
using KOB::u32;

struct EntitySpotDesc {
  std::string name;  // capital first letter, the rest lower case
  std::string bone;  // as written
  KOB::Point pos{0, 0, KOB::kNoHeight};
  s32 angle = 0;
  float rot[4] = {1, 0, 0, 0};  // axis x, y, z and angle in degrees
  s32 scale = 100;
};

struct EntitySurfaceDesc {
  std::vector<KOB::Point> points;
  s32 type = 0;
  bool typed = false;  // a "surf" without a type adds nothing
  std::string name;
};

struct EntityStateDesc {
  std::string name, mesh, anim, material;
  bool noShadow = false;
  s32 stepLength = 0;
  s32 animDuration = 0;
  s32 actionMoment = -1;
  s32 sphere[4] = {};
  KOB::Point boxMin{0, 0, 0}, boxMax{0, 0, 0};
  std::vector<EntitySpotDesc> spots;
  std::vector<EntitySurfaceDesc> surfaces;
  u32 surfaceHash[5] = {};
};

struct EntityDesc {
  std::string path, authors;
  EntityStateDesc defaultState;
  std::vector<EntityStateDesc> states;
};

enum class EntityRead { kOk, kMissing, kMalformed };
// Reads one entity file through the global file system; out is only filled when the whole file
// was read. For a file that cannot be read or is not well-formed, error tells where and why.
EntityRead ReadEntityFile(const char* path, EntityDesc& out, std::string& error);

// The attribute readers, exposed for tests.
s32 ParseSurfaceType(const char* text);  // -1 for an empty or absent type
s32 ParseSpotScale(const char* text);    // null: 100
void ParseSurfacePoints(const char* text, std::vector<KOB::Point>& out);
std::string SpotTypeName(const char* text);  // "ENTEREXIT" -> "Enterexit"

}  // namespace TAZ
