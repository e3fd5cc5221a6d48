/*
 * Draws pseudo-random numbers from a 624-word state and serves them from two sources, the current
 * session's generator and a global one. Next hands out the state word by word and rebuilds it when
 * it runs out; Range draws through Next. The Sync functions look up the session on every call,
 * while the Async ones use the generator that InitAsyncRandom creates. A draw moves the read
 * position, so results depend on how many draws came before.
 */
#include "TAZ/geRandom.h"

#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geGameSession.h"
#include "TAZSC/scFuncNum.h"
#include "platform/plTime.h"

namespace TAZ {

namespace {
IRandomGenerator* g_AsyncRandom = nullptr;

IRandomGenerator* SessionRandom() {
  GameSession* session = GetCurrentSession();
  return session ? session->GetRandom() : nullptr;
}
}  // namespace

s32 RandomGenMercenneTwister::Range(s32 a, s32 b) {
  // An empty range returns without a draw, leaving the sequence where it was.
  if (a >= b) return a;
  // The span of the widest range does not fit an s32; in u32 it does, and the sum wraps back
  // into a .. b - 1.
  u32 span = u32(b) - u32(a);
  // For Range(-5, 5) the span is 10; a draw of 23 leaves 3, and -5 + 3 gives -2.
  return s32(u32(a) + u32(Next()) % span);
}

s32 RandomGenMercenneTwister::Next() {
  if (m_ReadPos >= kUsedUp) {
    Regenerate();
    m_ReadPos = 0;
  }
  // The position counts bytes, so 8 means word 2.
  u32 word = m_State[m_ReadPos / 4];
  m_ReadPos += 4;
  // 0x80000000 has no positive s32 absolute value: it gives the largest one.
  if (word == 0x80000000u) return 0x7FFFFFFF;
  s32 v = s32(word);
  return v < 0 ? -v : v;
}

void RandomGenMercenneTwister::Regenerate() {
  constexpr u32 kShift = 397, kMatrix = 0x9908B0DFu;
  // Updates in place and in ascending order: from k = 227 on, the word at k + 397 wraps round to
  // one already renewed in this pass.
  for (u32 k = 0; k < kWords; ++k) {
    u32 y = (m_State[k] & 0x80000000u) | (m_State[(k + 1) % kWords] & 0x7FFFFFFFu);
    m_State[k] = m_State[(k + kShift) % kWords] ^ (y >> 1) ^ ((y & 1) ? kMatrix : 0u);
  }
}

void RandomGenMercenneTwister::Seed(s32 seed) {
  u32 x = u32(seed);
  auto rand15 = [&x] {
    x = x * 214013u + 2531011u;
    return (x >> 16) & 0x7FFFu;
  };
  for (u32& word : m_State) {
    // Two statements fix which output becomes the high half; within one expression the order would
    // be open.
    u32 r1 = rand15();
    u32 r2 = rand15();
    word = (r1 << 16) + r2;
  }
  m_ReadPos = 0;
}

void RandomGenMercenneTwister::Persist(KOB::IPersistStream* stream) {
  stream->Label("RandomGenMercenneTwister");
  if (stream->IsWriting()) {
    stream->PersistS32(&m_ReadPos);
    for (u32& word : m_State) stream->PersistU32(&word);
    return;
  }
  // Read into locals first, so a throw leaves the members untouched.
  s32 pos = 0;
  stream->PersistS32(&pos);
  if (pos < 0 || pos > kUsedUp || pos % 4 != 0) KOB_THROW(KOB::Persist::Exception);
  u32 state[kWords];
  for (u32& word : state) stream->PersistU32(&word);
  m_ReadPos = pos;
  for (u32 k = 0; k < kWords; ++k) m_State[k] = state[k];
}

IRandomGenerator* CreateRandomGenMercenneTwister() { return new RandomGenMercenneTwister; }

void InitAsyncRandom() {
  // Frees an earlier generator, so a repeated call does not leak.
  DoneAsyncRandom();
  g_AsyncRandom = CreateRandomGenMercenneTwister();
  g_AsyncRandom->Seed(s32(platform::TickMs()));
  TAZSC::SetRandomSources(SyncRandom, AsyncRandom);
}

void DoneAsyncRandom() {
  TAZSC::SetRandomSources(nullptr, nullptr);
  delete g_AsyncRandom;
  g_AsyncRandom = nullptr;
}

IRandomGenerator* GetAsyncRandom() { return g_AsyncRandom; }

s32 SyncRandomNext() {
  IRandomGenerator* r = SessionRandom();
  return r ? r->Next() : 0;
}
s32 SyncRandom(s32 n) {
  IRandomGenerator* r = SessionRandom();
  return r ? r->Random(n) : 0;
}
// Without a session the answer is the lower bound a.
s32 SyncRandomRange(s32 a, s32 b) {
  IRandomGenerator* r = SessionRandom();
  return r ? r->Range(a, b) : a;
}
s32 AsyncRandomNext() { return g_AsyncRandom ? g_AsyncRandom->Next() : 0; }
s32 AsyncRandom(s32 n) { return g_AsyncRandom ? g_AsyncRandom->Random(n) : 0; }
s32 AsyncRandomRange(s32 a, s32 b) { return g_AsyncRandom ? g_AsyncRandom->Range(a, b) : a; }

}  // namespace TAZ
