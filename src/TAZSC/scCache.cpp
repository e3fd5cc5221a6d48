/*
 * Turns script names into compiled blocks and runs blocks to completion for native callers. A name
 * is compiled on first use and its entry kept even when that failed, so a later lookup is one map
 * access. A reload moves an entry that had code to the retired list, which keeps the bytes at the
 * same address until Clear. The run functions create an interpreter, prepare it with Call, execute
 * it under kNestedBudget and turn its final state into an error text, with null for success.
 * ScriptCall does the same but keeps the interpreter, so that results can be read afterwards.
 */
#include "TAZSC/scCache.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fsUtil.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scTrace.h"

namespace TAZSC {

const char* const kErrPathNotFound = "PATHNOTFOUND";
const char* const kErrNonLatent = "\"non-latent script expected\"";
const char* const kErrScriptKilled = "KILLED";

namespace {

struct Entry {
  KOB::Atom name;        // holds the key's record alive
  std::vector<u8> code;  // the compiled block; empty when the name does not compile
  Declaration decl;

  const u8* Block() const { return code.empty() ? nullptr : code.data(); }
};

struct Cache {
  // Keyed by the atom's text pointer: equal names share one record and so one pointer.
  std::unordered_map<const char*, std::unique_ptr<Entry>> entries;
  // Entries replaced by a reload; their code may still run in a suspended interpreter.
  std::vector<std::unique_ptr<Entry>> retired;
  u32 compiles = 0;
};

Cache& GetCache() {
  static Cache* cache = new Cache;  // never destroyed: threads may be torn down after exit
  return *cache;
}

const char* g_LastRunError = nullptr;

// Never returns null: an unreadable file or source that does not compile gives an entry with empty
// code, which Get stores to remember the failure. Such attempts are counted in compiles too.
std::unique_ptr<Entry> Compile(const KOB::Atom& name) {
  auto e = std::make_unique<Entry>();
  e->name = name;
  ++GetCache().compiles;
  const char* text = name.GetText();
  std::string source;
  if (IsInlineScript(text)) {
    source = text + 1;
  } else if (!KOB::FS::ReadTextFile(text, source)) {
    return e;
  }
  e->code = CompileScriptSource(text, source.c_str(), &e->decl);
  return e;
}

// The outcome of a finished synchronous run.
const char* RunOutcome(const CInterpreter& in) {
  switch (in.GetRunState()) {
    case kRunFinished:
      return nullptr;
    case kRunFailed:
      return in.GetError() ? in.GetError() : kErrUnknown;
    case kRunKilled:
    case kRunKilledDelete:
      return kErrScriptKilled;
    case kRunSuspended:
      break;
  }
  // Execute has returned with the script still suspended, which a synchronous run reports as an
  // exhausted budget.
  return kErrInstrLimits;
}

}  // namespace

bool IsInlineScript(const char* name) { return name && name[0] == ':'; }

const u8* LoadCachedScript(const char* script, bool reload) {
  return ScriptCache::GetByString(script, reload);
}

const u8* ScriptCache::Get(const KOB::Atom& name, bool reload) {
  Cache& c = GetCache();
  // The slot stays where it is while the map grows, and name keeps its key text alive.
  std::unique_ptr<Entry>& slot = c.entries[name.GetText()];
  // An entry without code is a hit as well and yields null; only reload makes such a name compile
  // again.
  if (slot && !reload) return slot->Block();
  // Must precede the assignment below, which would otherwise destroy the old entry together with
  // its code. An entry without code has nothing to keep and is simply replaced.
  if (slot && slot->Block()) c.retired.push_back(std::move(slot));
  slot = Compile(name);
  return slot->Block();
}

const u8* ScriptCache::GetByString(const char* name, bool reload) {
  if (!name) return nullptr;
  return Get(KOB::Atom(name), reload);
}

const char* ScriptCache::FindPath(const u8* block) {
  if (!block) return "";
  CodeHeader h = CodeHeader::Read(block);
  // Widening the first term makes the whole sum 64-bit, so large sizes in the header cannot wrap
  // to a small total. Comparing sizes first keeps memcmp within the entry's bytes.
  u64 size = u64(kCodeHeaderSize) + h.debugSize + h.codeSize;
  auto match = [&](const Entry& e) {
    return e.code.size() == size && std::memcmp(e.code.data(), block, size) == 0;
  };
  Cache& c = GetCache();
  // The null test covers a slot that Get has created but not yet filled because Compile is still
  // running.
  for (const auto& [key, e] : c.entries)
    if (e && match(*e)) return e->name.GetText();
  for (auto it = c.retired.rbegin(); it != c.retired.rend(); ++it)
    if (match(**it)) return (*it)->name.GetText();
  return "";
}

const char* ScriptCache::FindCachedPath(const u8* block) {
  if (!block) return "";
  Cache& c = GetCache();
  for (const auto& [key, e] : c.entries)
    if (e && e->Block() == block) return e->name.GetText();
  for (const auto& e : c.retired)
    if (e->Block() == block) return e->name.GetText();
  return "";
}

const Declaration* ScriptCache::GetDeclaration(const KOB::Atom& name) {
  Cache& c = GetCache();
  auto it = c.entries.find(name.GetText());
  // Looks the name up without compiling it. The result points into the entry, which a reload only
  // moves to the retired list, so it stays valid until Clear.
  if (it == c.entries.end() || !it->second || !it->second->Block()) return nullptr;
  return &it->second->decl;
}

void ScriptCache::Clear() {
  ScTrace::Clear();  // its entries point at the blocks freed here
  Cache& c = GetCache();
  c.entries.clear();
  c.retired.clear();
}

u32 ScriptCache::GetCompileCount() { return GetCache().compiles; }

const char* RunScriptV(const u8* block, const ArgPacker& args) {
  if (!block) return kErrPathNotFound;
  if (CodeHeader::Read(block).latent) return kErrNonLatent;
  CInterpreter* in = CInterpreter::Create();
  if (!in) return kErrAllocFail;
  const char* err = in->Call(block, args.Data(), args.Size());
  if (!err) {
    in->Execute(kNestedBudget);
    err = RunOutcome(*in);
  }
  in->Destroy();
  return err;
}

bool RunScript(const u8* block, const ArgPacker& args) {
  g_LastRunError = RunScriptV(block, args);
  return g_LastRunError == nullptr;
}

bool RunScriptFile(const char* name, const ArgPacker& args) {
  const u8* block = ScriptCache::GetByString(name, false);
  if (!block) {
    g_LastRunError = kErrPathNotFound;
    return false;
  }
  return RunScript(block, args);
}

const char* GetLastRunError() { return g_LastRunError; }

ScriptCall::~ScriptCall() { Release(); }

void ScriptCall::Release() {
  if (m_Interpreter) m_Interpreter->Destroy();
  m_Interpreter = nullptr;
  m_Ran = false;
}

const char* ScriptCall::Run(const u8* block, const ArgPacker& args) {
  Release();
  if (!block) return kErrPathNotFound;
  if (CodeHeader::Read(block).latent) return kErrNonLatent;
  m_Interpreter = CInterpreter::Create();
  if (!m_Interpreter) return kErrAllocFail;
  // A failed preparation drops the interpreter, whereas a failed execution below keeps it for the
  // caller to inspect.
  if (const char* err = m_Interpreter->Call(block, args.Data(), args.Size())) {
    Release();
    return err;
  }
  m_Interpreter->Execute(kNestedBudget);
  const char* err = RunOutcome(*m_Interpreter);
  m_Ran = err == nullptr;
  return err;
}

const char* ScriptCall::GetResult(void* destination) {
  // Null here leaves destination untouched, so it does not prove that a value was copied; GetValue
  // reports kErrBadParams in the same situation.
  if (!m_Interpreter) return nullptr;
  return m_Interpreter->GetValue(0, destination);
}

const char* ScriptCall::GetValue(u32 n, void* destination) {
  if (!m_Interpreter) return kErrBadParams;
  return m_Interpreter->GetValue(n, destination);
}

s32 ScriptCall::GetIntResult() const {
  if (!m_Interpreter || !m_Interpreter->DataStart() || m_Interpreter->DataSize() < 4) return 0;
  s32 v;
  std::memcpy(&v, m_Interpreter->DataStart(), 4);
  return v;
}

std::string ScriptCall::GetStringResult() const {
  if (!m_Interpreter || !m_Interpreter->DataStart() || m_Interpreter->DataSize() < 4) return {};
  const u8* block = m_Interpreter->GetBlock();
  if (!block) return {};
  u16 ret = CodeHeader::Read(block).ret;
  // The return slot is read as a string reference only when the block declares a plain string; a
  // pointer to a string is refused.
  if ((ret & kTypePointer) || (ret & kTypeIdMask) != kTypeString) return {};
  CellRef r;
  std::memcpy(&r, m_Interpreter->DataStart(), 4);
  return ScriptString::TextOf(ScriptString::FromRef(r));
}

void ReloadScripts() { GetNativeRegistry().RecompileScripts(true); }

}  // namespace TAZSC
