// The game session: the clock table, speeds and pause flags, starting and ending games, the
// session natives, and saving and loading the session byte for byte, corrupt saves included.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObjList.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geThread.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scBytecodePersist.h"
#include "TAZSC/scCache.h"
#include "support/MemFS.h"
#include "support/PersistBytes.h"

namespace TAZ {
namespace {

using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;

std::vector<std::string> g_Log;
void Capture(const char* line) { g_Log.push_back(line); }

// "what=n@t" with the time of the running thread's manager.
s32 MarkN(TAZSC::CInterpreter& in) {
  s32 n = in.PopInt();
  TAZSC::ScriptString* s = in.PopString();
  std::string text = TAZSC::ScriptString::TextOf(s);
  TAZSC::ScriptString::Release(s);
  g_Log.push_back(text + "=" + std::to_string(n) + "@" +
                  std::to_string(ScriptThread::GetCurrent()->GetManager()->GetTime()));
  return TAZSC::kNativeDone;
}
s32 Mark(TAZSC::CInterpreter& in) {
  TAZSC::ScriptString* s = in.PopString();
  std::string text = TAZSC::ScriptString::TextOf(s);
  TAZSC::ScriptString::Release(s);
  g_Log.push_back(text + "@" + std::to_string(GetCurrentSession()->GetGameTime()));
  return TAZSC::kNativeDone;
}
void TestNatives() {
  TAZSC::RegisterNative(Mark, "void Mark(string what)");
  TAZSC::RegisterNative(MarkN, "void MarkN(string what, int n)");
}

// Runs on every millisecond of its manager and records it.
struct Ticker {
  std::vector<s32> seen;
  CThread<Ticker> thread{this, &Ticker::Tick};
  void Tick(CThread<Ticker>& t) {
    seen.push_back(t.GetManager()->GetTime());
    t.Sleep(1);
  }
  void Start(u32 kind) {
    thread.SetManager(GetThreadManager(kind));
    thread.Sleep(0);
  }
};

struct SessionTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {RegisterSessionNatives, RegisterConstantNatives, TestNatives};
    ScriptFixture::SetUp();
    CreateThreadManagers();
    InitAsyncRandom();
    ClearConstants();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(mem);
    g_Log.clear();
    KOB::Debug::SetEchoFunctions(Capture, Capture);
    session = new GameSession;
    threadsBefore = ScriptThread::GetPool().GetInUse();
  }
  void TearDown() override {
    session->End();
    delete session;
    EXPECT_EQ(ScriptThread::GetPool().GetInUse(), threadsBefore);
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    DestroyThreadManagers();
    DoneAsyncRandom();
    ClearConstants();
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
    ScriptFixture::TearDown();
  }
  s32 Time(u32 kind) { return GetThreadManager(kind)->GetTime(); }
  bool Logged(const std::string& part) const {
    for (const std::string& l : g_Log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  Bytes File(const std::string& path) {
    std::string text = mem->Text(path);
    return Bytes(text.begin(), text.end());
  }
  void PutFile(const std::string& path, const Bytes& bytes) {
    mem->Put(path, std::string(bytes.begin(), bytes.end()));
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  GameSession* session = nullptr;
  u32 threadsBefore = 0;
};

// --- the clock ---

TEST_F(SessionTest, ClockTable) {
  struct Case {
    const char* what;
    s32 speed;
    std::vector<s32> passes;  // real times handed to Update after Start at 0
    s32 gameTime, localTime, animTime, realTime;
    s32 fraction;
    bool paused = false, localPaused = false, animPaused = false;
    s32 overrideStep = 0;
  } cases[] = {
      {"normal speed, 16 ms passes", 1000, {16, 32, 48}, 48, 48, 48, 48, 0},
      {"slow speed, short passes: the fraction is carried", 100, {9, 18, 27}, 2, 27, 27, 27, 700},
      {"slow speed, one short pass", 100, {9}, 0, 9, 9, 9, 900},
      {"slowest speed, 10 ms passes", 100, {10, 20, 30, 40, 50}, 5, 50, 50, 50, 0},
      {"1.2x with 7 ms passes", 1200, {7, 14, 21}, 25, 21, 21, 21, 200},
      {"a stall of 5 s advances 1000 ms", 1000, {5000}, 1000, 1000, 1000, 1000, 0},
      {"fastest speed", 100000, {10}, 1000, 10, 10, 10, 0},
      {"real time going back ticks nothing", 1000, {100, 50}, 100, 100, 100, 100, 0},
      {"paused game time", 1000, {20}, 0, 20, 20, 20, 0, true},
      {"paused local time", 1000, {20}, 20, 0, 20, 20, 0, false, true},
      {"paused animation time", 1000, {20}, 20, 20, 0, 20, 0, false, false, true},
      {"override step 40 at 1.5x", 1500, {1, 2, 3}, 180, 120, 120, 120, 0, false, false, false,
       40},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(session->Start("worlds/a", 0));
    session->SetSpeed(c.speed);
    session->SetPaused(c.paused);
    session->SetLocalPaused(c.localPaused);
    session->SetAnimPaused(c.animPaused);
    session->SetOverrideTimeStep(c.overrideStep);
    for (s32 t : c.passes) session->Update(t);
    EXPECT_EQ(session->GetGameTime(), c.gameTime) << c.what;
    EXPECT_EQ(Time(kGameTime), c.gameTime) << c.what;
    EXPECT_EQ(Time(kLocalTime), c.localTime) << c.what;
    EXPECT_EQ(Time(kAnimTime), c.animTime) << c.what;
    EXPECT_EQ(session->GetClock().fraction, c.fraction) << c.what;
    EXPECT_EQ(session->GetRealTime(), c.passes.back()) << c.what;
    session->SetLocalPaused(false);
    session->SetAnimPaused(false);
    session->End();
  }
}

TEST_F(SessionTest, EveryGameMillisecondRunsOnceAndTheCurrentOneAgain) {
  ASSERT_TRUE(session->Start("worlds/a", 0));
  Ticker ticker;
  ticker.Start(kGameTime);
  session->Update(3);
  EXPECT_EQ(ticker.seen, (std::vector<s32>{0, 1, 2, 3}));
  // A thread scheduled for the current game time since the last pass runs even when game time
  // does not move.
  session->SetSpeed(100);
  Ticker late;
  late.Start(kGameTime);
  session->Update(4);
  EXPECT_EQ(late.seen, (std::vector<s32>{3}));
  EXPECT_EQ(session->GetGameTime(), 3);
  ticker.thread.Suspend();
  late.thread.Suspend();
}

TEST_F(SessionTest, GameTimeRunsOnPastTwoToTheThirtyOne) {
  ASSERT_TRUE(session->Start("worlds/a", 0));
  // Both the clock and the game-time manager a few ms before the largest s32.
  const s32 start = INT_MAX - 3;
  session->GetClock().gameTime = start;
  ASSERT_TRUE(KOBTest::Load(Le32(start), [](KOB::IPersistStream* s) {
    GetThreadManager(kGameTime)->Persist(s);
  }));
  Ticker ticker;
  ticker.Start(kGameTime);
  session->Update(8);
  EXPECT_EQ(ticker.seen, (std::vector<s32>{INT_MAX - 3, INT_MAX - 2, INT_MAX - 1, INT_MAX,
                                           INT_MIN, INT_MIN + 1, INT_MIN + 2, INT_MIN + 3,
                                           INT_MIN + 4}));
  EXPECT_EQ(session->GetGameTime(), INT_MIN + 4);
  // A long run at the highest speed keeps exact time: 100 passes of 1000 ms each.
  session->SetSpeed(100000);
  ticker.seen.clear();
  for (s32 t = 1008; t <= 100008; t += 1000) session->Update(t);
  EXPECT_EQ(session->GetGameTime(), s32(u32(INT_MIN + 4) + 100u * 100000u));
  EXPECT_EQ(ticker.seen.size(), 100u * 100000u);
  ticker.thread.Suspend();
  // The real-time counter wraps too: from just below 2^32 ms to just past it is 32 ms.
  session->SetSpeed(1000);
  session->SetRealTime(-16);
  s32 before = session->GetGameTime();
  session->Update(16);
  EXPECT_EQ(s32(u32(session->GetGameTime()) - u32(before)), 32);
}

TEST_F(SessionTest, SpeedSettersStayInRange) {
  struct Case {
    const char* what;
    s32 from;
    void (GameSession::*op)();
    s32 expected;
  } cases[] = {
      {"up from 1000", 1000, &GameSession::SpeedUp, 1200},
      {"up from 1200", 1200, &GameSession::SpeedUp, 1440},
      {"up from 1440", 1440, &GameSession::SpeedUp, 1728},
      {"up at the top", 100000, &GameSession::SpeedUp, 100000},
      {"down from 1000", 1000, &GameSession::SpeedDown, 800},
      {"down from 100", 100, &GameSession::SpeedDown, 100},
      {"toggle from 1200", 1200, &GameSession::ToggleHighSpeed, 1000},
      {"toggle from 1000", 1000, &GameSession::ToggleHighSpeed, 10000},
      {"toggle from 500", 500, &GameSession::ToggleHighSpeed, 10000},
  };
  for (const Case& c : cases) {
    session->SetSpeed(c.from);
    (session->*c.op)();
    EXPECT_EQ(session->GetTimeFactor(), c.expected) << c.what;
  }
  session->SetSpeed(50);
  EXPECT_EQ(session->GetTimeFactor(), 100);
  session->SetSpeed(200000);
  EXPECT_EQ(session->GetTimeFactor(), 100000);
}

// --- games ---

TEST_F(SessionTest, StartAndEnd) {
  mem->Put("Data/Scripts/autorun.vqs", "void main() { Mark(\"autorun\"); }");
  mem->Put("worlds/a/autorun.vqs", "void main() { Mark(\"realm\"); }");
  session->SetLocalPaused(true);
  session->SetAnimPaused(true);
  session->SetPaused(true);
  session->SetOverrideTimeStep(5);
  ASSERT_TRUE(session->Start("worlds/a", 1234));
  EXPECT_EQ(g_Log, (std::vector<std::string>{"autorun@0", "realm@0"}));
  ASSERT_NE(session->GetRealm(), nullptr);
  EXPECT_EQ(session->GetRealm()->GetFolder(), "worlds/a/");
  EXPECT_TRUE(Handle{session->GetRealm()->GetHandle()}.IsValid());
  EXPECT_EQ(session->GetName(), "worlds/a");
  EXPECT_EQ(session->GetRealTime(), 1234);
  EXPECT_EQ(session->GetTimeFactor(), 1000);
  EXPECT_FALSE(session->IsPaused());
  EXPECT_EQ(session->GetOverrideTimeStep(), 0);
  // The local and animation pause flags stay as they were set before.
  EXPECT_TRUE(session->IsLocalPaused());
  EXPECT_TRUE(session->IsAnimPaused());
  Handle h{session->GetRealm()->GetHandle()};
  ASSERT_TRUE(session->End());
  EXPECT_EQ(session->GetRealm(), nullptr);
  EXPECT_EQ(session->GetName(), "");
  EXPECT_FALSE(h.IsValid());
}

TEST_F(SessionTest, SessionNatives) {
  ASSERT_TRUE(session->Start("worlds/a", 0));
  session->Update(25);
  auto run = [](const char* source) {
    const u8* block = TAZSC::ScriptCache::GetByString(source, false);
    EXPECT_NE(block, nullptr) << source;
    TAZSC::ScriptCall call;
    EXPECT_EQ(call.Run(block), nullptr) << source;
    return call.GetIntResult();
  };
  EXPECT_EQ(run(":int main() { return now(); }"), 25);
  EXPECT_EQ(run(":int main() { return GetRealTime(); }"), 25);
  run(":int main() { Pause(); PauseLocal(); PauseAnim(); return 0; }");
  EXPECT_TRUE(session->IsPaused());
  EXPECT_TRUE(session->IsLocalPaused());
  EXPECT_TRUE(session->IsAnimPaused());
  EXPECT_EQ(run(":int main() { if (IsPaused()) return 1; return 0; }"), 1);
  run(":int main() { Resume(); ResumeLocal(); ResumeAnim(); return 0; }");
  EXPECT_FALSE(session->IsPaused() || session->IsLocalPaused() || session->IsAnimPaused());
  // SyncRand draws from the session's generator.
  RandomGenMercenneTwister twin;
  KOBTest::Load(KOBTest::Save([&](KOB::IPersistStream* s) { session->GetRandom()->Persist(s); }),
                [&](KOB::IPersistStream* s) { twin.Persist(s); });
  EXPECT_EQ(run(":int main() { return SyncRand(1000) * 1000 + SyncRand(1000); }"),
            twin.Random(1000) * 1000 + twin.Random(1000));
  // AsyncRand draws from the global generator and leaves the session's alone.
  RandomGenMercenneTwister asyncTwin;
  KOBTest::Load(KOBTest::Save([&](KOB::IPersistStream* s) { GetAsyncRandom()->Persist(s); }),
                [&](KOB::IPersistStream* s) { asyncTwin.Persist(s); });
  EXPECT_EQ(run(":int main() { return AsyncRand(1000); }"), asyncTwin.Random(1000));
  EXPECT_EQ(SyncRandom(1000), twin.Random(1000));
}

TEST_F(SessionTest, TheLoopGuardSleepsALoopingThreadForASecond) {
  ASSERT_TRUE(session->Start("worlds/a", 0));
  CScriptable* s = session->GetRealm()->GetScriptable();
  ASSERT_TRUE(s->StartThread(false, KOB::Atom("loop"),
                             ":void main() { int i; while (i < 7) { PreventInfiniteLoop(); "
                             "i += 1; } Mark(\"done\"); }",
                             5, 0));
  for (s32 t = 10; t <= 1100; t += 10) session->Update(t);
  EXPECT_TRUE(Logged("Loop detected: "));
  // The first six calls at game time 5 return at once; the seventh sleeps the thread 1000 ms.
  EXPECT_TRUE(Logged("done@1005"));
}

// A new interpreter has checked at no game time yet: game time 0 is a time like any other.
TEST_F(SessionTest, TheLoopGuardCountsFromTheFirstCallAtGameTimeZero) {
  ASSERT_TRUE(session->Start("worlds/a", 0));
  CScriptable* s = session->GetRealm()->GetScriptable();
  const char* loop = ":void main() { int i; while (i < %d) { PreventInfiniteLoop(); i += 1; } "
                     "Mark(\"%s\"); }";
  char six[160], seven[160];
  std::snprintf(six, sizeof six, loop, 6, "six");
  std::snprintf(seven, sizeof seven, loop, 7, "seven");
  ASSERT_TRUE(s->StartThread(false, KOB::Atom("six"), six, 0, 0));
  session->Update(0);
  EXPECT_TRUE(Logged("six@0"));
  EXPECT_FALSE(Logged("Loop detected: "));
  ASSERT_TRUE(s->StartThread(false, KOB::Atom("seven"), seven, 0, 0));
  for (s32 t = 0; t <= 1100; t += 10) session->Update(t);
  EXPECT_TRUE(Logged("Loop detected: "));
  EXPECT_TRUE(Logged("seven@1000"));
  EXPECT_FALSE(Logged("seven@0"));
}

// --- saving and loading ---

struct SaveTest : SessionTest {
  // A game with a realm, a changed constant, a few handles and some game time.
  void MakeGame() {
    KOB::RCPtr<KOB::IIni> ini;
    std::string text = "[T]\noverride Gold = 100\nPlain = 4\n";
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
    ReadConstantsSection(ini.Get(), "T");
    RegisterConstants();
    ASSERT_TRUE(session->Start("worlds/a", 0));
    OverrideConstInt(KOB::Atom("Gold"), 250);
    for (int i = 0; i < 3; ++i) g_HandleManager->AllocAsyncSlot(nullptr);
    session->SetSpeed(1500);
    session->Update(40);
    for (int i = 0; i < 7; ++i) SyncRandom(10);
  }
  // The fields a load restores, as text.
  std::string State() {
    s32 gold = 0;
    LookupConstInt(KOB::Atom("Gold"), gold);
    Realm* r = session->GetRealm();
    return session->GetName() + "|" + std::to_string(session->GetGameTime()) + "|" +
           std::to_string(session->GetTimeFactor()) + "|" + std::to_string(session->IsPaused()) +
           "|" + std::to_string(gold) + "|" + (r ? r->GetFolder() : "no realm") + "|" +
           std::to_string(r ? r->GetHandle() : 0) + "|" +
           std::to_string(g_HandleManager->GetAsyncCount()) + "|" +
           std::to_string(Time(kGameTime)) + "," + std::to_string(Time(kLocalTime)) + "," +
           std::to_string(Time(kAnimTime));
  }
  // After a refused load nothing of a game is left.
  void ExpectNoGame(const char* what) {
    EXPECT_EQ(session->GetRealm(), nullptr) << what;
    EXPECT_EQ(TAZSC::GetScriptEnvironment(), nullptr) << what;
    EXPECT_EQ(g_HandleManager->GetSyncCount(), 0u) << what;
    EXPECT_EQ(g_HandleManager->GetAsyncCount(), 0u) << what;
    for (u32 kind : {kGameTime, kLocalTime, kAnimTime})
      EXPECT_EQ(static_cast<CSlotTM*>(GetThreadManager(kind))->GetScheduledCount(), 0u) << what;
    s32 gold = 0;
    LookupConstInt(KOB::Atom("Gold"), gold);
    EXPECT_EQ(gold, 100) << what;
    session->Update(session->GetRealTime() + 10);  // runs on without a game
  }
};

TEST_F(SaveTest, RoundTripIsByteIdentical) {
  MakeGame();
  mem->folders.insert("save");
  ASSERT_TRUE(session->Save("save/slot1.sav"));
  Bytes first = File("save/slot1.sav");
  std::string before = State();
  s32 nextRandom = RandomGenMercenneTwister(*static_cast<RandomGenMercenneTwister*>(session->GetRandom())).Next();
  session->End();
  ASSERT_TRUE(session->Load("save/slot1.sav"));
  EXPECT_EQ(State(), before);
  EXPECT_EQ(SyncRandomNext(), nextRandom);
  // The loaded session saves back to the same bytes (the draw above moved the generator on, so
  // load again first).
  ASSERT_TRUE(session->Load("save/slot1.sav"));
  ASSERT_TRUE(session->Save("save/slot2.sav"));
  EXPECT_EQ(File("save/slot2.sav"), first);
  // The loaded realm answers to its saved handle.
  EXPECT_EQ(GameObject::FromHandle(session->GetRealm()->GetHandle()), session->GetRealm());
}

TEST_F(SaveTest, TheSavedLayoutByteForByte) {
  // Between games: the name, the clock, the generator, the overrides, then the rest; the realm
  // reference is the null tag at the very end.
  session->SetSpeed(2000);
  session->SetPaused(true);
  ASSERT_TRUE(session->Save("s.sav"));
  Bytes b = File("s.sav");
  Bytes generator = KOBTest::Save([&](KOB::IPersistStream* s) { session->GetRandom()->Persist(s); });
  Bytes head = Cat({Le32(0), Le32(0), Le32(2000), Bytes{1}, generator, Le32(0), Le32(0)});
  ASSERT_GE(b.size(), head.size() + 4);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + head.size()), head);
  Bytes handles = KOBTest::Save([](KOB::IPersistStream* s) { g_HandleManager->Persist(s); });
  Bytes buckets = KOBTest::Save([](KOB::IPersistStream* s) {
    for (u32 kind : {kAnimTime, kGameTime, kLocalTime}) GetThreadManager(kind)->PersistBuckets(s);
  });
  // The compiled script code goes around the objects: its first phase before the managers' times
  // and the realm, its second after them.
  Bytes codeBegin = KOBTest::Save(TAZSC::BeginPersistBytecode);
  Bytes codeEnd = KOBTest::Save(TAZSC::PersistBytecode);
  // Without a game there is no script environment: an empty one's record keeps its place (no
  // entries, counter 0, no names, then 1000 empty lists each held once by the environment).
  Bytes env = Cat({Le32(0), Le32(0), Le32(0)});
  for (int i = 0; i < 1000; ++i) env = Cat({env, Le32(1), Le32(0)});
  Bytes tail = Cat({handles, buckets, codeBegin, Le32(0), Le32(0), Le32(0), env,
                    Bytes{0x61, 0x76, 0x6E, 0x69}, codeEnd});
  EXPECT_EQ(b, Cat({head, tail}));
}

// Each game has its own environment: Start and Load make a fresh one (the load filling it from
// the save), End deletes it, and a refused load leaves none.
TEST_F(SaveTest, TheScriptEnvironmentLivesAndIsSavedWithTheGame) {
  EXPECT_EQ(TAZSC::GetScriptEnvironment(), nullptr);
  ASSERT_TRUE(session->Start("worlds/a", 0));
  ASSERT_NE(TAZSC::GetScriptEnvironment(), nullptr);
  TAZSC::GetScriptEnvironment()->WriteString("city", "Roma");
  TAZSC::GetScriptEnvironment()->GetNamedList("forums");
  ASSERT_TRUE(session->Start("worlds/a", 0));
  EXPECT_EQ(TAZSC::GetScriptEnvironment()->GetEntryCount(), 0u);
  EXPECT_EQ(TAZSC::GetScriptEnvironment()->GetListCounter(), 0);

  mem->folders.insert("save");
  ASSERT_TRUE(session->Save("save/empty.sav"));
  TAZSC::CSCEnvironment* env = TAZSC::GetScriptEnvironment();
  env->WriteString("city", "Roma");
  env->WriteInt("gold", -42);
  env->GetNamedList("forums")->Handles().push_back(Handle{session->GetRealm()->GetHandle()});
  ASSERT_TRUE(session->Save("save/filled.sav"));
  // Saves that differ only in the environment differ.
  EXPECT_NE(File("save/filled.sav"), File("save/empty.sav"));

  session->End();
  EXPECT_EQ(TAZSC::GetScriptEnvironment(), nullptr);
  ASSERT_TRUE(session->Load("save/filled.sav"));
  env = TAZSC::GetScriptEnvironment();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->ReadString("city"), "Roma");
  EXPECT_EQ(env->ReadInt("gold"), -42);
  EXPECT_EQ(env->GetListCounter(), 1);
  ASSERT_EQ(env->GetNamedList("forums")->Size(), 1u);
  EXPECT_EQ(env->GetNamedList("forums")->Handles()[0].value, session->GetRealm()->GetHandle());
  ASSERT_TRUE(session->Load("save/empty.sav"));
  EXPECT_EQ(TAZSC::GetScriptEnvironment()->GetEntryCount(), 0u);

