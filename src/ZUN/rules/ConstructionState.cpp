// The construction tool's program-wide modes, class lists and search cache.
#include "ZUN/rules/ConstructionState.h"

#include <algorithm>


namespace ZUN {

// Each accessor's static is built on its first call, so start-up code elsewhere can use it
// whatever the initialization order; callers get the one shared object and change it in place.
ConstructionModes& GetConstructionModes() {
  static ConstructionModes modes;
  return modes;
}

TAZ::ClassList& GetToolTreeClasses() {
  static TAZ::ClassList list;
  return list;
}
TAZ::ClassList& GetToolDecorationClasses() {
  static TAZ::ClassList list;
  return list;
}

namespace {
// Compares pointers, so a class derived from a listed one does not count, and an empty list
// matches nothing.
bool Listed(const TAZ::ClassList& list, const TAZ::IClass* cls) {
  return std::find(list.begin(), list.end(), cls) != list.end();
}
bool g_SearchCacheOn = false;
}  // namespace

bool IsToolTreeClass(const TAZ::IClass* cls) { return Listed(GetToolTreeClasses(), cls); }
bool IsToolDecorationClass(const TAZ::IClass* cls) {
  return Listed(GetToolDecorationClasses(), cls);
}

namespace SearchCache {
std::deque<TAZ::Handle>& List() {
  static std::deque<TAZ::Handle> list;
  return list;
}
bool IsOn() { return g_SearchCacheOn; }
void SetOn(bool on) { g_SearchCacheOn = on; }
}  // namespace SearchCache

}  // namespace ZUN
