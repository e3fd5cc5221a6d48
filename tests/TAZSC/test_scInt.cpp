#include <algorithm>
#include <functional>
#include <climits>
#include <cstring>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "ScriptFixture.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scValueNatives.h"
#include "platform/plStack.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {

const u16 I = kTypeInt, B = kTypeBool, S = kTypeString, P = kTypePointer;

std::vector<int> g_FirstCallBytes;
int g_Marks = 0;

s32 Mark(CInterpreter&) {
  ++g_Marks;
  return kNativeDone;
}
s32 Kill(CInterpreter&) { return kNativeKill; }
s32 KillDelete(CInterpreter&) { return kNativeKillDelete; }
s32 SelfKill(CInterpreter& in) {
  in.RequestKill();
  return kNativeDone;
}
// Latent: counts its argument down, one step per call; then pushes how many calls it took.
s32 Countdown(CInterpreter& in) {
  u8* top = in.Top();
  g_FirstCallBytes.push_back(top[-1]);
  s32 left;
  if (top[-1]) {
    std::memcpy(&left, top - 9, 4);  // the argument, below the 4-byte state and the flag
  } else {
    std::memcpy(&left, top - 5, 4);
  }
  --left;
  std::memcpy(top - 5, &left, 4);
  if (left > 0) return kNativeNotFinished;
  in.Drop(5);
  in.PopInt();
  in.PushInt(s32(g_FirstCallBytes.size()));
  return kNativeDone;
}

// Copies g_PatchWith over the code g_PatchTarget points at.
std::vector<u8>* g_PatchTarget = nullptr;
std::vector<u8> g_PatchWith;
s32 Patch(CInterpreter&) {
  std::memcpy(g_PatchTarget->data(), g_PatchWith.data(), g_PatchWith.size());
  return kNativeDone;
}

// Throws the exception its argument names, as a native over the file system or a parser may.
s32 Throw(CInterpreter& in) {
  switch (in.PopInt()) {
    case 0:
      KOB_THROW(KOB::CWinFS::InvalidChar, "a//b", '\\');
    case 1:
      KOB_THROW(KOB::FS::ExFileNotFound);
    case 2:
      KOB_THROW(KOB::Exception);
    case 3:
      throw std::runtime_error("no");
    default:
      throw std::bad_alloc();
  }
}
// Runs the script g_Inner synchronously with the argument and pushes whether it finished.
const u8* g_Inner = nullptr;
s32 RunInner(CInterpreter& in) {
  const s32 k = in.PopInt();
  in.PushBool(RunScript(g_Inner, ArgPacker().Int(k)));
  return kNativeDone;
}

void TestNatives() {
  RegisterNative(Throw, "void Throw(int kind)");
  RegisterNative(RunInner, "bool RunInner(int kind)");
  RegisterNative(Patch, "void Patch()");
  RegisterNative(Mark, "void Mark()");
  RegisterNative(Kill, "void Kill()");
  RegisterNative(KillDelete, "void KillDelete()");
  RegisterNative(SelfKill, "void SelfKill()");
  RegisterLatentNative(Countdown, 4, "int Countdown(int n)");
}

struct InterpreterTest : ScriptFixture {
  void SetUp() override {
    registrars = {TestNatives};
    g_FirstCallBytes.clear();
    g_Marks = 0;
    ScriptFixture::SetUp();
    ic = c->m_IntConstNative;
    bc = c->m_BoolConstNative;
    sc = c->m_StringConstNative;
  }
  u16 ic = 0, bc = 0, sc = 0;
};

// Script functions, each a prototype and its source, declared in the registry and then compiled
// as the code of their entries, which they keep until the library goes. Entries are held by
// number: declaring more functions may move the registry's table.
class ScriptLibrary {
 public:
  using Function = std::pair<const char*, const char*>;
  ScriptLibrary(Compiler* c, const std::vector<Function>& functions) : m_Compiler(c) {
    for (const auto& [header, source] : functions) {
      if (const char* error = GetNativeRegistry().DeclareScriptFunction(header, header)) {
        ADD_FAILURE() << header << ": " << error;
        return;
      }
      m_Entries.push_back(c->m_Functions.size() - 1);
    }
    for (std::size_t k = 0; k < functions.size(); ++k) {
      m_Blocks.push_back(CompileScriptSource(functions[k].first, functions[k].second, nullptr));
      if (m_Blocks.back().empty()) {
        ADD_FAILURE() << "does not compile: " << functions[k].second;
        return;
      }
      c->m_Functions[m_Entries[k]].code = m_Blocks.back().data();
    }
    m_Ok = true;
  }
  ~ScriptLibrary() {
    for (std::size_t k : m_Entries) m_Compiler->m_Functions[k].code = nullptr;
  }
  ScriptLibrary(const ScriptLibrary&) = delete;
  ScriptLibrary& operator=(const ScriptLibrary&) = delete;
  bool Ok() const { return m_Ok; }

 private:
  Compiler* m_Compiler;
  std::vector<std::size_t> m_Entries;
  std::vector<std::vector<u8>> m_Blocks;
  bool m_Ok = false;
};

}  // namespace

TEST_F(InterpreterTest, ArithmeticThroughNatives) {
  CodeBuilder b;
  b.PushA(0);
  b.ConsI(ic, 1);
  b.ConsI(ic, 2);
  b.ConsI(ic, 3);
  b.Call(Native("*", {I, I}));
  b.Call(Native("+", {I, I}));
  b.Call(Native("=", {u16(I | P), I}));
  RunScope run(b.Build(Header(I | kTypeByValue, {}, 32)));
  ASSERT_EQ(run.error, nullptr);
  EXPECT_EQ(run.in->Execute(1000), 8u);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(run.IntResult(), 7);
  std::vector<std::string> listing = ListBlock(run.code.data(), run.code.size());
  ASSERT_EQ(listing.size(), 8u);
  EXPECT_EQ(listing[0], "0: PUSH_A\t\tst:0");
  EXPECT_EQ(listing[3], "19: CONS_I\t\tf:" + std::to_string(ic) + ", 3");
  EXPECT_EQ(listing[4], "26: CALL\t\tf:" + std::to_string(Native("*", {I, I})) + "\t; *");
  EXPECT_EQ(listing[7], "35: END");
}

TEST_F(InterpreterTest, LoopWithJumpsSumsItsParameter) {
  // int Sum(int n) { int i; while (i < n) { i += 1; result += i; } }
  u16 copy = Slot(I, kSlotCopy), drop = Slot(I, kSlotDiscard), truth = Slot(B, kSlotTruth);
  u16 acc = Native("+=", {u16(I | P), I});
  CodeBuilder b;
  b.ConsV(Slot(I, kSlotDefault));  // i at offset 8
  std::size_t loop = b.Here();
  b.ConsA(copy, 8);
  b.ConsA(copy, 4);
  b.Call(Native("<", {I, I}));
  auto exit = b.JFalse(truth);
  b.PushA(8), b.ConsI(ic, 1), b.Call(acc), b.Call(drop);
  b.PushA(0), b.ConsA(copy, 8), b.Call(acc), b.Call(drop);
  auto back = b.Jump();
  b.Patch(back, loop);
  b.Patch(exit, b.Here());
  b.End();
  RunScope run(b.Build(Header(I | kTypeByValue, {I | kTypeByValue}, 64)), ArgPacker().Int(10));
  ASSERT_EQ(run.error, nullptr);
  run.in->Execute(100000);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(run.IntResult(), 55);
  s32 n = 0;
  EXPECT_EQ(run.in->GetValue(1, &n), nullptr);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(run.in->GetValue(2, &n), kErrBadParams);
}

