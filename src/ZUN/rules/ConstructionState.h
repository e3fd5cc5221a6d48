// What the construction tool holds program-wide and the placement rules read: its tree and
// decoration modes and class lists, and the search cache of the position search.
#pragma once
#include "TAZ/geClass.h"

#include <deque>

#include "TAZ/geHandle.h"

namespace ZUN {

struct ConstructionModes {
  bool plantTrees = false;
  bool placeDecorations = false;
  bool Any() const { return plantTrees || placeDecorations; }
};
ConstructionModes& GetConstructionModes();

// The tool's tree and decoration classes (empty until the tool fills them).
TAZ::ClassList& GetToolTreeClasses();
TAZ::ClassList& GetToolDecorationClasses();
// Whether the class object itself is listed.
bool IsToolTreeClass(const TAZ::IClass* cls);
bool IsToolDecorationClass(const TAZ::IClass* cls);

// While on, every placement test looks at the cached objects instead of the map.
namespace SearchCache {
// The cached handles; placement tests visit a copy of them.
std::deque<TAZ::Handle>& List();
bool IsOn();
void SetOn(bool on);
}  // namespace SearchCache

}  // namespace ZUN
