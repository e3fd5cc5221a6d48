// Registry keys. The two roots are INI-style files: the current user's in the user's config
// folder, the machine's a read-only system file. Sections are key paths, entries are values.
#pragma once
#include <string>

#include "KOB/crException.h"

namespace KOB {

class RegKey {
 public:
  class Exception : public KOB::Exception {};

  enum Root { CURRENT_USER, LOCAL_MACHINE };

  explicit RegKey(Root root);
  ~RegKey() = default;

  // Opens parent's sub-key, creating it when missing; throws RegKey::Exception when the key
  // cannot be opened or created (the machine root is never written).
  void Open(const RegKey& parent, const char* subKey);
  // Sets the key's unnamed value.
  void SetDefault(const char* text);
  // The data of the value whose name equals name exactly, or an empty text.
  std::string GetValue(const char* name) const;
  // Sets a named value (used by the shell's version record and by tests).
  void SetValue(const char* name, const char* text);

  const std::string& GetPath() const { return m_Path; }

 private:
  Root m_Root;
  std::string m_Path;  // empty: the root itself
};

// Where the two roots live; null restores the default place. For tests and tools.
void SetRegistryFiles(const char* currentUser, const char* localMachine);

}  // namespace KOB