// Every statement shape the loop runner fuses, in a loop: result += i - 1 for i in 1..n, plus 100
// once when the copy is 5.
std::vector<u8> FusedShapesLoop(InterpreterTest& t) {
  u16 copy = t.Slot(I, kSlotCopy), drop = t.Slot(I, kSlotDiscard), truth = t.Slot(B, kSlotTruth);
  u16 plus = t.Native("+=", {u16(I | P), I}), minus = t.Native("-=", {u16(I | P), I});
  CodeBuilder b;
  b.ConsV(t.Slot(I, kSlotDefault));  // i at offset 8
  b.ConsV(t.Slot(I, kSlotDefault));  // j at offset 12
  std::size_t loop = b.Here();
  b.ConsA(copy, 8), b.ConsA(copy, 4), b.Call(t.Native("<", {I, I}));
  auto exit = b.JFalse(truth);
  b.PushA(8), b.ConsI(t.ic, 1), b.Call(plus), b.Call(drop);
  b.PushA(12), b.ConsA(copy, 8), b.Call(t.Native("=", {u16(I | P), I}));
  b.PushA(12), b.ConsI(t.ic, 1), b.Call(minus), b.Call(drop);
  b.PushA(0), b.ConsA(copy, 12), b.Call(plus), b.Call(drop);
  b.ConsA(copy, 12), b.ConsI(t.ic, 5), b.Call(t.Native("==", {I, I}));
  auto skip = b.JFalse(truth);
  b.PushA(0), b.ConsI(t.ic, 100), b.Call(plus), b.NullInstr(), b.Call(drop);
  b.Patch(skip, b.Here());
  b.Patch(b.Jump(), loop);
  b.Patch(exit, b.Here());
  b.End();
  return b.Build(Header(I | kTypeByValue, {I | kTypeByValue}, 64));
}

// The offset and the stack height after an instruction.
using Stop = std::pair<u32, u32>;
Stop StopOf(const CInterpreter& in) {
  return {in.GetInstructionOffset(), u32(in.Top() - in.DataStart())};
}

// Runs to the end in slices of budget instructions: every stop must be the state the single-step
// run had after as many instructions (steps[k], the state after k + 1 of them).
template <class State, class Snapshot>
void ExpectSlicesMatchSteps(RunScope& run, u32 budget, const std::vector<State>& steps,
                            Snapshot snapshot) {
  std::size_t done = 0;
  while (run.in->GetRunState() == kRunSuspended) {
    const u32 n = run.in->Execute(budget);
    done += n;
    ASSERT_LE(done, steps.size());
    if (run.in->GetRunState() == kRunSuspended) {
      ASSERT_EQ(n, budget);
      ASSERT_TRUE(snapshot(*run.in) == steps[done - 1]) << "after " << done;
    }
  }
  EXPECT_EQ(done, steps.size());
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
}

TEST_F(InterpreterTest, LoopSlicedByAnyBudgetStopsWhereSingleStepsDo) {
  const std::vector<u8> code = FusedShapesLoop(*this);
  // One instruction per slice: the offset and stack height after each instruction.
  std::vector<Stop> steps;
  {
    RunScope run(code, ArgPacker().Int(10));
    ASSERT_EQ(run.error, nullptr);
    while (run.in->GetRunState() == kRunSuspended) {
      ASSERT_EQ(run.in->Execute(1), 1u);
      steps.push_back(StopOf(*run.in));
    }
    EXPECT_EQ(run.in->GetRunState(), kRunFinished);
    EXPECT_EQ(run.IntResult(), 145);
  }
  for (u32 budget : {2u, 3u, 4u, 5u, 6u, 7u, 11u, 1000u}) {
    SCOPED_TRACE(budget);
    RunScope run(code, ArgPacker().Int(10));
    ExpectSlicesMatchSteps(run, budget, steps, StopOf);
    EXPECT_EQ(run.IntResult(), 145);
  }
}

// Intarray elements read, written and grown in loops, and int operators with a local or a
// constant right operand, both as values and as loop tests.
const char* const kArraySortSource = R"(int main() {
  intarray a;
  int n = 24, i, j, gap, v, seed = 7, s;
  bool t;
  for (i = 0; i < n; i += 1) {
    seed = (seed * 1103515245 + 12345) & 2147483647;
    a[i] = seed % 1000;
  }
  gap = n / 2;
  while (gap > 0) {
    for (i = gap; i < n; i += 1) {
      v = a[i];
      j = i;
      while (j >= gap && a[j - gap] > v) {
        a[j] = a[j - gap];
        j -= gap;
      }
      a[j] = v;
    }
    gap = gap / 2;
  }
  for (i = 1; i < n; i += 1) {
    t = a[i - 1] <= a[i] && a[i] != -1 && i > 0 && a[i] >= a[0] && a[i] < 1000 && a[i] == a[i];
    if (t) s += 1;
    a[i] += a[i - 1] - a[i - 1];
    a[i] -= 0;
    a[i - 1] += 0;
    seed += a[i * 1] - a[i - 1] * 3;
    if (i < 0 || a[i & 63] < 0) s += 1000;
  }
  v = ((a[3] + 5) * 3 - a[2]) & 1023 | 4 | (seed & 7) * 1024;
  return s * 10000 + v;
})";

TEST_F(InterpreterTest, ArrayLoopSlicedByAnyBudgetMatchesSingleSteps) {
  const std::vector<u8> code = CompileScriptSource("sort.vqs", kArraySortSource, nullptr);
  ASSERT_FALSE(code.empty());
  std::vector<Stop> steps;
  s32 result = 0;
  {
    RunScope run(code);
    ASSERT_EQ(run.error, nullptr);
    while (run.in->GetRunState() == kRunSuspended) {
      ASSERT_EQ(run.in->Execute(1), 1u);
      steps.push_back(StopOf(*run.in));
    }
    ASSERT_EQ(run.in->GetRunState(), kRunFinished);
    result = run.IntResult();
    EXPECT_EQ(result / 10000, 23);  // every neighbouring pair in order
  }
  for (u32 budget : {2u, 3u, 4u, 5u, 6u, 7u, 13u, 1000u, 1000000u}) {
    SCOPED_TRACE(budget);
    RunScope run(code);
    ExpectSlicesMatchSteps(run, budget, steps, StopOf);
    EXPECT_EQ(run.IntResult(), result);
  }
}

// Loops whose bodies are only "local op= operand;" statements, under every comparison, with
// the test's operand changed in the body, a statement's operand being its own target, nesting,
// and one body too long to run as whole turns.
const char* const kPlainLoopsSource = R"(int main() {
  int i, j, k, s, t, n = 7;
  for (i = 0; i < 40; i += 1) s += i;
  for (i = 30; i >= n; i -= 3) { s -= 1; t = s; t += i; j += 2; }
  while (j != 0) { j -= 1; k += j; k -= 1; }
  for (i = 0; i < 3; i += 1) t += t;
  i = 0;
  while (i <= n) { i += 1; n -= 1; s += n; }
  while (k > i) k -= 5;
  for (i = 0; i == 0; i += 1) t += 7;
  for (i = 0; i < 3; i += 1) { j = 0; while (j < 4) j += 1; s += j; }
  for (i = 0; i < 5; i += 1) {
    s += 1; s += 2; s += 3; s += 4; s += 5; s += 6; s += 7; s += 8; s += 9;
  }
  return s * 100000 + t * 100 + k - j;
})";

TEST_F(InterpreterTest, PlainLoopsSlicedByAnyBudgetMatchSingleSteps) {
  const std::vector<u8> code = CompileScriptSource("loops.vqs", kPlainLoopsSource, nullptr);
  ASSERT_FALSE(code.empty());
  // After each single step: where it stopped and the result and locals (the stack above them
  // holds descriptors, whose handle differs from run to run).
  std::vector<std::pair<Stop, std::vector<u8>>> steps;
  auto state = [](const CInterpreter& in) {
    const u8* end = std::min(in.Top(), in.DataStart() + 7 * 4);
    return std::make_pair(StopOf(in), std::vector<u8>(static_cast<const u8*>(in.DataStart()), end));
  };
  s32 result = 0;
  {
    RunScope run(code);
    ASSERT_EQ(run.error, nullptr);
    while (run.in->GetRunState() == kRunSuspended) {
      ASSERT_EQ(run.in->Execute(1), 1u);
      steps.push_back(state(*run.in));
    }
    ASSERT_EQ(run.in->GetRunState(), kRunFinished);
    result = run.IntResult();
  }
  std::vector<u32> budgets = {97, 1000, 1000000};
  for (u32 b = 2; b <= 40; ++b) budgets.push_back(b);
  for (u32 budget : budgets) {
    SCOPED_TRACE(budget);
    RunScope run(code);
    ExpectSlicesMatchSteps(run, budget, steps, state);
    EXPECT_EQ(run.IntResult(), result);
  }
}

