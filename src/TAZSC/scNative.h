// The calling convention of natives: a handler receives the running interpreter, pops its
// arguments (the first deepest), pushes its result and returns a NativeResult.
#pragma once
#include "KOB/crTypes.h"
#include "TAZSC/scValue.h"

namespace KOB::Debug {
class Category;
}

namespace TAZSC {

class CInterpreter;
class ArgReader;

enum NativeResult : s32 {
  kNativeDone = 0,
  kNativeNotFinished = 1,  // latent natives: call again at the next slice
  kNativeKill = 2,
  kNativeYield = 3,       // done, and the thread suspends
  kNativeKillDelete = 4,  // kill, and the owning game object is deleted
};

// Type callbacks of slot 3 return the truth value instead of a result code.
using NativeHandler = s32 (*)(CInterpreter& in);

// Marshalling of types whose values native code passes to scripts: the packer consumes its
// argument from the packed list and pushes the value; the result copier copies a result slot out.
using ArgPackFn = bool (*)(CInterpreter& in, ArgReader& args);
using ResultCopyFn = bool (*)(const u8* slot, void* destination);

// 4096 numbered native slots; type id t owns the callback slots 5t .. 5t + 4.
constexpr u32 kNativeSlots = 4096;
constexpr u32 kTypeCallbackSlots = 5;
constexpr u16 kFirstNative = 320;

enum TypeSlot : u32 {
  kSlotDefault = 0,  // push the default value (CONS_V)
  kSlotCopy = 1,     // push a copy of the value at the call address (CONS_A, DEREF)
  kSlotDiscard = 2,  // pop a value and release what it holds
  kSlotTruth = 3,    // pop a value and return its truth (JFALSE)
  kSlotPersist = 4,  // save or load the value at the call address
};

extern KOB::Debug::Category g_CatScript;

// Constant error texts; callers compare them by identity.
extern const char* const kErrAllocFail;    // "ALLOCFAIL"
extern const char* const kErrBadParams;    // "BADPARAMS"
extern const char* const kErrUnknown;      // "UNKNOWN"
extern const char* const kErrInstrLimits;  // "INSTR_LIMITS"
extern const char* const kErrInvalidCop;   // "INVALID_COP"
extern const char* const kErrBadKeyVal;    // "BADKEYVAL"
extern const char* const kErrStackFault;   // "STACK_FAULT"

}  // namespace TAZSC
