// Time managers: the timing wheel's order of wakes, removal and rescheduling during a pass, the
// four global managers, and the two-phase save and load of the buckets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geTimeManager.h"
#include "support/PersistBytes.h"

namespace TAZ {
namespace {

using KOBTest::Bytes;
using KOBTest::Load;
using KOBTest::Put32;
using KOBTest::Save;
using Log = std::vector<std::string>;

// A thread that writes "name@time" when it runs and "name end" when it is told it ended.
struct Job : DynamicThread {
  Job(std::string n, IThreadManager* m, Log& l) : DynamicThread(m), name(std::move(n)), log(l) {}
  void Run() override {
    log.push_back(name + "@" + std::to_string(GetManager()->GetTime()));
    if (onRun) onRun(*this);
  }
  void OnEnd() override {
    log.push_back(name + " end");
    if (onEnd) onEnd(*this);
  }
  std::string name;
  Log& log;
  std::function<void(Job&)> onRun, onEnd;
};

// Runs again every period units.
std::function<void(Job&)> Every(s32 period) {
  return [period](Job& j) { j.Sleep(period); };
}

struct Wheel {
  std::unique_ptr<CSlotTM> tm{CSlotTM::Create()};
  Log log;
  std::vector<std::unique_ptr<Job>> jobs;
  Job& Add(const char* name, s32 delay, std::function<void(Job&)> onRun = nullptr) {
    jobs.push_back(std::make_unique<Job>(name, tm.get(), log));
    jobs.back()->onRun = std::move(onRun);
    if (delay != kNotScheduled) jobs.back()->Sleep(delay);
    return *jobs.back();
  }
};
struct ManagerTest : ::testing::Test, Wheel {};

TEST_F(ManagerTest, WakeOrderAcrossTheWheel) {
  // Threads due at one time run in scheduling order; a thread due 4096 or more units ahead
  // shares a bucket with earlier times and waits for its exact time.
  Add("far", 5000);
  Add("a", 3);
  Add("b", 3);
  Add("tick", 2, Every(2));
  Add("c", 0);
  tm->AdvanceTo(6);
  EXPECT_EQ(log,
            (Log{"c@0", "c end", "tick@2", "a@3", "a end", "b@3", "b end", "tick@4", "tick@6"}));
  EXPECT_EQ(tm->GetTime(), 6);

  jobs[3]->Suspend();  // tick
  log.clear();
  tm->AdvanceTo(904);  // passes bucket 904 = 5000 mod 4096 without running "far"
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(jobs[0]->GetWakeTime(), 5000);
  tm->AdvanceTo(5000);
  EXPECT_EQ(log, (Log{"far@5000", "far end"}));
  // Ended by the pass: unlinked, wake time kept.
  EXPECT_EQ(jobs[0]->GetWakeTime(), 5000);
  EXPECT_EQ(tm->GetScheduledCount(), 0u);
}

TEST_F(ManagerTest, WrappedWakeTimeFromALaterStart) {
  tm->AdvanceTo(10);
  Job& j = Add("j", 5000);
  EXPECT_EQ(j.GetWakeTime(), 5010);
  EXPECT_EQ(tm->GetBucketPosition(&j), 0);
  tm->AdvanceTo(914);  // bucket 914 is visited, the thread is not due
  EXPECT_TRUE(log.empty());
  tm->AdvanceTo(5010);
  EXPECT_EQ(log, (Log{"j@5010", "j end"}));
}

TEST_F(ManagerTest, AWakeTimeOnTheIdleMarkMovesOneUnitOn) {
  // Past the wrap, time -1 is a real millisecond; a thread due then must not read as idle, or
  // removing it would leave its node in the wheel.
  tm->AdvanceTo(-3);  // far behind: only sets the time
  ASSERT_EQ(tm->GetTime(), -3);
  Job& edge = Add("edge", 2);
  Job& gone = Add("gone", 2);
  EXPECT_FALSE(edge.IsIdle());
  EXPECT_TRUE(tm->IsScheduled(&edge));
  EXPECT_EQ(edge.GetWakeTime(), 0);
  tm->Remove(&gone);
  EXPECT_EQ(tm->GetScheduledCount(), 1u);
  tm->AdvanceTo(0);
  EXPECT_EQ(log, (Log{"edge@0", "edge end"}));
  EXPECT_EQ(tm->GetScheduledCount(), 0u);
}

TEST_F(ManagerTest, TargetTimeIsProcessedAgainByTheNextAdvance) {
  tm->AdvanceTo(100);
  // Scheduled outside a pass with delay 0: due at 100, which the next pass processes again.
  Add("late", 0);
  tm->AdvanceTo(100);
  EXPECT_EQ(log, (Log{"late@100", "late end"}));
  // A thread that ran at the target and rescheduled does not run twice.
  log.clear();
  Add("tick", 10, Every(10));
  tm->AdvanceTo(120);
  tm->AdvanceTo(130);
  EXPECT_EQ(log, (Log{"tick@110", "tick@120", "tick@130"}));
}

TEST_F(ManagerTest, AdvanceBelowTheCurrentTimeRunsNothing) {
  Add("x", 50);
  tm->AdvanceTo(40);
  tm->AdvanceTo(20);
  EXPECT_EQ(tm->GetTime(), 20);
  EXPECT_TRUE(log.empty());
  tm->AdvanceTo(50);
  EXPECT_EQ(log, (Log{"x@50", "x end"}));
}

// The wheel empties during a pass and refills from an end notification; once empty for good the
// advance still ends at its target, and a thread scheduled after counts from there.
TEST_F(ManagerTest, AWheelThatEmptiesStillEndsAtTheTarget) {
  Job& once = Add("once", 5);
  int ends = 0;
  once.onEnd = [&ends](Job& j) {
    if (++ends == 1) j.Sleep(4200);
  };
  tm->AdvanceTo(6000);
  EXPECT_EQ(tm->GetTime(), 6000);
  EXPECT_EQ(tm->GetScheduledCount(), 0u);
  Add("next", 3);
  tm->AdvanceTo(6010);
  EXPECT_EQ(log, (Log{"once@5", "once end", "once@4205", "once end", "next@6003", "next end"}));
}

TEST_F(ManagerTest, NegativeDelayIsDueAtOnce) {
  // At time 0 a delay of -5 would otherwise fall into bucket -5, and at any time its wake time
  // would have passed already, so it would never run.
  Job& a = Add("a", -5);
  EXPECT_EQ(a.GetWakeTime(), 0);
  tm->AdvanceTo(0);
  tm->AdvanceTo(10);
  Job& b = Add("b", -3);
  EXPECT_EQ(b.GetWakeTime(), 10);
  tm->AdvanceTo(11);
  EXPECT_EQ(log, (Log{"a@0", "a end", "b@10", "b end"}));
}

TEST_F(ManagerTest, ChangesDuringAPass) {
  struct Case {
    const char* what;
    std::function<void(Wheel&)> setup;
    Log expected;
  } cases[] = {
      {"removing itself: no end notification",
       [](Wheel& t) { t.Add("self", 1, [](Job& j) { j.Suspend(); }); },
       {"self@1"}},
      {"removing the next thread of the bucket",
       [](Wheel& t) {
         t.Add("first", 1, [&t](Job&) { t.jobs[1]->Suspend(); });
         t.Add("second", 1);
         t.Add("third", 1);
       },
       {"first@1", "first end", "third@1", "third end"}},
      {"cancelling the next thread tells it",
       [](Wheel& t) {
         t.Add("first", 1, [&t](Job&) { t.jobs[1]->Cancel(); });
         t.Add("second", 1);
       },
       {"first@1", "second end", "first end"}},
      {"a thread scheduled for now while the pass is at the bucket's end runs in this pass",
       [](Wheel& t) {
         t.Add("late", kNotScheduled);
         t.Add("starter", 1, [&t](Job&) { t.jobs[0]->Sleep(0); });
       },
       {"starter@1", "starter end", "late@1", "late end"}},
      {"a thread rescheduling itself with delay 0 runs again in the same pass",
       [](Wheel& t) {
         t.Add("again", 1, [](Job& j) {
           if (j.log.size() < 2) j.Sleep(0);
         });
       },
       {"again@1", "again@1", "again end"}},
      {"a thread deleted by its own end notification",
       [](Wheel& t) {
         Job& j = t.Add("gone", 1);
         j.onEnd = [&t](Job&) { t.jobs[0].reset(); };
         t.Add("after", 1);
       },
       {"gone@1", "gone end", "after@1", "after end"}},
      {"a thread deleted while it runs",
       [](Wheel& t) {
         t.Add("gone", 1, [&t](Job&) { t.jobs[0].reset(); });
         t.Add("after", 1);
       },
       {"gone@1", "after@1", "after end"}},
  };
  for (Case& c : cases) {
    Wheel t;
    c.setup(t);
    t.tm->AdvanceTo(3);
    EXPECT_EQ(t.log, c.expected) << c.what;
    EXPECT_EQ(t.tm->GetScheduledCount(), 0u) << c.what;
  }
}

TEST_F(ManagerTest, RemoveAndCancelOutsideAPass) {
  Job& a = Add("a", 5);
  Job& b = Add("b", 5);
  tm->Remove(&a);
  EXPECT_TRUE(a.IsIdle());
  tm->Cancel(&b);
  EXPECT_TRUE(b.IsIdle());
  EXPECT_EQ(log, (Log{"b end"}));
  tm->AdvanceTo(10);
  EXPECT_EQ(log, (Log{"b end"}));
  // Rescheduling moves a thread instead of adding it twice.
  a.Sleep(3);
  a.Sleep(4);
  EXPECT_EQ(tm->GetScheduledCount(), 1u);
  tm->AdvanceTo(20);
  EXPECT_EQ(log, (Log{"b end", "a@14", "a end"}));
}

TEST_F(ManagerTest, AThreadCannotAdvanceItsOwnManager) {
  Add("nested", 1, [this](Job&) { tm->AdvanceTo(50); });
  Add("later", 2);
  tm->AdvanceTo(3);
  EXPECT_EQ(log, (Log{"nested@1", "nested end", "later@2", "later end"}));
  EXPECT_EQ(tm->GetTime(), 3);
}

TEST_F(ManagerTest, DestroyedManagerLeavesItsThreadsIdle) {
  Job& a = Add("a", 5);
  tm.reset();
  EXPECT_TRUE(a.IsIdle());
  EXPECT_EQ(a.GetManager(), nullptr);
  a.Sleep(1);  // no manager: nothing happens
  a.Cancel();  // still told
  EXPECT_EQ(log, (Log{"a end"}));
}

TEST_F(ManagerTest, TimedJobTemplateCallsItsOwner) {
  struct Owner {
    int runs = 0, ends = 0;
    void Tick(CThread<Owner>& t) {
      if (++runs < 3) t.Sleep(100);
    }
    void Done(CThread<Owner>&) { ++ends; }
  } owner;
  CThread<Owner> job(&owner, &Owner::Tick, &Owner::Done, tm.get());
  job.Sleep(100);
  tm->AdvanceTo(1000);
  EXPECT_EQ(owner.runs, 3);
  EXPECT_EQ(owner.ends, 1);
}

TEST(ThreadManagers, GlobalsAndTimeBases) {
  CreateThreadManagers();
  IThreadManager* m[4];
  for (u32 k = 0; k < 4; ++k) {
    m[k] = GetThreadManager(k);
    ASSERT_NE(m[k], nullptr);
    EXPECT_EQ(GetThreadManagerKind(m[k]), k);
  }
  EXPECT_EQ(GetThreadManager(4), nullptr);
  std::unique_ptr<CSlotTM> other(CSlotTM::Create());
  EXPECT_EQ(GetThreadManagerKind(other.get()), kNoManager);
  EXPECT_EQ(GetThreadManagerKind(nullptr), kNoManager);

  // The session moves each time base on its own: game time stands still while paused.
  Log log;
  struct Step {
    u32 kind;
    const char* name;
    s32 delay;
  } steps[] = {{kGameTime, "game", 10},
               {kLocalTime, "local", 10},
               {kRealTime, "real", 5},
               {kAnimTime, "anim", 20}};
  std::vector<std::unique_ptr<Job>> jobs;
  for (const Step& s : steps) {
    jobs.push_back(std::make_unique<Job>(s.name, m[s.kind], log));
    jobs.back()->Sleep(s.delay);
  }
  struct Advance {
    u32 kind;
    s32 target;
  } advances[] = {{kRealTime, 16}, {kGameTime, 0},  {kLocalTime, 16}, {kAnimTime, 16},
                  {kRealTime, 32}, {kGameTime, 16}, {kAnimTime, 32}};
  for (const Advance& a : advances) m[a.kind]->AdvanceTo(a.target);
  EXPECT_EQ(log, (Log{"real@5", "real end", "local@10", "local end", "game@10", "game end",
                      "anim@20", "anim end"}));

  jobs.clear();
  ResetGameThreadManager();
  EXPECT_EQ(GetThreadManager(kGameTime)->GetTime(), 0);
  EXPECT_EQ(GetThreadManager(kRealTime)->GetTime(), 32);
  DestroyThreadManagers();
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(GetThreadManager(k), nullptr);
}

// --- persistence ---

struct PersistTest : ::testing::Test {
  void SetUp() override { CreateThreadManagers(); }
  void TearDown() override {
    jobs.clear();
    DestroyThreadManagers();
  }
  IThreadManager* Game() { return GetThreadManager(kGameTime); }
  Job& Add(const char* name, u32 kind, s32 delay) {
    jobs.push_back(std::make_unique<Job>(name, GetThreadManager(kind), log));
    if (delay != kNotScheduled) jobs.back()->Sleep(delay);
    return *jobs.back();
  }
  // The session's order: bucket lengths, the threads (here in reverse creation order, unlike
  // their order in the buckets), then the rebuilt buckets.
  Bytes SaveAll() {
    return Save([&](KOB::IPersistStream* s) {
      Game()->PersistBuckets(s);
      for (std::size_t i = jobs.size(); i-- > 0;) jobs[i]->Persist(s);
      Game()->FinishLoad(s);
    });
  }
  bool LoadAll(const Bytes& bytes) {
    return Load(bytes, [&](KOB::IPersistStream* s) {
      Game()->PersistBuckets(s);
      for (std::size_t i = jobs.size(); i-- > 0;) jobs[i]->Persist(s);
      Game()->FinishLoad(s);
    });
  }
  Log log;
  std::vector<std::unique_ptr<Job>> jobs;
};

TEST_F(PersistTest, BucketOrderSurvivesASaveAndLoad) {
  Add("a", kGameTime, 7);
  Add("b", kGameTime, 7);
  Add("c", kGameTime, 7);
  Add("far", kGameTime, 4096 + 7);  // same bucket, a later turn of the wheel
  Add("idle", kGameTime, kNotScheduled);
  Add("x", kGameTime, 3);
  const Bytes saved = SaveAll();

  for (auto& j : jobs) j->Suspend();
  ResetGameThreadManager();
  for (auto& j : jobs) j->SetManager(nullptr);
  ASSERT_TRUE(LoadAll(saved));
  EXPECT_EQ(SaveAll(), saved);
  EXPECT_EQ(jobs[4]->GetWakeTime(), kNotScheduled);
  EXPECT_EQ(jobs[0]->GetManager(), Game());

  Game()->AdvanceTo(5000);
  EXPECT_EQ(log, (Log{"x@3", "x end", "a@7", "a end", "b@7", "b end", "c@7", "c end", "far@4103",
                      "far end"}));
}

TEST_F(PersistTest, AJobThatRanAndWasLetGoIsSavedIdle) {
  Job& once = Add("once", kGameTime, 2);
  Add("again", kGameTime, 2).onRun = Every(10);
  Game()->AdvanceTo(5);
  ASSERT_EQ(once.GetWakeTime(), 2);  // kept after it ran, though it waits nowhere
  const Bytes saved = SaveAll();
  // Threads are saved last first: "again" scheduled at 12, position 0; "once" idle.
  const Bytes threads(saved.end() - 16, saved.end());
  EXPECT_EQ(threads, (Bytes{0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

  for (auto& j : jobs) j->Suspend();
  ASSERT_TRUE(LoadAll(saved));
  EXPECT_TRUE(once.IsIdle());
  EXPECT_EQ(SaveAll(), saved);
  log.clear();
  Game()->AdvanceTo(4096 + 20);
  EXPECT_EQ(log.front(), "again@12");
  EXPECT_EQ(std::count(log.begin(), log.end(), "once@2"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "once end"), 0);
}

TEST_F(PersistTest, HandMadeRecords) {
  // Thread record: u16 kind, s32 wake time, s32 position when scheduled.
  Add("idle", kNoManager, kNotScheduled);
  Add("first", kGameTime, 5);
  Add("second", kLocalTime, 5);
  Add("third", kLocalTime, 4101);
  Bytes threads = Save([&](KOB::IPersistStream* s) {
    for (auto& j : jobs) j->Persist(s);
  });
  const Bytes expected = {4, 0, 0xFF, 0xFF, 0xFF, 0xFF,               // idle
                          0, 0, 5,    0,    0,    0,    0, 0, 0, 0,   // first
                          1, 0, 5,    0,    0,    0,    0, 0, 0, 0,   // second
                          1, 0, 0x05, 0x10, 0,    0,    1, 0, 0, 0};  // third
  EXPECT_EQ(threads, expected);

  // Bucket record: u32 4096, then 4096 lengths.
  Bytes buckets =
      Save([&](KOB::IPersistStream* s) { GetThreadManager(kLocalTime)->PersistBuckets(s); });
  ASSERT_EQ(buckets.size(), 4u + 4096 * 4);
  Bytes expectedBuckets(buckets.size(), 0);
  Put32(expectedBuckets, 0, 4096);
  Put32(expectedBuckets, 4 + 5 * 4, 2);
  EXPECT_EQ(buckets, expectedBuckets);

  // The manager's own record is its current time.
  GetThreadManager(kLocalTime)->AdvanceTo(3);
  EXPECT_EQ(Save([](KOB::IPersistStream* s) { GetThreadManager(kLocalTime)->Persist(s); }),
            (Bytes{3, 0, 0, 0}));
  EXPECT_EQ(GetThreadManager(kLocalTime)->GetClassId(), 0x746D6772u);
}

TEST_F(PersistTest, CorruptRecordsFailOrKeepEveryThread) {
  Job& j = Add("j", kGameTime, kNotScheduled);
  const Bytes badKind = {9, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_THROW(Load(badKind, [&](KOB::IPersistStream* s) { j.Persist(s); }),
               KOB::Persist::Exception);
  const Bytes truncated = {0, 0, 5, 0, 0, 0, 0, 0};
  EXPECT_THROW(Load(truncated, [&](KOB::IPersistStream* s) { j.Persist(s); }),
               KOB::Persist::Exception);
  EXPECT_TRUE(j.IsIdle());
  j.Suspend();

  Bytes wrongCount(4 + 4095 * 4, 0);
  Put32(wrongCount, 0, 4095);
  EXPECT_THROW(Load(wrongCount, [&](KOB::IPersistStream* s) { Game()->PersistBuckets(s); }),
               KOB::Persist::Exception);

  // Lengths that promise more than follows allocate nothing; two threads claiming one position
  // and one claiming a position past its bucket all stay scheduled.
  Bytes buckets(4 + 4096 * 4, 0);
  Put32(buckets, 0, 4096);
  Put32(buckets, 4 + 9 * 4, 0xFFFFFFF0u);
  Add("p", kGameTime, kNotScheduled);
  Add("q", kGameTime, kNotScheduled);
  Add("r", kGameTime, kNotScheduled);
  const Bytes records = {0, 0, 9, 0, 0, 0, 1, 0, 0, 0,     // p at 1
                         0, 0, 9, 0, 0, 0, 1, 0, 0, 0,     // q at 1 as well
                         0, 0, 9, 0, 0, 0, 0, 0, 0, 0x80,  // r far out
                         0, 0, 9, 0, 0, 0, 0, 0, 0, 0};    // j at 0
  Bytes all = buckets;
  all.insert(all.end(), records.begin(), records.end());
  ASSERT_TRUE(Load(all, [&](KOB::IPersistStream* s) {
    Game()->PersistBuckets(s);
    jobs[1]->Persist(s);
    jobs[2]->Persist(s);
    jobs[3]->Persist(s);
    jobs[0]->Persist(s);
    Game()->FinishLoad(s);
  }));
  Game()->AdvanceTo(9);
  EXPECT_EQ(log, (Log{"j@9", "j end", "p@9", "p end", "q@9", "q end", "r@9", "r end"}));
}

TEST_F(PersistTest, AThreadDestroyedDuringALoadLeavesNoTrace) {
  Job& a = Add("a", kGameTime, 4);
  Job& b = Add("b", kGameTime, 4);
  const Bytes saved = SaveAll();
  a.Suspend();
  b.Suspend();
  ASSERT_TRUE(Load(saved, [&](KOB::IPersistStream* s) {
    Game()->PersistBuckets(s);
    jobs[1]->Persist(s);
    jobs[0]->Persist(s);
    jobs[0].reset();  // a failed load destroys what it made
    Game()->FinishLoad(s);
  }));
  Game()->AdvanceTo(4);
  EXPECT_EQ(log, (Log{"b@4", "b end"}));
}

}  // namespace
}  // namespace TAZ
