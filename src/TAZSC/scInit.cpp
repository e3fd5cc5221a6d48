/*
 * Builds and holds the tables that connect scripts to native code: types, conversions, operators,
 * constants, natives and declared script functions. Init replaces the compiler state, registers
 * the built-ins, runs the registrars in order, then sorts the operators and builds the keyword
 * table. Natives and conversions draw their numbers from one running counter that indexes the
 * handler table, while type callbacks sit at positions computed from the type id. Functions end up
 * in Append, which ties name, number and handler together. The free functions at the end forward
 * to the single global registry, and registration is refused while no compiler exists, that is
 * before Init and after Shutdown.
 */
#include "TAZSC/scInit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scTrace.h"

namespace TAZSC {

KOB::Debug::Category g_CatScript("Script", true, 1);

// The registration calls return one of these pointers on refusal and null on success, so a
// non-null result tests as an error.
const char* const kErrAllocFail = "ALLOCFAIL";
const char* const kErrBadParams = "BADPARAMS";
const char* const kErrUnknown = "UNKNOWN";
const char* const kErrInstrLimits = "INSTR_LIMITS";
const char* const kErrInvalidCop = "INVALID_COP";
const char* const kErrBadKeyVal = "BADKEYVAL";
const char* const kErrStackFault = "STACK_FAULT";

namespace {

// Null and the empty string are refused by the first test, since the terminator is no letter.
// Digits are accepted from the second character on: "_a1" passes, "1a" does not. The ranges are
// compared directly, so the locale has no influence.
bool IsIdentifier(const char* s) {
  if (!s || !((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || *s == '_')) return false;
  for (++s; *s; ++s)
    if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9') ||
          *s == '_'))
      return false;
  return true;
}

// The limit is inclusive: a name of exactly kMaxNameLength characters still passes.
bool NameTooLong(const std::string& name) { return name.size() > kMaxNameLength; }

}  // namespace


// The table has its full size from the start, so handlers are stored by index without growing it,
// and an unused slot reads as null.
NativeRegistry::NativeRegistry() : m_Natives(kNativeSlots, nullptr) {}
NativeRegistry::~NativeRegistry() = default;

const char* NativeRegistry::Init(const Registrar* registrars, u32 count) {
  // Cached code calls natives by the numbers of the table being replaced.
  ScriptCache::Clear();
  // Replacing the compiler drops the types, functions, operators and constants of an earlier run
  // in one step, so Init can be called again. The allocation does not throw; a null result is
  // reported below.
  m_Compiler.reset(new (std::nothrow) Compiler());
  m_NativeCount = kFirstNative;
  if (!m_Compiler) return kErrAllocFail;
  m_Natives.assign(kNativeSlots, nullptr);
  m_ScriptList.clear();
  m_ScriptIndex.clear();
  // A loader installed beforehand through SetCodeLoader is kept; the default fills in just when
  // there is none. Shutdown leaves the loader in place, so it also survives a restart.
  if (!m_CodeLoader) m_CodeLoader = LoadCachedScript;
  ScTrace::Enable(true);
  CreateDefaultEmptyString();

  RegisterBuiltins(*this);
  if (m_Compiler->m_Error) return m_Compiler->m_Error;

  // Registrars return nothing, so a refused registration inside one does not by itself stop the
  // others. Null array entries are skipped.
  for (u32 i = 0; i < count; ++i)
    if (registrars[i]) registrars[i]();

  // Symbols registered twice (prefix and infix "-") keep their registration order.
  Compiler& c = *m_Compiler;
  std::stable_sort(c.m_Operators, c.m_Operators + c.m_OperatorCount,
                   [](const OperatorSymbol& a, const OperatorSymbol& b) {
                     // The comparison ends at the first terminator, so the closing text of a
                     // bracket pair takes no part. A symbol sorts before a longer one that begins
                     // with it: "<" comes before "<=".
                     return std::strcmp(a.text, b.text) < 0;
                   });
  c.BuildKeywordTable();
  if (c.m_Error) return c.m_Error;
  c.m_WorkBuffer.assign(1024, 0);
  return nullptr;
}

