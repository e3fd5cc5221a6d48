/*
 * Saves and loads the bytecode that interpreters run, letting natives and script functions change
 * their numbers in between. For a save, BeginPersistBytecode puts a temporary store in place,
 * AddInterpreter gathers interpreters and their code, and PersistBytecode writes tables, blocks
 * and interpreter records before restoring the earlier store. For a load, QueueRestore lists the
 * interpreters, then PersistBytecode reads the tables, maps saved numbers to current ones, checks
 * every block and only then hands out code. Interpreters point into the store's blocks, so a store
 * must outlive those using it.
 */
#include "TAZSC/scBytecodePersist.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>

#include "KOB/crDebug.h"
#include "TAZSC/scCode.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scStringBuilder.h"

namespace TAZSC {

namespace {

using KOB::IPersistStream;
using KOB::PersistString;

// First word of a saved store; Read refuses a stream that begins with any other value.
constexpr u32 kStoreTag = 0xFFFFFFFF;
// Larger frames or code than any compiled function has are refused before allocating.
constexpr u32 kMaxStoredCode = 16u << 20;
constexpr u32 kMaxStoredFrame = 16u << 20;

std::unique_ptr<CBytecodePersist> g_Current;
// The store that was current before a save began, kept until PersistBytecode puts it back.
std::unique_ptr<CBytecodePersist> g_SetAside;
// Stores replaced by a load: their code may still be run by interpreters of the previous state.
std::vector<std::unique_ptr<CBytecodePersist>> g_Retired;

// SetBytecodeStore gets a raw pointer, so it has to follow each change of g_Current. A store still
// held there is destroyed by the assignment, which is why BeginPersistBytecode moves it out first.
void MakeCurrent(std::unique_ptr<CBytecodePersist> store) {
  g_Current = std::move(store);
  SetBytecodeStore(g_Current.get());
}

[[noreturn]] void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs the reason and throws, so checks need no return after calling it. A text longer than 511
// characters is cut.
void Refuse(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  KOB_ERROR(g_CatScript, "Saved scripts refused: %s", text);
  KOB_THROW(BytecodeStoreError, text);
}

// Saved text for messages: at most 80 characters, control bytes as '?'.
std::string Clean(const std::string& saved) {
  std::string text = saved.substr(0, 80);
  for (char& ch : text)
    if (u8(ch) < 32 || u8(ch) == 127) ch = '?';
  return text;
}

// A key for messages: the loaded-code marks dropped.
std::string Printable(const std::string& key) {
  // A mark is byte 1 plus a counter byte, hence the steps of two: bytes 1, 5 and then "main" print
  // as "main".
  std::size_t at = 0;
  while (at + 1 < key.size() && key[at] == 1) at += 2;
  return Clean(key.substr(at));
}

// The key after key in the loaded-code series: the counter increased, or a further mark in front
// once it has reached 255. Never wraps, so the series never meets a key it has passed.
std::string NextLoadedKey(const std::string& key) {
  // "main" becomes 1,1,"main", then 1,2,"main" and so on up to 1,255,"main"; the next key is
  // 1,1,1,255,"main".
  if (key.size() >= 2 && key[0] == 1 && u8(key[1]) < 255) {
    std::string next = key;
    next[1] = char(u8(key[1]) + 1);
    return next;
  }
  return std::string("\x01\x01", 2) + key;
}

// A type named "int" of size 4 gives "int/4". An id without a type gives "", which Read skips.
std::string TypeSignature(const Compiler& c, u32 id) {
  const TypeEntry& t = c.m_Types[id];
  return t.name.empty() ? std::string() : t.name + "/" + std::to_string(t.size);
}

// Operand layout of one instruction.
struct Instruction {
  u8 op = 0;            // with the high bit cleared
  u32 length = 0;       // 0: invalid or cut off
  bool native = false;  // a native number at +1
};

// Returns length 0 for an unknown opcode or one whose operands run past size; callers must test it
// before advancing, or their loop would not end.
Instruction Decode(const u8* code, u32 size, u32 at) {
  Instruction ins;
  if (at >= size) return ins;
  const u8 op = BaseOpcode(code[at]);
  ins.op = op;
  u32 length = InstructionLength(op);
  u32 avail = size - at;
  if (length == 0 || length > avail) return ins;
  if (op == OP_CONS_S) {
    // The text starts at +3 and must end with a zero byte inside the remaining code. Its length
    // counts 3 bytes, the text and the zero, so "abc" makes 7.
    const void* nul = std::memchr(code + at + 3, 0, avail - 3);
    if (!nul) return ins;
    std::size_t n = std::size_t(static_cast<const u8*>(nul) - (code + at + 3));
    if (n > kMaxConstString) return ins;
    length = u32(n + 4);
  }
  ins.length = length;
  // OP_CALL_SCRIPT_LATENT is absent because the number at its +1 is a script-function index, which
  // VerifyCode maps separately.
  switch (op) {
    case OP_CALL:
    case OP_DBG_CALL:
    case OP_CONS_V:
    case OP_CONS_I:
    case OP_CONS_S:
    case OP_CONS_A:
    case OP_JFALSE:
    case OP_CONS_B:
    case OP_DEREF:
    case OP_CALL_LATENT:
      ins.native = true;
      break;
    default:
      break;
  }
  return ins;
}

// Operands sit at any byte offset, so memcpy avoids an unaligned store.
void PutU16(u8* p, u16 v) { std::memcpy(p, &v, 2); }

// The natives a block's code calls, as far as it decodes.
void CollectNatives(const std::vector<u8>& block, std::set<u16>& natives) {
  const u8* code = block.data() + kCodeHeaderSize;
  u32 size = u32(block.size() - kCodeHeaderSize);
  for (u32 at = 0; at < size;) {
    Instruction ins = Decode(code, size, at);
    if (!ins.length) return;
    // The ordered set drops duplicates and yields ascending numbers, the order Read insists on.
    if (ins.native) natives.insert(ReadU16(code + at + 1));
    at += ins.length;
  }
}

// What a load maps saved numbers through.
struct Remap {
  std::unordered_map<u32, u16> natives;    // saved native number -> current
  std::unordered_map<u32, u16> functions;  // saved function-table index -> current
};

void CheckHeader(const std::string& key, const CodeHeader& h, u32 codeSize, const Compiler& c) {
  const char* k = nullptr;
  std::string name = Printable(key);
  // VerifyCode walks as far as the header's codeSize, so it must equal the size stored beside the
  // block. The parameter count is bounded before the loop below indexes h.params.
  if (h.marker != kCodeMarker || h.debugSize != 0 || h.codeSize != codeSize || codeSize == 0)
    k = "a header that does not describe its code";
  else if (h.paramCount > kMaxParams || h.paramBytes > h.dataSize || h.dataSize > kMaxStoredFrame)
    k = "frame sizes that do not agree with its header";
  if (k) Refuse("\"%s\" has %s", name.c_str(), k);
  // A type word is accepted when its id names a type here and no bits other than the id, pointer
  // and by-value flags are set.
  auto registered = [&c](u16 type) {
    u16 id = type & kTypeIdMask;
    return id != 0 && id < kMaxTypeIds && !c.m_Types[id].name.empty() &&
           (type & ~u16(kTypeIdMask | kTypePointer | kTypeByValue)) == 0;
  };
  u64 bytes = 0;
  if (h.ret) {
    if (!registered(h.ret)) Refuse("\"%s\" returns an unknown type", name.c_str());
    bytes += c.SizeOf(u16(h.ret & (kTypeIdMask | kTypePointer)));
  }
  for (u32 i = 0; i < h.paramCount; ++i) {
    if (!registered(h.params[i]))
      Refuse("\"%s\" takes a parameter of an unknown type", name.c_str());
    bytes += c.SizeOf(u16(h.params[i] & (kTypeIdMask | kTypePointer)));
  }
  // The return value counts towards paramBytes too: a 4-byte result with two 4-byte parameters
  // needs exactly 12.
  if (bytes != h.paramBytes)
    Refuse("\"%s\" has frame sizes that do not agree with its header", name.c_str());
}

// Walks the code from its first instruction to its size: every instruction decodes, every
// operand stays inside the code or the frame, every jump lands on an instruction start. Native
// numbers and latent script calls are rewritten through the remap; starts receives the
// instruction starts.
void VerifyCode(const std::string& key, std::vector<u8>& block, const Remap& remap,
                std::vector<bool>& starts) {
  std::string name = Printable(key);
  CodeHeader h = CodeHeader::Read(block.data());
  u8* code = block.data() + kCodeHeaderSize;
  u32 size = h.codeSize;
  const NativeHandler* table = GetNativeRegistry().GetNativeTable();
  starts.assign(size, false);
  // A forward jump may land on code not yet walked, so targets are gathered here and compared with
  // starts after the loop.
  std::vector<u32> targets;
  for (u32 at = 0; at < size;) {
    Instruction ins = Decode(code, size, at);
    if (!ins.length) Refuse("\"%s\" has an invalid instruction at %u", name.c_str(), at);
    starts[at] = true;
    const u8* p = code + at;
    if (ins.native) {
      // The saved number is read before PutU16 overwrites the same two bytes. Each instruction is
      // visited once, so no number is mapped twice.
      u16 saved = ReadU16(p + 1);
      auto it = remap.natives.find(saved);
      if (it == remap.natives.end() || !table[it->second])
        Refuse("\"%s\" calls native %u, which its save does not name, at %u", name.c_str(),
               unsigned(saved), at);
      PutU16(code + at + 1, it->second);
    }
    // The 64-bit sum cannot wrap. In a 16-byte frame an 8-byte push at offset 8 passes, while one
    // at 12 is refused because it would end at 20.
    auto frameOffset = [&](s32 st, u32 n) {
      if (st < 0 || u64(u32(st)) + n > h.dataSize)
        Refuse("\"%s\" addresses outside its frame at %u", name.c_str(), at);
    };
    switch (ins.op) {
      case OP_JUMP:
      case OP_JFALSE:
      case OP_JZ_BYTE:
      case OP_JZ_WORD: {
        // Offsets count from the end of the instruction: at 10, with length 7 and offset -17, the
        // target is 0. OP_JUMP keeps its offset at +1, the other jumps at +3.
        s64 target = s64(at) + ins.length + ReadS32(p + (ins.op == OP_JUMP ? 1 : 3));
        // A target outside the code is recorded as size, which the final loop refuses; the end of
        // the code is not a valid target either.
        targets.push_back(target < 0 || target >= s64(size) ? size : u32(target));
        break;
      }
      case OP_PUSH_A:
        frameOffset(ReadS32(p + 1), 1);
        break;
      case OP_CONS_A:
        frameOffset(ReadS32(p + 3), 1);
        break;
      case OP_PUSH_4:
      case OP_PUSH_8:
        frameOffset(ReadS32(p + 3), ins.op == OP_PUSH_4 ? 4 : 8);
        break;
      case OP_CALL_LATENT: {
        u16 stateBytes = ReadU16(p + 3);
        if (stateBytes == 0 || stateBytes > h.dataSize)
          Refuse("\"%s\" has a latent call whose state leaves its frame at %u", name.c_str(), at);
        break;
      }
      case OP_CALL_SCRIPT_LATENT: {
        u16 saved = ReadU16(p + 1);
        auto it = remap.functions.find(saved);
        if (it == remap.functions.end())
          Refuse("\"%s\" calls script function %u, which its save does not name, at %u",
                 name.c_str(), unsigned(saved), at);
        PutU16(code + at + 1, it->second);
        break;
      }
      default:
        break;
    }
    at += ins.length;
  }
  for (u32 t : targets)
    if (t >= size || !starts[t]) Refuse("\"%s\" jumps outside its code", name.c_str());
}

}  // namespace

CBytecodePersist::~CBytecodePersist() = default;

// The pointer refers to the store's own block, header included; null when the key has none.
const std::vector<u8>* CBytecodePersist::FindBlock(const std::string& key) const {
  auto it = m_Blocks.find(key);
  return it == m_Blocks.end() ? nullptr : &it->second;
}

std::vector<std::string> CBytecodePersist::GetKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, block] : m_Blocks) keys.push_back(key);
  return keys;
}

