// A diagnostic file-system wrapper that counts calls, times reads and writes text reports.
#pragma once
#include <string>

#include "KOB/fs.h"

namespace KOB {

class IStatFS : public IFileSystem {
 public:
  virtual void GetSummary(std::string& out) = 0;
  virtual void GetCallLog(std::string& out) = 0;
  virtual void GetReadFiles(std::string& out) = 0;
  virtual void Reset() = 0;
};

// A wrapper over base, already reset.
void CreateStatFS(RCPtr<IStatFS>& out, RCPtr<IFileSystem> base);

// For tests: the millisecond clock of the call log; null restores the system's.
void SetStatFSClock(u32 (*milliseconds)());

}  // namespace KOB
