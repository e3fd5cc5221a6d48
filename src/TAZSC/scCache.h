// Running scripts synchronously from native code, and the script cache that compiles a script name
// (a ".vqs" path, or inline text beginning with ':') once and keeps its code.
#pragma once
#include <string>

#include "KOB/crAtom.h"
#include "TAZSC/scInt.h"

namespace TAZSC {

struct Declaration;

// True when the name is inline script text (its first character is ':').
bool IsInlineScript(const char* name);

class ScriptCache {
 public:
  // The compiled block of a script name, compiling it on first use; null when it does not
  // compile (remembered until a reload). reload compiles the name again. Code replaced by a
  // reload stays valid until Clear: a suspended thread may still be running it.
  static const u8* Get(const KOB::Atom& name, bool reload);
  static const u8* GetByString(const char* name, bool reload);
  // The name of the entry holding a block identical to the given one, "" when none.
  static const char* FindPath(const u8* block);
  // The name of the entry holding exactly this block (by address, never reading it), "" when
  // none: for blocks that may have been freed since.
  static const char* FindCachedPath(const u8* block);
  // The parsed header of a cached name's code; null when the name has no code.
  static const Declaration* GetDeclaration(const KOB::Atom& name);
  // Frees every block, replaced ones included (at shutdown, when no interpreter runs any more).
  static void Clear();
  // Number of compilations so far (the cache's statistics).
  static u32 GetCompileCount();
};

// Runs a block to completion with a pooled interpreter and the budget 0x0FFFFFFF. Null on
// success, else an error text: "\"non-latent script expected\"" for a latent block, the
// preparation's error, the run's own error when it failed, kErrScriptKilled when it was killed,
// kErrInstrLimits when it did not finish within the budget.
const char* RunScriptV(const u8* block, const ArgPacker& args);
bool RunScript(const u8* block, const ArgPacker& args = ArgPacker());
// As RunScript on the cached code of a name; "PATHNOTFOUND" when it has none.
bool RunScriptFile(const char* name, const ArgPacker& args = ArgPacker());
// The error text of the last RunScript or RunScriptFile, null after a success.
const char* GetLastRunError();

extern const char* const kErrPathNotFound;  // "PATHNOTFOUND"
extern const char* const kErrNonLatent;     // "\"non-latent script expected\""
extern const char* const kErrScriptKilled;  // "KILLED"

// A synchronous run that keeps its interpreter, so that results can be read afterwards.
class ScriptCall {
 public:
  ScriptCall() = default;
  ~ScriptCall();
  ScriptCall(const ScriptCall&) = delete;
  ScriptCall& operator=(const ScriptCall&) = delete;

  // Null or an error text as RunScriptV; the interpreter is kept even after a failed run.
  const char* Run(const u8* block, const ArgPacker& args = ArgPacker());
  bool HasRun() const { return m_Ran; }
  // Copies the return value; 0 without interpreter (else the result of GetValue).
  const char* GetResult(void* destination);
  const char* GetValue(u32 n, void* destination);
  // The first 32-bit word of the return slot; 0 without interpreter.
  s32 GetIntResult() const;
  void GetIntResultTo(s32& out) const { out = GetIntResult(); }
  // The text of a "string" result; empty without interpreter, value or string.
  std::string GetStringResult() const;
  CInterpreter* GetInterpreter() const { return m_Interpreter; }

 private:
  void Release();

  bool m_Ran = false;
  CInterpreter* m_Interpreter = nullptr;
};

// The registry's code loader: ScriptCache::GetByString.
const u8* LoadCachedScript(const char* script, bool reload);

// Recompiles every declared script function from its source, bypassing cached code.
void ReloadScripts();

}  // namespace TAZSC
