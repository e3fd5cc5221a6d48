// Saving and loading script values and interpreters: the string value format, the persist
// callbacks (slot 4) of the built-in managed types, and the bytecode store's seam.
#pragma once
#include <string>

#include "TAZSC/scNative.h"

namespace KOB {
class IPersistStream;
}

namespace TAZSC {

// A string value: s32 block size (0 for null and for the shared default empty string), then block
// size - 7 bytes, the characters and the terminating zero (bytes past the text's end are written
// as zeros). Writing returns s; reading
// returns a new string of count 1, or for size 0 the shared default empty string with a new
// reference. A size below 8, a missing terminator or too few bytes throw Persist::Exception.
ScriptString* PersistScriptString(KOB::IPersistStream* stream, ScriptString* s);

// Slot-4 callbacks of "string", "intarray", "stringarray" and "stringmap": save what the value at
// the call address refers to, or load it and store the new reference there.
s32 PersistStringValue(CInterpreter& in);
s32 PersistIntArrayValue(CInterpreter& in);
s32 PersistStrArrayValue(CInterpreter& in);
s32 PersistStrMapValue(CInterpreter& in);

// Where saved interpreters meet the code they run: the bytecode store writes each handed
// interpreter's code once per key and then its record, and on loading sets each queued
// interpreter up from the code under its key before reading its record, in queue order.
class IBytecodeStore {
 public:
  // Saving: may change key (one key never names two codes); the caller persists the key after.
  virtual void AddInterpreter(std::string& key, CInterpreter* in) = 0;
  virtual void QueueRestore(const std::string& key, CInterpreter* in) = 0;

 protected:
  ~IBytecodeStore() = default;
};

// The store that saving and loading interpreters hand themselves to; null when none.
IBytecodeStore* GetBytecodeStore();
void SetBytecodeStore(IBytecodeStore* store);

// Marks a key as naming code loaded from a save, so that it never meets the key of code compiled
// afresh: a key starting with the byte 1 and a counter byte gets the counter increased (255 wraps
// to 1); any other key is prefixed with the bytes 1, 1.
void MarkLoadedCodeKey(std::string& key);

}  // namespace TAZSC
