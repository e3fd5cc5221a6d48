// The citizens' needs: "Data/Needs.xml" read into one global table, with the lookups and the
// ranking of a unit's needs that the game's natives rest on.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KOB/crTypes.h"

namespace KOB {
class Atom;
class IXmlReader;
}
namespace TAZ {
class GameObject;
}

namespace ZUN {

using KOB::s32;

// Prints a rule-data reading error on the game's console ("Rules" log category, echoed).
void PrintRuleError(const std::string& text);

// Reads a rule file through the reader. A file that cannot be opened or parsed is logged on
// "Debug" as "the WHAT xml file" and leaves what the reader took so far.
void ParseRuleFile(const char* path, KOB::IXmlReader& reader, const char* what);

struct NeedTexts {
  std::string classList;  // building class names joined by ',' without blanks, each once
  std::string display;
  std::string unhappy;
  std::string protest;
  std::string peopleNeed;
  std::string resolver;
};

struct BuildingNeed {
  s32 resource = 0;
  s32 amount = 0;
  s32 waitTime = 0;
  std::string fulfilling;
  std::string goingTo;
  std::string waitingOnQueue;
};

class Needs {
 public:
  // Needs are numbered 0 .. kNeedCount - 1: one enabled flag each. Elements naming another
  // number are refused while reading, so every stored need indexes the flags.
  static constexpr s32 kNeedCount = 100;
  // Upper bounds of "max-city-levels" and "max-unit-types": the table holds levels x types
  // lists, and a file asking for more is taken as damaged rather than allocated.
  static constexpr s32 kMaxCityLevels = 64;
  static constexpr s32 kMaxUnitTypes = 256;

  struct Entry {
    s32 need;
    float weight;
  };
  using NeedList = std::vector<Entry>;

  Needs();

  // Replaces the global table by a new one read from the path. Errors are logged; the new table
  // keeps what was read before them.
  static void Load(const char* path);
  static void Free();
  // Null before Load and after Free.
  static Needs* Get();

  // Reads one file into this table (see Load).
  void Init(const char* path);

  bool IsNeedEnabled(s32 need) const;  // false outside 0 .. kNeedCount - 1
  void EnableNeed(s32 need, bool enable);  // ignored outside 0 .. kNeedCount - 1
  void EnableAllNeeds(bool enable);

  const NeedTexts* FindNeedTexts(s32 need) const;
  s32 GetNeedTicks(s32 need) const;
  // The record of the class, else of its parents depth first in their order; null when none.
  const BuildingNeed* FindBuildingNeed(s32 need, const char* className) const;

  // The needs of a unit type at a city level; null outside the table.
  const NeedList* GetNeedList(s32 level, s32 type) const;
  s32 GetLevelCount() const { return s32(m_Levels.size()); }

  void ResetOldNeeds(TAZ::GameObject* unit) const;
  s32 GetNeedWeight(TAZ::GameObject* unit, s32 level, s32 need) const;
  // Ranks the unit's enabled needs at game time now into its int array "needs".
  void PickNeed(TAZ::GameObject* unit, s32 now) const;

 private:
  friend class NeedsXmlReader;
  const NeedList* UnitNeedList(TAZ::GameObject* unit) const;
  void AddToClassList(s32 need, const std::string& building);
  const BuildingNeed* FindBuildingNeedIn(const std::string& className, s32 need,
                                         int depth) const;

  std::vector<std::vector<NeedList>> m_Levels;
  std::map<s32, NeedTexts> m_Texts;
  std::map<s32, s32> m_Ticks;
  std::map<std::pair<std::string, s32>, BuildingNeed> m_BuildingNeeds;
  std::array<bool, kNeedCount> m_Enabled;
};

}  // namespace ZUN
