// Script threads of game objects: starting, sleeping and waking on the time bases, kills and end
// notifications, deletion of the owner, pools, and saving running threads with their object.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geObject.h"
#include "TAZ/geScriptable.h"
#include "TAZ/geThread.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scBytecodePersist.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scPersist.h"

namespace TAZ {
namespace {

using Log = std::vector<std::string>;
using TAZSC::CInterpreter;
using TAZSC::ScriptString;
using Bytes = std::vector<u8>;

// Natives are plain functions and cannot reach the fixture, so they write through this pointer. It
// is valid only between SetUp and TearDown.
Log* g_Log = nullptr;

// The popped string is the caller's to release, so the text is copied out before the release.
std::string PopText(CInterpreter& in) {
  ScriptString* s = in.PopString();
  std::string text = ScriptString::TextOf(s);
  ScriptString::Release(s);
  return text;
}
// Works only while a script thread is running, since it goes through the current thread without
// testing for null.
CScriptable* Owner() { return ScriptThread::GetCurrent()->GetOwner(); }

// "thread:what@time" on the running thread's time base.
s32 Mark(CInterpreter& in) {
  std::string what = PopText(in);
  ScriptThread* t = ScriptThread::GetCurrent();
  // The time comes from the thread's own manager, so a thread on local time logs local time even
  // when game time stands elsewhere.
  g_Log->push_back(std::string(t->GetName().GetText()) + ":" + what + "@" +
                   std::to_string(t->GetManager()->GetTime()));
  return TAZSC::kNativeDone;
}
s32 KillNamed(CInterpreter& in) {
  Owner()->KillThread(KOB::Atom(PopText(in).c_str()));
  return TAZSC::kNativeDone;
}
s32 SuspendNamed(CInterpreter& in) {
  Owner()->SuspendThread(KOB::Atom(PopText(in).c_str()));
  return TAZSC::kNativeDone;
}
s32 StartNamed(CInterpreter& in) {
  // Operands come off in reverse order, so the last parameter, the script, is popped first.
  std::string script = PopText(in);
  std::string name = PopText(in);
  Owner()->StartThread(false, KOB::Atom(name.c_str()), script.c_str(), 0, 0);
  return TAZSC::kNativeDone;
}
// Only returns a code. The deletion of the owner is left to the code that runs the thread, so the
// object is not destroyed beneath its own native.
s32 DeleteMe(CInterpreter&) { return TAZSC::kNativeKillDelete; }
// Runs a script synchronously from inside the thread's native.
s32 RunNow(CInterpreter& in) {
  // The nested script runs to its end before this returns, and the calling thread stays the
  // current one, so its natives act on that thread's owner.
  TAZSC::RunScriptFile(PopText(in).c_str());
  return TAZSC::kNativeDone;
}
s32 IsCurrent(CInterpreter& in) {
  in.PushBool(Owner()->IsThreadCurrent(KOB::Atom(PopText(in).c_str())));
  return TAZSC::kNativeDone;
}
s32 Owns(CInterpreter& in) {
  in.PushBool(Owner()->GetOwner()->OwnsCurrentThread());
  return TAZSC::kNativeDone;
}
// Each signature must agree with the order and kinds of the pops and pushes in its function, as
// nothing checks this at compile time.
void ThreadNatives() {
  TAZSC::RegisterNative(Mark, "void Mark(string what)");
  TAZSC::RegisterNative(KillNamed, "void KillNamed(string name)");
  TAZSC::RegisterNative(SuspendNamed, "void SuspendNamed(string name)");
  TAZSC::RegisterNative(StartNamed, "void StartNamed(string name, string script)");
  TAZSC::RegisterNative(DeleteMe, "void DeleteMe()");
  TAZSC::RegisterNative(RunNow, "void RunNow(string script)");
  TAZSC::RegisterNative(IsCurrent, "bool IsCurrent(string name)");
  TAZSC::RegisterNative(Owns, "bool Owns()");
}

// Writes its deletion and its threads' ends into the log it was given, so the tests can check
// their order against the marks. The log is held by reference and must outlive the object.
struct TestObject : GameObject {
  explicit TestObject(Log& l) : log(l) {}
  ~TestObject() override { log.push_back("deleted"); }
  void OnScriptThreadEnd(KOB::Atom name) override {
    log.push_back(std::string("end ") + name.GetText());
  }
  Log& log;
};

// Each test starts script threads on one object, advances a time base by hand and compares the log
// with the expected order and times. Nothing runs until a manager is advanced, so the tests do not
// depend on the clock. The scripts write to the log through Mark, and the object adds thread ends
// and its own deletion.
struct ThreadTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {ThreadNatives};
    ScriptFixture::SetUp();
    CreateThreadManagers();
    g_Log = &log;
    // The pools outlive a test, so the counts are compared with these values and not with zero.
    threadsBefore = ScriptThread::GetPool().GetInUse();
    namesBefore = ScriptThread::GetNamePool().GetInUse();
    object = new TestObject(log);
  }
  void TearDown() override {
    // The object goes first, as that ends its remaining threads. Only then can the pool counts
    // show a leak, and the managers and the log must still exist while it happens. A test that has
    // lost its object sets the pointer to null.
    delete object;
    EXPECT_EQ(ScriptThread::GetPool().GetInUse(), threadsBefore);
    EXPECT_EQ(ScriptThread::GetNamePool().GetInUse(), namesBefore);
    DestroyThreadManagers();
    g_Log = nullptr;
    ScriptFixture::TearDown();
  }
  CScriptable* S() { return object->GetScriptable(); }
  // The delay postpones the first run; the sleep value is the pause between slices of a thread
  // that uses up its instruction budget.
  bool Start(const char* name, const char* script, s32 delay = 0, u32 sleep = 0,
             bool local = false) {
    return S()->StartThread(local, KOB::Atom(name), script, delay, sleep);
  }
  void Advance(u32 kind, s32 target) { GetThreadManager(kind)->AdvanceTo(target); }
  void Game(s32 target) { Advance(kGameTime, target); }

