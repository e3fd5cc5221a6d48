/*
 * Checks the command queue of a game object: the order in which commands start and end, the
 * answers to queries, and the saved bytes. QueueObject simulates the script thread: the queue
 * calls its start, kill and dtor hooks, which write to a log, and it reports the end of a command
 * through OnScriptThreadEnd. That happens at once for a kill from outside, but only in End when
 * the running script itself asked. The order cases call NextCommand first to get idle running,
 * then compare the log and the queued names.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geObject.h"
#include "support/PersistBytes.h"

using namespace TAZ;
using KOBTest::Bytes;

namespace {

// The thread "CommandQueue" simulated: a kill from outside ends it at once with its end
// notification; a kill from its own script only asks it to stop until End.
struct QueueObject : GameObject {
  QueueObject() { SetHasCommandQueue(true); }
  void StartCommandThread(const Command& c, s32, u32) override {
    log.push_back("start " + c.name);
    running = true;
  }
  void KillCommandThread() override {
    if (!running) return;
    if (inside) {
      // No end is reported and running stays true, so the queue has to hold back the next command
      // until End.
      log.push_back("stop asked");
      return;
    }
    // Cleared before the notification, because that may start the next command, which sets running
    // again. Clearing it afterwards would mark the new command as stopped.
    running = false;
    OnScriptThreadEnd(KOB::Atom("CommandQueue"));
  }
  bool IsCommandThreadCurrent() override { return running && inside; }
  void RunCommandDtor(const Command& c) override { log.push_back(c.name + "_dtor"); }
  // The running command's script returns (or stops after a deferred order).
  void End() {
    // Both flags are reset before the notification, so that a command started by it does not count
    // as being inside its own script.
    inside = false;
    running = false;
    OnScriptThreadEnd(KOB::Atom("CommandQueue"));
  }
  std::string Queue() const {
    std::string out;
    for (s32 i = 0; i < GetCommandQueueSize(); ++i) out += (i ? "," : "") + GetQueueCommandName(i);
    return out;
  }
  std::string Log() const {
    std::string out;
    for (const std::string& l : log) out += (out.empty() ? "" : "; ") + l;
    return out;
  }
  std::vector<std::string> log;
  bool running = false, inside = false;
};

struct QueueCase {
  const char* name;
  std::function<void(QueueObject&)> steps;
  const char* log;    // after the first command started
  const char* queue;  // current command first
};

// Trace of "prepend from outside": idle,a becomes a when idle ends, then a,b. Prepending c kills a
// at once, which logs a_dtor and start c, and a goes back behind c, giving c,a,b.
TEST(CommandQueue, OrderTable) {
  const Command a("a"), b("b"), c("c");
  const QueueCase cases[] = {
      {"append waits for idle to end", [&](QueueObject& o) { o.AppendCommand(a), o.AppendCommand(b); },
       "", "idle,a,b"},
      {"idle ends by itself", [&](QueueObject& o) { o.AppendCommand(a), o.AppendCommand(b), o.End(); },
       "idle_dtor; start a", "a,b"},
      {"kill from outside starts the next at once",
       [&](QueueObject& o) { o.AppendCommand(a), o.AppendCommand(b), o.KillCommand(); },
       "idle_dtor; start a", "a,b"},
      {"insert goes before the queued, after the current",
       [&](QueueObject& o) { o.AppendCommand(a), o.InsertCommand(b); }, "", "idle,b,a"},
      {"prepend from outside re-queues the current",
       [&](QueueObject& o) { o.AppendCommand(a), o.End(), o.AppendCommand(b), o.PrependCommand(c); },
       "idle_dtor; start a; a_dtor; start c", "c,a,b"},
      {"set from inside waits for the script to stop",
       [&](QueueObject& o) {
         // With inside set, the kill only logs "stop asked". The waiting commands a and b are
         // replaced by c straight away, but idle stays in front until End.
         o.AppendCommand(a), o.AppendCommand(b), o.inside = true;
         EXPECT_TRUE(o.SetCommand(c));
         EXPECT_EQ(o.Queue(), "idle,c");
         o.End();
       },
       "stop asked; idle_dtor; start c", "c"},
      {"kill from inside runs the dtor then the next",
       [&](QueueObject& o) {
         o.AppendCommand(a), o.inside = true;
         EXPECT_TRUE(o.KillCommand());
         // The mark lasts while the script has yet to stop. After End it is gone, which the loop
         // below checks for every case.
         EXPECT_TRUE(o.IsCommandKilled());
         o.End();
       },
       "stop asked; idle_dtor; start a", "a"},
      {"prepend from inside",
       [&](QueueObject& o) {
         o.AppendCommand(a), o.inside = true;
         EXPECT_TRUE(o.PrependCommand(c));
         o.End();
       },
       "stop asked; idle_dtor; start c", "c,idle,a"},
      {"locked queue ignores every guarded change",
       [&](QueueObject& o) {
         o.LockCommandQueue();
         o.AppendCommand(a), o.InsertCommand(b);
         EXPECT_FALSE(o.PrependCommand(c));
         EXPECT_FALSE(o.SetCommand(c));
         EXPECT_FALSE(o.KillCommand());
       },
       "", "idle"},
      {"lock does not stop the immediate forms",
       [&](QueueObject& o) { o.LockCommandQueue(), o.SetCommandNow(c); }, "idle_dtor; start c",
       "c"},
      {"empty queue falls back to idle", [&](QueueObject& o) { o.KillCommandNow(); },
       "idle_dtor; start idle", "idle"},
      {"clear keeps the current", [&](QueueObject& o) { o.AppendCommand(a), o.ClearCommandQueue(); },
       "", "idle"},
  };
  for (const QueueCase& qc : cases) {
    QueueObject o;
    // Started on an empty queue, this falls back to idle. Its start is then dropped from the log,
    // so the expected texts hold only what the steps cause.
    o.NextCommand();
    ASSERT_EQ(o.Log(), "start idle") << qc.name;
    o.log.clear();
    qc.steps(o);
    EXPECT_EQ(o.Log(), qc.log) << qc.name;
    EXPECT_EQ(o.Queue(), qc.queue) << qc.name;
    EXPECT_FALSE(o.IsCommandKilled()) << qc.name;
  }
}

TEST(CommandQueue, WithoutQueueEverythingIsIgnored) {
  GameObject o;
  o.AppendCommand(Command("a"));
  o.SetCommandNow(Command("b"));
  EXPECT_FALSE(o.KillCommand());
  EXPECT_EQ(o.GetCommandQueueSize(), 0);
  EXPECT_EQ(o.GetQueueCommandName(0), "");
  EXPECT_EQ(o.GetQueueCommandInt(0), -1);
  EXPECT_EQ(o.GetQueueCommandPoint(0), KOB::Point(0, 0, KOB::kNoHeight));
  EXPECT_EQ(o.GetQueueCommandObj(0), 0);
}

TEST(CommandQueue, QueriesPastTheEnd) {
  QueueObject o;
  o.NextCommand();
  o.AppendCommand(Command("a", 7));
  o.AppendCommand(Command("b", KOB::Point(1, 2, 3)));
  // Idle holds index 0, so b is at 2 and index 3 is the first past the end.
  EXPECT_EQ(o.GetQueueCommandName(2), "b");
  EXPECT_EQ(o.GetQueueCommandName(3), "");
  EXPECT_EQ(o.GetQueueCommandInt(1), 7);
  EXPECT_EQ(o.GetQueueCommandPoint(2), KOB::Point(1, 2, 3));
  EXPECT_EQ(o.GetQueueCommandName(u32(-1)), "");  // a negative index counts as huge
}

// One command as stored: name, kind, int, point, object handle.
Bytes CommandBytes(const std::string& name, KOB::u8 kind, s32 i, s32 x, s32 y, s32 z, s32 h) {
  // The name is a length and its bytes without a terminator, and 21 fixed bytes follow: kind 1,
  // int 4, point 12, handle 4. "idle" therefore takes 4 + 4 + 21 = 29 bytes.
  Bytes b = KOBTest::Le32(s32(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(kind);
  return KOBTest::Cat({b, KOBTest::Le32(i), KOBTest::Le32(x), KOBTest::Le32(y), KOBTest::Le32(z),
                       KOBTest::Le32(h)});
}

TEST(CommandQueue, SavedStateByteByByte) {
  QueueObject o;
  o.NextCommand();
  o.AppendCommand(Command("go", KOB::Point(5, -6, 7)));
  o.AppendCommand(Command("wait", 42));
  o.LockCommandQueue();
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { o.PersistCommands(s); });
  // The current command stands before the count, so the count is 2 for three commands. Values a
  // command does not use are written too, with kNoHeight as the height of an unset point.
  const Bytes expected = KOBTest::Cat({{0, 0, 1, 1},
                                       CommandBytes("idle", 0, 0, 0, 0, KOB::kNoHeight, 0),
                                       KOBTest::Le32(2),
                                       CommandBytes("go", 2, 0, 5, -6, 7, 0),
                                       CommandBytes("wait", 1, 42, 0, 0, KOB::kNoHeight, 0)});
  EXPECT_EQ(saved, expected);

  QueueObject loaded;
  // Queued first to show that loading replaces the old queue instead of adding to it.
  loaded.AppendCommand(Command("stale"));
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { loaded.PersistCommands(s); }));
  EXPECT_EQ(loaded.Queue(), "idle,go,wait");
  EXPECT_EQ(loaded.GetQueueCommandPoint(1), KOB::Point(5, -6, 7));
  EXPECT_EQ(loaded.GetQueueCommandInt(2), 42);
  loaded.AppendCommand(Command("x"));
  EXPECT_EQ(loaded.GetCommandQueueSize(), 3) << "the lock survives the load";
}

TEST(CommandQueue, CorruptSavedStateRefused) {
  const Bytes good = KOBTest::Cat({{0, 0, 1, 0}, CommandBytes("idle", 0, 0, 0, 0, 0, 0),
                                   KOBTest::Le32(1), CommandBytes("a", 1, 3, 0, 0, 0, 0)});
  struct Bad {
    const char* name;
    Bytes bytes;
  };
  Bytes kind4 = good, kind9 = good, negative = good, huge = good;
  // Index 12 is the kind byte of idle, after 4 leading bytes, 4 of length and 4 letters.
  kind4[4 + 4 + 4] = 4;
  kind9[4 + 4 + 4] = 9;
  // 4 leading bytes and the 29 of idle make 33, where the count of waiting commands starts.
  const std::size_t countAt = 4 + 4 + 4 + 1 + 4 + 12 + 4;
  KOBTest::Put32(negative, countAt, u32(-1));
  KOBTest::Put32(huge, countAt, 0x7FFFFFFF);
  const Bad bad[] = {{"kind 4", kind4},
                     {"kind 9", kind9},
                     {"negative count", negative},
                     {"count beyond the stream", huge},
                     {"truncated", Bytes(good.begin(), good.end() - 3)}};
  for (const Bad& b : bad) {
    QueueObject o;
    // Stays false when Load throws, so an exception and a false result both count as a refusal.
    bool ok = false;
    try {
      ok = KOBTest::Load(b.bytes, [&](KOB::IPersistStream* s) { o.PersistCommands(s); });
    } catch (const KOB::Exception&) {
    }
    EXPECT_FALSE(ok) << b.name;
  }
}

TEST(CommandQueue, HistoryJoinsTheLastTexts) {
  GameObject o;
  EXPECT_EQ(o.GetCommandHistory(0), "");
  EXPECT_EQ(o.GetCallStack(), ":\n");
}

}  // namespace
