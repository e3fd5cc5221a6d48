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
inline HandleValue NewAsyncHandle(void* block) {
  IHandleTable* t = GetHandleTable();
  return t ? t->NewAsyncHandle(block) : 0;
}
inline void SetHandleObject(HandleValue& h, void* block) {
  if (IHandleTable* t = GetHandleTable()) t->SetObject(h, block);
}
inline void ReleaseHandle(HandleValue& h) {
  if (IHandleTable* t = GetHandleTable()) t->Release(h);
  h = 0;
}
// Without a table a handle is saved as it stands and loads as 0.
void PersistHandle(HandleValue& h, KOB::IPersistStream* stream);

}  // namespace TAZSC
