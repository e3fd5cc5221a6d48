// Handles: 32-bit identities of game objects and script data blocks, resolved through one global
// table whose slots carry a generation byte, so a handle goes stale by itself when its slot is
// freed.
#pragma once
#include "KOB/crDebug.h"
#include "KOB/crTypes.h"
#include "KOB/psPersistStream.h"
#include "TAZSC/scHandleTable.h"

namespace TAZ {

using KOB::s32;
using KOB::u32;
using KOB::u8;

extern KOB::Debug::Category g_CatHandle;

class HandleManager;
extern HandleManager* g_HandleManager;

// Bits 0-7 the generation byte, bits 8-31 the signed slot (positive: sync pool, negative: async).
struct Handle {
  s32 value = 0;

  static s32 Make(s32 slot, u8 generation) { return s32(u32(slot) << 8) | generation; }
  s32 Slot() const { return value >> 8; }
  u8 Generation() const { return u8(value); }
  // Values 0..255 taken as unsigned name nothing; async handles are negative and pass this test.
  bool IsNullValue() const { return u32(value) <= 255; }

  bool IsValid();
  void* GetObject();
  s32 Validate();
  void SetObject(void* object);
  void Release();
  // Writing saves a stale handle as 0; reading restores the slot's generation from the low byte,
  // after the manager's free lists are loaded: a handle to a free slot reads as null.
  void Persist(KOB::IPersistStream* stream);
};
static_assert(sizeof(Handle) == 4);

inline void* HandleToObject(Handle* h) { return h ? h->GetObject() : nullptr; }

class HandleManager final : public TAZSC::IHandleTable {
 public:
  HandleManager(s32 poolSize, s32 asyncHandles);
  ~HandleManager();
  HandleManager(const HandleManager&) = delete;
  HandleManager& operator=(const HandleManager&) = delete;

  void Reset();
  s32 AllocSyncSlot(void* object);
  s32 AllocAsyncSlot(void* object);
  // Allocates an async slot for the object and returns {handle, value}.
  struct HandlePair {
    s32 handle;
    s32 value;
  };
  HandlePair NewAsyncHandle(void* object, s32 value);
  void FreeSyncSlot(s32 slot);
  void FreeAsyncSlot(s32 slot);
  // The counts and both free lists; a saved game loads only under the same pool sizes.
  void Persist(KOB::IPersistStream* stream);
  void LogUsage();

  // Inline resolution: one range test, one byte comparison and one table read.
  bool InRange(s32 slot) const { return slot >= m_Lowest && slot <= m_Highest; }
  bool IsLive(s32 h) const {
    s32 slot = h >> 8;
    return InRange(slot) && m_Gen[slot - m_Lowest] == u8(h);
  }
  // A free entry holds a link into the table itself: it names no object.
  void* EntryOf(s32 slot) const {
    void* p = m_Objects[slot - m_Lowest];
    return IsLink(p) ? nullptr : p;
  }
  // A slot on one of the free lists (after a load, slots in use hold null until re-pointed).
  bool IsFree(s32 slot) const;
  bool IsLink(const void* p) const {
    return p >= static_cast<const void*>(m_Objects) &&
           p < static_cast<const void*>(m_Objects + m_PoolSize);
  }
  void SetEntry(s32 slot, void* object) { m_Objects[slot - m_Lowest] = object; }
  u8 GetGeneration(s32 slot) const { return m_Gen[slot - m_Lowest]; }
  void SetGeneration(s32 slot, u8 g) { m_Gen[slot - m_Lowest] = g; }

  s32 GetLowestSlot() const { return m_Lowest; }
  s32 GetHighestSlot() const { return m_Highest; }
  u32 GetSyncCount() const { return m_SyncCount; }
  u32 GetAsyncCount() const { return m_AsyncCount; }
  s32 GetPoolSize() const { return m_PoolSize; }
  s32 GetAsyncHandles() const { return m_AsyncHandles; }

  // TAZSC::IHandleTable
  void* Resolve(s32& handle) override;
  s32 NewAsyncHandle(void* block) override;
  void SetObject(s32& handle, void* block) override;
  void Release(s32& handle) override;
  void Persist(s32& handle, KOB::IPersistStream* stream) override;

 private:
  struct FreeList {
    void** head = nullptr;
    void** tail = nullptr;
  };
  void** Entry(s32 slot) { return &m_Objects[slot - m_Lowest]; }
  s32 SlotOf(void** entry) const { return s32(entry - m_Objects) + m_Lowest; }
  s32 Take(FreeList& list, u32& count, void* object, bool async);
  void Give(FreeList& list, u32& count, s32 slot);
  void PersistList(KOB::IPersistStream* stream, FreeList& list, u32 entries, bool async);

  void** m_Objects = nullptr;  // in use: the object; free: the next free entry of its pool
  u8* m_Gen = nullptr;
  FreeList m_Async;
  FreeList m_Sync;
  s32 m_PoolSize;
  s32 m_AsyncHandles;
  s32 m_Lowest;
  s32 m_Highest;
  u32 m_AsyncCount = 0;
  u32 m_SyncCount = 0;
};

// Creates the global manager and installs it as the script library's handle table. Sizes that
// leave no room (AsyncHandles < 0, PoolSize < AsyncHandles + 2) end the program (ExCritical), as
// does an allocation from a pool that is full; the player is told which pool and which key to
// raise.
void CreateHandleManager(s32 poolSize, s32 asyncHandles);
// Where the configuration's sizes of the pools came from ("[HandleManager] PoolSize=1024 of
// user.ini, ..."), which the end of a full pool or of sizes that leave no room names; "" for none.
void SetHandleSizesOrigin(const char* origin);
void DestroyHandleManager();

inline bool Handle::IsValid() {
  if (IsNullValue()) return false;
  if (g_HandleManager && g_HandleManager->IsLive(value)) return true;
  value = 0;
  return false;
}

inline void* Handle::GetObject() { return IsValid() ? g_HandleManager->EntryOf(Slot()) : nullptr; }

}  // namespace TAZ
