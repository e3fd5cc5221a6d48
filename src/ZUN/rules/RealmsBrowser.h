// Two small data readers: the proper names that scripts name citizens, titles and houses with
// ("Data/Names.xml"), and a world's list of realms ("realms.xml").
#pragma once
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crTypes.h"

namespace ZUN {

using KOB::s32;

// Seven lists of texts, by type number kFirstType .. kFirstType + kListCount - 1.
class ProperNames {
 public:
  static constexpr s32 kFirstType = 50000;
  static constexpr s32 kListCount = 7;

  // Appends the file's names to the lists; a missing or broken file is ignored silently and
  // the lists keep what was read.
  static void Load(const char* path);
  static void Done() {}
  // Empties every list (tests, a restart).
  static void Clear();
  // 0 for a type number that names no list.
  static s32 GetCount(s32 type);
  // Empty for a type number that names no list or an index outside its list.
  static const std::string& GetName(s32 type, s32 index);
};

struct RealmEntry {
  KOB::Atom id;
  std::string folder;  // the realm's folder path
  std::string description;
};

class RealmsList {
 public:
  void Reset() {
    m_Current = 0;
    m_Loaded = 1;
  }
  void Clear() {
    m_Entries.clear();
    m_Loaded = 0;
    m_Current = 0;
  }
  // Appends the realms of the file and selects the default realm it names; false (logged on
  // "realms_browser") when the file is missing or cannot be read or parsed. Entries read before
  // a failure stay.
  bool Load(const char* path);

  const std::vector<RealmEntry>& GetRealms() const { return m_Entries; }
  const RealmEntry* GetCurrent() const {
    return m_Current >= 0 && std::size_t(m_Current) < m_Entries.size()
               ? &m_Entries[std::size_t(m_Current)]
               : nullptr;
  }
  const RealmEntry* FindById(const KOB::Atom& id) const;
  s32 GetCurrentIndex() const { return m_Current; }
  bool IsLoaded() const { return m_Loaded != 0; }

 private:
  friend class CBReader;
  s32 m_Loaded = 0;
  std::vector<RealmEntry> m_Entries;
  s32 m_Current = 0;
};

}  // namespace ZUN