  Log log;
  TestObject* object = nullptr;
  u32 threadsBefore = 0, namesBefore = 0;
};

TEST_F(ThreadTest, SleepAndWakeOnTheTimeBases) {
  ASSERT_TRUE(Start("g",
                    ":void main() { Mark(\"a\"); Sleep(100); Mark(\"b\"); Sleep(0); "
                    "Mark(\"c\"); }"));
  ASSERT_TRUE(Start("l", ":void main() { Mark(\"a\"); Sleep(30); Mark(\"b\"); }", 10, 0, true));
  ASSERT_TRUE(Start("late", ":void main() { Mark(\"a\"); }", 250));
  // The game is paused while local time runs on, then game time catches up.
  Advance(kLocalTime, 100);
  Game(0);
  Game(150);
  Game(300);
  // Entries follow the order of the Advance calls, so local time comes first. Sleep(0) still costs
  // one tick: b at 100 is followed by c at 101.
  EXPECT_EQ(log, (Log{"l:a@10", "l:b@40", "end l", "g:a@0", "g:b@100", "g:c@101", "end g",
                      "late:a@250", "end late"}));
  EXPECT_TRUE(S()->GetThreads().empty());
}

TEST_F(ThreadTest, NegativeSleepWakesAtOnce) {
  // Taken as it stands the wake time would lie in the past and the thread never run again.
  ASSERT_TRUE(Start("t",
                    ":void main() { Mark(\"a\"); Sleep(-5); Mark(\"b\"); Sleep(-1); "
                    "Mark(\"c\"); }",
                    10));
  Game(20);
  // A negative sleep is treated like 0, so each one wakes a tick later: 10, 11, 12.
  EXPECT_EQ(log, (Log{"t:a@10", "t:b@11", "t:c@12", "end t"}));
}

TEST_F(ThreadTest, BudgetSlicesContinueAfterTheSleepValue) {
  // Far more than one slice of instructions: the thread goes on every 30 ms until done.
  ASSERT_TRUE(Start("busy",
                    ":void main() { int i; Mark(\"a\"); while (i < 1500000) i += 1; "
                    "Mark(\"b\"); }",
                    5, 30));
  Game(1000);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "busy:a@5");
  s32 t = std::stoi(log[1].substr(log[1].find('@') + 1));
  EXPECT_GT(t, 5);
  // The first slice starts at 5 and each further one 30 later, so the end must fall on 5 + 30 n.
  // The number of slices is left open because it depends on the budget.
  EXPECT_EQ((t - 5) % 30, 0);
  EXPECT_EQ(log[2], "end busy");
}

