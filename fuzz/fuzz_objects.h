// Shared by the fuzz targets that load game objects: the input follows a saved handle table with
// slots 1..n in use and empty bucket records of the game- and local-time managers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scPersist.h"

namespace FuzzObjects {

constexpr KOB::s32 kPool = 64, kAsync = 16;

struct NullStore : TAZSC::IBytecodeStore {
  void AddInterpreter(std::string&, TAZSC::CInterpreter*) override {}
  void QueueRestore(const std::string&, TAZSC::CInterpreter*) override {}
};

// The saved handle table (slots 1..inUse taken by plain objects) and the two bucket records.
inline std::vector<uint8_t> Head(int inUse) {
  TAZ::CreateHandleManager(kPool, kAsync);
  std::vector<TAZ::GameObject*> made;
  for (int i = 0; i < inUse; ++i) made.push_back(new TAZ::GameObject);
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  KOB::RCPtr<KOB::IPersistStream> w;
  KOB::Persist::OpenStream(w, KOB::Persist::MODE_WRITE, block);
  TAZ::g_HandleManager->Persist(w.Get());
  for (TAZ::GameObject* o : made) delete o;
  for (KOB::u32 k : {TAZ::kGameTime, TAZ::kLocalTime})
    TAZ::GetThreadManager(k)->PersistBuckets(w.Get());
  w->Close();
  std::vector<uint8_t> out(block->GetSize());
  block->Read(0, out.data(), KOB::u32(out.size()));
  return out;
}

// Fresh time managers and handle table for one input.
inline void Reset() {
  TAZ::ResetGameThreadManager();
  TAZ::ResetLocalThreadManager();
  TAZ::CreateHandleManager(kPool, kAsync);
}

// head followed by the input, held in bytes (one allocation of the exact size, so reads past
// the end reach no slack), opened for reading.
inline KOB::RCPtr<KOB::IPersistStream> Open(const std::vector<uint8_t>& head, const uint8_t* data,
                                            size_t size, std::vector<uint8_t>& bytes) {
  bytes.reserve(head.size() + size);
  bytes.assign(head.begin(), head.end());
  bytes.insert(bytes.end(), data, data + size);
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                           KOB::CreateStaticMemBlock(bytes.data(), KOB::u32(bytes.size())));
  return s;
}

inline void ReadHead(KOB::IPersistStream* s) {
  TAZ::g_HandleManager->Persist(s);
  for (KOB::u32 k : {TAZ::kGameTime, TAZ::kLocalTime}) TAZ::GetThreadManager(k)->PersistBuckets(s);
}

inline void FinishLoad(KOB::IPersistStream* s) {
  for (KOB::u32 k : {TAZ::kLocalTime, TAZ::kGameTime}) TAZ::GetThreadManager(k)->FinishLoad(s);
}

}  // namespace FuzzObjects