// Loops of whole statements over int operands and intarray elements: tests of one comparison
// and of two joined by "&&" or "||", "local op= element;" and "array[local] op= operand;" with
// elements at local and computed indexes, negative indexes (the default element), an "if" inside
// a loop, nested loops, elements read beyond the size (the native grows the array), an array
// resized by a native between statements, and indexes the native refuses with an error.
struct StatementLoopCase {
  const char* name;
  const char* source;
  u32 ints;  // the int locals after "intarray a, b"
  s32 result;
  std::vector<std::string> errors;  // "line: message" of each error reported while running
};

const StatementLoopCase kStatementLoops[] = {
    {"forms", R"(int main() {
  intarray a, b;
  int i, j, k, n = 12, s, t, v;
  for (i = 0; i < n; i += 1) b[i] = i;
  for (i = 0; i < n; i += 1) {
    a[i] = b[i];
    a[i] += b[n - i];
    a[i] -= 3;
    a[i] += v;
    s += a[i];
    t -= b[i | 1];
    v = a[i & 7];
    b[i] = a[i * 1];
  }
  k = 0;
  while (a[k] < 20 && k < n) k += 1;
  while (k > 0 || a[k + 5] == -5) k -= 1;
  for (i = 1; i < n; i += 1) {
    v = a[i];
    j = i;
    while (j >= 1 && a[j - 1] > v) {
      a[j] = a[j - 1];
      j -= 1;
    }
    a[j] = v;
  }
  a[-1] = 4;
  for (i = 0; i < n; i += 1) if (a[i] > a[-1]) s += 1;
  for (i = 0; a[i] != a[n]; i += 1) t += 1;
  return s * 1000 + t * 10 + k + v;
})",
     7, 494429, {}},
    {"resize", R"(int main() {
  intarray a, b;
  int k, s;
  a[9] = 5;
  while (k < 10) {
    a.resize(10 - k);
    s += a[9 - k];
    s += a[9];
    k += 1;
  }
  return s * 100 + a.size();
})",
     2, 1010, {}},
    {"refused", R"(int main() {
  intarray a, b;
  int k, s;
  while (k < 4) {
    a[k] = k;
    s += a[k * 600000000];
    k += 1;
  }
  return s + a.size() * 100;
})",
     2, 400,
     {"6: Array index 600000000 is too large", "6: Array index 1200000000 is too large",
      "6: Array index 1800000000 is too large"}},
};

std::vector<std::string>* g_ReportedErrors = nullptr;
void CaptureReportedError(const char* text) {
  if (!g_ReportedErrors) return;
  std::string s = text;
  const std::size_t at = s.find("Array index");
  if (at == std::string::npos) return;
  s = s.substr(at);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  g_ReportedErrors->push_back(std::to_string(CInterpreter::GetCurrent()->GetLine()) + ": " + s);
}

// Where a run stopped and what it holds: offset, stack height, the int locals (from offset 12,
// after the return slot and the cells of "intarray a, b"; the stack above them holds
// descriptors, whose handle differs from run to run) and both arrays' elements.
struct LoopState {
  Stop stop;
  std::vector<u8> locals;
  std::vector<s32> arrays[2];
  bool operator==(const LoopState& o) const {
    return stop == o.stop && locals == o.locals && arrays[0] == o.arrays[0] &&
           arrays[1] == o.arrays[1];
  }
};
LoopState StateOf(const CInterpreter& in, u32 ints) {
  LoopState st;
  st.stop = StopOf(in);
  const u8* data = in.DataStart();
  const u8* end = std::min<const u8*>(in.Top(), data + 12 + 4 * ints);
  if (end > data + 12) st.locals.assign(data + 12, end);
  for (u32 k = 0; k < 2; ++k) {
    if (in.Top() < data + 8 + 4 * k) break;
    CellRef ref;
    std::memcpy(&ref, data + 4 + 4 * k, 4);
    if (CKQSCArrayInt* a = CKQSCArrayInt::FromRef(ref)) st.arrays[k] = a->Storage();
  }
  return st;
}

TEST_F(InterpreterTest, StatementLoopsSlicedByEveryBudgetMatchSingleSteps) {
  std::vector<std::string> errors;
  g_ReportedErrors = &errors;
  KOB::Debug::SetEchoFunctions(nullptr, CaptureReportedError);
  struct EchoScope {
    ~EchoScope() {
      KOB::Debug::SetEchoFunctions(nullptr, nullptr);
      g_ReportedErrors = nullptr;
    }
  } echo;
  for (const StatementLoopCase& c : kStatementLoops) {
    SCOPED_TRACE(c.name);
    const std::vector<u8> code = CompileScriptSource("loops.vqs", c.source, nullptr);
    ASSERT_FALSE(code.empty());
    std::vector<LoopState> steps;
    s32 result = 0;
    {
      errors.clear();
      RunScope run(code);
      ASSERT_EQ(run.error, nullptr);
      while (run.in->GetRunState() == kRunSuspended) {
        ASSERT_EQ(run.in->Execute(1), 1u);
        steps.push_back(StateOf(*run.in, c.ints));
      }
      ASSERT_EQ(run.in->GetRunState(), kRunFinished);
      result = run.IntResult();
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(errors, c.errors);
    }
    std::vector<u32> budgets = {97, 1000, 1000000};
    for (u32 b = 2; b <= 40; ++b) budgets.push_back(b);
    for (u32 budget : budgets) {
      SCOPED_TRACE(budget);
      errors.clear();
      RunScope run(code);
      ExpectSlicesMatchSteps(run, budget, steps,
                             [&](const CInterpreter& in) { return StateOf(in, c.ints); });
      EXPECT_EQ(run.IntResult(), result);
      EXPECT_EQ(errors, c.errors);
    }
  }
}

// A line hook that changes a container: the array in the frame's first local shrinks to one
// element when line 6 starts.
void ShrinkArrayAtLine6(CInterpreter& in) {
  if (in.GetLine() != 6) return;
  CellRef ref;
  std::memcpy(&ref, in.DataStart() + 4, 4);
  if (CKQSCArrayInt* a = CKQSCArrayInt::FromRef(ref)) a->Resize(1);
}

TEST_F(InterpreterTest, ElementWriteAfterALineHookSeesTheArrayAsTheHookLeftIt) {
  const std::vector<u8> code = CompileScriptSource("hook.vqs", R"(int main() {
  intarray a;
  int i;
  for (i = 0; i < 100; i += 1) a[i] = i;
  i = a[50] + a[51];
  a[60] = 7;
  return a[60] + a.size() * 1000 + i;
})", nullptr);
  ASSERT_FALSE(code.empty());
  struct HookScope {
    HookScope() { CInterpreter::SetLineHook(ShrinkArrayAtLine6); }
    ~HookScope() { CInterpreter::SetLineHook(nullptr); }
  } hook;
  RunScope run(code);
  run.in->Execute(100000);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  // Written after the shrink, so through the native that grows the array to 61 elements.
  EXPECT_EQ(run.IntResult(), 7 + 61000 + 101);
}

TEST_F(InterpreterTest, BoolAndOrGiveTheirTruthTables) {
  struct Case {
    const char* op;
    bool a, b, want;
  };
  const Case cases[] = {
      {"&&", false, false, false}, {"&&", false, true, false}, {"&&", true, false, false},
      {"&&", true, true, true},    {"||", false, false, false}, {"||", false, true, true},
      {"||", true, false, true},   {"||", true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.op) + " " + std::to_string(k.a) + std::to_string(k.b));
    CodeBuilder b;
    b.PushA(0), b.ConsB(bc, k.a), b.ConsB(bc, k.b), b.Call(Native(k.op, {B, B}));
    b.Call(Native("=", {u16(B | P), B}));
    RunScope run(b.Build(Header(B | kTypeByValue, {}, 32)));
    ASSERT_EQ(run.error, nullptr);
    EXPECT_EQ(run.in->Execute(100), 6u);
    EXPECT_EQ(run.in->GetRunState(), kRunFinished);
    bool r = !k.want;
    EXPECT_EQ(run.in->GetValue(0, &r), nullptr);
    EXPECT_EQ(r, k.want);
    EXPECT_EQ(run.in->Top(), run.in->DataStart() + 1);
  }
  // One bool short: the native's own underflow fails the run.
  CodeBuilder b;
  b.ConsB(bc, true), b.Call(Native("&&", {B, B}));
  RunScope run(b.Build(Header(0, {}, 16)));
  run.in->Execute(100);
  EXPECT_EQ(run.in->GetRunState(), kRunFailed);
}

