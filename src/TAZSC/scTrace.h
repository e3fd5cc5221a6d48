// Diagnostics of running scripts: the running script's name and source line, a ring of the last
// executed script lines, and the set of monitored function names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "KOB/crTypes.h"

namespace KOB::Debug {
class Category;
}

namespace TAZSC {

using KOB::s32;
using KOB::u8;

extern KOB::Debug::Category g_CatScTrace;    // "scTrace": the dumps
extern KOB::Debug::Category g_CatMonFunc;    // "catMonFunc": monitoring

// The cache name of the running script, null when no interpreter runs or it has no code.
const char* GetCurrentScriptName();
// "-- No Cur Script ?!? --" without a running script, else FormatScriptLine of its name and line.
const char* GetCurrentScriptLocation();
const char* DescribeCurrentScript();

// "name(  3): text of line 3" read through the file system; inline text gives the name itself,
// a null or empty name "<ID is NULL>". The result lives in one shared buffer (1023 characters at
// most) until the next call.
const char* FormatScriptLine(const char* name, s32 line);

namespace ScTrace {

constexpr std::size_t kRingSize = 1024;

// The last executed lines, each with the block that ran it: of the added entries, the newest
// kRingSize at most, the newest at (added - 1) mod kRingSize. The interpreter adds to it as it
// runs each line.
struct LineRing {
  struct Entry {
    const u8* block;
    s32 line;
  };
  static_assert((kRingSize & (kRingSize - 1)) == 0);
  Entry entries[kRingSize];
  std::uint64_t added = 0;

  void Add(const u8* block, s32 line) { entries[added++ & (kRingSize - 1)] = {block, line}; }
  std::size_t Count() const { return added < kRingSize ? std::size_t(added) : kRingSize; }
  // The k-th newest entry (0 the newest), k below Count().
  const Entry& Newest(std::size_t k) const { return entries[(added - 1 - k) & (kRingSize - 1)]; }
};

void Add(const u8* block, s32 line);
// Writes the newest n lines, oldest first, to the "scTrace" log.
void Dump(s32 n);
// The newest n lines without the newest drop ones, with a heading when more than one is counted.
std::string Text(s32 n, s32 drop);
std::size_t GetSize();
void Clear();
// Records every executed line (the interpreter's line hook); on by default with the script system.
void Enable(bool on);

}  // namespace ScTrace

// Adds f and "object::" f to the monitored names; MonitorStop empties the set.
void MonitorFunction(const char* f);
void MonitorStop();
bool IsMonitored(const std::string& name);

}  // namespace TAZSC
