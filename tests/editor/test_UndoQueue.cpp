// The undo queue and tuples as tables of steps over operations that log what they do, the
// recording of a script's change, and the script functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditFixture.h"
#include "editor/UndoQueue.h"

namespace EDITTest {
namespace {

std::vector<std::string> g_Log;

struct LogOp : EDIT::IEditOp, KOB::CRefCounted {
  explicit LogOp(std::string n) : name(std::move(n)) {}
  void Apply(TAZ::Realm*) override { g_Log.push_back(name + "+"); }
  void Undo(TAZ::Realm*) override { g_Log.push_back(name + "-"); }
  std::string name;
};
KOB::RCPtr<EDIT::IEditOp> Op(const char* name) { return new LogOp(name); }

std::string Joined() {
  std::string out;
  for (const std::string& s : g_Log) out += (out.empty() ? "" : " ") + s;
  return out;
}

struct QueueCase {
  const char* name;
  const char* steps;  // A..C push that operation, u undo, r redo, n push null
  const char* log;
  size_t undo, redo;
};

TEST(UndoQueue, StepTables) {
  const QueueCase cases[] = {
      {"undo, undo, redo", "ABuur", "B- A- A+", 1, 1},
      {"push clears redo", "AuBr", "A-", 1, 0},
      {"empty queue", "urur", "", 0, 0},
      {"redo all", "ABCuuurrr", "C- B- A- A+ B+ C+", 3, 0},
      {"null ignored", "AnuB", "A-", 1, 0},
      {"push does not apply", "ABC", "", 3, 0},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_Log.clear();
    EDIT::UndoQueue q;
    for (const char* s = c.steps; *s; ++s) {
      if (*s == 'u') q.UndoOn(nullptr);
      else if (*s == 'r') q.RedoOn(nullptr);
      else if (*s == 'n') q.Push(nullptr);
      else q.Push(Op(std::string(1, *s).c_str()));
    }
    EXPECT_EQ(Joined(), c.log);
    EXPECT_EQ(q.GetUndoCount(), c.undo);
    EXPECT_EQ(q.GetRedoCount(), c.redo);
  }
}

TEST(UndoQueue, TupleOrder) {
  g_Log.clear();
  KOB::RCPtr<EDIT::IEditOp> t3 = EDIT::MakeTupleEditOp3(Op("A"), nullptr, Op("C"));
  KOB::RCPtr<EDIT::IEditOp> t2 = EDIT::MakeTupleEditOp(Op("D"), Op("E"));
  t3->Apply(nullptr);
  t3->Undo(nullptr);
  t2->Apply(nullptr);
  t2->Undo(nullptr);
  EXPECT_EQ(Joined(), "A+ C+ C- A- D+ E+ E- D-");
}

TEST(UndoQueue, ReleasesEveryOperation) {
  KOB::RCPtr<EDIT::IEditOp> a = Op("A"), b = Op("B");
  {
    EDIT::UndoQueue q;
    q.Push(a);
    q.Push(b);
    q.UndoOn(nullptr);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(b->GetRefCount(), 2);
  }
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(b->GetRefCount(), 1);
}

struct RecordTest : EditFixture {};

// A script replaced a tree by a rock: undo brings the tree back and takes the rock away.
TEST_F(RecordTest, BeginAndEndRecordAReplacement) {
  TAZ::GameObject* tree = Make("Tree", {1000, 1000});
  EDIT::BeginOperation(host.before, List({tree}));
  TAZ::DestroyObject(tree);
  TAZ::GameObject* rock = Make("Rock", {1000, 1000});
  EDIT::EndOperation(host.before, List({rock}), &host.queue);
  EXPECT_FALSE(host.before);
  host.queue.UndoOn(realm.get());
  EXPECT_EQ(Objects("Tree").size(), 1u);
  EXPECT_EQ(Objects("Rock").size(), 0u);
  host.queue.RedoOn(realm.get());
  EXPECT_EQ(Objects("Tree").size(), 0u);
  EXPECT_EQ(Objects("Rock").size(), 1u);
}

// A second end without a new begin records the placement alone: undoing both brings the
// tree back once, not twice.
TEST_F(RecordTest, ASecondEndDoesNotReuseTheBeforeOperation) {
  TAZ::GameObject* tree = Make("Tree", {1000, 1000});
  EDIT::BeginOperation(host.before, List({tree}));
  TAZ::DestroyObject(tree);
  TAZ::GameObject* rock = Make("Rock", {1000, 1000});
  EDIT::EndOperation(host.before, List({rock}), &host.queue);
  EDIT::EndOperation(host.before, List({rock}), &host.queue);
  host.queue.UndoOn(realm.get());
  host.queue.UndoOn(realm.get());
  EXPECT_EQ(Objects("Tree").size(), 1u);
  EXPECT_EQ(Objects("Rock").size(), 0u);
}

TEST_F(RecordTest, ScriptFunctionsActOnlyWhileEditing) {
  host.queue.Push(Op("A"));
  g_Log.clear();
  host.editing = false;
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "objlist l; EditorUndo(); EditorBegOperation(l); return 1;",
                                    TAZSC::ArgPacker()),
            1);
  EXPECT_EQ(Joined(), "");
  EXPECT_FALSE(host.before);
  host.editing = true;
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "EditorUndo(); EditorRedo(); EditorUndo(); return 1;",
                                    TAZSC::ArgPacker()),
            1);
  EXPECT_EQ(Joined(), "A- A+ A-");
  EXPECT_EQ(TAZSC::Test::RunIntBody(
                "", "objlist l; EditorBegOperation(l); EditorEndOperation(l); return 1;",
                TAZSC::ArgPacker()),
            1);
  EXPECT_EQ(host.queue.GetUndoCount(), 1u);
  EXPECT_EQ(host.queue.GetRedoCount(), 0u);
  // The lists passed in are released: the fixture checks that no script cell is left.
}

}  // namespace
}  // namespace EDITTest
