/*
 * Forwards file-system calls to a base while counting opens, existence checks and folder searches
 * and timing the reads made through the blocks it hands out. OpenFile wraps the base's block in a
 * CStatBlock, whose Read measures the base call and reports it to CountRead on the owning CStatFS.
 * The counters are atomics, while the call log is a list guarded by one lock shared by all
 * instances. The report methods turn counters and log into text, and Reset starts both afresh.
 */
#include "KOB/fsStat.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <list>
#include <set>
#include <strings.h>

#include "KOB/crCriticalSection.h"

namespace KOB {

namespace {

using Clock = std::chrono::steady_clock;

// The performance counter: nanosecond ticks of the monotonic clock.
u64 Ticks() {
  return u64(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}
constexpr u64 kTicksPerSecond = 1000000000;

// The system's millisecond time.
u32 SystemMilliseconds() {
  return u32(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}
u32 (*g_Milliseconds)() = SystemMilliseconds;
u32 Milliseconds() { return g_Milliseconds(); }

// One lock for the logs of every statistics file system.
CriticalSection& LogLock() {
  static CriticalSection lock;
  return lock;
}

// One logged call. Offset, sizes and duration stay 0 for an open; start is in milliseconds of the
// replaceable clock, duration in nanosecond ticks.
struct CallRecord {
  u32 kind;  // 1 a read, 2 an open
  std::string path;
  u32 offset, size, fileSize, start;
  u64 duration;
};

// Takes whole kilobytes: 1023 gives "1023 KB", 1024 gives "1.00 MB" and 1536 gives "1.50 MB".
std::string SizeText(u64 kb) {
  char buf[64];
  if (kb > 1023)
    std::snprintf(buf, sizeof buf, "%.02f MB", double(kb) / 1024);
  else
    std::snprintf(buf, sizeof buf, "%d KB", int(kb));
  return buf;
}

class CStatFS;

class CStatBlock : public IBlock, public CRefCounted {
 public:
  CStatBlock(RCPtr<IBlock> base, const char* path, IStatFS* owner)
      : m_Base(std::move(base)), m_Path(path), m_Owner(owner) {}
  void Read(u32 offset, void* buffer, u32 count) override;
  void Write(u32 offset, const void* data, u32 count) override { m_Base->Write(offset, data, count); }
  u32 GetSize() override { return m_Base->GetSize(); }
  void SetSize(u32 size) override { m_Base->SetSize(size); }
  void Flush() override { m_Base->Flush(); }
  void Move(u32 to, u32 from, u32 count) override { m_Base->Move(to, from, count); }

 private:
  RCPtr<IBlock> m_Base;
  std::string m_Path;
  // A reference, not a plain pointer: a block may outlive every other holder of its file system.
  RCPtr<IStatFS> m_Owner;
};

class CStatFS : public IStatFS, public CRefCounted {
 public:
  explicit CStatFS(RCPtr<IFileSystem> base) : m_Base(std::move(base)) { Reset(); }

  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override {
    {
      // The record is made before the base is asked, so an open that throws is still logged and
      // counted. The scope ends first, so the lock is not held during the base's open.
      CriticalSectionLock lock(LogLock());
      m_Log.push_back({2, path, 0, 0, 0, Milliseconds(), 0});
    }
    ++m_Opens;
    RCPtr<IBlock> block;
    m_Base->OpenFile(block, path, flags);
    out = new CStatBlock(block, path, this);
  }
  void FindFirst(RCPtr<FS::IEnum>& out, const char* folder) override {
    ++m_Finds;
    m_Base->FindFirst(out, folder);
  }
  bool Exists(const char* path) override {
    ++m_Exists;
    return m_Base->Exists(path);
  }
  void Delete(const char* path) override { m_Base->Delete(path); }
  void Rename(const char* a, const char* b) override { m_Base->Rename(a, b); }
  void Replace(const char* a, const char* b) override { m_Base->Replace(a, b); }
  u32 GetAttributes(const char* path) override { return m_Base->GetAttributes(path); }
  void SetAttributes(const char* path, u32 set, u32 clear) override {
    m_Base->SetAttributes(path, set, clear);
  }
  void CreateFolder(const char* path) override { m_Base->CreateFolder(path); }
  bool Reserved8(const char* path, u32 a, u32 b) override { return m_Base->Reserved8(path, a, b); }
  void GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) override {
    m_Base->GetMetadata(out, path, key);
  }
  bool Reserved10(const char* path, u32 a, u32 b) override { return m_Base->Reserved10(path, a, b); }
  bool SetMetadata(const char* path, const Atom& key, RCPtr<IBlock> value) override {
    return m_Base->SetMetadata(path, key, std::move(value));
  }
  void Flush() override { m_Base->Flush(); }
  void GetBaseFS(RCPtr<IFileSystem>& out) override { out = m_Base; }

  void GetSummary(std::string& out) override {
    CriticalSectionLock lock(LogLock());
    // Nanoseconds to whole milliseconds, rounded down: 2,500,000 ticks give 2.
    const u64 ms = m_ReadTicks * 1000 / kTicksPerSecond;
    u32 whole = 0;
    for (const CallRecord& r : m_Log)
      if (r.kind == 1 && r.size == r.fileSize) ++whole;
    const u64 kb = m_ReadKB;
    char buf[512];
    out.clear();
    std::snprintf(buf, sizeof buf, "Calls (Open/Exists/FindFirst: %d / %d / %d\n", int(m_Opens),
                  int(m_Exists), int(m_Finds));
    out += buf;
    std::snprintf(buf, sizeof buf, "Total reads: %d\n", int(m_Reads));
    out += buf;
    std::snprintf(buf, sizeof buf, "Whole file reads: %d\n", int(whole));
    out += buf;
    std::snprintf(buf, sizeof buf, "Total size/time of reads: %s, %.02f sec\n", SizeText(kb).c_str(),
                  double(ms) / 1000);
    out += buf;
    // KB * 1000 / ms is KB per second: 500 KB in 250 ms gives 2000, printed as "1.95 MB/s". Below
    // one millisecond the test avoids a division by zero. The temporary string lives until
    // snprintf returns, so its c_str stays valid.
    std::snprintf(buf, sizeof buf, "Average read rate: %s/s\n",
                  ms ? SizeText(kb * 1000 / ms).c_str() : "0 bytes");
    out += buf;
    std::snprintf(buf, sizeof buf, "Average read size: %s\n",
                  m_Reads ? SizeText(kb / m_Reads).c_str() : "0 bytes");
    out += buf;
  }

  void GetCallLog(std::string& out) override {
    CriticalSectionLock lock(LogLock());
    out.clear();
    char buf[64];
    for (const CallRecord& r : m_Log) {
      // Unsigned subtraction gives the right distance even when the 32-bit clock wrapped after the
      // reset: 5 - 4294967290 is 11.
      std::snprintf(buf, sizeof buf, "%d, ", int(r.start - m_ResetTime));
      out += buf;
      if (r.kind == 1) {
        out += "read, " + r.path;
        std::snprintf(buf, sizeof buf, ", %d, %d, %d", int(r.offset), int(r.size), int(r.fileSize));
        out += buf;
      } else {
        out += "open, " + r.path;
      }
      out += "\n";
    }
  }

  void GetReadFiles(std::string& out) override {
    CriticalSectionLock lock(LogLock());
    out.clear();
    std::set<std::string> seen;
    for (const CallRecord& r : m_Log) {
      if (r.kind != 1) continue;
      // Reads of pack archives are not reads of data files of their own.
      auto dot = r.path.rfind('.');
      if (dot != std::string::npos && strcasecmp(r.path.c_str() + dot + 1, "dqk") == 0) continue;
      // insert reports true only for a path not seen yet, so the list keeps the order of first
      // reads without repeats.
      if (seen.insert(r.path).second) out += r.path + "\n";
    }
  }

  void Reset() override {
    CriticalSectionLock lock(LogLock());
    m_Log.clear();
    m_ReadKB = 0;
    m_Reads = 0;
    m_ReadTicks = 0;
    m_Opens = m_Finds = m_Exists = 0;
    // Later log times are measured from this moment.
    m_ResetTime = Milliseconds();
  }

  // Called by CStatBlock::Read once the base has returned. Kilobytes are rounded down per read:
  // 2560 bytes add 2.
  void CountRead(const std::string& path, u32 offset, u32 count, u32 fileSize, u32 start, u64 ticks) {
    m_ReadKB += count / 1024;
    ++m_Reads;
    m_ReadTicks += ticks;
    CriticalSectionLock lock(LogLock());
    m_Log.push_back({1, path, offset, count, fileSize, start, ticks});
  }

 private:
  std::list<CallRecord> m_Log;
  std::atomic<u32> m_ReadKB{0};
  std::atomic<u64> m_ReadTicks{0};
  std::atomic<u32> m_Reads{0};
  RCPtr<IFileSystem> m_Base;
  std::atomic<u32> m_Opens{0}, m_Finds{0}, m_Exists{0};
  u32 m_ResetTime = 0;
};

// The file size is asked for after the second Ticks, so that query is not part of the time. When
// the base read throws, nothing is counted. The cast holds because CStatFS::OpenFile makes these
// blocks and passes itself as owner.
void CStatBlock::Read(u32 offset, void* buffer, u32 count) {
  const u64 t0 = Ticks();
  const u32 start = Milliseconds();
  m_Base->Read(offset, buffer, count);
  const u64 ticks = Ticks() - t0;
  static_cast<CStatFS*>(m_Owner.Get())->CountRead(m_Path, offset, count, m_Base->GetSize(), start, ticks);
}

}  // namespace

// Set the clock before creating or resetting a file system: log times are differences from the
// reset time, and mixing two clocks makes them meaningless.
void SetStatFSClock(u32 (*milliseconds)()) {
  g_Milliseconds = milliseconds ? milliseconds : SystemMilliseconds;
}

void CreateStatFS(RCPtr<IStatFS>& out, RCPtr<IFileSystem> base) { out = new CStatFS(std::move(base)); }

}  // namespace KOB