// May change key, so the caller must save the returned one to find the code again on load.
// Interpreters running the same code share one block.
void CBytecodePersist::AddInterpreter(std::string& key, CInterpreter* in) {
  const u8* code = in ? in->GetCode() : nullptr;
  if (code && !in->GetBlock()) code = nullptr;
  for (;;) {
    // A key is usable when it is new or already stands for this very code. If "main" holds other
    // code, the search moves on through the NextLoadedKey series.
    auto it = m_KeyCode.find(key);
    if (it == m_KeyCode.end() || it->second == code) break;
    key = NextLoadedKey(key);
  }
  // Recorded even for null code, so a later interpreter with real code cannot take this key.
  m_KeyCode[key] = code;
  m_Interpreters.push_back({in, key});
  if (!code || m_Blocks.count(key)) return;
  CodeHeader h = CodeHeader::Read(in->GetBlock());
  u32 size = in->GetCodeSize();
  // The stored copy has the header and code but no debug data; CheckHeader later requires a
  // debugSize of 0 and this exact codeSize.
  h.debugSize = 0;
  h.codeSize = size;
  std::vector<u8>& block = m_Blocks[key];
  block.resize(kCodeHeaderSize + std::size_t(size));
  h.Write(block.data());
  std::memcpy(block.data() + kCodeHeaderSize, code, size);
}