  const Bytes filled = File("save/filled.sav");
  PutFile("cut.sav", Bytes(filled.begin(), filled.end() - 1));
  EXPECT_FALSE(session->Load("cut.sav"));
  EXPECT_EQ(TAZSC::GetScriptEnvironment(), nullptr);
}

TEST_F(SaveTest, AFailedSaveKeepsThePreviousFile) {
  MakeGame();
  ASSERT_TRUE(session->Save("slot.sav"));
  Bytes first = File("slot.sav");
  session->Update(100);
  // The slot's name is taken by a folder: nothing can be renamed over it.
  mem->folders.insert("dir");
  EXPECT_FALSE(session->Save("dir"));
  // The slot's folder does not exist.
  EXPECT_FALSE(session->Save("nofolder/slot.sav"));
  // A read-only slot stays as it was.
  mem->attributes["slot.sav"] = KOB::FS::ATTR_READONLY;
  EXPECT_FALSE(session->Save("slot.sav"));
  EXPECT_EQ(File("slot.sav"), first);
}

TEST_F(SaveTest, AMissingFileLeavesTheGameRunning) {
  MakeGame();
  std::string before = State();
  EXPECT_FALSE(session->Load("nothing.sav"));
  EXPECT_EQ(State(), before);
  EXPECT_TRUE(Logged("nothing.sav"));
}