// Afterwards the compiler is null, which makes the Add methods refuse until Init runs again. The
// handler table is refilled with nulls rather than shrunk, so it keeps its full size.
void NativeRegistry::Shutdown() {
  ScriptCache::Clear();
  ReleaseSharedEmptyStrings();
  m_Compiler.reset();
  m_Natives.assign(kNativeSlots, nullptr);
  m_NativeCount = kFirstNative;
  m_ScriptList.clear();
  m_ScriptIndex.clear();
}

// Net change of the value stack in bytes: the result's size minus the sizes of the parameters, and
// minus the stored state size for a latent entry. A 4-byte result with two 4-byte parameters gives
// 4 - 4 - 4 = -4.
s32 NativeRegistry::StackEffect(const FunctionEntry& e) const {
  s32 effect = s32(m_Compiler->SizeOf(e.ret));
  for (u32 i = 0; i < e.paramCount; ++i) effect -= s32(m_Compiler->SizeOf(e.params[i]));
  if (e.latent) effect -= s32(e.stateSize);
  return effect;
}

// Common last step of the function registrations. The caller must have checked that a compiler
// exists and, for a native, that a slot is free, because nothing is tested here. The returned
// reference points into a vector and may dangle once another function is added.
FunctionEntry& NativeRegistry::Append(FunctionEntry&& entry, NativeHandler handler, bool listing) {
  Compiler& c = *m_Compiler;
  s32 index = s32(c.m_Functions.size());
  // The declaration is copied here, and the name read below, before the entry is moved away.
  if (listing) c.m_Listed.push_back(entry.decl);
  if (!entry.isScript) {
    // The entry takes the next free number and its handler goes into the slot of that number.
    // Script functions use no slot.
    entry.native = m_NativeCount;
    m_Natives[m_NativeCount++] = handler;
  }
  entry.stackEffect = StackEffect(entry);
  // A name maps to a list of positions in m_Functions, so overloads share one key. These positions
  // are not native numbers.
  c.m_Names[entry.name].push_back(index);
  c.m_Functions.push_back(std::move(entry));
  return c.m_Functions.back();
}

// The entry stays local until Append, so a refused prototype, an overlong name or a full table
// uses up no native number.
const char* NativeRegistry::AddNative(NativeHandler handler, const char* prototype, bool listing) {
  if (!m_Compiler) return kErrUnknown;
  FunctionEntry e;
  if (!m_Compiler->ParseHeader(e.decl, prototype)) return kErrBadParams;
  if (NameTooLong(e.decl.name)) return kErrBadParams;
  if (TableFull()) return kErrUnknown;
  e.name = e.decl.name;
  e.ret = e.decl.ret;
  e.paramCount = e.decl.paramCount;
  for (u32 i = 0; i < e.paramCount; ++i) e.params[i] = e.decl.params[i].type;
  Append(std::move(e), handler, listing);
  return nullptr;
}

FunctionEntry* NativeRegistry::AddLatentNative(NativeHandler handler, u16 stateSize,
                                               const char* prototype) {
  // The stored size is the state size + 1 and must fit its 16 bits.
  if (stateSize == 0xFFFF) return nullptr;
  // AddNative returns null on success, so a non-null result here means refusal. On success the new
  // entry is the last one in the vector.
  if (AddNative(handler, prototype, false)) return nullptr;
  FunctionEntry& e = m_Compiler->m_Functions.back();
  e.latent = 1;
  e.stateSize = u16(stateSize + 1);
  // The pointer leads into the function vector and must not be kept across further registrations,
  // which may move the entries.
  return &e;
}

const char* NativeRegistry::AddNativeTyped(NativeHandler handler, const char* name, u16 ret,
                                           u32 count, const u16* types) {
  return AddTyped(handler, name, ret, count, types, false, 0);
}

const char* NativeRegistry::AddNativeTypedLatent(NativeHandler handler, const char* name, u16 ret,
                                                 u32 count, const u16* types, u16 stateSize) {
  if (stateSize == 0xFFFF) return kErrBadParams;
  return AddTyped(handler, name, ret, count, types, true, stateSize);
}

