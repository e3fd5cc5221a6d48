// The workers' prestige bonuses: "Data/PrestigeBonuses.xml" read into one global table.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "KOB/crTypes.h"

namespace ZUN {

using KOB::s32;

class PrestigeBonuses {
 public:
  // Replaces the global table by a new one read from the path; a missing or broken file is
  // logged and leaves what was read before the failure (nothing for a missing file).
  static void Load(const char* path);
  static void Free();
  // Null before Load and after Free.
  static PrestigeBonuses* GetTable();

  void Init(const char* path);
  // (numerator, denumerator) of the worker class; (-1, -1) when it has no entry.
  std::pair<s32, s32> Get(const char* workerClass) const;
  std::size_t GetCount() const { return m_Bonuses.size(); }

 private:
  friend class PrestigeBonusesXmlReader;
  std::map<std::string, std::pair<s32, s32>> m_Bonuses;  // by class name, byte order
};

}  // namespace ZUN