// Only notes the interpreter; code and record arrive in Read. Records are matched by position, so
// the queue must follow the order of the AddInterpreter calls of the save.
void CBytecodePersist::QueueRestore(const std::string& key, CInterpreter* in) {
  m_Interpreters.push_back({in, key});
}

void CBytecodePersist::Persist(IPersistStream* stream) {
  stream->Label("Bytecode");
  if (stream->IsWriting())
    Write(stream);
  else
    Read(stream);
}

// The order of fields here is the format: Read takes them in the same sequence, so both must
// change together.
void CBytecodePersist::Write(IPersistStream* stream) {
  NativeRegistry& registry = GetNativeRegistry();
  Compiler* c = registry.GetCompiler();
  if (!c) KOB_THROW(KOB::Exception);
  u32 tag = kStoreTag;
  stream->PersistU32(&tag);
  u32 types = kMaxTypeIds;
  stream->PersistU32(&types);
  // Every id is written, unused ones as "", so the position in the list is the type id.
  for (u32 id = 0; id < types; ++id) {
    std::string text = TypeSignature(*c, id);
    PersistString(stream, text);
  }
  std::set<u16> natives;
  for (const auto& [key, block] : m_Blocks) CollectNatives(block, natives);
  const std::vector<std::string> signatures = GetNativeSignatures();
  u32 count = u32(natives.size());
  stream->PersistU32(&count);
  for (u16 n : natives) {
    u32 number = n;
    // Read finds a native by this signature, since its number may differ by then.
    std::string signature = n < signatures.size() ? signatures[n] : std::string();
    stream->PersistU32(&number);
    PersistString(stream, signature);
  }
  std::vector<std::string> descriptions = registry.GetScriptFunctionList();
  std::unordered_map<std::string, u32> tableIndex;
  for (const FunctionEntry& e : c->m_Functions)
    if (e.isScript) tableIndex.emplace(e.script, u32(e.tableIndex));
  u32 functions = u32(descriptions.size());
  stream->PersistU32(&functions);
  for (const std::string& d : descriptions) {
    // A description without a matching function entry gets 0xFFFFFFFF; Read leaves values above
    // 0xFFFF unmapped.
    u32 index = tableIndex.count(d) ? tableIndex[d] : 0xFFFFFFFF;
    stream->PersistU32(&index);
  }

  u32 n = u32(m_Blocks.size());
  stream->PersistU32(&n);
  // The same count as written above; Read compares the two and refuses the load when they differ.
  u32 d = u32(descriptions.size());
  stream->PersistU32(&d);
  for (std::string& text : descriptions) PersistString(stream, text);
  for (auto& [key, block] : m_Blocks) {
    std::string k = key;
    PersistString(stream, k);
    // The size leaves out the header, while the bytes that follow include it.
    u32 size = u32(block.size() - kCodeHeaderSize);
    stream->PersistU32(&size);
    stream->PersistBytes(block.data(), u32(block.size()));
  }
  // Records come last so that on load each interpreter has its checked code before its state is
  // read.
  for (Entry& e : m_Interpreters) e.in->Persist(stream);
}

