// The handle table as the script library sees it. The engine's handle manager lives above this
// library and installs itself here at start-up, so dependencies stay one-way (engine -> scripts).
#pragma once
#include "KOB/crTypes.h"

namespace KOB {
class IPersistStream;
}

namespace TAZSC {

using KOB::s32;
using KOB::u16;
using KOB::u32;
using KOB::u8;

// A handle value: generation byte in bits 0-7, signed slot index above. 0..255 name nothing.
using HandleValue = s32;

class IHandleTable {
 public:
  // The block of a valid handle; null for the null handle; a stale or out-of-range handle is set
  // to 0 where it is stored and gives null.
  virtual void* Resolve(HandleValue& handle) = 0;
  // Takes a slot of the async pool for the block and returns its handle.
  virtual HandleValue NewAsyncHandle(void* block) = 0;
  // Re-points a valid handle at a moved block; a stale handle is cleared.
  virtual void SetObject(HandleValue& handle, void* block) = 0;
  // Frees the slot of a valid handle; the variable becomes 0 in every case.
  virtual void Release(HandleValue& handle) = 0;
  // Saves a handle (a stale one as 0, clearing it) or loads one, restoring its slot's generation.
  // A loaded handle that names a free slot is cleared: re-pointing it would corrupt the free list.
  virtual void Persist(HandleValue& handle, KOB::IPersistStream* stream) = 0;

 protected:
  ~IHandleTable() = default;
};

// The installed table, or null before the engine has created its manager. Without a table data
// blocks get the null handle and every descriptor resolves to null.
IHandleTable* GetHandleTable();
void SetHandleTable(IHandleTable* table);

inline void* ResolveHandle(HandleValue& h) {
  IHandleTable* t = GetHandleTable();
  return t ? t->Resolve(h) : nullptr;
}

// Extents: the size of the block each handle names, kept beside the table so descriptors can be
// bounds-checked. A block registered without an extent (or re-pointed by code that does not state
// one) can be resolved as a handle but never through a descriptor.
enum ExtentKind : u8 {
  kExtentPlain = 0,  // frames, int storage, object members
  kExtentCells = 1,  // string cells of arrays and maps: 8-byte cells, the "owned" byte at +4
};
// Records the extent of the block a live handle names (the engine's own blocks use this).
void SetHandleExtent(HandleValue h, void* block, u32 size, u8 kind = kExtentPlain);
// The address handle-block + offset when the size bytes there lie inside the block's extent, and
// the block's end in *end when asked; null otherwise. A stale handle is cleared.
u8* ResolveRange(HandleValue& h, s32 offset, u32 size, const u8** end = nullptr,
                 u8* kind = nullptr);

// Takes a slot of the async pool for a block of size bytes.
HandleValue NewAsyncHandle(void* block, u32 size, u8 kind = kExtentPlain);
// Re-points a valid handle at a moved or resized block of size bytes.
void SetHandleObject(HandleValue& h, void* block, u32 size, u8 kind = kExtentPlain);
// Frees the slot and forgets its extent; the variable becomes 0 in every case.
void ReleaseHandle(HandleValue& h);

// Without an extent (engine tests): the handle resolves, descriptors into it do not.
inline HandleValue NewAsyncHandle(void* block) {
  IHandleTable* t = GetHandleTable();
  return t ? t->NewAsyncHandle(block) : 0;
}
// Without a table a handle is saved as it stands and loads as 0.
void PersistHandle(HandleValue& h, KOB::IPersistStream* stream);

}  // namespace TAZSC
