/*
 * Keeps the table that maps 32-bit ids to heap objects, and the reference-counted string blocks
 * registered in it. Allocate gives every string an id and a count of 1; Release takes both back
 * when the last reference goes. MakeWritable and Append change a string in place only when it has
 * a single reference and enough room, and otherwise build a new block and release the old one. The
 * id table, its free list and the two shared empty strings are global state.
 */
#include "TAZSC/scValue.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace TAZSC {

namespace {

// Slot i holds the object of id i + 1; freed slots hold null and wait on the free list.
struct RefSlot {
  void* object;
  u16 type;
};
// Ids are reused, the last freed first: after 1, 2 and 3 are handed out and 2 is freed, the next
// registration gets 2. An id must therefore not be kept past its object's life.
std::vector<RefSlot> g_Refs;
std::vector<CellRef> g_FreeRefs;
u32 g_LiveRefs = 0;

struct StringPrefix {
  CellRef ref;
  u32 extraRefs;  // references beyond the saturated 16-bit count
};
static_assert(sizeof(StringPrefix) == 8);

StringPrefix* PrefixOf(const ScriptString* s) {
  return reinterpret_cast<StringPrefix*>(const_cast<ScriptString*>(s)) - 1;
}

ScriptString* g_DefaultEmpty = nullptr;
ScriptString* g_CellEmpty = nullptr;

// Largest text whose block size still fits the signed 32-bit size field.
constexpr std::size_t kMaxLength = std::size_t(std::numeric_limits<s32>::max()) - 8;

// The text is left unset, so callers must write the characters and the NUL. The 8 extra bytes
// cover the 6-byte header, the NUL and one spare: capacity 5 gives a blockSize of 13, plus 8 for
// the prefix.
ScriptString* Allocate(std::size_t capacity) {
  if (capacity > kMaxLength) return nullptr;
  std::size_t blockSize = capacity + 8;
  void* raw = std::malloc(sizeof(StringPrefix) + blockSize);
  if (!raw) return nullptr;
  auto* prefix = static_cast<StringPrefix*>(raw);
  auto* s = reinterpret_cast<ScriptString*>(prefix + 1);
  s->blockSize = s32(blockSize);
  s->refCount = 1;
  prefix->extraRefs = 0;
  prefix->ref = RegisterCellRef(s, kTypeString);
  return s;
}

void Free(ScriptString* s) {
  StringPrefix* prefix = PrefixOf(s);
  // The id goes first, so it no longer leads to the block once the memory is freed.
  UnregisterCellRef(prefix->ref);
  std::free(prefix);
}

}  // namespace

CellRef RegisterCellRef(void* object, u16 type) {
  ++g_LiveRefs;
  if (!g_FreeRefs.empty()) {
    CellRef ref = g_FreeRefs.back();
    g_FreeRefs.pop_back();
    g_Refs[ref - 1] = {object, type};
    return ref;
  }
  g_Refs.push_back({object, type});
  return CellRef(g_Refs.size());
}

void UnregisterCellRef(CellRef ref) {
  // Ignoring an id already freed keeps it from entering the free list twice and being given to two
  // objects.
  if (ref == 0 || ref > g_Refs.size() || !g_Refs[ref - 1].object) return;
  g_Refs[ref - 1] = {nullptr, 0};
  g_FreeRefs.push_back(ref);
  --g_LiveRefs;
}

void* LookupCellRef(CellRef ref, u16 type) {
  if (ref == 0 || ref > g_Refs.size() || g_Refs[ref - 1].type != type) return nullptr;
  return g_Refs[ref - 1].object;
}

u32 GetCellRefCount() { return g_LiveRefs; }

ScriptString* ScriptString::New(const char* text) {
  return New(text, text ? std::strlen(text) : 0);
}

ScriptString* ScriptString::New(const char* text, std::size_t length) {
  ScriptString* s = Allocate(length);
  if (!s) return nullptr;
  if (length) std::memcpy(s->Text(), text, length);
  s->Text()[length] = 0;
  return s;
}

ScriptString* ScriptString::AddRef(ScriptString* s) {
  if (!s) return s;
  // With 65,537 references, refCount stays at 65,535 and extraRefs is 2. Release uses up extraRefs
  // first, so refCount falls only once that is 0.
  if (s->refCount < kMaxCount)
    ++s->refCount;
  else
    ++PrefixOf(s)->extraRefs;
  return s;
}

bool ScriptString::Release(ScriptString* s) {
  if (!s) return false;
  StringPrefix* prefix = PrefixOf(s);
  if (prefix->extraRefs) {
    --prefix->extraRefs;
    return true;
  }
  if (--s->refCount > 0) return true;
  // The last reference may be dropped by an ordinary holder, so the globals must forget the block
  // before it is freed.
  if (s == g_DefaultEmpty) g_DefaultEmpty = nullptr;
  if (s == g_CellEmpty) g_CellEmpty = nullptr;
  Free(s);
  return false;
}

ScriptString* ScriptString::MakeWritable(ScriptString* s, std::size_t capacity) {
  if (s && s->GetRefCount() == 1 && s->Capacity() >= capacity) return s;
  std::size_t length = s ? s->Length() : 0;
  ScriptString* copy = Allocate(capacity < length ? length : capacity);
  if (!copy) return nullptr;
  if (length) std::memcpy(copy->Text(), s->Text(), length);
  copy->Text()[length] = 0;
  Release(s);
  return copy;
}

ScriptString* ScriptString::Append(ScriptString* s, const char* text, std::size_t n) {
  std::size_t length = s ? s->Length() : 0;
  // Compared by subtraction so that a huge n cannot wrap the sum.
  if (n > kMaxLength - length) return nullptr;
  std::size_t need = length + n;
  ScriptString* w = s;
  if (!s || s->GetRefCount() != 1 || s->Capacity() < need) {
    std::size_t grown = need + need / 2;
    if (grown > kMaxLength) grown = kMaxLength;
    w = Allocate(grown);
    // If the block with half as much again cannot be had, the exact size may still fit.
    if (!w && grown > need) w = Allocate(need);
    if (!w) return nullptr;
    if (length) std::memcpy(w->Text(), s->Text(), length);
  }
  // Before s is released: text may lie inside it.
  std::memmove(w->Text() + length, text, n);
  w->Text()[length + n] = 0;
  if (w != s) Release(s);
  return w;
}

CellRef ScriptString::RefOf(const ScriptString* s) { return s ? PrefixOf(s)->ref : 0; }

std::size_t ScriptString::Length() const { return std::strlen(Text()); }

u32 ScriptString::GetRefCount() const { return refCount + PrefixOf(this)->extraRefs; }

ScriptString* GetDefaultEmptyString() { return g_DefaultEmpty; }

void CreateDefaultEmptyString() {
  if (!g_DefaultEmpty) g_DefaultEmpty = ScriptString::New("");
}

ScriptString* GetCellEmptyString() {
  if (!g_CellEmpty) g_CellEmpty = ScriptString::New("");
  return g_CellEmpty;
}

void ReleaseSharedEmptyStrings() {
  // The globals' own references; holders that still share the strings keep them alive.
  if (ScriptString* s = g_DefaultEmpty) {
    // Cleared first, because the string may live on with other holders while this global no longer
    // owns a reference.
    g_DefaultEmpty = nullptr;
    ScriptString::Release(s);
  }
  if (ScriptString* s = g_CellEmpty) {
    g_CellEmpty = nullptr;
    ScriptString::Release(s);
  }
}

}  // namespace TAZSC