void CBytecodePersist::Read(IPersistStream* stream) {
  NativeRegistry& registry = GetNativeRegistry();
  Compiler* c = registry.GetCompiler();
  if (!c) KOB_THROW(KOB::Exception);
  using KOB::Persist::CheckCount;
  u32 tag = 0;
  stream->PersistU32(&tag);
  if (tag != kStoreTag) Refuse("they do not name their natives (written by another build)");

  // Types: every id the save used must have the same name and size here.
  u32 types = 0;
  stream->PersistU32(&types);
  if (types > kTypeTableSize) Refuse("the type table is corrupt");
  for (u32 id = 0; id < types; ++id) {
    std::string saved;
    PersistString(stream, saved);
    if (saved.empty()) continue;
    // A type id the current table cannot hold compares as "", so a save that uses it is refused.
    std::string here = id < kMaxTypeIds ? TypeSignature(*c, id) : std::string();
    if (saved != here)
      Refuse("type %u is \"%s\" in the save but \"%s\" here", id, Clean(saved).c_str(),
             here.c_str());
  }

  // Natives, remapped by signature.
  const std::vector<std::string> signatures = GetNativeSignatures();
  // Signature to current number. Natives below kFirstNative are left out because they may not
  // move; if a signature occurs twice, emplace keeps the lowest number.
  std::unordered_map<std::string, u16> current;
  for (u32 n = kFirstNative; n < signatures.size(); ++n)
    if (registry.GetNativeTable()[n]) current.emplace(signatures[n], u16(n));
  Remap remap;
  u32 count = 0;
  stream->PersistU32(&count);
  CheckCount(stream, s32(count > 0x7FFFFFFF ? -1 : s32(count)), 8);
  u32 last = 0;
  for (u32 i = 0; i < count; ++i) {
    u32 number = 0;
    std::string signature;
    stream->PersistU32(&number);
    PersistString(stream, signature);
    // Numbers must rise strictly, as Write's set produces them; this also rules out duplicates.
    if (number >= kNativeSlots || (i && number <= last)) Refuse("the native table is corrupt");
    last = number;
    u16 mapped = 0;
    // These natives keep their number, so the signature at that same number has to match. Those
    // from kFirstNative up may have moved and are looked up by signature.
    if (number < kFirstNative) {
      if (signature.empty() || signatures[number] != signature)
        Refuse("native %u is \"%s\" in the save but \"%s\" here", number, Clean(signature).c_str(),
               signatures[number].c_str());
      mapped = u16(number);
    } else {
      auto it = current.find(signature);
      if (it == current.end())
        Refuse("they call the native \"%s\", which this build does not have",
               Clean(signature).c_str());
      mapped = it->second;
    }
    remap.natives[number] = mapped;
  }

  // Script functions: saved table index -> description -> current table index.
  u32 functions = 0;
  stream->PersistU32(&functions);
  CheckCount(stream, s32(functions > 0x7FFFFFFF ? -1 : s32(functions)), 4);
  // Allocated only after CheckCount has seen the count.
  std::vector<u32> savedIndex(functions);
  for (u32& index : savedIndex) stream->PersistU32(&index);

  u32 n = 0, d = 0;
  stream->PersistU32(&n);
  CheckCount(stream, s32(n > 0x7FFFFFFF ? -1 : s32(n)), 8 + kCodeHeaderSize);
  stream->PersistU32(&d);
  CheckCount(stream, s32(d > 0x7FFFFFFF ? -1 : s32(d)), 4);
  if (d != functions) Refuse("the script-function list is corrupt");
  std::vector<std::string> descriptions(d);
  for (std::string& text : descriptions) PersistString(stream, text);
  std::unordered_map<std::string, u32> currentIndex;
  for (const FunctionEntry& e : c->m_Functions)
    if (e.isScript) currentIndex.emplace(e.script, u32(e.tableIndex));
  for (u32 i = 0; i < d; ++i) {
    // A function saved at index 12 and now at 15 maps 12 to 15, with its description as the link
    // between the two.
    auto it = currentIndex.find(descriptions[i]);
    // Entries of functions no longer declared stay unmapped: a call of one refuses the load.
    if (it != currentIndex.end() && savedIndex[i] <= 0xFFFF && it->second <= 0xFFFF)
      remap.functions[savedIndex[i]] = u16(it->second);
  }

  // Blocks: all read and verified before any interpreter receives code.
  m_Blocks.clear();
  m_Verified.clear();
  // Moved only now because the loop above still reads the descriptions.
  m_SavedDescriptions = std::move(descriptions);
  for (u32 i = 0; i < n; ++i) {
    std::string key;
    PersistString(stream, key);
    u32 size = 0;
    stream->PersistU32(&size);
    if (size == 0 || size > kMaxStoredCode)
      Refuse("\"%s\" has a code size of %u", Printable(key).c_str(), size);
    // The size is checked against the stream before the block is allocated.
    CheckCount(stream, s32(size + kCodeHeaderSize), 1);
    // Must come before m_Blocks[key], which would itself create the entry.
    if (m_Blocks.count(key)) Refuse("\"%s\" is stored twice", Printable(key).c_str());
    std::vector<u8>& block = m_Blocks[key];
    block.resize(kCodeHeaderSize + std::size_t(size));
    stream->PersistBytes(block.data(), u32(block.size()));
    // The header goes first, as VerifyCode relies on its code and frame sizes. The instruction
    // starts are kept for checking the resume points below.
    CheckHeader(key, CodeHeader::Read(block.data()), size, *c);
    VerifyCode(key, block, remap, m_Verified[key].starts);
  }

  // Each queued interpreter meets its code, then its record.
  for (Entry& e : m_Interpreters) {
    // A key without a block is allowed: the interpreter is set up with no code and still reads its
    // record, which keeps the stream in step.
    auto it = m_Blocks.find(e.key);
    const u8* block = it == m_Blocks.end() ? nullptr : it->second.data();
    // The interpreter gets a pointer into m_Blocks, not a copy; the test after Persist relies on
    // GetBlock returning this same address.
    e.in->InitFromBlock(block, block ? it->second.size() : 0);
    e.in->Persist(stream);
    // Code that a record carries itself was never verified: refused, with or without a block.
    const char* fault = e.in->GetBlock() != block ? "carries code of its own" : nullptr;
    if (block && !fault) {
      const std::vector<bool>& starts = m_Verified[e.key].starts;
      auto isStart = [&starts](u32 at) { return at < starts.size() && starts[at]; };
      u32 ip = e.in->GetInstructionOffset(), latent = e.in->GetLatentOffset();
      // The instruction offset may equal the code size, meaning the end was reached. A latent
      // offset must be an instruction start unless it is kNoLatentOffset.
      if (!(isStart(ip) || ip == starts.size()) ||
          (latent != CInterpreter::kNoLatentOffset && !isStart(latent)))
        fault = "resumes outside its instructions";
    }
    if (fault) {
      e.in->InitFromBlock(nullptr, 0);  // it must not run what it holds
      Refuse("a record of \"%s\" %s", Printable(e.key).c_str(), fault);
    }
  }
}

