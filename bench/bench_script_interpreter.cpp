// The interpreter's dispatch and native calls: a counting loop assembled by hand.
#include <benchmark/benchmark.h>

#include "TAZ/geHandle.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

using namespace TAZSC;

namespace {

// Finds the native of a two-parameter overload by its name and exact parameter type codes, since
// operators such as "<" exist for several types. The first match wins, and 0 is returned when
// there is none.
u16 NativeOf(Compiler* c, const char* name, u16 p0, u16 p1) {
  for (const FunctionEntry& e : c->m_Functions)
    if (e.name == name && e.paramCount == 2 && e.params[0] == p0 && e.params[1] == p1)
      return e.native;
  return 0;
}

// int Count(int n) { int i; while (i < n) i += 1; }: 8 instructions per round.
std::vector<u8> CountingLoop(Compiler* c) {
  const u16 I = kTypeInt, P = kTypePointer;
  CodeBuilder b;
  b.ConsV(u16(5 * I + kSlotDefault));
  // Marked before the condition is built, so the jump back tests i < n again on every round.
  std::size_t loop = b.Here();
  // Offset 8 is i and offset 4 is n; the same 8 is pushed by address below as the left side of +=.
  b.ConsA(u16(5 * I + kSlotCopy), 8);
  b.ConsA(u16(5 * I + kSlotCopy), 4);
  b.Call(NativeOf(c, "<", I, I));
  // The exit lies further on and is not known yet, so the jump is patched once the body is built.
  auto exit = b.JFalse(u16(5 * kTypeBool + kSlotTruth));
  b.PushA(8);
  b.ConsI(c->m_IntConstNative, 1);
  b.Call(NativeOf(c, "+=", u16(I | P), I));
  // Drops the value that += returns, which would otherwise pile up on the stack each round.
  b.Call(u16(5 * I + kSlotDiscard));
  b.Patch(b.Jump(), loop);
  b.Patch(exit, b.Here());
  CodeHeader h;
  h.ret = I | kTypeByValue;
  h.params[0] = I;
  h.paramCount = 1;
  h.paramBytes = 8;
  h.dataSize = 64;
  return b.Build(h);
}

void BM_CountingLoop(benchmark::State& state) {
  TAZ::CreateHandleManager(4096, 2048);
  InitScriptSystem(nullptr, 0);
  // The block needs the script system running, because its native numbers are looked up in the
  // live registry.
  std::vector<u8> block = CountingLoop(GetNativeRegistry().GetCompiler());
  s32 rounds = s32(state.range(0));
  u64 instructions = 0;
  for (auto _ : state) {
    CInterpreter* in = CInterpreter::Create();
    // The 4 is the byte size of the single int argument.
    in->Call(block.data(), ArgPacker().Int(rounds).Data(), 4);
    instructions += in->Execute(kNestedBudget);
    in->Destroy();
  }
  // The total over all passes is divided by the elapsed time to give a rate.
  state.counters["instr/s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
  ShutdownScriptSystem();
  TAZ::DestroyHandleManager();
}
BENCHMARK(BM_CountingLoop)->Arg(100000);

}  // namespace
