// The engine's view of a running script: script threads hold and save their interpreter through
// it. Declared with the script library, which the engine sits on.
#pragma once
#include "KOB/crTypes.h"

namespace KOB {
class IPersistStream;
}

namespace TAZ {

class ScriptInterpreter {
 public:
  // Both act on the innermost nested interpreter while a nested call runs.
  virtual void SetSleepTime(KOB::u32 ms) = 0;
  virtual KOB::u32 GetSleepTime() const = 0;
  // The interpreter's own record; its code comes from the bytecode store.
  virtual void Persist(KOB::IPersistStream* stream) = 0;
  // The chain of nested interpreters, handed to the bytecode store.
  virtual void PersistNested(KOB::IPersistStream* stream) = 0;
  // Deleting an interpreter returns its block to the pool.
  virtual ~ScriptInterpreter() = default;
};

}  // namespace TAZ