const char* NativeRegistry::AddTyped(NativeHandler handler, const char* name, u16 ret, u32 count,
                                     const u16* types, bool latent, u16 stateSize) {
  if (!m_Compiler) return kErrUnknown;
  if (TableFull()) return kErrUnknown;
  if (!name || std::strlen(name) > kMaxNameLength || count > kMaxParams) return kErrBadParams;
  // With the pointer bit removed, 0 stands for void or void* and is accepted. Otherwise the id
  // must lie inside the type table and name a registered type; an empty name marks a free entry.
  // The range test has to come first, as the id indexes the table.
  u16 retId = ret & u16(~kTypePointer);
  if (retId && (retId >= kTypeTableSize || m_Compiler->m_Types[retId].name.empty()))
    return kErrBadParams;
  FunctionEntry e;
  e.name = name;
  e.ret = ret;
  e.paramCount = count;
  for (u32 i = 0; i < count; ++i) e.params[i] = types[i];
  // No prototype was parsed, so the declaration is filled in by hand to agree with the entry's own
  // fields.
  e.decl.name = name;
  e.decl.ret = ret;
  e.decl.paramCount = count;
  for (u32 i = 0; i < count; ++i) e.decl.params[i].type = types[i];
  // A latent entry is marked before its stack effect is computed.
  if (latent) {
    e.latent = 1;
    e.stateSize = u16(stateSize + 1);
  }
  Append(std::move(e), handler, false);
  return nullptr;
}

// The type list supplies the result and parameter types, and the name comes separately. The name
// is checked for null and length but not for identifier form.
const char* NativeRegistry::AddNativeAs(NativeHandler handler, const char* name,
                                        const char* typeList) {
  if (!m_Compiler) return kErrUnknown;
  FunctionEntry e;
  if (!name || std::strlen(name) > kMaxNameLength) return kErrBadParams;
  if (!m_Compiler->ParseTypeList(e.decl, typeList)) return kErrBadParams;
  if (TableFull()) return kErrUnknown;
  e.decl.name = name;
  e.name = name;
  e.ret = e.decl.ret;
  e.paramCount = e.decl.paramCount;
  for (u32 i = 0; i < e.paramCount; ++i) e.params[i] = e.decl.params[i].type;
  Append(std::move(e), handler, false);
  return nullptr;
}

const char* NativeRegistry::AddType(const char* name, u32 id, u16 size, NativeHandler slot0,
                                    NativeHandler slot1, NativeHandler slot2, NativeHandler slot3,
                                    NativeHandler slot4) {
  if (!m_Compiler) return kErrUnknown;
  if (id < 1 || id >= kMaxTypeIds) return kErrBadParams;
  if (!IsIdentifier(name) || m_Compiler->FindType(name, std::strlen(name))) return kErrBadParams;
  // The entry is reset first, which clears conversions and marshalling left under this id.
  // SetTypeMarshalling and AddConversion must therefore come after AddType for the same id.
  TypeEntry& t = m_Compiler->m_Types[id];
  t = TypeEntry();
  t.name = name;
  t.id = u16(id);
  t.size = size;
  NativeHandler handlers[5] = {slot0, slot1, slot2, slot3, slot4};
  // The type entry records four callback numbers, with 0 for a missing handler; the fifth handler
  // is stored in the native table alone.
  for (u32 k = 0; k < 4; ++k) t.slots[k] = handlers[k] ? u16(kTypeCallbackSlots * id + k) : 0;
  // The position follows from the id, and m_NativeCount does not move. CInterpreter::Reset finds
  // the discard callback by the same formula. Null handlers are written too, so no callback of an
  // earlier type with this id stays behind.
  for (u32 k = 0; k < 5; ++k) m_Natives[kTypeCallbackSlots * id + k] = handlers[k];
  return nullptr;
}

// With pack set, CInterpreter::Call uses it to push a by-value argument and refuses a pointer
// argument of this type. With copy set, GetValue uses it instead of a plain byte copy. An id
// outside the table is ignored silently.
void NativeRegistry::SetTypeMarshalling(u32 id, ArgPackFn pack, ResultCopyFn copy) {
  if (!m_Compiler || id >= kTypeTableSize) return;
  m_Compiler->m_Types[id].pack = pack;
  m_Compiler->m_Types[id].copy = copy;
}