TEST_F(InterpreterTest, AndOrAfterAComparisonGiveTheirTruthTables) {
  // The comparison's left value comes from arithmetic, its right from a constant or a local.
  const std::vector<u8> code = CompileScriptSource("tests.vqs", R"(int main() {
  int i, k, r;
  bool b;
  for (i = 0; i < 8; i += 1) {
    k = i & 3;
    b = i >= 4;
    if (b && (k + 0) == 1) r += 1;
    if (b || (k + 0) != 2) r += 2;
    if (b && (k + 0) < 2) r += 4;
    if (b || (k + 0) > 2) r += 8;
    if (b && (k + 1) <= k) r += 16;
    if (b || (k + 0) >= 3) r += 32;
    if (b || (k + 1) == i) r += 64;
  }
  return r;
})",
                                                   nullptr);
  ASSERT_FALSE(code.empty());
  s32 want = 0;
  for (s32 i = 0; i < 8; ++i) {
    const s32 k = i & 3;
    const bool b = i >= 4;
    want += (b && k == 1) * 1 + (b || k != 2) * 2 + (b && k < 2) * 4 + (b || k > 2) * 8 +
            (b && k + 1 <= k) * 16 + (b || k >= 3) * 32 + (b || k + 1 == i) * 64;
  }
  for (u32 budget : {1u, 2u, 3u, 5u, 1000u}) {
    SCOPED_TRACE(budget);
    RunScope run(code);
    for (int n = 0; n < 10000 && run.in->GetRunState() == kRunSuspended; ++n)
      run.in->Execute(budget);
    EXPECT_EQ(run.in->GetRunState(), kRunFinished);
    EXPECT_EQ(run.IntResult(), want);
  }
}

TEST_F(InterpreterTest, JumpOffsets) {
  CodeBuilder b;
  b.Jump(0);  // continues with the next instruction
  b.ConsB(bc, true);
  b.ConsB(bc, false);
  b.JFalse(Slot(B, kSlotTruth), -7);  // false: runs itself again, then pops true
  b.Call(Native("Mark", {}));
  RunScope run(b.Build(Header(0, {}, 16)));
  EXPECT_EQ(run.in->Execute(100), 7u);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(g_Marks, 1);
  EXPECT_EQ(run.in->Top(), run.in->DataStart());
}

