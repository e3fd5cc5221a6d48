#include "TAZSC/scHandleTable.h"

#include <vector>

#include "KOB/psPersistStream.h"

namespace TAZSC {

namespace {
IHandleTable* g_Table = nullptr;

// One entry per slot that has had an extent; it counts only while it names the same handle value
// (generation included) and the same block the table resolves the handle to, so an entry left by
// a slot freed or re-pointed behind this library's back never applies to the slot's new block.
struct Extent {
  HandleValue handle = 0;
  u32 size = 0;
  void* block = nullptr;
  u8 kind = kExtentPlain;
};
std::vector<Extent> g_Extents;

// Slots are signed (async pool below 0): 0, -1, 1, -2, 2 ... map to 0, 1, 2, 3, 4 ...
std::size_t ExtentIndex(HandleValue h) {
  s32 slot = h >> 8;
  return slot >= 0 ? std::size_t(slot) * 2 : std::size_t(-(slot + 1)) * 2 + 1;
}

Extent* FindExtent(HandleValue h) {
  std::size_t i = ExtentIndex(h);
  return i < g_Extents.size() && g_Extents[i].handle == h ? &g_Extents[i] : nullptr;
}

void ForgetExtent(HandleValue h) {
  if (Extent* e = FindExtent(h)) *e = Extent{};
}
}  // namespace

IHandleTable* GetHandleTable() { return g_Table; }
void SetHandleTable(IHandleTable* table) {
  g_Table = table;
  g_Extents.clear();
}

void SetHandleExtent(HandleValue h, void* block, u32 size, u8 kind) {
  if (u32(h) <= 255) return;
  std::size_t i = ExtentIndex(h);
  if (i >= g_Extents.size()) g_Extents.resize(i + 1);
  g_Extents[i] = {h, size, block, kind};
}

u8* ResolveRange(HandleValue& h, s32 offset, u32 size, const u8** end, u8* kind) {
  u8* base = static_cast<u8*>(ResolveHandle(h));
  if (!base) return nullptr;
  const Extent* e = FindExtent(h);
  if (!e || e->block != base || offset < 0 || KOB::u64(u32(offset)) + size > e->size)
    return nullptr;
  if (end) *end = base + e->size;
  if (kind) *kind = e->kind;
  return base + offset;
}

HandleValue NewAsyncHandle(void* block, u32 size, u8 kind) {
  IHandleTable* t = GetHandleTable();
  if (!t) return 0;
  HandleValue h = t->NewAsyncHandle(block);
  SetHandleExtent(h, block, size, kind);
  return h;
}

void SetHandleObject(HandleValue& h, void* block, u32 size, u8 kind) {
  IHandleTable* t = GetHandleTable();
  if (!t) return;
  t->SetObject(h, block);
  if (u32(h) > 255) SetHandleExtent(h, block, size, kind);
}

void ReleaseHandle(HandleValue& h) {
  if (IHandleTable* t = GetHandleTable()) {
    if (u32(h) > 255) ForgetExtent(h);
    t->Release(h);
  }
  h = 0;
}

void PersistHandle(HandleValue& h, KOB::IPersistStream* stream) {
  if (g_Table) return g_Table->Persist(h, stream);
  stream->PersistS32(&h);
  if (!stream->IsWriting()) h = 0;
}

}  // namespace TAZSC
