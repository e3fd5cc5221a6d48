// The built-in natives on numbers, colours, text, points and boxes, the string builder natives
// and the diagnostics natives.
#pragma once
#include "TAZSC/scInit.h"

namespace TAZSC {

// Registers every native of these families; called by the built-in registration.
void RegisterNumberTextNatives(NativeRegistry& r);
// The text, string builder and trace natives (part of the above).
void RegisterTextNatives(NativeRegistry& r);

// The generators behind "SyncRand" (the session's, saved with the game) and "AsyncRand" (the
// global one, not saved): each gives a number in 0 .. n - 1 for n > 0. The game-object model
// installs them; until then (and after null is installed) each native draws from a private
// generator seeded with 0.
using RandomSource = s32 (*)(s32 n);
void SetRandomSources(RandomSource sync, RandomSource async);

}  // namespace TAZSC