TEST_F(InterpreterTest, LatentNativeSleepsAndResumes) {
  u16 sleep = Native("Sleep", {I});
  u16 countdown = Native("Countdown", {I});
  CodeBuilder b;
  b.PushA(0);
  b.ConsI(ic, 250);
  b.CallLatent(sleep, 1);
  b.ConsI(ic, 3);
  b.CallLatent(countdown, 5);
  b.Call(Native("=", {u16(I | P), I}));
  RunScope run(b.Build(Header(I | kTypeByValue, {}, 64)));
  CInterpreter& in = *run.in;
  EXPECT_EQ(in.Execute(1000), 3u);
  EXPECT_EQ(in.GetRunState(), kRunSuspended);
  EXPECT_EQ(in.GetSleepTime(), 250u);
  EXPECT_EQ(in.Execute(1000), 3u);  // Sleep completes, then Countdown's first call suspends
  EXPECT_EQ(in.GetRunState(), kRunSuspended);
  in.Execute(1000);
  EXPECT_EQ(in.GetRunState(), kRunSuspended);
  in.Execute(1000);
  EXPECT_EQ(in.GetRunState(), kRunFinished);
  EXPECT_EQ(g_FirstCallBytes, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(run.IntResult(), 3);
}

TEST_F(InterpreterTest, LatentNativeInsideAnAtomicSectionIsCalledAgainAtOnce) {
  CodeBuilder b;
  b.PushA(0);
  b.EnterAs();
  b.ConsI(ic, 3);
  b.CallLatent(Native("Countdown", {I}), 5);
  b.LeaveAs();
  b.Call(Native("=", {u16(I | P), I}));
  RunScope run(b.Build(Header(I | kTypeByValue, {}, 64)));
  run.in->Execute(1000);
  EXPECT_EQ(g_FirstCallBytes, (std::vector<int>{1, 0, 0}));
  // The suspension took effect once the section was left.
  EXPECT_EQ(run.in->GetRunState(), kRunSuspended);
  EXPECT_EQ(run.in->GetInstructionOffset(), 19u);
  run.in->Execute(1000);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(run.IntResult(), 3);
}

TEST_F(InterpreterTest, BudgetSplitsALongRunIntoSlices) {
  CodeBuilder b;
  for (int i = 0; i < 1500000; ++i) b.NullInstr();
  RunScope run(b.Build(Header(0, {}, 0)));
  EXPECT_EQ(run.in->Execute(1000000), 1000000u);
  EXPECT_EQ(run.in->GetRunState(), kRunSuspended);
  EXPECT_EQ(run.in->Execute(1000000), 500001u);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
}

TEST_F(InterpreterTest, AtomicSectionsExceedTheBudgetOnlyTenfold) {
  CodeBuilder b;
  b.EnterAs();
  std::size_t loop = b.Here();
  b.Patch(b.Jump(), loop);
  b.LeaveAs();
  RunScope run(b.Build(Header(0, {}, 0)));
  EXPECT_EQ(run.in->Execute(1000000), 10000011u);
  EXPECT_EQ(run.in->GetRunState(), kRunFailed);
  EXPECT_STREQ(run.in->GetError(), "INSTR_LIMITS");
  EXPECT_EQ(run.in->GetAtomicDepth(), 0);
}

TEST_F(InterpreterTest, AWaitingLatentNativeInsideAnAtomicSectionHitsTheLimit) {
  // Each Sleep suspends; inside the section the run goes on, but never past ten times the budget.
  CodeBuilder b;
  b.EnterAs();
  std::size_t loop = b.Here();
  b.ConsI(ic, 1);
  b.CallLatent(Native("Sleep", {I}), 1);
  b.Patch(b.Jump(), loop);
  b.LeaveAs();
  RunScope run(b.Build(Header(0, {}, 16)));
  EXPECT_LE(run.in->Execute(1000), 10011u);
  EXPECT_EQ(run.in->GetRunState(), kRunFailed);
  EXPECT_STREQ(run.in->GetError(), "INSTR_LIMITS");
}

TEST_F(InterpreterTest, KillResultsEndTheRun) {
  struct Case {
    const char* native;
    RunState state;
  } cases[] = {{"Kill", kRunKilled},
               {"KillDelete", kRunKilledDelete},
               {"SelfKill", kRunKilled},
               {"KillScript", kRunKilled}};
  for (const Case& k : cases) {
    g_Marks = 0;
    CodeBuilder b;
    b.Call(Native(k.native, {}));
    b.Call(Native("Mark", {}));
    RunScope run(b.Build(Header(0, {}, 16)));
    EXPECT_EQ(run.in->Execute(100), 1u) << k.native;
    EXPECT_EQ(run.in->GetRunState(), k.state) << k.native;
    EXPECT_EQ(g_Marks, 0) << k.native;
  }
}

TEST_F(InterpreterTest, InvalidCodeEndsTheRunWithoutReadingPastIt) {
  u16 mark = Native("Mark", {});
  std::vector<std::vector<u8>> codes = {
      {0},
      {9},
      {13, 0, 0},
      {16},
      {19, 0, 0, 0, 0},
      {25},
      {32},
      {63},
      {69},
      {137},
      {160},
      {255},
      {OP_CALL, 1},                                           // cut off by the end of the code
      {OP_CONS_S, u8(sc), 0, 'a', 'b'},                       // no terminating zero
      {OP_JUMP, 100, 0, 0, 0},                                // jumps beyond the code
      {OP_JUMP, 0xF0, 0xFF, 0xFF, 0xFF},                      // and before it
      {OP_CALL, 0xFF, 0x0F},                                  // an empty native slot
      {OP_CONS_A, u8(Slot(I, kSlotCopy)), 0, 0x40, 0, 0, 0},  // a local outside the frame
  };
  for (const auto& code : codes) {
    CodeBuilder b;
    b.Code() = code;
    b.Call(mark);
    std::vector<u8> block = b.Build(Header(0, {}, 16));
    RunScope run(block);
    run.in->Execute(100);
    EXPECT_EQ(run.in->GetRunState(), kRunFinished) << int(code[0]);
    EXPECT_STREQ(run.in->GetError(), "INVALID_COP") << int(code[0]);
    EXPECT_EQ(g_Marks, 0) << int(code[0]);
  }
}

TEST_F(InterpreterTest, HighBitOpcodesRunAsTheirPlainForms) {
  CodeBuilder b;
  b.Raw(OP_NULL_INSTR | kOpcodeHighBit);
  b.Raw(OP_END | kOpcodeHighBit);  // 150
  b.Call(Native("Mark", {}));
  RunScope run(b.Build(Header(0, {}, 16)));
  EXPECT_EQ(run.in->Execute(100), 2u);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(run.in->GetError(), nullptr);
  EXPECT_EQ(g_Marks, 0);
}

TEST_F(InterpreterTest, DivisionByZeroGivesADefinedResult) {
  struct Case {
    const char* op;
    s32 a, b, result;
  } cases[] = {
      {"/", 7, 0, 0},   {"%", 7, 0, 0},   {"/", INT_MIN, -1, INT_MIN}, {"%", INT_MIN, -1, 0},
      {"/", -7, 2, -3}, {"%", -7, 2, -1}, {"*", INT_MAX, 2, -2},       {"+", INT_MAX, 1, INT_MIN}};
  for (const Case& k : cases) {
    CodeBuilder b;
    b.PushA(0);
    b.ConsI(ic, k.a);
    b.ConsI(ic, k.b);
    b.Call(Native(k.op, {I, I}));
    b.Call(Native("=", {u16(I | P), I}));
    RunScope run(b.Build(Header(I | kTypeByValue, {}, 32)));
    run.in->Execute(100);
    EXPECT_EQ(run.in->GetRunState(), kRunFinished) << k.op << k.a << k.b;
    EXPECT_EQ(run.IntResult(), k.result) << k.a << k.op << k.b;
  }
}

TEST_F(InterpreterTest, BoolDefaultIsWrittenAsZero) {
  CodeBuilder b;
  b.ConsI(ic, -1);
  b.Call(Slot(I, kSlotDiscard));
  b.ConsV(Slot(B, kSlotDefault));
  RunScope run(b.Build(Header(0, {}, 16)));
  run.in->Execute(100);
  ASSERT_EQ(run.in->Top() - run.in->DataStart(), 1);
  EXPECT_EQ(run.in->DataStart()[0], 0);
}

TEST_F(InterpreterTest, StackOverflowFailsTheRun) {
  CodeBuilder b;
  for (int i = 0; i < 3; ++i) b.ConsI(ic, i);
  b.Call(Native("Mark", {}));
  RunScope run(b.Build(Header(0, {}, 8)));
  run.in->Execute(100);
  EXPECT_EQ(run.in->GetRunState(), kRunFailed);
  EXPECT_STREQ(run.in->GetError(), "STACK_FAULT");
  EXPECT_EQ(g_Marks, 0);
}

TEST_F(InterpreterTest, StringsPassInAndOutWithoutLeaks) {
  // string Greet(string name) { result = "salve, " + name; }
  CodeBuilder b;
  b.PushA(0);
  b.ConsS(sc, "salve, ");
  b.ConsA(Slot(S, kSlotCopy), 8);
  b.Call(Native("+", {S, S}));
  b.Call(Native("=", {u16(S | P), S}));
  RunScope run(b.Build(Header(S | kTypeByValue, {S}, 64)),
               ArgPacker().String(ScriptString::New("Marce")));
  ASSERT_EQ(run.error, nullptr);
  run.in->Execute(100);
  ASSERT_EQ(run.in->GetRunState(), kRunFinished);
  CellRef r[2] = {};  // the reference and its chain link
  ASSERT_EQ(run.in->GetValue(0, r), nullptr);
  EXPECT_STREQ(ScriptString::TextOf(ScriptString::FromRef(r[0])), "salve, Marce");
  // The listing quotes constant strings; an empty one is 4 bytes long.
  CodeBuilder e;
  e.ConsS(sc, "");
  EXPECT_EQ(e.Code().size(), 4u);
  EXPECT_EQ(ListBlock(run.code.data(), run.code.size())[1],
            "5: CONS_S\t\tf:" + std::to_string(sc) + ", \"salve, \"");
}

TEST_F(InterpreterTest, CallChecksItsArguments) {
  CodeBuilder b;
  std::vector<u8> block = b.Build(Header(0, {I, u16(I | P), kTypePoint}, 64));
  RunScope shortArgs(block, ArgPacker().Int(1).Pointer({}));
  EXPECT_EQ(shortArgs.error, kErrBadParams);
  RunScope ok(block, ArgPacker().Int(1).Pointer({}).Point(1, 2, 3));
  EXPECT_EQ(ok.error, nullptr);
  EXPECT_EQ(ok.in->Top() - ok.in->DataStart(), 4 + 8 + 12);
  std::vector<u8> voidParam = b.Build(Header(0, {0}, 64));
  RunScope bad(voidParam, ArgPacker().Int(1));
  EXPECT_EQ(bad.error, kErrBadParams);
  s32 v;
  EXPECT_EQ(ok.in->GetValue(0, &v), kErrBadParams);  // a void function has no result
  std::vector<u8> notCode(kCodeHeaderSize, 0);
  RunScope garbage(notCode);
  EXPECT_EQ(garbage.error, kErrBadParams);
}

TEST_F(InterpreterTest, DerefOfAStaleDescriptorKillsTheScript) {
  Descriptor stale;
  {
    CodeBuilder b;
    RunScope other(b.Build(Header(0, {}, 16)));
    stale = {other.in->GetDataHandle(), 0};
  }
  CodeBuilder b;
  b.ConsA(c->m_DescriptorPush, 0);
  b.Deref(Slot(I, kSlotCopy));
  b.Call(Native("Mark", {}));
  RunScope run(b.Build(Header(0, {u16(I | P)}, 32)), ArgPacker().Pointer(stale));
  run.in->Execute(100);
  EXPECT_EQ(run.in->GetRunState(), kRunKilled);
  EXPECT_EQ(g_Marks, 0);
}

TEST_F(InterpreterTest, LatentScriptCallRunsANestedInterpreter) {
  // int Twice(int a) { Sleep(10); result = a + a; }
  CodeBuilder callee;
  callee.ConsI(ic, 10);
  callee.CallLatent(Native("Sleep", {I}), 1);
  callee.PushA(0);
  callee.ConsA(Slot(I, kSlotCopy), 4);
  callee.ConsA(Slot(I, kSlotCopy), 4);
  callee.Call(Native("+", {I, I}));
  callee.Call(Native("=", {u16(I | P), I}));
  std::vector<u8> twice = callee.Build(Header(I | kTypeByValue, {I}, 64));
  ASSERT_EQ(GetNativeRegistry().DeclareScriptFunction("int Twice(int a)", "Twice.vqs"), nullptr);
  FunctionEntry& entry = c->m_Functions.back();
  entry.code = twice.data();

  CodeBuilder b;
  b.PushA(0);
  b.ConsI(ic, 21);
  b.CallScriptLatent(u16(entry.tableIndex), entry.stackEffect);
  b.Call(Native("=", {u16(I | P), I}));
  RunScope run(b.Build(Header(I | kTypeByValue, {}, 64)));
  EXPECT_EQ(ListBlock(run.code.data(), run.code.size())[2],
            "12: CALL_SCRIPT_LATENT\t\tf:Twice, st:0");
  run.in->Execute(1000);
  EXPECT_EQ(run.in->GetRunState(), kRunSuspended);
  EXPECT_EQ(run.in->GetSleepTime(), 10u);
  ASSERT_NE(run.in->GetNested(), nullptr);
  run.in->Execute(1000);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(run.in->GetNested(), nullptr);
  EXPECT_EQ(run.IntResult(), 42);

  entry.code = nullptr;  // a function without code ends the caller
  RunScope failing(b.Build(Header(I | kTypeByValue, {}, 64)));
  failing.in->Execute(1000);
  EXPECT_EQ(failing.in->GetRunState(), kRunFailed);
}

TEST_F(InterpreterTest, EachScriptCallStartsFromAFreshNestedInterpreter) {
  // int Twice(int a) { Sleep(10); result = a + a; }, called as Twice(Twice(21)).
  CodeBuilder callee;
  callee.ConsI(ic, 10);
  callee.CallLatent(Native("Sleep", {I}), 1);
  callee.PushA(0);
  callee.ConsA(Slot(I, kSlotCopy), 4);
  callee.ConsA(Slot(I, kSlotCopy), 4);
  callee.Call(Native("+", {I, I}));
  callee.Call(Native("=", {u16(I | P), I}));
  std::vector<u8> twice = callee.Build(Header(I | kTypeByValue, {I}, 64));
  ASSERT_EQ(GetNativeRegistry().DeclareScriptFunction("int Twice(int a)", "Twice.vqs"), nullptr);
  FunctionEntry& entry = c->m_Functions.back();
  entry.code = twice.data();
  CodeBuilder b;
  b.PushA(0), b.ConsI(ic, 21);
  b.CallScriptLatent(u16(entry.tableIndex), entry.stackEffect);
  b.Call(Native("=", {u16(I | P), I}));
  b.PushA(0), b.ConsA(Slot(I, kSlotCopy), 0);
  b.CallScriptLatent(u16(entry.tableIndex), entry.stackEffect);
  b.Call(Native("=", {u16(I | P), I}));
  RunScope run(b.Build(Header(I | kTypeByValue, {}, 64)));
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    run.in->Execute(1000);
    ASSERT_EQ(run.in->GetRunState(), kRunSuspended);
    CInterpreter* nested = run.in->GetNested();
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(nested->m_LoopGuardTime.has_value());
    EXPECT_EQ(nested->m_LoopGuardCount, 0);
    EXPECT_EQ(nested->GetError(), nullptr);
    EXPECT_EQ(run.in->GetSleepTime(), 10u);
    // State the finished call leaves behind must not reach the next one.
    nested->m_LoopGuardTime = 7;
    nested->m_LoopGuardCount = 3;
    nested->SetSleepTime(99);
  }
  run.in->Execute(1000);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(run.in->GetNested(), nullptr);
  EXPECT_EQ(run.IntResult(), 84);
  EXPECT_EQ(run.in->GetSleepTime(), 0u);
}

