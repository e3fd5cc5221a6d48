// Player profiles: one folder per player under "AppData/Users/" with its "user.ini", the current
// one named by "AppData/Users/current.ini" and mounted as "AppData/CurrentUser", and the country
// table of "Data/Countries.ini". Main thread only.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crTypes.h"

namespace ZUN {

class UserProfile {
 public:
  static constexpr KOB::u32 kSeedCount = 25;

  // A fresh profile: the untranslated "No name" text translated, an unknown country, no folder,
  // and a uid and seeds drawn from a generator seeded with a new 128-bit random value.
  UserProfile();

  // Reads folder + "/user.ini"; missing keys (or a missing file) read as empty texts and zeros.
  void Load(const std::string& folder);
  // Sets the folder, creates it with its parents and writes "user.ini" into it. The file is
  // replaced only once the new one is complete; false (logged) when it could not be written, the
  // old file then being left as it was.
  bool Save(const std::string& folder);

  // The stored number, 0 for an index beyond the list.
  KOB::s32 GetSeed(KOB::u32 index) const;
  // Replaces the number with one of the unsaved random generator (for an index in the list),
  // then saves the profile into its folder either way.
  bool RenewSeed(KOB::u32 index);

  const std::string& GetFolder() const { return m_Folder; }
  const std::string& GetUid() const { return m_Uid; }
  const std::string& GetName() const { return m_Name; }
  const std::string& GetCountry() const { return m_Country; }
  void SetName(const std::string& name) { m_Name = name; }
  void SetCountry(const std::string& country) { m_Country = country; }

 private:
  std::string m_Folder;  // e.g. "AppData/Users/3", no trailing '/'
  KOB::s32 m_Seeds[kSeedCount] = {};
  std::string m_Uid;  // 19 decimal digits
  std::string m_Name;
  std::string m_Country;
};

class UserProfiles {
 public:
  // The one list of the process.
  static UserProfiles& Instance();

  // Builds the list from "AppData/Users/" (creating a first profile when there is none), picks
  // the current one from "current.ini" and mounts its folder.
  void Load();
  // Reads the country table of "Data/Countries.ini"; a missing file leaves it empty.
  void LoadCountries();

  KOB::u32 GetCount() const { return KOB::u32(m_Profiles.size()); }
  // Null beyond the list.
  UserProfile* Get(KOB::u32 index) const;
  // Null when the current index lies beyond the list.
  UserProfile* GetCurrent() const { return Get(m_Current); }
  // Makes the profile current, names it in "current.ini" and mounts it; nothing for an index
  // beyond the list.
  void SetCurrent(KOB::u32 index);
  // Creates and saves a new profile in the next free numbered folder and makes it current.
  void Create();
  // Deletes the profile's folder and record. The current profile stays the same record where it
  // can (index 0 when it was the one deleted); "current.ini" and the mount do not change.
  void Delete(KOB::u32 index);

  KOB::u32 GetCountryCount() const { return KOB::u32(m_Countries.size()); }
  // Empty beyond the list.
  std::string GetCountryName(KOB::u32 index) const;
  // The country's picture file; empty for an unknown name.
  std::string LookupCountry(const std::string& name) const;

  // (Re)mounts "AppData/CurrentUser" over the current profile's folder in the dispatch layer of
  // the root; without a current profile only the old mount goes.
  void MountCurrentUser();

 private:
  std::vector<std::unique_ptr<UserProfile>> m_Profiles;
  KOB::u32 m_Current = 0;
  std::vector<std::string> m_Countries;
  std::map<std::string, std::string> m_CountryPictures;
};

}  // namespace ZUN