// Every case starts its own threads, advances time and is compared with its full log, so a
// missing, doubled or misplaced end notice fails it.
TEST_F(ThreadTest, KillsAndEndNotifications) {
  struct Case {
    const char* what;
    std::function<void(ThreadTest&)> run;
    Log expected;
  } cases[] = {
      {"KillScript ends its own thread, told once",
       [](ThreadTest& t) {
         t.Start("k", ":void main() { Mark(\"a\"); KillScript(); Mark(\"b\"); }");
         t.Game(10);
       },
       {"k:a@0", "end k"}},
      {"a thread killing itself from a native stops after that native",
       [](ThreadTest& t) {
         // The kill takes effect when the native returns, so b is never marked and the end is told
         // once.
         t.Start("k", ":void main() { Mark(\"a\"); KillNamed(\"k\"); Mark(\"b\"); }");
         t.Game(10);
       },
       {"k:a@0", "end k"}},
      {"a synchronous script run by the thread's native kills the thread: after that native",
       [](ThreadTest& t) {
         // The quoting is nested: the C++ text holds a script whose string argument is itself a
         // script. The thread is still in the middle of RunNow when it is killed, so its removal
         // has to wait until that native has returned.
         t.Start("k",
                 ":void main() { RunNow(\":void main() { KillNamed(\\\"k\\\"); }\"); "
                 "Mark(\"never\"); }");
         t.Game(10);
       },
       {"end k"}},
      {"killing another thread by name",
       [](ThreadTest& t) {
         t.Start("victim", ":void main() { Sleep(5); Mark(\"never\"); }");
         // The victim's end is logged inside the killing native, hence before the killer's own
         // mark.
         t.Start("killer", ":void main() { Sleep(2); KillNamed(\"victim\"); Mark(\"a\"); }");
         t.Game(10);
       },
       {"end victim", "killer:a@2", "end killer"}},
      {"killing the thread due next in the same pass",
       [](ThreadTest& t) {
         // Both are due at 0 and the killer was started first. The pass must cope with losing the
         // thread it would have run next.
         t.Start("killer", ":void main() { KillNamed(\"victim\"); }");
         t.Start("victim", ":void main() { Mark(\"never\"); }");
         t.Game(0);
       },
       {"end victim", "end killer"}},
      {"KillThread of a shared name ends the first thread started",
       [](ThreadTest& t) {
         t.Start("twin", ":void main() { Sleep(5); Mark(\"first\"); }");
         t.Start("twin", ":void main() { Sleep(5); Mark(\"second\"); }");
         // Returns 0 when a thread was found and -1 otherwise, as the unknown name case shows.
         EXPECT_EQ(t.S()->KillThread(KOB::Atom("twin")), 0);
         EXPECT_TRUE(t.S()->HasThread(KOB::Atom("twin")));
         t.Game(10);
       },
       {"end twin", "twin:second@5", "end twin"}},
      {"a thread that ends kills itself, not the first thread of its name",
       [](ThreadTest& t) {
         // The second thread ends while the first still sleeps. Ending by name would remove the
         // first one, and its mark at 50 would be missing.
         t.Start("twin", ":void main() { Sleep(50); Mark(\"first\"); }");
         t.Start("twin", ":void main() { Mark(\"second\"); }");
         t.Game(100);
       },
       {"twin:second@0", "end twin", "twin:first@50", "end twin"}},
      {"unknown names",
       [](ThreadTest& t) {
         EXPECT_EQ(t.S()->KillThread(KOB::Atom("nobody")), -1);
         t.S()->SuspendThread(KOB::Atom("nobody"));
         EXPECT_FALSE(t.S()->HasThread(KOB::Atom("nobody")));
         EXPECT_FALSE(t.S()->IsThreadCurrent(KOB::Atom("nobody")));
       },
       {}},
  };
  for (Case& c : cases) {
    log.clear();
    CreateThreadManagers();  // each case from time 0
    c.run(*this);
    EXPECT_EQ(log, c.expected) << c.what;
    // No case may leave a thread behind for the next one.
    EXPECT_TRUE(S()->GetThreads().empty()) << c.what;
  }
}