TEST_F(InterpreterTest, ScriptCallRunsTheCodeAsItIsNowAtTheSameAddress) {
  // int F(int a) { result = a + 1; }, changed in place to a - 1 between two calls from one caller.
  const u16 copy = Slot(I, kSlotCopy);
  const u16 add = Native("+", {I, I}), sub = Native("-", {I, I});
  auto callee = [&](u16 op) {
    CodeBuilder b;
    b.PushA(0), b.ConsA(copy, 4), b.ConsI(ic, 1), b.Call(op), b.Call(Native("=", {u16(I | P), I}));
    return b.Build(Header(I | kTypeByValue, {I}, 64));
  };
  std::vector<u8> code = callee(add);
  ASSERT_EQ(GetNativeRegistry().DeclareScriptFunction("int F(int a)", "F.vqs"), nullptr);
  FunctionEntry& entry = c->m_Functions.back();
  entry.code = code.data();
  CodeBuilder b;
  b.PushA(0), b.ConsI(ic, 10);
  b.CallScriptLatent(u16(entry.tableIndex), entry.stackEffect);
  b.ConsI(ic, 100), b.Call(Native("*", {I, I})), b.Call(Native("=", {u16(I | P), I}));
  b.ConsI(ic, 5), b.CallLatent(Native("Sleep", {I}), 1);
  b.PushA(0), b.ConsI(ic, 10);
  b.CallScriptLatent(u16(entry.tableIndex), entry.stackEffect);
  b.Call(Native("+=", {u16(I | P), I})), b.Call(Slot(I, kSlotDiscard));
  RunScope run(b.Build(Header(I | kTypeByValue, {}, 64)));
  run.in->Execute(1000);
  ASSERT_EQ(run.in->GetRunState(), kRunSuspended);
  const std::vector<u8> changed = callee(sub);
  ASSERT_EQ(changed.size(), code.size());
  std::memcpy(code.data(), changed.data(), code.size());
  run.in->Execute(1000);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(run.IntResult(), 1109);
  entry.code = nullptr;
}

TEST_F(InterpreterTest, ScriptCallRunsCodeANativeChangedInTheSameRun) {
  // int F(int a) { result = a + 1; }, changed to a - 1 by a native between calls of one run; the
  // loop calls F often enough before the change for its decoded form to be kept.
  const u16 copy = Slot(I, kSlotCopy);
  auto callee = [&](const char* op) {
    CodeBuilder b;
    b.PushA(0), b.ConsA(copy, 4), b.ConsI(ic, 1), b.Call(Native(op, {I, I}));
    b.Call(Native("=", {u16(I | P), I}));
    return b.Build(Header(I | kTypeByValue, {I}, 64));
  };
  std::vector<u8> code = callee("+");
  g_PatchTarget = &code;
  g_PatchWith = callee("-");
  ASSERT_EQ(g_PatchWith.size(), code.size());
  ASSERT_EQ(GetNativeRegistry().DeclareScriptFunction("int F(int a)", "F.vqs"), nullptr);
  FunctionEntry& entry = c->m_Functions.back();
  entry.code = code.data();
  const u16 acc = Native("+=", {u16(I | P), I});
  CodeBuilder b;
  for (int k = 0; k < 3; ++k) {
    b.PushA(0), b.ConsI(ic, 10);
    b.CallScriptLatent(u16(entry.tableIndex), entry.stackEffect);
    b.Call(acc), b.Call(Slot(I, kSlotDiscard));
  }
  b.Call(Native("Patch", {}));
  b.PushA(0), b.ConsI(ic, 100);
  b.CallScriptLatent(u16(entry.tableIndex), entry.stackEffect);
  b.Call(acc), b.Call(Slot(I, kSlotDiscard));
  RunScope run(b.Build(Header(I | kTypeByValue, {}, 64)));
  run.in->Execute(1000);
  EXPECT_EQ(run.in->GetRunState(), kRunFinished);
  EXPECT_EQ(run.IntResult(), 3 * 11 + 99);
  entry.code = nullptr;
  g_PatchTarget = nullptr;
}

TEST_F(InterpreterTest, RecursiveScriptCallsSuspendAndResumeAtEveryDepth) {
  // Every leaf sleeps, so each suspension holds a chain of nested calls as deep as the recursion.
  ASSERT_EQ(GetNativeRegistry().DeclareScriptFunction("int Fib(int n)", "Fib.vqs"), nullptr);
  FunctionEntry& entry = c->m_Functions.back();
  const std::vector<u8> fib = CompileScriptSource(
      "Fib.vqs", "int Fib(int n) {\n  if (n < 2) { Sleep(n); return n; }\n"
                 "  return Fib(n - 1) + Fib(n - 2);\n}",
      nullptr);
  ASSERT_FALSE(fib.empty());
  entry.code = fib.data();
  const std::vector<u8> main =
      CompileScriptSource("main.vqs", "int main() { return Fib(8) * 100 + Fib(1); }", nullptr);
  ASSERT_FALSE(main.empty());
  for (u32 budget : {1u, 2u, 5u, 1000u}) {
    SCOPED_TRACE(budget);
    RunScope run(main);
    ASSERT_EQ(run.error, nullptr);
    u32 sleeps = 0, executed = 0;
    std::vector<u32> depths;
    while (run.in->GetRunState() == kRunSuspended) {
      executed += run.in->Execute(budget);
      if (run.in->GetNested() && run.in->GetSleepTime()) {
        ++sleeps;
        u32 depth = 0;
        for (CInterpreter* in = run.in->GetNested(); in; in = in->GetNested()) ++depth;
        depths.push_back(depth);
        run.in->SetSleepTime(0);
      }
    }
    EXPECT_EQ(run.in->GetRunState(), kRunFinished);
    EXPECT_EQ(run.IntResult(), 2101);
    EXPECT_EQ(sleeps, 35u);  // the 34 leaves of Fib(8) and Fib(1)
    ASSERT_EQ(depths.size(), 35u);
    EXPECT_EQ(depths.front(), 8u);  // Fib(8) down to Fib(1)
    EXPECT_EQ(depths.back(), 1u);
    EXPECT_EQ(*std::max_element(depths.begin(), depths.end()), 8u);  // down to Fib(0)
    // The caller's 11 instructions, and its pending call once more at each of 35 resumptions,
    // however the budget slices them.
    EXPECT_EQ(executed, 46u);
  }
  entry.code = nullptr;
}