const char* NativeRegistry::AddConversion(u32 source, u32 target, NativeHandler handler, u16 cost) {
  if (!m_Compiler) return kErrUnknown;
  if (TableFull()) return kErrUnknown;
  // The source type must already be registered, since the conversion is stored in its entry. The
  // target id is stored as given.
  if (source == 0 || source >= kTypeTableSize || m_Compiler->m_Types[source].name.empty())
    return kErrBadParams;
  TypeEntry& t = m_Compiler->m_Types[source];
  if (t.conversionCount >= kMaxConversions) return kErrUnknown;
  // The number is recorded before the next line advances the counter, so the record and the
  // handler's slot agree.
  t.conversions[t.conversionCount++] = {u16(target), m_NativeCount, cost};
  m_Natives[m_NativeCount++] = handler;
  return nullptr;
}

const char* NativeRegistry::AddOperatorSymbol(const char* text, u8 precedence, u8 kind, u8 assoc,
                                              const char* closing) {
  if (!m_Compiler) return kErrUnknown;
  if (!text || std::strlen(text) > 7 || (closing && std::strlen(closing) > 7)) return kErrBadParams;
  Compiler& c = *m_Compiler;
  if (c.m_OperatorCount >= kMaxOperators) return kErrUnknown;
  OperatorSymbol& op = c.m_Operators[c.m_OperatorCount++];
  op = OperatorSymbol();
  std::size_t n = std::strlen(text);
  std::memcpy(op.text, text, n);
  // The closing text follows the symbol's terminator in the same array: "[" with "]" puts '[' at
  // 0, the terminator at 1 and ']' at 2. No terminators are copied, so this relies on the fresh
  // entry being zero-filled. Two texts of 7 characters need 7 + 1 + 7 bytes plus a final
  // terminator.
  if (closing) std::memcpy(op.text + n + 1, closing, std::strlen(closing));
  op.precedence = precedence;
  op.kind = kind;
  op.assoc = assoc;
  if (precedence > c.m_MaxPrecedence) c.m_MaxPrecedence = precedence;
  return nullptr;
}

void NativeRegistry::SetConstantNatives(NativeHandler intConst, NativeHandler stringConst,
                                        NativeHandler boolConst) {
  // The three handlers are stored together or not at all. With exactly three slots left they still
  // fit; with two, nothing changes and the caller is not told.
  if (!m_Compiler || u32(m_NativeCount) + 3 > kNativeSlots) return;
  m_Compiler->m_IntConstNative = m_NativeCount;
  m_Natives[m_NativeCount++] = intConst;
  m_Compiler->m_StringConstNative = m_NativeCount;
  m_Natives[m_NativeCount++] = stringConst;
  m_Compiler->m_BoolConstNative = m_NativeCount;
  m_Natives[m_NativeCount++] = boolConst;
}

void NativeRegistry::SetDescriptorNatives(NativeHandler push, NativeHandler pop) {
  if (!m_Compiler || u32(m_NativeCount) + 2 > kNativeSlots) return;
  m_Compiler->m_DescriptorPush = m_NativeCount;
  m_Natives[m_NativeCount++] = push;
  // CInterpreter::Reset calls the native of this number to discard pointer values; while the
  // number is 0 it drops their 8 bytes instead.
  m_Compiler->m_DescriptorPop = m_NativeCount;
  m_Natives[m_NativeCount++] = pop;
}

const char* NativeRegistry::AddIntConstant(const char* name, s32 value) {
  if (!m_Compiler) return kErrUnknown;
  if (!IsIdentifier(name) || std::strlen(name) > kMaxNameLength) return kErrBadParams;
  // Registering a name again replaces its earlier value.
  m_Compiler->m_IntConstants[name] = value;
  return nullptr;
}

const char* NativeRegistry::AddStringConstant(const char* name, const char* text) {
  if (!m_Compiler) return kErrUnknown;
  if (!IsIdentifier(name) || std::strlen(name) > kMaxNameLength) return kErrBadParams;
  m_Compiler->m_StringConstants[name] = text ? text : "";
  return nullptr;
}