TEST_F(ThreadTest, DeletingTheOwnerEndsItsOtherThreadsSilently) {
  ASSERT_TRUE(Start("waiting", ":void main() { Sleep(5); Mark(\"never\"); }"));
  ASSERT_TRUE(Start("suspended", ":void main() { Sleep(5); Mark(\"never\"); }"));
  // A suspended thread is off its manager, so the owner has to find and end it through its own
  // list.
  S()->SuspendThread(KOB::Atom("suspended"));
  ASSERT_TRUE(Start("deleter", ":void main() { Sleep(2); Mark(\"a\"); DeleteMe(); Mark(\"b\"); }"));
  // Due in the same pass as the deleter but after it, so it must be dropped although its time has
  // come.
  ASSERT_TRUE(Start("after", ":void main() { Sleep(2); Mark(\"never\"); }"));
  // Another object's thread due at the same time still runs.
  Log otherLog;
  // Its end notices go to otherLog through its own reference, while Mark still writes to the
  // fixture's log.
  TestObject* other = new TestObject(otherLog);
  ASSERT_TRUE(other->GetScriptable()->StartThread(false, KOB::Atom("o"),
                                                  ":void main() { Sleep(2); Mark(\"x\"); }", 0, 0));
  Game(20);
  // The thread has already deleted the object, so clearing the pointer keeps TearDown from
  // deleting it twice.
  object = nullptr;
  // There is no end entry for any of the four threads, not even for the deleter.
  EXPECT_EQ(log, (Log{"deleter:a@2", "deleted", "o:x@2"}));
  EXPECT_EQ(otherLog, (Log{"end o"}));
  delete other;
}

TEST_F(ThreadTest, SuspendKeepsTheThread) {
  ASSERT_TRUE(Start("s", ":void main() { Mark(\"a\"); Sleep(10); Mark(\"b\"); }"));
  ASSERT_TRUE(Start("self",
                    ":void main() { Mark(\"a\"); SuspendNamed(\"self\"); Sleep(1); "
                    "Mark(\"b\"); }"));
  Game(0);
  // The thread was due at 10, so without the suspension it would have run during the advance to
  // 100.
  S()->SuspendThread(KOB::Atom("s"));
  Game(100);
  EXPECT_EQ(log, (Log{"s:a@0", "self:a@0"}));
  // Both stay with the object, off their managers; waking them goes on where they stopped.
  ASSERT_EQ(S()->GetThreads().size(), 2u);
  for (ScriptThread* t : S()->GetThreads()) {
    EXPECT_TRUE(t->IsIdle());
    // Sleep puts an idle thread back on its manager, counted from the present time: 100 + 5 = 105.
    t->Sleep(5);
  }
  Game(200);
  // self marks b at 105 and not at 106, so its Sleep(1) was already behind it when it stopped.
  EXPECT_EQ(log, (Log{"s:a@0", "self:a@0", "s:b@105", "end s", "self:b@105", "end self"}));
}

TEST_F(ThreadTest, StartsFromInsideAndOutsideAPass) {
  // Delay 0 from inside a pass: the same pass. From outside: the next pass, at the same time.
  ASSERT_TRUE(Start("starter",
                    ":void main() { Sleep(5); StartNamed(\"child\", "
                    "\":void main() { Mark(\\\"c\\\"); }\"); Mark(\"s\"); }"));
  Game(5);
  // The child is due at once but waits for the starter to finish its slice, so its mark comes
  // after s.
  EXPECT_EQ(log, (Log{"starter:s@5", "end starter", "child:c@5", "end child"}));
  log.clear();
  ASSERT_TRUE(Start("outside", ":void main() { Mark(\"o\"); }"));
  EXPECT_TRUE(log.empty());
  // Advancing to the time already reached still makes a pass, which picks up what became due
  // since.
  Game(5);
  EXPECT_EQ(log, (Log{"outside:o@5", "end outside"}));
}