TEST_F(InterpreterTest, CalleesUseTheAddressesOfTheirOwnValues) {
  // A called function's frame takes its handle only when something needs it; each way its own
  // addresses are used must still reach its values. Every function runs twice in a row, the
  // second time on the interpreter its first call left.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> functions;  // in declaration order
    const char* main;
    s32 result;
  };
  const Case cases[] = {
      {"a local passed by address to another script function",
       {{"void Inc(int *p)", "void Inc(int *p) { p += 1; }"},
        {"int Outer(int n)", "int Outer(int n) { int x; x = n; Inc(x); Inc(x); return x; }"}},
       "int main() { return Outer(5) * 100 + Outer(7); }", 709},
      {"elements of a local array",
       {{"int Arr(int n)",
         "int Arr(int n) { intarray a; a[0] = n; a[1] = a[0] + 1; return a[1] + a[0]; }"}},
       "int main() { return Arr(2) * 100 + Arr(3); }", 507},
      {"a bool local",
       {{"int Flag(int n)", "int Flag(int n) { bool b; b = n > 2; if (b) return 10; return 20; }"}},
       "int main() { return Flag(1) * 100 + Flag(3); }", 2010},
      {"a structure local read through a native",
       {{"int Px(int n)", "int Px(int n) { point p; return p.x + n; }"}},
       "int main() { return Px(1) * 100 + Px(2); }", 102},
      {"the return slot assigned after calls that take their handles",
       {{"int Py(int n)", "int Py(int n) { point p; return p.x + n; }"},
        {"int Mix(int n)", "int Mix(int n) { if (n < 1) return 0; return Mix(n - 1) + Py(n); }"}},
       "int main() { return Mix(4) * 100 + Mix(2); }", 1003},
      {"a native called while the return slot's address waits on the stack",
       {{"int Ab(int n)", "int Ab(int n) { return n + abs(0 - n); }"}},
       "int main() { return Ab(3) * 100 + Ab(-4); }", 600},
      {"a local passed by address to a native",
       {{"int Fl(int n)", "int Fl(int n) { int f; f = 1; SetFlag(f, n, true); return f; }"}},
       "int main() { return Fl(2) * 100 + Fl(4); }", 305},
      {"recursion",
       {{"int Sum(int n)", "int Sum(int n) { if (n < 1) return 0; return Sum(n - 1) + n; }"}},
       "int main() { return Sum(10) * 100 + Sum(3); }", 5506},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptLibrary library(c, k.functions);
    ASSERT_TRUE(library.Ok());
    for (u32 budget : {3u, 1000u}) {
      RunScope run(CompileScriptSource("main.vqs", k.main, nullptr));
      ASSERT_EQ(run.error, nullptr);
      for (int n = 0; n < 1000 && run.in->GetRunState() == kRunSuspended; ++n)
        run.in->Execute(budget);
      EXPECT_EQ(run.in->GetRunState(), kRunFinished) << run.in->GetError();
      EXPECT_EQ(run.IntResult(), k.result) << budget;
    }
  }
}

// Every line run, with the block of the function that ran it.
std::vector<std::pair<const u8*, s32>>* g_RunLines = nullptr;
void RecordRunLine(CInterpreter& in) { g_RunLines->push_back({in.GetBlock(), in.GetLine()}); }

TEST_F(InterpreterTest, RepeatedCallsRunLikeFirstCalls) {
  // A function called again within one run goes through the interpreter its last call kept; a
  // line hook that may change things ends that after every line, so each call is made afresh.
  // Both ways run the same lines in the same order and give the same results, with loops, calls
  // of other functions, addresses of locals and recursion inside the callees.
  ScriptLibrary library(c, {
      {"void Bump(int *p, int by)", "void Bump(int *p, int by) {\n  p += by;\n}"},
      {"int Tri(int n)",
       "int Tri(int n) {\n  int k, s;\n  for (k = 1; k <= n; k += 1) s += k;\n  Bump(s, 1);\n"
       "  return s;\n}"},
      {"int Walk(int n)",
       "int Walk(int n) {\n  int t;\n  if (n < 2) return n;\n  t = Tri(n % 4);\n"
       "  if (n > 6) {\n    t -= 1;\n  } else {\n    t += 2;\n  }\n"
       "  return Walk(n - 1) + Walk(n - 2) * 2 - t;\n}"},
      {"int Fib(int n)",
       "int Fib(int n) {\n  if (n < 2) return n;\n  return Fib(n - 1) + Fib(n - 2);\n}"},
      {"int Dif(int n)",
       "int Dif(int n) {\n  if (n < 2) return n;\n  return Dif(n - 1) - Dif(n - 2) + 1;\n}"},
      // Two small functions calling each other take turns with the same kept interpreter.
      {"int Ping(int n)",
       "int Ping(int n) {\n  if (n < 2) return n;\n  return Ping(n - 1) + Pong(n - 2);\n}"},
      {"int Pong(int n)",
       "int Pong(int n) {\n  if (n < 2) return 1;\n  return Pong(n - 1) - Ping(n - 2);\n}"},
  });
  ASSERT_TRUE(library.Ok());
  // The same in C++.
  auto tri = [](s32 n) { return n * (n + 1) / 2 + 1; };
  std::function<s32(s32)> walk = [&](s32 n) -> s32 {
    if (n < 2) return n;
    const s32 t = tri(n % 4) + (n > 6 ? -1 : 2);
    return walk(n - 1) + walk(n - 2) * 2 - t;
  };
  std::function<s32(s32)> fib = [&](s32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); };
  std::function<s32(s32)> dif = [&](s32 n) { return n < 2 ? n : dif(n - 1) - dif(n - 2) + 1; };
  std::function<s32(s32)> ping, pong;
  ping = [&](s32 n) { return n < 2 ? n : ping(n - 1) + pong(n - 2); };
  pong = [&](s32 n) { return n < 2 ? 1 : pong(n - 1) - ping(n - 2); };
  const std::vector<u8> main = CompileScriptSource(
      "main.vqs",
      "int main() {\n  return Walk(12) * 3 + Walk(5) + Tri(6) + Fib(15) * 7 + Dif(14) +\n"
      "    Ping(16) * 5 + Pong(15);\n}",
      nullptr);
  ASSERT_FALSE(main.empty());
  std::vector<std::pair<const u8*, s32>> lines[2];
  for (int changing = 0; changing < 2; ++changing) {
    SCOPED_TRACE(changing);
    g_RunLines = &lines[changing];
    CInterpreter::SetLineHook(RecordRunLine, changing == 0);
    RunScope run(main);
    ASSERT_EQ(run.error, nullptr);
    run.in->Execute(1000);
    CInterpreter::SetLineHook(nullptr);
    // Each run has its own copy of main's block.
    for (auto& [block, line] : lines[changing])
      if (block == run.code.data()) block = nullptr;
    EXPECT_EQ(run.in->GetRunState(), kRunFinished) << run.in->GetError();
    EXPECT_EQ(run.IntResult(),
              walk(12) * 3 + walk(5) + tri(6) + fib(15) * 7 + dif(14) + ping(16) * 5 + pong(15));
  }
  g_RunLines = nullptr;
  EXPECT_GT(lines[0].size(), 1000u);
  EXPECT_TRUE(lines[0] == lines[1]);
}

