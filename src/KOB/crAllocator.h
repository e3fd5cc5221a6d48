// The process-wide current allocator behind global new and delete, and its implementations: the
// C library heap, a leak-checking debug allocator and a counting statistics allocator.
#pragma once
#include <cstddef>

#include "KOB/crStatsSender.h"
#include "KOB/crTypes.h"

namespace KOB {

// Set by the crash handler and by a second instance: no leak report at exit.
extern bool g_NoLeakReport;

class IAllocator {
 public:
  virtual void* Alloc(std::size_t size) = 0;  // null when memory runs out
  virtual void Free(void* p) = 0;             // null is ignored
  virtual void ReportLeaks() = 0;
  virtual void DisableLeakReport() = 0;
  virtual bool IsValid(void* p) = 0;
  virtual bool CheckHeap() = 0;
  virtual ~IAllocator() = default;
};

// Installs CStdAllocator when there is no current allocator yet; starts the watched range of a
// debug allocator. Global new calls it on first use.
void InitAllocator();
// Makes allocator the current one; only before the first allocation (false afterwards). Blocks
// are always freed by the allocator that made them, so the current allocator never changes.
bool InstallAllocator(IAllocator& allocator);
IAllocator* GetCurrentAllocator();
// The current allocator's Alloc; the current allocator must exist.
void* Allocate(std::size_t size);
// Unless g_NoLeakReport: closes a debug allocator's watched range and reports its leaks. Runs once
// more at process exit.
void ReportLeaksNow();
// Closes a debug allocator's watched range and turns its report off (the crash path).
void StopLeakTracking();
// Global new: the allocator's block, or the new-handler loop, then std::bad_alloc.
void* NewFrom(IAllocator& allocator, std::size_t size);

// Owns one block of the current allocator.
template <class T>
class AutoArray {
 public:
  explicit AutoArray(T* p = nullptr) : m_Ptr(p) {}
  ~AutoArray() { ::operator delete(static_cast<void*>(m_Ptr)); }
  AutoArray(const AutoArray&) = delete;
  AutoArray& operator=(const AutoArray&) = delete;
  void Reset() {
    if (IAllocator* a = GetCurrentAllocator()) a->Free(m_Ptr);
    m_Ptr = nullptr;
  }
  T* Get() const { return m_Ptr; }
  void Set(T* p) { m_Ptr = p; }

 private:
  T* m_Ptr;
};

// The C library heap.
class CStdAllocator : public IAllocator {
 public:
  static CStdAllocator& Instance();
  void* Alloc(std::size_t size) override;
  void Free(void* p) override;
  void ReportLeaks() override {}
  void DisableLeakReport() override {}
  bool IsValid(void*) override { return true; }
  bool CheckHeap() override { return true; }
};

// The general-purpose heap allocator; the C library's malloc serves as that heap.
class CDLeaAllocator : public CStdAllocator {
 public:
  static CDLeaAllocator& Instance();
};

// Checks blocks with guard words, fills fresh memory with 0xCE and freed memory with 0xDD, and
// reports the blocks left live within a range of allocation serial numbers. Single-threaded.
class CDbgAllocator : public IAllocator {
 public:
  // Header in front of the caller's data (keeping the data 16-byte aligned) and the rear guard.
  static constexpr std::size_t kOverhead = 68;
  static constexpr u32 kGuard = 0xCDCDCDCDu;

  // The static instance, made on the first call with that backing allocator.
  static CDbgAllocator& Instance(IAllocator& backing);
  explicit CDbgAllocator(IAllocator& backing) : m_Backing(&backing) {}
  ~CDbgAllocator() override;

  void* Alloc(std::size_t size) override;
  void Free(void* p) override;
  void ReportLeaks() override;
  void DisableLeakReport() override { m_LeakReportDisabled = true; }
  bool IsValid(void* p) override;
  bool CheckHeap() override;

  // The watched range [start, end) of serial numbers.
  void StartWatch();  // start at the next serial, end at the largest value
  void EndWatch();    // end at the next serial
  u64 GetNextSerial() const { return m_NextSerial; }

  std::size_t GetBytesInUse() const { return m_BytesInUse; }
  std::size_t GetMostBytes() const { return m_MostBytes; }
  std::size_t GetBlocksLive() const { return m_BlocksLive; }
  std::size_t GetMostBlocks() const { return m_MostBlocks; }
  std::size_t GetLargestSize() const { return m_LargestSize; }
  void SetBacking(IAllocator& backing) { m_Backing = &backing; }

 private:
  struct Header;
  IAllocator* m_Backing;
  Header* m_Newest = nullptr;
  std::size_t m_BytesInUse = 0, m_MostBytes = 0, m_BlocksLive = 0, m_MostBlocks = 0,
              m_LargestSize = 0;
  u64 m_NextSerial = 1;
  u64 m_WatchStart = 0, m_WatchEnd = ~u64(0);
  bool m_LeakReportDisabled = false;
};

// Allocation counts by size for the statistics display, per period and for the whole run.
class CAllocStats : public StatsSender {
 public:
  static constexpr int kPriority = 1000;
  static constexpr int kBuckets = 12;  // <8, [8,16), ... [4096,8192), 8192 and more

  CAllocStats() : StatsSender(kPriority) {}
  static int Bucket(std::size_t size);
  void Count(std::size_t size);
  char* Report(char* out, char* end, float seconds, int frames) override;
  void LogSummary() const;
  void Reset();

  u32 periodCount = 0, totalCount = 0, totalBytes = 0;
  u32 periodHistogram[kBuckets] = {}, totalHistogram[kBuckets] = {};
};

// Counts every allocation with the attached statistics and forwards to its backing allocator.
class CStatsAllocator : public IAllocator {
 public:
  static CStatsAllocator& Instance(IAllocator& backing);
  explicit CStatsAllocator(IAllocator& backing) : m_Backing(&backing) {}

  void* Alloc(std::size_t size) override;
  void Free(void* p) override { m_Backing->Free(p); }
  void ReportLeaks() override { m_Backing->ReportLeaks(); }
  void DisableLeakReport() override { m_Backing->DisableLeakReport(); }
  bool IsValid(void* p) override { return m_Backing->IsValid(p); }
  bool CheckHeap() override { return m_Backing->CheckHeap(); }

  void SetBacking(IAllocator& backing) { m_Backing = &backing; }
  void SetStats(CAllocStats* stats) { m_Stats = stats; }
  CAllocStats* GetStats() const { return m_Stats; }

  // On the static instance (which must exist): attach new statistics; log, delete and detach
  // them; zero them.
  static void EnableStats();
  static void DisableStats();
  static void ResetStats();

 private:
  IAllocator* m_Backing;
  CAllocStats* m_Stats = nullptr;
};

}  // namespace KOB