TEST_F(ThreadTest, ArgumentsAndCurrentThread) {
  // The script marks only if the arguments arrive in order and all three natives answer as
  // expected, so one log entry covers them together.
  ASSERT_TRUE(S()->StartThread(false, KOB::Atom("args"),
                               ":void main(int n, string s) { if (n == 7 && IsCurrent(\"args\") "
                               "&& !IsCurrent(\"other\") && Owns()) Mark(s); }",
                               0, 0, TAZSC::ArgPacker().Int(7).String(ScriptString::New("ok"))));
  // Makes the name exist, so that IsCurrent("other") is false because that thread is not running
  // and not because it is unknown.
  ASSERT_TRUE(Start("other", ":void main() { Sleep(1); }"));
  EXPECT_FALSE(S()->OwnsCurrentThread());
  EXPECT_FALSE(S()->IsThreadCurrent(KOB::Atom("args")));
  // Outside a running thread there is no command to locate, and the answer is an empty text.
  EXPECT_EQ(S()->GetCommandLocation(), "");
  Game(0);
  EXPECT_EQ(log, (Log{"args:ok@0", "end args"}));
}

TEST_F(ThreadTest, FailedStartsLeaveNothingBehind) {
  KOB::Debug::SetOutputDebugString(false);
  // In turn: text without a body, a return value in a void function, and a missing argument. Each
  // fails at a different stage, and none may keep a thread or a name slot.
  EXPECT_FALSE(Start("nocode", ":no brace"));
  EXPECT_FALSE(Start("nocode", ":void main() { return 1; }"));
  EXPECT_FALSE(S()->StartThread(false, KOB::Atom("badargs"), ":void main(int n) { }", 0, 0));
  EXPECT_TRUE(S()->GetThreads().empty());
  EXPECT_EQ(ScriptThread::GetPool().GetInUse(), threadsBefore);
  EXPECT_EQ(ScriptThread::GetNamePool().GetInUse(), namesBefore);

  // Exhausted pools refuse the start with a logged reason.
  const char* script = ":void main() { Sleep(5); }";
  BlockPool& threads = ScriptThread::GetPool();
  // Leaves room for exactly two more threads, so the third start is refused.
  threads.SetLimit(threads.GetInUse() + 2);
  EXPECT_TRUE(Start("a", script));
  EXPECT_TRUE(Start("b", script));
  EXPECT_FALSE(Start("c", script));
  // A limit of 0 means no limit, as the later start of e shows.
  threads.SetLimit(0);
  BlockPool& names = ScriptThread::GetNamePool();
  // No free name slot is left, so the start fails although threads are available.
  names.SetLimit(names.GetInUse());
  EXPECT_FALSE(Start("d", script));
  names.SetLimit(0);
  EXPECT_TRUE(Start("e", script));
  // Only a, b and e remain; the refused c and d left no entry.
  EXPECT_EQ(S()->GetThreads().size(), 3u);

  // Without the managers nothing starts.
  DestroyThreadManagers();
  EXPECT_FALSE(Start("f", script));
  CreateThreadManagers();
}

TEST_F(ThreadTest, ScriptNameTextsUpTo69CharactersArePooled) {
  std::string body = ":void main() { Sleep(5); }";
  // Trailing spaces bring the text to an exact length without changing what the script does.
  std::string at69 = body + std::string(69 - body.size(), ' ');
  std::string at70 = at69 + " ";
  ASSERT_TRUE(Start("short", at69.c_str()));
  ASSERT_TRUE(Start("long", at70.c_str()));
  const auto& t = S()->GetThreads();
  EXPECT_TRUE(t[0]->IsScriptNamePooled());
  EXPECT_FALSE(t[1]->IsScriptNamePooled());
  EXPECT_EQ(t[1]->GetScriptName(), at70);
  // Two threads take one slot, since the longer text is kept outside the pool and is still
  // returned in full.
  EXPECT_EQ(ScriptThread::GetNamePool().GetInUse(), namesBefore + 1);
}