TEST_F(SaveTest, CorruptAndTruncatedSavesAreRefusedCleanly) {
  MakeGame();
  ASSERT_TRUE(session->Save("good.sav"));
  const Bytes good = File("good.sav");
  // Offsets from the start, by the sizes of the records as they are now (nothing changed since
  // the save).
  const std::size_t speedAt = 4 + 8 + 4;
  const std::size_t randomPosAt = speedAt + 4 + 1;
  const std::size_t overridesAt = randomPosAt + 2500;
  const std::size_t bucketsAt =
      overridesAt + KOBTest::Save(PersistOverrides).size() +
      KOBTest::Save([](KOB::IPersistStream* s) { g_HandleManager->Persist(s); }).size();
  // The three managers' times and the empty script environment come before the realm.
  const std::size_t envAt =
      bucketsAt + 3 * 4 * 4097 + KOBTest::Save(TAZSC::BeginPersistBytecode).size() + 12;
  const std::size_t realmRefAt = envAt + 12 + 1000 * 8;
  ASSERT_LT(realmRefAt + 4, good.size());
  ASSERT_EQ(good[realmRefAt], 0x79);  // the realm's class id, "city" from its last character
  auto patched = [&](std::size_t at, KOB::u32 v) {
    Bytes b = good;
    KOBTest::Put32(b, at, v);
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty file", Bytes()},
      {"name longer than the file", patched(0, 0x7FFFFFF0)},
      {"negative name length", patched(0, 0xFFFFFFFF)},
      {"negative speed", patched(speedAt, 0xFFFFFFFF)},
      {"speed above the highest", patched(speedAt, 100001)},
      {"generator read position inside a word", patched(randomPosAt, 7)},
      {"huge override count", patched(overridesAt, 0x40000000)},
      {"bucket count not 4096", patched(bucketsAt, 4095)},
      {"realm of an unknown class", patched(realmRefAt, 0x78787878)},
      {"script environment's list counter past its lists", patched(envAt + 4, 1001)},
      {"bytes after the session", Cat({good, Bytes{0}})},
  };
  for (const Case& c : cases) {
    PutFile("bad.sav", c.bytes);
    EXPECT_FALSE(session->Load("bad.sav")) << c.what;
    ExpectNoGame(c.what);
    ASSERT_TRUE(session->Load("good.sav")) << c.what;
  }
  // Every truncation (sampled, boundaries included) is refused the same way.
  for (std::size_t n = 0; n < good.size(); n += (n < 64 || good.size() - n < 64) ? 1 : 397) {
    PutFile("cut.sav", Bytes(good.begin(), good.begin() + n));
    ASSERT_FALSE(session->Load("cut.sav")) << n;
    ExpectNoGame("truncated");
  }
}

