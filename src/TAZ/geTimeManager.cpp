#include "TAZ/geTimeManager.h"

#include <algorithm>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "TAZSC/scNative.h"

namespace TAZ {

namespace {
constexpr std::size_t kNodeChunk = 512;
IThreadManager* g_Managers[4] = {};
}  // namespace

CSlotTM::CSlotTM() : m_Buckets(new Bucket[kBuckets]()) {}

CSlotTM::~CSlotTM() {
  for (const Bucket *b = m_Buckets.get(), *end = m_Scheduled ? b + kBuckets : b; b != end; ++b)
    for (Node* n = b->head; n; n = n->next) {
      n->thread->SetWakeTime(kNotScheduled);
      if (auto* d = dynamic_cast<DynamicThread*>(n->thread); d && d->m_Manager == this)
        d->m_Manager = nullptr;
    }
  for (auto& [bucket, staged] : m_Staging)
    for (Staged& s : staged) {
      s.thread->SetWakeTime(kNotScheduled);
      if (auto* d = dynamic_cast<DynamicThread*>(s.thread); d && d->m_Manager == this)
        d->m_Manager = nullptr;
    }
}

CSlotTM::Node* CSlotTM::NewNode(IThread* thread) {
  if (!m_FreeNodes) {
    m_NodeChunks.emplace_back(kNodeChunk);
    for (Node& n : m_NodeChunks.back()) {
      n.next = m_FreeNodes;
      m_FreeNodes = &n;
    }
  }
  Node* n = m_FreeNodes;
  m_FreeNodes = n->next;
  *n = {thread, nullptr, nullptr};
  return n;
}

void CSlotTM::Append(u32 bucket, Node* node) {
  Bucket& b = m_Buckets[bucket];
  node->prev = b.tail;
  node->next = nullptr;
  (b.tail ? b.tail->next : b.head) = node;
  b.tail = node;
  ++m_Scheduled;
}

void CSlotTM::Erase(u32 bucket, Node* node) {
  Bucket& b = m_Buckets[bucket];
  (node->prev ? node->prev->next : b.head) = node->next;
  (node->next ? node->next->prev : b.tail) = node->prev;
  node->next = m_FreeNodes;
  m_FreeNodes = node;
  --m_Scheduled;
}

void CSlotTM::Unlink(IThread* thread) {
  if (m_RunningThread == thread) m_RunningThread = nullptr;
  // Invariant: a thread sits in a bucket only while it has a wake time, and then in its wake
  // time's bucket. A thread that ran and was let go keeps its wake time but sits nowhere.
  s32 wake = thread->GetWakeTime();
  if (wake == kNotScheduled) return;
  u32 bucket = BucketOf(wake);
  // During a load a restored thread waits in the staging until FinishLoad.
  if (auto found = m_Staging.find(bucket); found != m_Staging.end()) {
    std::vector<Staged>& staged = found->second;
    auto it = std::find_if(staged.begin(), staged.end(),
                           [thread](const Staged& s) { return s.thread == thread; });
    if (it != staged.end()) {
      staged.erase(it);
      return;
    }
  }
  for (Node* n = m_Buckets[bucket].head; n; n = n->next) {
    if (n->thread != thread) continue;
    if (n == m_NextNode) m_NextNode = n->next;
    Erase(bucket, n);
    return;
  }
}

void CSlotTM::Schedule(IThread* thread, s32 delay) {
  if (!thread->IsIdle()) Unlink(thread);
  // A negative delay would give a wake time that has passed already: the thread would never run
  // again, and one sleeping when time is near 0 would index bucket -1.
  if (delay < 0) delay = 0;
  s32 wake = s32(u32(m_Time) + u32(delay));
  // The clock wraps, so a real wake time can equal the idle mark; such a thread would read as
  // idle while it sits in a bucket. It wakes one unit later instead.
  if (wake == kNotScheduled) wake = 0;
  u32 bucket = BucketOf(wake);
  Node* node = NewNode(thread);
  Append(bucket, node);
  // The pass has already reached the end of this bucket: make sure it still visits the new node,
  // so a thread due now runs in this pass.
  if (m_Running && m_PassBucket == bucket && !m_NextNode) m_NextNode = node;
  thread->SetWakeTime(wake);
}

void CSlotTM::Remove(IThread* thread) {
  Unlink(thread);
  thread->SetWakeTime(kNotScheduled);
}

void CSlotTM::Cancel(IThread* thread) {
  thread->NotifyEnd();
  Unlink(thread);
  thread->SetWakeTime(kNotScheduled);
}

s32 CSlotTM::GetBucketPosition(IThread* thread) {
  s32 position = 0;
  for (Node* n = m_Buckets[BucketOf(thread->GetWakeTime())].head; n; n = n->next, ++position)
    if (n->thread == thread) break;
  return position;
}

bool CSlotTM::IsScheduled(IThread* thread) {
  s32 wake = thread->GetWakeTime();
  if (wake == kNotScheduled) return false;
  u32 bucket = BucketOf(wake);
  if (auto found = m_Staging.find(bucket); found != m_Staging.end())
    for (const Staged& s : found->second)
      if (s.thread == thread) return true;
  for (Node* n = m_Buckets[bucket].head; n; n = n->next)
    if (n->thread == thread) return true;
  return false;
}

void CSlotTM::AdvanceTo(s32 target) {
  if (m_Running) {
    KOB_ERROR(TAZSC::g_CatScript, "A time manager was advanced from a thread it runs\n");
    return;
  }
  m_Running = true;
  // Times are compared by difference, so a clock that runs past INT32_MAX into negative values
  // goes on forward; a target up to 2^31 - 1 units ahead runs, one further behind only sets the
  // time. The counter is wider than the time so that the longest advance ends.
  const KOB::s64 steps = s32(u32(target) - u32(m_Time));
  for (KOB::s64 k = 0; k <= steps; ++k) {
    // An empty wheel stays empty: only a running thread schedules.
    if (m_Scheduled == 0) break;
    m_Time = s32(u32(m_Time) + (k ? 1u : 0u));
    m_PassBucket = BucketOf(m_Time);
    m_NextNode = m_Buckets[m_PassBucket].head;
    while (Node* n = m_NextNode) {
      m_NextNode = n->next;
      IThread* thread = n->thread;
      if (thread->GetWakeTime() != m_Time) continue;  // due in a later turn of the wheel
      m_RunningThread = thread;
      thread->Execute();
      // Still the thread being run: it neither rescheduled nor removed itself and nobody
      // unlinked it, so n is still its node. It ends here, keeping its wake time. It leaves the
      // bucket before it is told, so the notification may reschedule or destroy it.
      if (m_RunningThread == thread) {
        m_RunningThread = nullptr;
        if (n == m_NextNode) m_NextNode = n->next;
        Erase(m_PassBucket, n);
        thread->NotifyEnd();
      }
    }
  }
  m_Time = target;
  m_RunningThread = nullptr;
  m_NextNode = nullptr;
  m_PassBucket = kBuckets;
  m_Running = false;
}

void CSlotTM::Restore(IThread* thread, s32 wakeTime, s32 position) {
  m_Staging[BucketOf(wakeTime)].push_back({thread, position});
  thread->SetWakeTime(wakeTime);
}

void CSlotTM::PersistBuckets(KOB::IPersistStream* stream) {
  u32 count = kBuckets;
  stream->PersistU32(&count);
  if (!stream->IsWriting() && count != kBuckets) KOB_THROW(KOB::Persist::Exception);
  // The lengths go as one run of little-endian u32s, the bytes PersistU32 gives each.
  if (stream->IsWriting()) {
    std::vector<u8> bytes(kBuckets * 4);
    const Bucket* b = m_Buckets.get();
    u8* out = bytes.data();
    for (u32 i = 0; i < (m_Scheduled ? kBuckets : 0); ++i, out += 4) {
      u32 length = 0;
      for (Node* n = b[i].head; n; n = n->next) ++length;
      for (u32 k = 0; k < 4; ++k) out[k] = u8(length >> (8 * k));
    }
    stream->PersistBytes(bytes.data(), u32(bytes.size()));
    return;
  }
  // Only the lengths are kept, as read: the staging is filled by Restore, never sized from the
  // stream, and FinishLoad decodes the lengths of the buckets it received.
  std::vector<u8> bytes(kBuckets * 4);
  stream->PersistBytes(bytes.data(), u32(bytes.size()));
  m_SavedLength = std::move(bytes);
  m_Staging.clear();
}

void CSlotTM::FinishLoad(KOB::IPersistStream* stream) {
  if (stream && stream->IsWriting()) return;
  auto next = m_Staging.begin();
  const Bucket* buckets = m_Buckets.get();
  for (u32 b = 0; b < kBuckets; ++b) {
    while (Node* n = buckets[b].head) Erase(b, n);
    if (next == m_Staging.end() || next->first != b) continue;
    std::vector<Staged>& staged = (next++)->second;
    // Threads at a saved position first, in position order; then the others as they came. Two
    // threads claiming one position (a corrupt record) both keep their place in the wheel.
    const std::size_t at = std::size_t(b) * 4;
    const u8* in = m_SavedLength.data() + at;
    const u32 length = at + 4 <= m_SavedLength.size()
                           ? u32(in[0]) | u32(in[1]) << 8 | u32(in[2]) << 16 | u32(in[3]) << 24
                           : 0;
    auto inRange = [length](const Staged& s) {
      return s.position >= 0 && u32(s.position) < length;
    };
    auto mid = std::stable_partition(staged.begin(), staged.end(), inRange);
    std::stable_sort(staged.begin(), mid,
                     [](const Staged& a, const Staged& c) { return a.position < c.position; });
    for (const Staged& s : staged) Append(b, NewNode(s.thread));
  }
  m_Staging.clear();
  m_SavedLength.clear();
  m_SavedLength.shrink_to_fit();
}

void CSlotTM::Persist(KOB::IPersistStream* stream) { stream->PersistS32(&m_Time); }

// --- the four managers ---

namespace {
void ResetManager(u32 kind) {
  delete g_Managers[kind];
  g_Managers[kind] = nullptr;
  g_Managers[kind] = CSlotTM::Create();
}
void DestroyManager(u32 kind) {
  delete g_Managers[kind];
  g_Managers[kind] = nullptr;
}
}  // namespace

void CreateThreadManagers() {
  for (u32 kind = kGameTime; kind <= kAnimTime; ++kind) ResetManager(kind);
}
void ResetGameThreadManager() { ResetManager(kGameTime); }
void ResetLocalThreadManager() { ResetManager(kLocalTime); }
void ResetRealThreadManager() { ResetManager(kRealTime); }
void ResetAnimThreadManager() { ResetManager(kAnimTime); }

void DestroyThreadManagers() {
  DestroyManager(kLocalTime);
  DestroyManager(kGameTime);
  DestroyManager(kRealTime);
  DestroyManager(kAnimTime);
}

IThreadManager* GetThreadManager(u32 kind) {
  return kind <= kAnimTime ? g_Managers[kind] : nullptr;
}

u16 GetThreadManagerKind(const IThreadManager* manager) {
  if (manager)
    for (u16 kind = kGameTime; kind <= kAnimTime; ++kind)
      if (g_Managers[kind] == manager) return kind;
  return kNoManager;
}

}  // namespace TAZ