// The bytecode store of a save: records follow the objects, code by the original script name.
struct TestStore : TAZSC::IBytecodeStore {
  TestStore() { TAZSC::SetBytecodeStore(this); }
  ~TestStore() { TAZSC::SetBytecodeStore(nullptr); }
  void AddInterpreter(std::string& key, CInterpreter* in) override { list.push_back({key, in}); }
  void QueueRestore(const std::string& key, CInterpreter* in) override {
    list.push_back({key, in});
  }
  void Persist(KOB::IPersistStream* s) {
    for (auto& [key, in] : list) {
      // A loading interpreter has no code yet. It is compiled again from the script text and
      // attached first, because the saved state that in->Persist reads belongs to that code.
      if (!s->IsWriting()) {
        // A loaded key is marked: bytes 1 and a counter before the name.
        std::string name = key[0] == 1 ? key.substr(2) : key;
        const u8* code = TAZSC::ScriptCache::GetByString(name.c_str(), false);
        ASSERT_NE(code, nullptr);
        TAZSC::CodeHeader h = TAZSC::CodeHeader::Read(code);
        // The block is the header followed by debug data and code, so its length is the sum of the
        // three.
        ASSERT_TRUE(in->InitFromBlock(code, TAZSC::kCodeHeaderSize + h.debugSize + h.codeSize));
      }
      in->Persist(s);
    }
  }
  std::vector<std::pair<std::string, CInterpreter*>> list;
};

// Serves both saving and loading; the stream's mode decides the direction, so one sequence of
// calls keeps both sides in step. The handles come first and the interpreters after the threads
// that announce them. FinishLoad runs last, when all threads exist again.
void SaveSession(KOB::IPersistStream* s, CScriptable* scriptable, GameObject* object) {
  TestStore store;
  g_HandleManager->Persist(s);
  for (u32 k : {kGameTime, kLocalTime}) {
    GetThreadManager(k)->Persist(s);
    GetThreadManager(k)->PersistBuckets(s);
  }
  scriptable->Persist(s, object);
  store.Persist(s);
  for (u32 k : {kLocalTime, kGameTime}) GetThreadManager(k)->FinishLoad(s);
}

TEST_F(ThreadTest, RunningThreadsSurviveASaveAndLoad) {
  const char* a =
      ":void main() { Mark(\"a1\"); Sleep(10); Mark(\"a2\"); Sleep(4096); Mark(\"a3\"); }";
  const char* b = ":void main(string s) { Sleep(10); Mark(s); Sleep(20); Mark(s); }";
  ASSERT_TRUE(Start("a", a, 0, 0));
  ASSERT_TRUE(S()->StartThread(false, KOB::Atom("b"), b, 0, 0,
                               TAZSC::ArgPacker().String(ScriptString::New("b"))));
  ASSERT_TRUE(Start("local", ":void main() { Sleep(7); Mark(\"l\"); }", 0, 0, true));
  ASSERT_TRUE(Start("real", ":void main() { Sleep(5); Mark(\"never\"); }", 0, 0, true));
  // The real-time thread is moved to the real-time manager: it is not saved.
  ScriptThread* real = S()->GetThreads()[3];
  // Taken off its old manager before the change, then entered into the new one by Sleep. Real time
  // is never advanced here, so its mark cannot appear.
  real->Suspend();
  real->SetManager(GetThreadManager(kRealTime));
  real->Sleep(5);
  Game(5);
  Advance(kLocalTime, 3);
  // Only a has run: b waits until 10, and local stands at 3 of 7.
  ASSERT_EQ(log, (Log{"a:a1@0"}));

  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  {
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, block);
    SaveSession(s.Get(), S(), object);
    s->Close();
  }
  // What happens without the save, for comparison.
  Game(5000);
  Advance(kLocalTime, 100);
  const Log expected = log;

  delete object;
  // Deleting the object has just added an entry, so the log is cleared after it.
  log.clear();
  g_HandleManager->Reset();
  CreateThreadManagers();
  object = new TestObject(log);
  {
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ, block);
    SaveSession(s.Get(), S(), object);
    // Anything left over would mean that reading and writing disagree on the format.
    EXPECT_EQ(s->GetBytesLeft(), 0u);
  }
  // Three and not four, because the thread on real time was left out of the save.
  ASSERT_EQ(S()->GetThreads().size(), 3u);
  // The name comes back with a mark in front: a byte 1 and a counter, here 1.
  EXPECT_EQ(S()->GetThreads()[0]->GetScriptName(), std::string("\1\1") + a);
  EXPECT_EQ(GetThreadManager(kGameTime)->GetTime(), 5);
  // This mark was made before the save, so the loaded run cannot repeat it and it is put back for
  // the comparison.
  log.insert(log.begin(), "a:a1@0");
  Game(5000);
  Advance(kLocalTime, 100);
  EXPECT_EQ(log, expected);
  // a wakes at 10 and sleeps 4096, hence 4106. The local entries come last because local time is
  // advanced second.
  EXPECT_EQ(expected, (Log{"a:a1@0", "a:a2@10", "b:b@10", "b:b@30", "end b", "a:a3@4106", "end a",
                           "local:l@7", "end local"}));
}

