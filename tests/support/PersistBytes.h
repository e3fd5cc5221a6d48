// Persistence streams over bytes in memory, and helpers that build expected records by hand.
#pragma once
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/psPersistStream.h"

namespace KOBTest {

using Bytes = std::vector<KOB::u8>;
using PersistFn = std::function<void(KOB::IPersistStream*)>;

// The bytes that persist writes.
inline Bytes Save(const PersistFn& persist) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_WRITE, block);
  persist(s.Get());
  s->Close();
  Bytes bytes(block->GetSize());
  if (!bytes.empty()) block->Read(0, bytes.data(), KOB::u32(bytes.size()));
  return bytes;
}

// Reads the bytes with persist; true when the stream was consumed to its end.
inline bool Load(const Bytes& bytes, const PersistFn& persist) {
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                           KOB::CreateStaticMemBlock(bytes.data(), KOB::u32(bytes.size())));
  persist(s.Get());
  return s->GetBytesLeft() == 0;
}

inline Bytes Le32(KOB::s32 v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
inline void Put32(Bytes& b, std::size_t at, KOB::u32 v) { std::memcpy(b.data() + at, &v, 4); }

}  // namespace KOBTest
