#include "TAZ/geHandle.h"

#include <cstring>
#include <string>
#include <vector>

#include "KOB/crException.h"

namespace TAZ {

KOB::Debug::Category g_CatHandle("Handle", true, 0);
HandleManager* g_HandleManager = nullptr;

namespace {

std::string g_SizesOrigin;

// " (where the sizes came from)", or nothing.
std::string SizesOrigin() { return g_SizesOrigin.empty() ? "" : " (" + g_SizesOrigin + ")"; }

}  // namespace

HandleManager::HandleManager(s32 poolSize, s32 asyncHandles)
    : m_PoolSize(poolSize), m_AsyncHandles(asyncHandles) {
  // Slot 0 sits between the pools and is never handed out, so the sync pool needs PoolSize -
  // AsyncHandles - 1 >= 1 slots.
  if (asyncHandles < 0 || poolSize < 2 || asyncHandles > poolSize - 2)
    KOB::Debug::CriticalShown(g_CatHandle,
                              "The handle pools cannot be made: [HandleManager] PoolSize %d with "
                              "AsyncHandles %d leaves no slot for game objects%s. Raise PoolSize "
                              "to at least AsyncHandles + 2.",
                              poolSize, asyncHandles, SizesOrigin().c_str());
  m_Lowest = -asyncHandles;
  m_Highest = poolSize - asyncHandles - 1;
  m_Objects = new void*[poolSize];
  m_Gen = new u8[poolSize];
  Reset();
}

HandleManager::~HandleManager() {
  delete[] m_Objects;
  delete[] m_Gen;
}

void HandleManager::Reset() {
  // Entries by index (slot - m_Lowest): the async pool's from its lowest slot up to slot -1, each
  // linking to the one below it; slot 0; the sync pool's, each linking to the one above it.
  void** const e = m_Objects;
  const s32 zero = -m_Lowest;
  m_Async = {};
  if (m_AsyncHandles > 0) {
    e[0] = nullptr;
    for (s32 i = 1; i < zero; ++i) e[i] = &e[i - 1];
    m_Async.head = &e[zero - 1];
    m_Async.tail = &e[0];
  }
  e[zero] = nullptr;
  for (s32 i = zero + 1; i < m_PoolSize - 1; ++i) e[i] = &e[i + 1];
  e[m_PoolSize - 1] = nullptr;
  m_Sync.head = &e[zero + 1];
  m_Sync.tail = &e[m_PoolSize - 1];
  std::memset(m_Gen, 0, std::size_t(m_PoolSize));
  m_AsyncCount = 0;
  m_SyncCount = 0;
}

s32 HandleManager::Take(FreeList& list, u32& count, void* object, bool async) {
  if (!list.head) {
    if (async)
      KOB::Debug::CriticalShown(
          g_CatHandle,
          "The game ran out of handles: all %d slots of the async pool (script data and game "
          "objects) are in use. Its size is [HandleManager] AsyncHandles, %d of the pool of %d%s. "
          "Raise AsyncHandles, and PoolSize by as much.",
          m_AsyncHandles, m_AsyncHandles, m_PoolSize, SizesOrigin().c_str());
    KOB::Debug::CriticalShown(
        g_CatHandle,
        "The game ran out of handles: all %d slots of the sync pool (synchronised game objects) "
        "are in use. Its size is [HandleManager] PoolSize %d less AsyncHandles %d and one%s. "
        "Raise PoolSize.",
        m_PoolSize - m_AsyncHandles - 1, m_PoolSize, m_AsyncHandles, SizesOrigin().c_str());
  }
  void** entry = list.head;
  list.head = static_cast<void**>(*entry);
  if (!list.head) list.tail = nullptr;
  *entry = object;
  ++count;
  return SlotOf(entry);
}

void HandleManager::Give(FreeList& list, u32& count, s32 slot) {
  void** entry = Entry(slot);
  *entry = nullptr;
  if (list.tail)
    *list.tail = entry;
  else
    list.head = entry;
  list.tail = entry;
  ++m_Gen[slot - m_Lowest];
  --count;
}

s32 HandleManager::AllocSyncSlot(void* object) {
  return Take(m_Sync, m_SyncCount, object, false);
}

s32 HandleManager::AllocAsyncSlot(void* object) {
  return Take(m_Async, m_AsyncCount, object, true);
}

HandleManager::HandlePair HandleManager::NewAsyncHandle(void* object, s32 value) {
  s32 slot = AllocAsyncSlot(object);
  return {Handle::Make(slot, GetGeneration(slot)), value};
}

void HandleManager::FreeSyncSlot(s32 slot) { Give(m_Sync, m_SyncCount, slot); }
void HandleManager::FreeAsyncSlot(s32 slot) { Give(m_Async, m_AsyncCount, slot); }

void HandleManager::LogUsage() {
  KOB_LOG(g_CatHandle, "Allocated sync: %u (out of %u), Allocated async %u (out of %u)\n",
          m_SyncCount, u32(m_PoolSize - m_AsyncHandles - 1), m_AsyncCount, u32(m_AsyncHandles));
}

void HandleManager::PersistList(KOB::IPersistStream* stream, FreeList& list, u32 entries,
                                bool async) {
  // Each entry is its slot (s32) and generation (u8), little-endian, moved as one run of bytes;
  // the caller has bounded entries by the pool's size.
  constexpr u32 kEntryBytes = 5;
  std::vector<u8> bytes;
  if (stream->IsWriting()) {
    bytes.resize(std::size_t(entries) * kEntryBytes);
    u8* out = bytes.data();
    void** e = list.head;
    for (u32 n = 0; n < entries; ++n, out += kEntryBytes) {
      // The counts and the lists agree by construction; a short list is written as far as it goes.
      if (!e) break;
      const u32 slot = u32(SlotOf(e));
      for (u32 k = 0; k < 4; ++k) out[k] = u8(slot >> (8 * k));
      out[4] = GetGeneration(s32(slot));
      e = static_cast<void**>(*e);
    }
    const u32 written = u32(out - bytes.data());
    if (written) stream->PersistBytes(bytes.data(), written);
    return;
  }
  list = {};
  bytes.resize(std::size_t(entries) * kEntryBytes);
  if (!bytes.empty()) stream->PersistBytes(bytes.data(), u32(bytes.size()));
  // A slot listed twice would close the list into a loop and hand one slot out twice.
  std::vector<u8> seenSlots(std::size_t(m_PoolSize), 0);
  u8* const seen = seenSlots.data();
  const u8* in = bytes.data();
  for (u32 n = 0; n < entries; ++n, in += kEntryBytes) {
    const s32 slot = s32(u32(in[0]) | u32(in[1]) << 8 | u32(in[2]) << 16 | u32(in[3]) << 24);
    const u8 gen = in[4];
    bool inPool = async ? (slot < 0 && slot >= m_Lowest) : (slot > 0 && slot <= m_Highest);
    if (!inPool || seen[std::size_t(slot - m_Lowest)]) KOB_THROW(KOB::Exception);
    seen[std::size_t(slot - m_Lowest)] = true;
    SetGeneration(slot, gen);
    void** entry = Entry(slot);
    if (list.tail)
      *list.tail = entry;
    else
      list.head = entry;
    list.tail = entry;
  }
  if (list.tail) *list.tail = nullptr;
}

void HandleManager::Persist(KOB::IPersistStream* stream) {
  stream->Label("HandleManager");
  u32 asyncCount = m_AsyncCount, syncCount = m_SyncCount;
  stream->PersistU32(&asyncCount);
  stream->PersistU32(&syncCount);
  u32 asyncSlots = u32(m_AsyncHandles), syncSlots = u32(m_PoolSize - m_AsyncHandles - 1);
  // Counts from a save are checked before they size anything.
  if (asyncCount > asyncSlots || syncCount > syncSlots) KOB_THROW(KOB::Exception);
  if (!stream->IsWriting())
    KOB::Persist::CheckCount(stream, s32((asyncSlots - asyncCount) + (syncSlots - syncCount)), 5);
  if (!stream->IsWriting()) {
    m_AsyncCount = asyncCount;
    m_SyncCount = syncCount;
    // Slots in use name nothing until their owners load and re-point them; what they held
    // belongs to the previous state.
    for (s32 i = 0; i < m_PoolSize; ++i) m_Objects[i] = nullptr;
  }
  PersistList(stream, m_Async, asyncSlots - asyncCount, true);
  PersistList(stream, m_Sync, syncSlots - syncCount, false);
}

void* HandleManager::Resolve(s32& handle) {
  Handle& h = reinterpret_cast<Handle&>(handle);
  return h.GetObject();
}

s32 HandleManager::NewAsyncHandle(void* block) { return NewAsyncHandle(block, 0).handle; }

void HandleManager::SetObject(s32& handle, void* block) {
  reinterpret_cast<Handle&>(handle).SetObject(block);
}

void HandleManager::Release(s32& handle) { reinterpret_cast<Handle&>(handle).Release(); }

void HandleManager::Persist(s32& handle, KOB::IPersistStream* stream) {
  Handle& h = reinterpret_cast<Handle&>(handle);
  h.Persist(stream);
}

bool HandleManager::IsFree(s32 slot) const {
  if (!InRange(slot) || slot == 0) return true;
  void* const* entry = &m_Objects[slot - m_Lowest];
  return IsLink(*entry) || entry == m_Async.tail || entry == m_Sync.tail;
}

s32 Handle::Validate() {
  if (!IsNullValue()) IsValid();
  return Slot();
}

void Handle::SetObject(void* object) {
  if (IsValid()) g_HandleManager->SetEntry(Slot(), object);
}

void Handle::Release() {
  s32 slot = Slot();
  if (slot != 0 && g_HandleManager && g_HandleManager->IsLive(value)) {
    if (slot > 0)
      g_HandleManager->FreeSyncSlot(slot);
    else
      g_HandleManager->FreeAsyncSlot(slot);
  }
  value = 0;
}

void Handle::Persist(KOB::IPersistStream* stream) {
  if (stream->IsWriting()) {
    if (!IsNullValue()) IsValid();
    stream->PersistS32(&value);
    return;
  }
  stream->PersistS32(&value);
  // A slot outside the range or on a free list leaves the generation table alone and reads as
  // null: a live handle to a free slot would be released into its list a second time.
  if (IsNullValue()) return;
  if (!g_HandleManager || g_HandleManager->IsFree(Slot())) {
    value = 0;
    return;
  }
  g_HandleManager->SetGeneration(Slot(), Generation());
}

void CreateHandleManager(s32 poolSize, s32 asyncHandles) {
  DestroyHandleManager();
  g_HandleManager = new HandleManager(poolSize, asyncHandles);
  TAZSC::SetHandleTable(g_HandleManager);
}

void SetHandleSizesOrigin(const char* origin) { g_SizesOrigin = origin ? origin : ""; }

void DestroyHandleManager() {
  if (TAZSC::GetHandleTable() == g_HandleManager) TAZSC::SetHandleTable(nullptr);
  delete g_HandleManager;
  g_HandleManager = nullptr;
}

}  // namespace TAZ