// A saved game's scripts as the session saves them: the time bases, then the bytecode store's
// two steps around the object.
void SaveGame(KOB::IPersistStream* s, CScriptable* scriptable, GameObject* object) {
  g_HandleManager->Persist(s);
  for (u32 k : {kGameTime, kLocalTime}) {
    GetThreadManager(k)->Persist(s);
    GetThreadManager(k)->PersistBuckets(s);
  }
  TAZSC::BeginPersistBytecode(s);
  scriptable->Persist(s, object);
  TAZSC::PersistBytecode(s);
  for (u32 k : {kLocalTime, kGameTime}) GetThreadManager(k)->FinishLoad(s);
}

s32 Nop(CInterpreter&) { return TAZSC::kNativeDone; }
// Another build: natives ahead of the test's own.
void LaterBuildNatives() {
  // Registered first, these push the test's natives to other places in the table, so saved code
  // works only if its calls are matched anew on loading.
  TAZSC::RegisterNative(Nop, "void Extra1()");
  TAZSC::RegisterNative(Nop, "int Extra2(int a)");
  ThreadNatives();
}

TEST_F(ThreadTest, ThreadsResumeFromTheirSavedCodeInAnotherBuild) {
  const char* twice = ":int Twice(int a) { Mark(\"in\"); Sleep(10); return a + a; }";
  // A null result means success; otherwise the text of the error comes back.
  ASSERT_EQ(TAZSC::GetNativeRegistry().DeclareScriptFunction("int Twice(int a)", twice), nullptr);
  TAZSC::GetNativeRegistry().RecompileScripts(false);
  // At the time of the save this thread is asleep inside Twice, so the nested call has to be
  // stored and resumed along with it.
  const char* a =
      ":void main() { int r; Mark(\"a1\"); r = Twice(21); Mark(\"r\" + r); Sleep(20); "
      "Mark(\"a3\"); }";
  const char* b = ":void main() { Sleep(5); Mark(\"b\"); Sleep(50); Mark(\"b2\"); }";
  ASSERT_TRUE(Start("a", a));
  ASSERT_TRUE(Start("b1", b));
  // Shares its script with b1 but starts 3 later, so two interpreters with different states refer
  // to one block of code.
  ASSERT_TRUE(Start("b2", b, 3));
  // At 7 b1 has made its first mark and b2 is still waiting for 8, so the save catches the three
  // threads at different points.
  Game(7);
  auto save = [&] {
    KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, block);
    SaveGame(s.Get(), S(), object);
    s->Close();
    return block;
  };
  KOB::RCPtr<KOB::IBlock> saved = save();
  // What had been logged by the time of the save; each reload starts from here.
  const Log before = log;
  Game(200);
  const Log expected = log;
  EXPECT_EQ(expected, (Log{"a:a1@0", "a:in@0", "b1:b@5", "b2:b@8", "a:r42@10", "a:a3@30", "end a",
                           "b1:b2@55", "end b1", "b2:b2@58", "end b2"}));

  // A fresh script system of another build: more natives, another function declared first.
  auto reload = [&](KOB::RCPtr<KOB::IBlock> block) {
    // The threads go before the script system is shut down, as they still run its code. The
    // assignment to log then drops the entry made by the deletion.
    delete object;
    object = nullptr;
    log = before;
    g_HandleManager->Reset();
    TAZSC::ShutdownScriptSystem();
    const TAZSC::Registrar later[] = {LaterBuildNatives};
    ASSERT_EQ(TAZSC::InitScriptSystem(later, 1), nullptr);
    // The old compiler went with the old script system, so the fixture's pointer has to be
    // renewed.
    c = TAZSC::GetNativeRegistry().GetCompiler();
    // Declared ahead of Twice, so that Twice takes a different place among the script functions
    // than it had when saved.
    ASSERT_EQ(TAZSC::GetNativeRegistry().DeclareScriptFunction("int Other(int a)",
                                                               ":int Other(int a) { return a; }"),
              nullptr);
    ASSERT_EQ(TAZSC::GetNativeRegistry().DeclareScriptFunction("int Twice(int a)", twice), nullptr);
    TAZSC::GetNativeRegistry().RecompileScripts(false);
    CreateThreadManagers();
    object = new TestObject(log);
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ, block);
    SaveGame(s.Get(), S(), object);
    EXPECT_EQ(s->GetBytesLeft(), 0u);
  };
  reload(saved);
  ASSERT_EQ(S()->GetThreads().size(), 3u);
  EXPECT_EQ(S()->GetThreads()[0]->GetScriptName(), std::string("\1\1") + a);
  // One block per script: a, b and the nested Twice.
  ASSERT_NE(TAZSC::GetCurrentBytecodeStore(), nullptr);
  EXPECT_EQ(TAZSC::GetCurrentBytecodeStore()->GetKeys(), (std::vector<std::string>{twice, b, a}));
  // a, its nested Twice, b1 and b2 are four interpreters running three blocks.
  EXPECT_EQ(TAZSC::GetCurrentBytecodeStore()->GetInterpreterCount(), 4u);

  // Saved and loaded again: the loaded code goes under its marked key, and the mark counts up.
  KOB::RCPtr<KOB::IBlock> again = save();
  reload(again);
  EXPECT_EQ(TAZSC::GetCurrentBytecodeStore()->GetKeys(),
            (std::vector<std::string>{std::string("\1\1") + twice, std::string("\1\1") + b,
                                      std::string("\1\1") + a}));
  // The first load gave the mark 1 and the second raised it to 2. Code from different loads of one
  // script therefore never shares a key.
  EXPECT_EQ(S()->GetThreads()[0]->GetScriptName(), std::string("\1\2") + a);
  Game(200);
  // Two trips through a save must not shift a time or lose a mark.
  EXPECT_EQ(log, expected);
  // The store's code goes with the session, after the threads that run it.
  delete object;
  // TearDown deletes the object, so it gets a fresh one.
  object = new TestObject(log);
  TAZSC::ClearBytecodeStore();
}