// Validates a script function's header and builds its entry without registering it. The caller's
// entry is written after the last check has passed, so a refusal leaves it untouched. The script
// description may be null and then counts as empty.
const char* NativeRegistry::ParseCStyleScriptDescription(const char* header, const char* script,
                                                         FunctionEntry& entry) {
  if (!m_Compiler) return kErrUnknown;
  const char* desc = script ? script : "";
  Declaration d;
  if (!m_Compiler->ParseHeader(d, header)) {
    LogError("Error ParseCStyleScriptDescription: %s", desc);
    return kErrBadParams;
  }
  if (NameTooLong(d.name)) {
    LogError("Function name is too long: %s", desc);
    return kErrBadParams;
  }
  if (TableFull()) {
    LogError("Got function N: ");
    return kErrUnknown;
  }
  if (d.paramCount > kMaxParams) {
    LogError("The function %s has too many parameters", desc);
    return kErrBadParams;
  }
  // The mask removes the pointer and other flag bits, leaving the id that indexes the type table.
  // Id 0 is allowed for the result, while the loop below refuses it for parameters.
  u16 retId = d.ret & kTypeIdMask;
  if (retId && m_Compiler->m_Types[retId].name.empty()) {
    LogError("Invalid return type: %s", desc);
    return kErrBadParams;
  }
  for (u32 i = 0; i < d.paramCount; ++i) {
    u16 id = d.params[i].type & kTypeIdMask;
    if (id == 0) {
      LogError("Param type can not be void or void*: %s", desc);
      return kErrBadParams;
    }
    if (m_Compiler->m_Types[id].name.empty()) {
      LogError("Unregistered type: %s", desc);
      return kErrBadParams;
    }
  }
  entry = FunctionEntry();
  entry.isScript = true;
  entry.name = d.name;
  entry.ret = d.ret;
  entry.latent = d.latent ? 1 : 0;
  entry.paramCount = d.paramCount;
  for (u32 i = 0; i < d.paramCount; ++i) entry.params[i] = d.params[i].type;
  entry.script = desc;
  // The declaration is moved last because the lines above still read from it.
  entry.decl = std::move(d);
  entry.stackEffect = StackEffect(entry);
  return nullptr;
}

// Registers a script function unless an entry of the same name, native or script, has the same
// result and parameter types. The result type counts, so "int F(int)" and "bool F(int)" can both
// be declared.
const char* NativeRegistry::DeclareScriptFunction(const char* header, const char* script) {
  FunctionEntry e;
  if (const char* err = ParseCStyleScriptDescription(header, script, e)) return err;
  Compiler& c = *m_Compiler;
  auto it = c.m_Names.find(e.name);
  if (it != c.m_Names.end()) {
    for (s32 index : it->second) {
      const FunctionEntry& o = c.m_Functions[std::size_t(index)];
      if (o.paramCount != e.paramCount || o.ret != e.ret) continue;
      if (std::equal(o.params, o.params + o.paramCount, e.params)) {
        LogError("Another function with the same prototype was declared: %s", e.script.c_str());
        return kErrBadParams;
      }
    }
  }
  // This is the position Append is about to give the entry, so nothing may be added to m_Functions
  // in between.
  e.tableIndex = s32(c.m_Functions.size());
  std::string description = e.script;
  Append(std::move(e), nullptr, false);
  // The position is taken before the push, so it names the element added next. If a description is
  // declared again with another prototype, the list holds it twice and the map points to the later
  // one.
  m_ScriptIndex[description] = s32(m_ScriptList.size());
  m_ScriptList.push_back(std::move(description));
  return nullptr;
}

// The result is a position in the script list, not in m_Functions; -1 means the description was
// not declared.
s32 NativeRegistry::FindScriptFunction(const std::string& script) const {
  auto it = m_ScriptIndex.find(script);
  return it == m_ScriptIndex.end() ? -1 : it->second;
}

// Asks the loader again for the code of each script entry and overwrites the stored pointer, even
// with null. Native entries are left alone.
void NativeRegistry::RecompileScripts(bool reload) {
  if (!m_Compiler) return;
  for (FunctionEntry& e : m_Compiler->m_Functions)
    if (e.isScript) e.code = m_CodeLoader ? m_CodeLoader(e.script.c_str(), reload) : nullptr;
}

