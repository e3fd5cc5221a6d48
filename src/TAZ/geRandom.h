// Random generators: the session's (saved with the game, feeds everything that changes the game's
// state) and the global one (never saved, feeds what only shows), both Mersenne twisters behind
// one interface.
#pragma once
#include "KOB/crTypes.h"

namespace KOB {
class IPersistStream;
}

namespace TAZ {

using KOB::s32;
using KOB::u32;

class IRandomGenerator {
 public:
  virtual ~IRandomGenerator() = default;
  // a when a >= b, else a value in a .. b - 1.
  virtual s32 Range(s32 a, s32 b) = 0;
  // A value in 0 .. n - 1; 0 without drawing for n <= 0.
  virtual s32 Random(s32 n) = 0;
  // A value in 0 .. 0x7FFFFFFF.
  virtual s32 Next() = 0;
  virtual void Seed(s32 seed) = 0;
  virtual void Persist(KOB::IPersistStream* stream) = 0;
};

// MT19937's state and state update, handing out the state words themselves (no tempering) as
// their absolute values.
class RandomGenMercenneTwister final : public IRandomGenerator {
 public:
  static constexpr u32 kWords = 624;
  // Read position meaning "every word handed out": the next draw regenerates the state.
  static constexpr s32 kUsedUp = s32(kWords * 4);

  RandomGenMercenneTwister() { Seed(0); }
  s32 Range(s32 a, s32 b) override;
  s32 Random(s32 n) override { return Range(0, n); }
  s32 Next() override;
  // The words come from the C library's classic linear congruential generator
  // (x = x * 214013 + 2531011, output bits 16..30), two outputs per word, so bits 15 and 31 of
  // every seeded word are 0. The first 624 draws after seeding are the seeded words.
  void Seed(s32 seed) override;
  // s32 read position (a byte offset, a multiple of 4 up to 2496), then the 624 words: 2500
  // bytes. A read position that is not such an offset throws KOB::Persist::Exception and leaves
  // the generator unchanged.
  void Persist(KOB::IPersistStream* stream) override;

  s32 GetReadPosition() const { return m_ReadPos; }
  const u32* GetState() const { return m_State; }

 private:
  void Regenerate();

  s32 m_ReadPos = 0;
  u32 m_State[kWords];
};

IRandomGenerator* CreateRandomGenMercenneTwister();

// The global generator, seeded from the millisecond timer. InitAsyncRandom also installs the
// generators behind the script functions SyncRand (the current session's) and AsyncRand (this
// one); DoneAsyncRandom takes both away again.
void InitAsyncRandom();
void DoneAsyncRandom();
IRandomGenerator* GetAsyncRandom();

// The current session's generator; 0 (without drawing) while there is no session.
s32 SyncRandomNext();
s32 SyncRandom(s32 n);
s32 SyncRandomRange(s32 a, s32 b);
// The global generator; 0 (without drawing) while there is none.
s32 AsyncRandomNext();
s32 AsyncRandom(s32 n);
s32 AsyncRandomRange(s32 a, s32 b);

}  // namespace TAZ