TEST_F(InterpreterTest, LoopLinesRunAlikeWithEveryHookAndBudget) {
  // Loops of lined statements run as programs: an observing line hook sees the same lines in the
  // same order as one that may change things, and so does a run cut by any small budget, whether
  // it stops before a line, between a line and its statement, or where an element store grows
  // the array.
  const std::vector<u8> main = CompileScriptSource(
      "main.vqs",
      "int main() {\n  intarray a;\n  int n = 40, i, j, gap, v, seed = 7;\n"
      "  for (i = 0; i < n; i += 1)\n    a[i] = i;\n"
      "  for (i = 0; i < n; i += 1) {\n    seed = (seed * 1103515245 + 12345) & 65535;\n"
      "    a[i] = seed % 1000;\n  }\n  gap = n / 2;\n  while (gap > 0) {\n"
      "    for (i = gap; i < n; i += 1) {\n      v = a[i];\n      j = i;\n"
      "      while (j >= gap && a[j - gap] > v) {\n        a[j] = a[j - gap];\n"
      "        j -= gap;\n      }\n      a[j] = v;\n    }\n    gap = gap / 2;\n  }\n"
      "  return a[0] * 1000 + a[n - 1];\n}",
      nullptr);
  ASSERT_FALSE(main.empty());
  struct Way {
    bool observes;
    u32 budget;
  };
  const Way ways[] = {{true, 1000000}, {false, 1000000}, {true, 1}, {true, 2}, {true, 3},
                      {true, 5}, {true, 7}, {true, 11}, {false, 4}};
  std::vector<std::pair<const u8*, s32>> first;
  s32 result = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(testing::Message() << way.observes << " " << way.budget);
    std::vector<std::pair<const u8*, s32>> lines;
    g_RunLines = &lines;
    CInterpreter::SetLineHook(RecordRunLine, way.observes);
    RunScope run(main);
    ASSERT_EQ(run.error, nullptr);
    for (int n = 0; n < 1000000 && run.in->GetRunState() == kRunSuspended; ++n)
      run.in->Execute(way.budget);
    CInterpreter::SetLineHook(nullptr);
    g_RunLines = nullptr;
    for (auto& [block, line] : lines)
      if (block == run.code.data()) block = nullptr;
    ASSERT_EQ(run.in->GetRunState(), kRunFinished) << run.in->GetError();
    if (first.empty()) {
      first = lines;
      result = run.IntResult();
      EXPECT_GT(first.size(), 500u);
      continue;
    }
    EXPECT_EQ(run.IntResult(), result);
    EXPECT_TRUE(lines == first);
  }
}

TEST_F(InterpreterTest, CopyCallbacksCalledWithoutAnAddressFault) {
  // Found by fuzzing: a type's copy callback reached through a plain CALL has no address.
  for (u16 type :
       std::initializer_list<u16>{I, B, S, kTypeIntArray, kTypeStrArray, kTypeStrMap, kTypePoint}) {
    CodeBuilder b;
    b.Call(Slot(type, kSlotCopy));
    b.Call(Native("Mark", {}));
    RunScope run(b.Build(Header(0, {}, 64)));
    run.in->Execute(100);
    EXPECT_EQ(run.in->GetRunState(), kRunFailed) << type;
    EXPECT_STREQ(run.in->GetError(), "STACK_FAULT");
  }
  // A local whose bytes run past the frame.
  CodeBuilder b;
  b.ConsA(Slot(kTypeBox, kSlotCopy), 60);
  RunScope run(b.Build(Header(0, {}, 64)));
  run.in->Execute(100);
  EXPECT_EQ(run.in->GetRunState(), kRunFailed);
  EXPECT_EQ(g_Marks, 0);
}

TEST_F(InterpreterTest, EndlessRecursionFailsInsteadOfOverflowingTheStack) {
  // A script call nested deeper than kMaxCallDepth fails its run, and so does every caller, in
  // every build whatever its frames' sizes; so does a call made with the thread's stack nearly
  // full. Recursion that fits runs to its end, the first time and again on the kept
  // interpreters.
  ScriptLibrary library(
      c, {{"int Deep(int n)", "int Deep(int n) {\n  return Deep(n + 1);\n}"},
          {"int Sum(int n)",
           "int Sum(int n) {\n  if (n < 1) return 0;\n  return Sum(n - 1) + n;\n}"}});
  ASSERT_TRUE(library.Ok());
  const std::string deepest = std::to_string(kMaxCallDepth - 1);
  const std::string tooDeep = std::to_string(kMaxCallDepth);
  const s32 deepestSum = s32(kMaxCallDepth - 1) * s32(kMaxCallDepth) / 2;
  // Room for kMaxCallDepth calls even with a sanitizer's frames; and a stack with little room
  // above the reserve each call leaves, which a sanitizer's frames outgrow well before that
  // (an unoptimised clang build with the sanitizers takes over 100 KB a level).
  constexpr std::size_t kRoomy = 256u << 20, kSmall = 8u << 20;
  struct Case {
    std::string main;
    std::size_t stackBytes;  // 0: this thread's stack
    RunState state;
    s32 result;
  };
  const Case cases[] = {
      {"return Deep(0);", kRoomy, kRunFailed, 0},
      {"return Sum(100) - Sum(100);", kRoomy, kRunFinished, 0},
      {"return Sum(100);", kRoomy, kRunFinished, 5050},
      {"return Sum(" + deepest + ");", kRoomy, kRunFinished, deepestSum},
      {"return Sum(" + deepest + ");", kRoomy, kRunFinished, deepestSum},
      {"return Sum(" + tooDeep + ");", kRoomy, kRunFailed, 0},
      {"return Sum(" + deepest + ");", kRoomy, kRunFinished, deepestSum},
      {"return Deep(0);", 0, kRunFailed, 0},
      {"return Deep(0);", kSmall, kRunFailed, 0},
      {"return Sum(10);", kSmall, kRunFinished, 55},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.main + " on a stack of " + std::to_string(t.stackBytes));
    RunScope run(CompileScriptSource("main.vqs", ("int main() { " + t.main + " }").c_str(), nullptr));
    ASSERT_EQ(run.error, nullptr);
    if (t.stackBytes) {
      auto execute = [](void* in) { static_cast<CInterpreter*>(in)->Execute(1000); };
      ASSERT_TRUE(Platform::RunOnNewStack(execute, run.in, t.stackBytes));
    } else {
      run.in->Execute(1000);
    }
    EXPECT_EQ(run.in->GetRunState(), t.state) << run.in->GetError();
    EXPECT_EQ(run.in->GetNested(), nullptr);
    if (t.state == kRunFinished) {
      EXPECT_EQ(run.IntResult(), t.result);
    }
  }
}

namespace {
std::vector<std::string> g_Reported;
void Collect(const char* text) { g_Reported.push_back(text); }
}  // namespace

// A native's exception ends its run as a failure with one script error naming the native and the
// reason; the lines after the call do not run, a script function's caller fails with it, a script
// that ran it synchronously from a native goes on, and the next run is as usual.
TEST_F(InterpreterTest, ANativesExceptionFailsItsRunWithAScriptError) {
  const struct {
    int kind;
    const char* report;
  } cases[] = {
      {0, "Exception in Throw: invalid file name ("},
      {1, "Exception in Throw: not found ("},
      {2, "Exception in Throw: system error ("},
      {3, "Exception in Throw: system error"},
      {4, "Exception in Throw: out of memory"},
  };
  const std::vector<u8> inner =
      CompileScriptSource("inner.vqs", "int inner(int k) { Mark(); Throw(k); Mark(); return 1; }",
                          nullptr);
  ASSERT_FALSE(inner.empty());
  g_Inner = inner.data();
  // The same as a script function that a script calls: the caller fails with it.
  ScriptLibrary library(
      c, {{"int Callee(int k)", "int Callee(int k) { Mark(); Throw(k); return 1; }"}});
  ASSERT_TRUE(library.Ok());
  const std::vector<u8> caller = CompileScriptSource(
      "caller.vqs", "int caller(int k) { Mark(); Callee(k); Mark(); return 1; }", nullptr);
  ASSERT_FALSE(caller.empty());
  SetScriptErrorReporter(Collect);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    g_Reported.clear();
    g_Marks = 0;
    EXPECT_FALSE(RunScript(inner.data(), ArgPacker().Int(c.kind)));
    EXPECT_EQ(g_Marks, 1);
    ASSERT_EQ(g_Reported.size(), 1u);
    EXPECT_EQ(g_Reported[0].rfind(c.report, 0), 0u) << g_Reported[0];
    // From a native of an outer script: the outer script goes on after it.
    g_Reported.clear();
    g_Marks = 0;
    EXPECT_EQ(RunIntBody("int k", "if (RunInner(k)) return 1; Mark(); return 2;",
                         ArgPacker().Int(c.kind)),
              2);
    EXPECT_EQ(g_Marks, 2);
    EXPECT_EQ(g_Reported.size(), 1u);
    g_Reported.clear();
    g_Marks = 0;
    EXPECT_FALSE(RunScript(caller.data(), ArgPacker().Int(c.kind)));
    EXPECT_EQ(g_Marks, 2);
    EXPECT_EQ(g_Reported.size(), 1u);
    EXPECT_EQ(RunIntBody("", "Mark(); return 7;", ArgPacker()), 7);
  }
  SetScriptErrorReporter(nullptr);
  g_Inner = nullptr;
}