TEST_F(SaveTest, RunningScriptsGoOnAfterALoadAsIfUninterrupted) {
  ASSERT_TRUE(session->Start("worlds/a", 0));
  CScriptable* s = session->GetRealm()->GetScriptable();
  // Game time with random draws and a string that grows, local time with a counter.
  ASSERT_TRUE(s->StartThread(false, KOB::Atom("game"),
                             ":void main() { int i; string t; while (i < 40) { t += \"x\"; "
                             "MarkN(t, SyncRand(1000)); Sleep(23); i += 1; } }",
                             5, 0));
  ASSERT_TRUE(s->StartThread(true, KOB::Atom("local"),
                             ":void main() { int i; while (i < 60) { MarkN(\"l\", i); "
                             "Sleep(11); i += 1; } }",
                             0, 0));
  s32 now = 0;
  for (int pass = 0; pass < 20; ++pass) session->Update(now += 16);
  mem->folders.insert("save");
  ASSERT_TRUE(session->Save("save/running.sav"));
  const s32 savedAt = now;
  g_Log.clear();
  for (int pass = 0; pass < 40; ++pass) session->Update(now += 16);
  const std::vector<std::string> uninterrupted = g_Log;
  ASSERT_GT(uninterrupted.size(), 40u);

  // The game ends and its compiled scripts are dropped: the load brings back its own code.
  session->End();
  TAZSC::ScriptCache::Clear();
  ASSERT_TRUE(session->Load("save/running.sav"));
  session->SetRealTime(savedAt);
  g_Log.clear();
  now = savedAt;
  for (int pass = 0; pass < 40; ++pass) session->Update(now += 16);
  EXPECT_EQ(g_Log, uninterrupted);

  // Cut anywhere, the save with its threads and their code is refused and nothing runs on.
  const Bytes full = File("save/running.sav");
  for (std::size_t n = 0; n < full.size(); n += full.size() - n < 800 ? 7 : 997) {
    PutFile("cut.sav", Bytes(full.begin(), full.begin() + n));
    ASSERT_FALSE(session->Load("cut.sav")) << n;
    EXPECT_EQ(session->GetRealm(), nullptr) << n;
    for (u32 kind : {kGameTime, kLocalTime, kAnimTime})
      EXPECT_EQ(static_cast<CSlotTM*>(GetThreadManager(kind))->GetScheduledCount(), 0u) << n;
    g_Log.clear();
    session->Update(session->GetRealTime() + 50);
    EXPECT_TRUE(g_Log.empty()) << n;
  }
  EXPECT_EQ(ScriptThread::GetPool().GetInUse(), threadsBefore);
}

}  // namespace
}  // namespace TAZ
