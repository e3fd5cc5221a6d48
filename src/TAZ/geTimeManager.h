// Time managers: each keeps the threads waiting on one time base (game, local, real or
// animation time) in a timing wheel and runs them when their moment comes.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "KOB/psPersistStream.h"
#include "TAZ/geThread.h"

namespace TAZ {

class IThreadManager : public KOB::IPersistent {
 public:
  virtual s32 GetTime() = 0;
  // Runs every thread that falls due from the current time up to target, one time unit at a
  // time; the current time ends at target.
  virtual void AdvanceTo(s32 target) = 0;
  // Wake time = current time + delay, after the threads already due then.
  virtual void Schedule(IThread* thread, s32 delay) = 0;
  // Unschedules without notification (wake time -1).
  virtual void Remove(IThread* thread) = 0;
  // Notifies (NotifyEnd), then unschedules.
  virtual void Cancel(IThread* thread) = 0;
  // The number of threads before this one in its bucket.
  virtual s32 GetBucketPosition(IThread* thread) = 0;
  // Whether the thread waits in a bucket (or, during a load, to be put back into one). A thread
  // that ran and was let go keeps its wake time but waits nowhere.
  virtual bool IsScheduled(IThread* thread) = 0;
  // While loading: puts a thread back into its bucket at its saved position (FinishLoad).
  virtual void Restore(IThread* thread, s32 wakeTime, s32 position) = 0;
  // The session's two phases around the objects' threads: the bucket lengths before them (this
  // record leaves out the current time), and, on loading, the rebuilt buckets after them.
  virtual void PersistBuckets(KOB::IPersistStream* stream) = 0;
  virtual void FinishLoad(KOB::IPersistStream* stream) = 0;
};

// A timing wheel of 4096 buckets, one time unit each: a thread due at w sits in bucket w mod 4096
// after the threads put there before it, so threads due at one time run in scheduling order.
// Threads due 4096 or more units ahead share a bucket with earlier times and are passed over
// until their exact time comes.
class CSlotTM final : public IThreadManager {
 public:
  static constexpr u32 kBuckets = 4096;
  static constexpr u32 kClassId = 0x746D6772;  // "tmgr"

  static CSlotTM* Create() { return new CSlotTM; }
  // Threads still scheduled become idle and lose their manager.
  ~CSlotTM() override;

  s32 GetTime() override { return m_Time; }
  // Times wrap at 32 bits and compare by difference: a target less than 2^31 units ahead runs
  // forward (across the wrap too); one behind runs nothing and sets the time back. A thread must
  // not advance the manager that runs it: such a call is logged and ignored.
  void AdvanceTo(s32 target) override;
  // A negative delay counts as 0: the thread is due at the current time.
  void Schedule(IThread* thread, s32 delay) override;
  void Remove(IThread* thread) override;
  void Cancel(IThread* thread) override;
  s32 GetBucketPosition(IThread* thread) override;
  bool IsScheduled(IThread* thread) override;
  void Restore(IThread* thread, s32 wakeTime, s32 position) override;
  // u32 bucket count (4096), then u32 length per bucket. Another count throws
  // KOB::Persist::Exception.
  void PersistBuckets(KOB::IPersistStream* stream) override;
  // Reading: every bucket gets the restored threads in their saved order; saved positions that
  // no thread filled are left out, and threads whose position was out of range or taken follow
  // in restore order. Writing does nothing.
  void FinishLoad(KOB::IPersistStream* stream) override;
  // The current time (s32) only.
  void Persist(KOB::IPersistStream* stream) override;
  KOB::u32 GetClassId() override { return kClassId; }

  // Threads in the wheel (for tests and statistics).
  u32 GetScheduledCount() const { return m_Scheduled; }

 private:
  CSlotTM();
  struct Node {
    IThread* thread;
    Node* prev;
    Node* next;
  };
  // Plain data, so the wheel is made and scanned as one block of memory.
  struct Bucket {
    Node* head;
    Node* tail;
  };
  struct Staged {
    IThread* thread;
    s32 position;
  };
  static u32 BucketOf(s32 time) { return u32(time) & (kBuckets - 1); }
  Node* NewNode(IThread* thread);
  void Append(u32 bucket, Node* node);
  void Erase(u32 bucket, Node* node);
  // Takes the thread out of its bucket, keeping its wake time; a thread in no bucket is left.
  void Unlink(IThread* thread);

  s32 m_Time = 0;
  std::unique_ptr<Bucket[]> m_Buckets;
  u32 m_Scheduled = 0;
  // Node storage: chunks that are never freed before the manager, and a free list.
  std::vector<std::vector<Node>> m_NodeChunks;
  Node* m_FreeNodes = nullptr;
  // Loading: the saved length of each bucket, and the restored threads of the buckets that
  // received any (a save holds few threads against 4096 buckets).
  std::vector<u8> m_SavedLength;  // 4 little-endian bytes per bucket
  std::map<u32, std::vector<Staged>> m_Staging;
  // The pass: the bucket being processed (kBuckets when none), the node to visit next (null at
  // the bucket's end) and the thread being run (null once it rescheduled or was unlinked).
  u32 m_PassBucket = kBuckets;
  Node* m_NextNode = nullptr;
  IThread* m_RunningThread = nullptr;
  bool m_Running = false;
};

// The four managers, by kind: 0 game time, 1 local time, 2 real time, 3 animation time.
enum ThreadManagerKind : u16 {
  kGameTime = 0,
  kLocalTime = 1,
  kRealTime = 2,
  kAnimTime = 3,
  kNoManager = 4,
};

// Creates the four managers (game, local, real time, animation), replacing any that exist.
void CreateThreadManagers();
void ResetGameThreadManager();
void ResetLocalThreadManager();
void ResetRealThreadManager();
void ResetAnimThreadManager();
// Destroys them in the order local, game, real time, animation.
void DestroyThreadManagers();
// Null for kinds other than 0..3 and for a manager not created.
IThreadManager* GetThreadManager(u32 kind);
// 0..3, or 4 when the manager is none of the four.
u16 GetThreadManagerKind(const IThreadManager* manager);

}  // namespace TAZ
