/*
 * Routes allocations to one process-wide allocator, which is chosen once by compare-and-swap and
 * then kept. InstallAllocator succeeds only while none is set, and InitAllocator falls back to the
 * C library heap; both start a debug allocator's watch and arrange a leak report at exit. The
 * debug allocator wraps blocks of its backing allocator in a header and guard words and links the
 * live ones into a list, from which leaks are reported. The statistics allocator counts requests
 * and passes them on to its own backing allocator.
 */
#include "KOB/crAllocator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "KOB/crDebug.h"
#include "KOB/crUtil.h"

namespace KOB {

bool g_NoLeakReport = false;

namespace {

Debug::Category g_CatMemDbgAlloc("memDbgAlloc", true, 0);
Debug::Category g_CatAllocStats("AllocStats", true, 0);

// Constant initialisation matters here: an allocation in some static constructor can use these
// before this file's dynamic initialisation has run.
constinit std::atomic<IAllocator*> g_Current{nullptr};
constinit std::atomic<bool> g_ExitReportRegistered{false};
constinit CStatsAllocator* g_StatsInstance = nullptr;

// Static instances live in storage that is never destroyed: blocks may be freed through them
// during static destruction, after every destructor has run.
template <class T, class... Args>
T& Immortal(Args&... args) {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* instance = new (storage) T(args...);
  return *instance;
}

void ReportAtExit() { ReportLeaksNow(); }

}  // namespace

// May be called again: the swap then fails and the exit report stays registered once, but a debug
// allocator's watch restarts at the next serial, so earlier blocks drop out of the report.
void InitAllocator() {
  IAllocator* expected = nullptr;
  g_Current.compare_exchange_strong(expected, &CStdAllocator::Instance());
  if (auto* dbg = dynamic_cast<CDbgAllocator*>(g_Current.load())) dbg->StartWatch();
  // Registered at the first allocation, so it runs after the static destructors of nearly
  // everything constructed later.
  if (!g_ExitReportRegistered.exchange(true)) std::atexit(ReportAtExit);
}

bool InstallAllocator(IAllocator& allocator) {
  IAllocator* expected = nullptr;
  if (!g_Current.compare_exchange_strong(expected, &allocator)) return false;
  // The swap inside InitAllocator now fails and keeps allocator, which leaves the watch start and
  // the exit registration to be done.
  InitAllocator();
  return true;
}

IAllocator* GetCurrentAllocator() { return g_Current.load(std::memory_order_acquire); }

void* Allocate(std::size_t size) { return GetCurrentAllocator()->Alloc(size); }

void ReportLeaksNow() {
  IAllocator* current = GetCurrentAllocator();
  if (!current || g_NoLeakReport) return;
  // Closing the range first keeps blocks that the report itself allocates from being listed as
  // leaks.
  if (auto* dbg = dynamic_cast<CDbgAllocator*>(current)) dbg->EndWatch();
  current->ReportLeaks();
}

void StopLeakTracking() {
  if (auto* dbg = dynamic_cast<CDbgAllocator*>(GetCurrentAllocator())) {
    dbg->EndWatch();
    dbg->DisableLeakReport();
  }
}

void* NewFrom(IAllocator& allocator, std::size_t size) {
  if (size == 0) size = 1;  // every new gives a distinct block
  while (true) {
    if (void* p = allocator.Alloc(size)) return p;
    // Fetched anew in each round, since a handler may install another one or remove itself; the
    // loop ends when memory is found, no handler is left or the handler throws.
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

// ---- C library heap ----

CStdAllocator& CStdAllocator::Instance() { return Immortal<CStdAllocator>(); }
void* CStdAllocator::Alloc(std::size_t size) { return std::malloc(size); }
void CStdAllocator::Free(void* p) { std::free(p); }
CDLeaAllocator& CDLeaAllocator::Instance() { return Immortal<CDLeaAllocator>(); }

// ---- debug allocator ----

// 64 bytes: the front guard ends the header, so the data follows it 16-byte aligned.
struct CDbgAllocator::Header {
  Header* next;  // older live block
  Header* prev;  // newer live block
  std::size_t size;
  const char* file;
  const char* function;
  u64 serial;
  u32 line;
  // With 64-bit pointers this fills bytes 52 to 59, so that frontGuard takes bytes 60 to 63,
  // directly before the data.
  u32 reserved[2];
  u32 frontGuard;
};

CDbgAllocator& CDbgAllocator::Instance(IAllocator& backing) {
  return Immortal<CDbgAllocator>(backing);
}

CDbgAllocator::~CDbgAllocator() {
  while (m_Newest) {
    Header* h = m_Newest;
    m_Newest = h->next;
    std::memset(h, 0xDD, sizeof(Header) + h->size + 4);
    m_Backing->Free(h);
  }
}

void* CDbgAllocator::Alloc(std::size_t n) {
  static_assert(sizeof(Header) % 16 == 0 && kOverhead == sizeof(Header) + 4);
  // Rejects sizes whose total would wrap round; a request of 100 bytes takes 64 + 100 + 4 = 168
  // from the backing allocator.
  if (n > ~std::size_t(0) - sizeof(Header) - 4) return nullptr;
  auto* h = static_cast<Header*>(m_Backing->Alloc(sizeof(Header) + n + 4));
  if (!h) return nullptr;
  h->next = m_Newest;
  h->prev = nullptr;
  if (m_Newest) m_Newest->prev = h;
  m_Newest = h;
  h->size = n;
  h->serial = m_NextSerial++;
  h->file = h->function = nullptr;
  h->line = 0;
  h->reserved[0] = h->reserved[1] = 0;
  h->frontGuard = kGuard;
  u8* data = reinterpret_cast<u8*>(h + 1);
  // Copied as bytes because data + n need not be aligned for a u32.
  std::memcpy(data + n, &kGuard, 4);
  std::memset(data, 0xCE, n);
  if (++m_BlocksLive > m_MostBlocks) m_MostBlocks = m_BlocksLive;
  m_BytesInUse += n;
  if (m_BytesInUse > m_MostBytes) m_MostBytes = m_BytesInUse;
  if (n > m_LargestSize) m_LargestSize = n;
  return data;
}

void CDbgAllocator::Free(void* p) {
  if (!p) return;
  Header* h = static_cast<Header*>(p) - 1;
  if (h->prev)
    h->prev->next = h->next;
  else
    m_Newest = h->next;
  if (h->next) h->next->prev = h->prev;
  // Saved now because the fill wipes the header, while the size is still needed once the block is
  // gone.
  const std::size_t n = h->size;
  std::memset(h, 0xDD, sizeof(Header) + n + 4);
  m_Backing->Free(h);
  --m_BlocksLive;
  m_BytesInUse -= n;
}

// Finds the rear guard through the size in the header, so p must point to the data of a live
// block; null gives false.
bool CDbgAllocator::IsValid(void* p) {
  if (!p) return false;
  const Header* h = static_cast<const Header*>(p) - 1;
  u32 rear;
  std::memcpy(&rear, static_cast<const u8*>(p) + h->size, 4);
  return h->frontGuard == kGuard && rear == kGuard;
}

bool CDbgAllocator::CheckHeap() {
  for (Header* h = m_Newest; h; h = h->next)
    if (!IsValid(h + 1)) return false;
  return true;
}

void CDbgAllocator::StartWatch() {
  m_WatchStart = m_NextSerial;
  m_WatchEnd = ~u64(0);
}

void CDbgAllocator::EndWatch() { m_WatchEnd = m_NextSerial; }

void CDbgAllocator::ReportLeaks() {
  if (m_LeakReportDisabled) return;
  u32 leaks = 0;
  for (Header* h = m_Newest; h; h = h->next) {
    // The range is half open: a watch from 5 to 9 reports serials 5 to 8.
    if (h->serial < m_WatchStart || h->serial >= m_WatchEnd) continue;
    ++leaks;
    char serial[24];
    std::snprintf(serial, sizeof serial, "%llu", (unsigned long long)h->serial);
    if (h->file)
      KOB_ERROR(g_CatMemDbgAlloc, "%s(%d): %s allocation leak, size %d bytes, serial allocation %s",
                h->file, int(h->line), h->function ? h->function : "Unknown function", int(h->size),
                serial);
    else
      KOB_ERROR(g_CatMemDbgAlloc, "<unknown>: allocation leak, size %d bytes, serial allocation %s",
                int(h->size), serial);
    const u8* data = reinterpret_cast<const u8*>(h + 1);
    if (!IsValid(h + 1)) KOB_ERROR(g_CatMemDbgAlloc, "      (block damaged)\n");
    for (std::size_t row = 0; row < 2 && row * 16 < h->size; ++row) {
      char text[18];
      char* t = text;
      for (std::size_t i = 0; i < 16; ++i) {
        // A 20-byte block has four bytes in its second row, and dots fill the other twelve places.
        const std::size_t at = row * 16 + i;
        *t++ = at < h->size && data[at] >= 0x20 ? char(data[at]) : '.';
        if (i == 7) *t++ = ' ';
      }
      *t = 0;
      KOB_LOG(g_CatMemDbgAlloc, "%p: %s\n", static_cast<const void*>(data + row * 16), text);
    }
  }
  char all[24];
  // Serials start at 1, so the last one handed out equals the number of allocations.
  std::snprintf(all, sizeof all, "%llu", (unsigned long long)(m_NextSerial - 1));
  KOB_LOG(g_CatMemDbgAlloc,
          "\r\n\tMaxNumBlocks allocated : %u, MaxMem used : %u, MaxMemBlock allocated : "
          "%u\r\n\tAll allocations : %s, Allocation leaks : %u\r\n",
          u32(m_MostBlocks), u32(m_MostBytes), u32(m_LargestSize), all, leaks);
}

// ---- statistics ----

int CAllocStats::Bucket(std::size_t size) {
  if (size < 8) return 0;
  // For 100 bytes this is 12, whose Log2 is 3, giving bucket 4 for [64,128); 8192 bytes give 1024
  // and go straight to the last bucket.
  const std::size_t eighths = size / 8;
  if (eighths >= (std::size_t(1) << 10)) return kBuckets - 1;
  return std::min(1 + int(Log2(u32(eighths))), kBuckets - 1);
}

void CAllocStats::Count(std::size_t size) {
  totalBytes += u32(size);
  ++periodCount;
  ++totalCount;
  const int b = Bucket(size);
  ++periodHistogram[b];
  ++totalHistogram[b];
}

char* CAllocStats::Report(char* out, char* end, float seconds, int) {
  auto rate = [seconds](u32 count) { return seconds > 0 ? double(count) / seconds : 0.0; };
  char distribution[512];
  int len = 0;
  for (int i = 0; i < kBuckets - 1; ++i)
    len += std::snprintf(distribution + len, sizeof distribution - std::size_t(len), "<%d:%d ",
                         8 << i, int(rate(periodHistogram[i])));
  std::snprintf(distribution + len, sizeof distribution - std::size_t(len), "larger:%d",
                int(periodHistogram[kBuckets - 1]));
  const std::size_t room = std::size_t(end - out);
  const int n = std::snprintf(out, room, "%0.2f allocations per second\nDistribution: %s\n",
                              rate(periodCount), distribution);
  periodCount = 0;
  std::memset(periodHistogram, 0, sizeof periodHistogram);
  // snprintf returns the untruncated length, so it is capped to land on the NUL: with 50 bytes of
  // room and a result of 80, the pointer moves by 49. end must lie past out.
  return out + (n < 0 ? 0 : std::min(std::size_t(n), room - 1));
}

void CAllocStats::LogSummary() const {
  KOB_LOG(g_CatAllocStats, "Total number of allocations: %d", int(totalCount));
  KOB_LOG(g_CatAllocStats, "Total size of memmory allocated: %dKB", int(totalBytes / 1024));
  KOB_LOG(g_CatAllocStats, "Distribution:");
  for (int i = 0; i < kBuckets - 1; ++i)
    KOB_LOG(g_CatAllocStats, "size under %d bytes : %d allocations", 8 << i,
            int(totalHistogram[i]));
  KOB_LOG(g_CatAllocStats, "larger sizes : %d allocations", int(totalHistogram[kBuckets - 1]));
}

void CAllocStats::Reset() {
  periodCount = totalCount = totalBytes = 0;
  std::memset(periodHistogram, 0, sizeof periodHistogram);
  std::memset(totalHistogram, 0, sizeof totalHistogram);
}

CStatsAllocator& CStatsAllocator::Instance(IAllocator& backing) {
  CStatsAllocator& instance = Immortal<CStatsAllocator>(backing);
  // The static functions below reach the allocator through this pointer and do nothing while it is
  // null.
  g_StatsInstance = &instance;
  return instance;
}

void* CStatsAllocator::Alloc(std::size_t size) {
  // Counted before the request is forwarded, so a failed allocation counts too.
  if (m_Stats) m_Stats->Count(size);
  return m_Backing->Alloc(size);
}

void CStatsAllocator::EnableStats() {
  // m_Stats is still null while new runs, so the statistics object does not count itself.
  if (g_StatsInstance && !g_StatsInstance->m_Stats) g_StatsInstance->m_Stats = new CAllocStats;
}

void CStatsAllocator::DisableStats() {
  if (!g_StatsInstance || !g_StatsInstance->m_Stats) return;
  CAllocStats* stats = g_StatsInstance->m_Stats;
  // Detached before the logging and the delete, so allocations made meanwhile do not reach the
  // object being destroyed.
  g_StatsInstance->m_Stats = nullptr;
  stats->LogSummary();
  delete stats;
}

void CStatsAllocator::ResetStats() {
  if (g_StatsInstance && g_StatsInstance->m_Stats) g_StatsInstance->m_Stats->Reset();
}

}  // namespace KOB