TEST_F(ThreadTest, CorruptThreadRecordsFailTheLoad) {
  ASSERT_TRUE(Start("a", ":void main() { Sleep(10); }"));
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  {
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, block);
    SaveSession(s.Get(), S(), object);
    s->Close();
  }
  Bytes saved(block->GetSize());
  block->Read(0, saved.data(), u32(saved.size()));
  // Cut anywhere inside the scriptable's part, or a huge thread count: an exception, and the
  // threads made so far are gone again.
  std::size_t hmSize = saved.size();
  {
    KOB::RCPtr<KOB::IBlock> b = KOB::CreateMemBlock(256);
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, b);
    g_HandleManager->Persist(s.Get());
    s->Close();
    // The handle manager's part is measured by saving it alone. Each of the two time managers then
    // adds two fields of 4 bytes and 4096 entries of 4 bytes.
    hmSize = b->GetSize() + 2 * (4 + 4 + 4096 * 4);
  }
  // The first cut falls inside the 4 byte thread count, the next two in what follows it, and the
  // last just before the end of the stream.
  for (std::size_t cut : {hmSize + 2, hmSize + 8, hmSize + 20, saved.size() - 4}) {
    Bytes part(saved.begin(), saved.begin() + cut);
    KOB::RCPtr<KOB::IPersistStream> s;
    KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                             KOB::CreateStaticMemBlock(part.data(), u32(part.size())));
    EXPECT_ANY_THROW(SaveSession(s.Get(), S(), object)) << cut;
    // A load that broke off may have left the managers half filled, so the next cut starts with
    // new ones.
    CreateThreadManagers();
  }
  Bytes huge = saved;
  u32 count = 0x7FFFFFFF;
  // Overwrites the thread count, the first field of the scriptable's record. The load has to
  // refuse it instead of trying to make that many threads.
  std::memcpy(huge.data() + hmSize, &count, 4);
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                           KOB::CreateStaticMemBlock(huge.data(), u32(huge.size())));
  EXPECT_THROW(SaveSession(s.Get(), S(), object), KOB::Persist::Exception);
  // The thread started at the top is gone as well, so a failed load leaves the object without any
  // threads.
  EXPECT_TRUE(S()->GetThreads().empty());
}

}  // namespace
}  // namespace TAZ