CBytecodePersist* GetCurrentBytecodeStore() { return g_Current.get(); }

// Must run before interpreters are added or queued, since they go into the store made here. A save
// sets the present store aside; a load retires it, because running interpreters may still use its
// blocks.
void BeginPersistBytecode(IPersistStream* stream) {
  if (stream->IsWriting()) {
    if (g_Current) g_SetAside = std::move(g_Current);
  } else if (g_Current) {
    g_Retired.push_back(std::move(g_Current));
  }
  MakeCurrent(std::make_unique<CBytecodePersist>());
  // String builders precede the bytecode in the stream, for saving and loading alike.
  GetStringBuilders().Persist(stream);
}

void PersistBytecode(IPersistStream* stream) {
  if (!g_Current) KOB_THROW(KOB::Exception);
  bool writing = stream->IsWriting();
  // The destructor restores the earlier store even when Persist throws. After a load nothing is
  // restored: the new store stays current because the loaded interpreters use its blocks.
  struct Restore {
    bool writing;
    ~Restore() {
      if (writing) MakeCurrent(std::move(g_SetAside));
    }
  } restore{writing};
  g_Current->Persist(stream);
}

// Destroys the retired stores as well, so no interpreter may run code from any of them afterwards.
void ClearBytecodeStore() {
  MakeCurrent(nullptr);
  g_SetAside.reset();
  g_Retired.clear();
}

}  // namespace TAZSC
