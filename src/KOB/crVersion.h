// The program's version record: four numbers and the texts made from them.
#pragma once
#include <string>

#include "KOB/crRefCount.h"

namespace KOB {

class IVersion : public virtual IRefCounted {
 public:
  virtual s32 GetMajor() = 0;
  virtual s32 GetMinor() = 0;
  virtual s32 GetBuild() = 0;
  virtual s32 GetRevision() = 0;
  virtual s32 GetNumber() = 0;  // major * 100 + minor
  virtual const char* GetVersionText() = 0;
  virtual const char* GetFullVersionText() = 0;
  virtual const char* GetBuildText() = 0;
};

class Version : public IVersion, public CRefCounted {
 public:
  s32 GetMajor() override { return m_Major; }
  s32 GetMinor() override { return m_Minor; }
  s32 GetBuild() override { return m_Build; }
  s32 GetRevision() override { return m_Revision; }
  s32 GetNumber() override { return m_Number; }
  const char* GetVersionText() override { return m_Text.c_str(); }
  const char* GetFullVersionText() override { return m_FullText.c_str(); }
  const char* GetBuildText() override { return m_BuildText.c_str(); }

  // Reads up to four runs of digits separated by single non-digits; numbers the text does not
  // hold keep their values, and the derived values are set only once the fourth is read.
  void Parse(const char* text);

 private:
  s32 m_Major = 0, m_Minor = 0, m_Build = 0, m_Revision = 0, m_Number = 0;
  std::string m_Text, m_FullText, m_BuildText;
};

// A record from the built-in text (when not null), overridden by the file at path when it exists
// in the global file system.
void LoadVersion(RCPtr<IVersion>& out, const char* path, const char* text);

}  // namespace KOB