void NativeRegistry::LogError(const char* format, ...) {
  char buffer[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign in a script description is not read as
  // a format. Messages beyond 8191 characters are cut.
  KOB_LOG(g_CatScript, "%s", buffer);
}

bool NativeRegistry::DumpFunctions() {
  if (!m_Compiler) return false;
  std::string text;
  char line[1024];
  const auto& fns = m_Compiler->m_Functions;
  for (std::size_t i = 0; i < fns.size(); ++i) {
    const FunctionEntry& e = fns[i];
    std::snprintf(line, sizeof line,
                  "%d: idx = %d, global idx = %d, script file = %s, function name = %s, "
                  "functions params = %d\n",
                  int(i), int(e.native), int(e.tableIndex), e.script.c_str(), e.name.c_str(),
                  int(e.paramCount));
    text += line;
  }
  // The text is complete before the file is opened, so the block can be given its exact size and
  // written once. A KOB::Exception from any of these steps becomes a false result.
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, "AppData/Functions.txt",
                      KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE | KOB::FS::OPEN_TRUNCATE);
    block->SetSize(u32(text.size()));
    block->Write(0, text.data(), u32(text.size()));
    return true;
  } catch (const KOB::Exception&) {
    return false;
  }
}

// --- module-facing functions ---

const char* InitScriptSystem(const Registrar* registrars, u32 count) {
  return GetNativeRegistry().Init(registrars, count);
}

void ShutdownScriptSystem() { GetNativeRegistry().Shutdown(); }

const char* RegisterNative(NativeHandler handler, const char* prototype, bool listing) {
  return GetNativeRegistry().AddNative(handler, prototype, listing);
}

FunctionEntry* RegisterLatentNative(NativeHandler handler, u16 stateSize, const char* prototype) {
  return GetNativeRegistry().AddLatentNative(handler, stateSize, prototype);
}

const char* RegisterNativeAs(NativeHandler handler, const char* name, const char* typeList) {
  return GetNativeRegistry().AddNativeAs(handler, name, typeList);
}

const char* RegisterNativeN(NativeHandler handler, const char* name, u16 ret, u32 count,
                            const u16* types) {
  // This entry point stops at five parameters, while the registry method behind it goes by
  // kMaxParams.
  if (count > 5) return kErrBadParams;
  return GetNativeRegistry().AddNativeTyped(handler, name, ret, count, types);
}

const char* RegisterNative1(NativeHandler handler, const char* name, u16 ret, u16 p1) {
  // The address of the parameter serves as an array of one; the types are copied into the entry
  // before the call returns.
  return RegisterNativeN(handler, name, ret, 1, &p1);
}

const char* RegisterNative2(NativeHandler handler, const char* name, u16 ret, u16 p1, u16 p2) {
  u16 types[2] = {p1, p2};
  return RegisterNativeN(handler, name, ret, 2, types);
}

const char* RegisterType(const char* name, u32 id, u16 size, NativeHandler slot0,
                         NativeHandler slot1, NativeHandler slot2, NativeHandler slot3,
                         NativeHandler slot4) {
  return GetNativeRegistry().AddType(name, id, size, slot0, slot1, slot2, slot3, slot4);
}

void SetTypeMarshalling(u32 id, ArgPackFn pack, ResultCopyFn copy) {
  GetNativeRegistry().SetTypeMarshalling(id, pack, copy);
}

const char* RegisterConversion(u32 source, u32 target, NativeHandler handler, u16 cost) {
  return GetNativeRegistry().AddConversion(source, target, handler, cost);
}

const char* RegisterIntConstant(const char* name, s32 value) {
  return GetNativeRegistry().AddIntConstant(name, value);
}

const char* RegisterStringConstant(const char* name, const char* text) {
  return GetNativeRegistry().AddStringConstant(name, text);
}

// This is the next free native number, counted from kFirstNative, and not how many natives were
// registered.
u16 GetNativeCount() { return GetNativeRegistry().GetNativeCount(); }

}  // namespace TAZSC
