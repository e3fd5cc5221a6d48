/*
 * Keeps many growable blocks inside one storage block, each described by a fixed-size table entry
 * listing up to n byte ranges (spans). Opening or resizing a block works on a Block object, which
 * takes and returns ranges through the pool's sorted hole list and writes its spans into the
 * in-memory table when flushed. Space below m_Top is either used or listed as a hole; growth
 * beyond it extends the storage. Flush depends on its order: blocks change the table, writing the
 * table changes the holes, and storing the holes changes the header.
 */
#include "KOB/fsPool.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "KOB/crDebug.h"
#include "KOB/fs.h"

namespace KOB {

namespace {

Debug::Category g_CatPool("fsPool", true, 0);

constexpr u32 kMagic = 0x4C555042;  // "BPUL" as stored bytes
// Seven u32 fields. The allocation table's own span list follows directly, 8 bytes per span, so
// with 8 spans the whole header is 28 + 64 = 92 bytes.
constexpr u32 kFixedHeader = 28;
// Bounds the header and the entry size of a pool read from storage; the game uses 8.
constexpr u32 kMaxSpans = 1024;
constexpr u32 kReserve = 1024;  // extra bytes allocated on growth, trimmed away at flush
// Ends the free list. It is not 0 because a free entry is told from an empty block by its nonzero
// first word.
constexpr u32 kNone = 0xFFFFFFFF;
// Keeps kNone from ever being handed out as a handle.
constexpr u32 kMaxEntries = 0xFFFFFFFE;
// FreeBytesAt's answer at the top, where no hole bounds the growth.
constexpr u64 kUnlimited = std::numeric_limits<u64>::max();
constexpr u64 kMaxSize = 0xFFFFFFFF;

// Assembles the value byte by byte, so the stored form is little-endian on any host and p needs no
// alignment.
u32 Get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
void Put32(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
  p[2] = u8(v >> 16);
  p[3] = u8(v >> 24);
}

[[noreturn]] void Corrupt(const char* what) {
  KOB_ERROR(g_CatPool, "corrupt pool: %s", what);
  KOB_THROW(FS::Exception);
}

}  // namespace

// One pooled block: its bytes are its spans' bytes in order. Invariant: capacity is the sum of
// the span lengths and size <= capacity; slack (capacity - size) lies in the last span only.
class CBlockPool::Block : public IBlock, public CRefCounted {
 public:
  Block(CBlockPool* pool, u32 handle, std::vector<Span> spans)
      : m_Pool(pool), m_Handle(handle), m_Spans(std::move(spans)) {
    // Handle 0 is the table, which the pool itself owns; a reference back to the pool would be a
    // cycle and neither would be destroyed.
    if (handle) m_Keep = pool;
    for (const Span& s : m_Spans) m_Capacity += s.length;
    // A stored entry has no separate size field: Flush trims the slack before writing the entry,
    // so the sum of the lengths is the size.
    m_Size = m_Capacity;
  }
  ~Block() override {
    // The table's block is not in m_OpenBlocks, and FlushTable is what writes it.
    if (!m_Handle) return;
    try {
      // A destructor must not throw, so a failed write-back is logged and the block is still
      // removed from the open list below. Callers that need to know must call Flush themselves.
      Flush();
    } catch (const Exception&) {
      KOB_ERROR(g_CatPool, "block %d not written back", int(m_Handle));
    }
    CriticalSectionLock lock(m_Pool->m_Lock);
    m_Pool->m_OpenBlocks.erase(m_Handle);
  }

  void Read(u32 offset, void* buffer, u32 count) override {
    Transfer(offset, count, [&](u32 at, u32 done, u32 k) {
      m_Pool->m_Storage->Read(at, static_cast<u8*>(buffer) + done, k);
    });
  }
  // Does not grow the block: a range past the size throws, so call SetSize first. Bytes go
  // straight to the storage, and m_Dirty stays as it is because the spans do not change.
  void Write(u32 offset, const void* data, u32 count) override {
    Transfer(offset, count, [&](u32 at, u32 done, u32 k) {
      m_Pool->m_Storage->Write(at, static_cast<const u8*>(data) + done, k);
    });
  }
  u32 GetSize() override { return m_Size; }
  void SetSize(u32 size) override;
  void Flush() override {
    if (!m_Dirty) return;
    // Must come before WriteEntry, or the slack would be stored as part of the block and count as
    // data on the next open.
    ReleaseSlack();
    if (m_Handle) m_Pool->WriteEntry(m_Handle, m_Spans);
    m_Dirty = false;
  }

  u32 GetHandle() const { return m_Handle; }
  CBlockPool* GetPool() const { return m_Pool; }
  const std::vector<Span>& GetSpans() const { return m_Spans; }

 protected:
  void ReleaseSlack();

 private:
  // Walks the spans and calls fn(storage offset, bytes done, length) for each piece. With spans of
  // 100 and 50 bytes, offset 80 and count 40 give 20 bytes at 80 into the first span, then 20 at
  // the start of the second.
  template <class Fn>
  void Transfer(u32 offset, u32 count, Fn fn) {
    // Subtracting instead of adding offset and count avoids a 32-bit wrap. A count of 0 at offset
    // == size is allowed and transfers nothing.
    if (offset > m_Size || count > m_Size - offset) KOB_THROW(FS::Exception);
    u32 done = 0;
    u32 base = 0;
    for (const Span& s : m_Spans) {
      if (done == count) break;
      const u32 pos = offset + done;
      if (pos < base + s.length) {
        const u32 in = pos - base;
        const u32 k = std::min(s.length - in, count - done);
        fn(s.offset + in, done, k);
        done += k;
      }
      base += s.length;
    }
  }

  u32 MaxSpans() const { return m_Pool->m_Header.spans; }
  bool TryExtend(u32 size);
  bool AddSpan(u32 size);
  bool Defragment();
  bool MergeIntoPredecessor(std::size_t j);
  bool MergeIntoSuccessor(std::size_t j);
  void Relocate(u32 size);

  CBlockPool* m_Pool;
  // Released after the destructor body has run, so m_Pool is still valid there.
  RCPtr<IPool> m_Keep;  // an open block keeps its pool alive; the table's own block does not
  u32 m_Handle;
  std::vector<Span> m_Spans;  // the spans in use, at most n
  bool m_Dirty = false;
  u32 m_Size = 0;
  u32 m_Capacity = 0;
};

// The allocation table: a pooled block (handle 0) whose spans live in the header, and the
// in-memory copy of the whole table that the pool always keeps.
class CBlockPool::FAT : public CBlockPool::Block {
 public:
  FAT(CBlockPool* pool, std::vector<Span> spans) : Block(pool, 0, std::move(spans)) {}

  void FlushTable();

  std::vector<u8> table;
  bool tableDirty = false;
  // The current head of the free list; the header's copy lags behind until FlushTable.
  u32 firstFree = kNone;
};

// Frees whole spans that hold no data, then trims the last one, leaving capacity equal to size.
// Spans 100 and 50 with size 90: slack 60 frees the second span, then 10 bytes come off the first.
// Size 0 leaves no spans.
void CBlockPool::Block::ReleaseSlack() {
  while (!m_Spans.empty() && m_Capacity - m_Size >= m_Spans.back().length) {
    const Span last = m_Spans.back();
    m_Pool->FreeRange(last.offset, last.length);
    m_Spans.pop_back();
    m_Capacity -= last.length;
  }
  if (m_Capacity > m_Size) {
    Span& last = m_Spans.back();
    const u32 trim = m_Capacity - m_Size;
    m_Pool->FreeRange(last.offset + last.length - trim, trim);
    last.length -= trim;
    m_Capacity = m_Size;
  }
}

// Changes the size without clearing any bytes: after growth the new part holds whatever the
// storage had there. The table entry is updated by Flush, not here.
void CBlockPool::Block::SetSize(u32 size) {
  if (size == m_Size) return;
  m_Dirty = true;
  // Also taken when growing into slack, where no span is freed because the slack is shorter than
  // the last span.
  if (size <= m_Capacity) {
    while (!m_Spans.empty() && m_Spans.back().length <= m_Capacity - size) {
      const Span last = m_Spans.back();
      m_Pool->FreeRange(last.offset, last.length);
      m_Spans.pop_back();
      m_Capacity -= last.length;
    }
    // Small slack is kept so that repeated small changes need no allocation. A single 10000-byte
    // span set to 5000 has 5000 slack, above 2048, so 3976 bytes are freed and the capacity
    // becomes 6024, which is the size plus kReserve.
    if (!m_Spans.empty() && m_Capacity - size > 2 * kReserve) {
      Span& last = m_Spans.back();
      const u32 trim = m_Capacity - kReserve - size;
      m_Pool->FreeRange(last.offset + last.length - trim, trim);
      last.length -= trim;
      m_Capacity -= trim;
    }
    m_Size = size;
    return;
  }
  // Growth prefers extending in place, then a new span; data move only when all n are used.
  if (!TryExtend(size)) {
    // Slack may lie in the last span only. Adding a span behind it would turn the unused bytes
    // into part of the block's content.
    ReleaseSlack();
    if (!AddSpan(size)) {
      // A successful Defragment frees one span slot, and it may also have left the last span with
      // room behind it, so extending is tried again first. Relocate is the fallback when no slot
      // can be won, for example with one span per entry.
      if (!(Defragment() && (TryExtend(size) || AddSpan(size)))) Relocate(size);
    }
  }
  m_Size = size;
}

// Grows the last span into the free bytes right behind it, without moving data. If 100 bytes are
// needed and the hole has 500, all 500 are taken; at the top it takes 100 + 1024.
bool CBlockPool::Block::TryExtend(u32 size) {
  if (m_Spans.empty()) return false;
  Span& last = m_Spans.back();
  const u32 end = last.offset + last.length;
  const u64 free = m_Pool->FreeBytesAt(end);
  const u64 need = u64(size) - m_Capacity;
  if (free < need) return false;
  u64 amount = std::min(free, need + kReserve);
  // Capacity must stay within 32 bits. The amount still covers the need, since size itself fits in
  // a u32.
  amount = std::min(amount, kMaxSize - m_Capacity);
  if (!m_Pool->AllocateAt(end, u32(amount))) return false;
  last.length += u32(amount);
  m_Capacity += u32(amount);
  return true;
}

// Returns false only when all n slots are used; a failed allocation throws instead. The new span
// is pushed after Allocate succeeds, so a throw leaves the block's span list as it was.
bool CBlockPool::Block::AddSpan(u32 size) {
  if (m_Spans.size() >= MaxSpans()) return false;
  // After ReleaseSlack capacity equals the size.
  const u64 length = std::min(u64(size) - m_Capacity + kReserve, kMaxSize - m_Capacity);
  const u32 offset = m_Pool->Allocate(u32(length));
  m_Spans.push_back({offset, u32(length)});
  m_Capacity += u32(length);
  return true;
}

// Joins span j to the end of span j - 1, keeping the byte order. If the two already touch in the
// storage nothing is moved; otherwise the space right behind the predecessor must be free for the
// whole of span j.
bool CBlockPool::Block::MergeIntoPredecessor(std::size_t j) {
  Span& pred = m_Spans[j - 1];
  const Span moved = m_Spans[j];
  const u32 at = pred.offset + pred.length;
  if (moved.offset != at) {
    // The target is claimed before the move and the source freed after it, so a failed move leaves
    // the span list pointing at the old bytes. MergeIntoSuccessor, Defragment and Relocate keep
    // the same order.
    if (!m_Pool->AllocateAt(at, moved.length)) return false;
    try {
      m_Pool->m_Storage->Move(at, moved.offset, moved.length);
    } catch (...) {
      m_Pool->FreeRange(at, moved.length);
      throw;
    }
    m_Pool->FreeRange(moved.offset, moved.length);
  }
  pred.length += moved.length;
  m_Spans.erase(m_Spans.begin() + std::ptrdiff_t(j));
  return true;
}

// Joins span j to the front of span j + 1. The bytes must end exactly where the successor starts,
// so the tail of a hole ending there is needed.
bool CBlockPool::Block::MergeIntoSuccessor(std::size_t j) {
  Span& succ = m_Spans[j + 1];
  const Span moved = m_Spans[j];
  if (moved.offset + moved.length != succ.offset) {
    if (!m_Pool->AllocateBefore(succ.offset, moved.length)) return false;
    const u32 at = succ.offset - moved.length;
    try {
      m_Pool->m_Storage->Move(at, moved.offset, moved.length);
    } catch (...) {
      m_Pool->FreeRange(at, moved.length);
      throw;
    }
    m_Pool->FreeRange(moved.offset, moved.length);
  }
  // The successor now starts earlier; erasing span j shifts it into slot j.
  succ.offset -= moved.length;
  succ.length += moved.length;
  m_Spans.erase(m_Spans.begin() + std::ptrdiff_t(j));
  return true;
}

// With all n spans used: merge the smallest span that can join a neighbour in place, else move
// the smallest adjacent pair (not the last span) shorter than the last span into one new span.
bool CBlockPool::Block::Defragment() {
  // Fewer than two spans leaves nothing to merge.
  const std::size_t k = m_Spans.size();
  if (k < 2) return false;
  const u64 lastLength = m_Spans.back().length;
  // Starting from the last span's length means a pair is chosen only if copying it costs less than
  // moving the last span. With lengths 10, 20, 50, 100 the pairs are 30 and 70, so bound ends at
  // 30 with pair 0.
  u64 bound = lastLength;
  std::ptrdiff_t pair = -1;
  for (std::size_t i = 0; i + 2 < k; ++i) {
    const u64 combined = u64(m_Spans[i].length) + m_Spans[i + 1].length;
    if (combined < bound) {
      bound = combined;
      pair = std::ptrdiff_t(i);
    }
  }
  std::vector<std::size_t> candidates;
  for (std::size_t j = 0; j < k; ++j)
    if (m_Spans[j].length <= bound) candidates.push_back(j);
  // Shortest first, so the cheapest possible move is tried first; the stable sort keeps equal
  // lengths in block order.
  std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
    return m_Spans[a].length < m_Spans[b].length;
  });
  for (std::size_t j : candidates) {
    if (j > 0 && MergeIntoPredecessor(j)) return true;
    if (j + 1 < k && MergeIntoSuccessor(j)) return true;
  }
  // No pair is cheaper than the last span, so the caller relocates that one instead.
  if (pair < 0) return false;
  const Span a = m_Spans[std::size_t(pair)], b = m_Spans[std::size_t(pair) + 1];
  // Cannot overflow: the pair's sum is below the last span's length.
  const u32 length = a.length + b.length;
  const u32 at = m_Pool->Allocate(length);
  try {
    m_Pool->m_Storage->Move(at, a.offset, a.length);
    m_Pool->m_Storage->Move(at + a.length, b.offset, b.length);
  } catch (...) {
    m_Pool->FreeRange(at, length);
    throw;
  }
  m_Pool->FreeRange(a.offset, a.length);
  m_Pool->FreeRange(b.offset, b.length);
  // Overwrites the first of the pair and erases the second. Lengths 10, 20, 50, 100 become 30, 50,
  // 100.
  m_Spans[std::size_t(pair)] = {at, length};
  m_Spans.erase(m_Spans.begin() + pair + 1);
  return true;
}

// Moves the last span to a range large enough for the growth; the number of spans stays the same.
// With last span 100, capacity 300 and new size 400, the new range is 100 + 100 + 1024 = 1224
// bytes and the capacity 1424. Needs at least one span.
void CBlockPool::Block::Relocate(u32 size) {
  const Span last = m_Spans.back();
  const u64 length =
      std::min(u64(last.length) + (u64(size) - m_Capacity) + kReserve, kMaxSize - (m_Capacity - last.length));
  const u32 at = m_Pool->Allocate(u32(length));
  try {
    m_Pool->m_Storage->Move(at, last.offset, last.length);
  } catch (...) {
    m_Pool->FreeRange(at, u32(length));
    throw;
  }
  m_Pool->FreeRange(last.offset, last.length);
  m_Spans.back() = {at, u32(length)};
  m_Capacity = m_Capacity - last.length + u32(length);
}

// Writes the in-memory table into its own block and that block's spans into the header. Resizing
// can take or free ranges, so this must run before StoreHoles.
void CBlockPool::FAT::FlushTable() {
  if (!tableDirty) return;
  CBlockPool& pool = *GetPool();
  SetSize(u32(table.size()));
  if (!table.empty()) Write(0, table.data(), u32(table.size()));
  Block::Flush();  // releases the slack; the table's entry is the header's span list
  const u32 n = pool.m_Header.spans;
  // Unused slots are written as zeros, which ParseSpans reads as the end of the list.
  std::vector<u8> spans(8 * std::size_t(n), 0);
  const auto& used = GetSpans();
  for (std::size_t i = 0; i < used.size(); ++i) {
    Put32(&spans[8 * i], used[i].offset);
    Put32(&spans[8 * i + 4], used[i].length);
  }
  pool.m_Storage->Write(kFixedHeader, spans.data(), u32(spans.size()));
  if (pool.m_Header.firstFree != firstFree) {
    pool.m_Header.firstFree = firstFree;
    pool.m_HeaderDirty = true;
  }
  tableDirty = false;
}

CBlockPool::CBlockPool() = default;

CBlockPool::~CBlockPool() {
  if (m_Opened) {
    try {
      Flush();
    } catch (const Exception&) {
      KOB_ERROR(g_CatPool, "pool not written back");
    }
  }
  // The table's block holds a plain pointer to this pool, so it goes while the pool is still
  // whole.
  m_Fat.reset();
}

// Writes an empty header and lets Open read it back, so both ways of starting a pool share one
// setup. Anything beyond the header is cut off. The zero free-list head means an empty list to
// Open.
void CBlockPool::Create(RCPtr<IBlock> storage, u32 spansPerEntry) {
  if (m_Opened || !storage || spansPerEntry == 0 || spansPerEntry > kMaxSpans) KOB_THROW(Exception);
  const u32 headerSize = kFixedHeader + 8 * spansPerEntry;
  std::vector<u8> bytes(headerSize, 0);
  Put32(&bytes[0], kMagic);
  Put32(&bytes[4], headerSize);
  Put32(&bytes[8], spansPerEntry);
  storage->SetSize(headerSize);
  storage->Write(0, bytes.data(), headerSize);
  Open(std::move(storage));
}

// Checks the header, the table's spans and the free list before use. Block entries are checked
// when read, and the hole table's contents when LoadHoles first needs them.
void CBlockPool::Open(RCPtr<IBlock> storage) {
  if (m_Opened || !storage) KOB_THROW(Exception);
  const u32 size = storage->GetSize();
  if (size < kFixedHeader) Corrupt("shorter than a header");
  u8 bytes[kFixedHeader];
  storage->Read(0, bytes, kFixedHeader);
  Header h;
  h.magic = Get32(bytes);
  h.headerSize = Get32(bytes + 4);
  h.spans = Get32(bytes + 8);
  h.firstFree = Get32(bytes + 12);
  h.holeOffset = Get32(bytes + 16);
  h.holeCount = Get32(bytes + 20);
  h.root = Get32(bytes + 24);
  if (h.magic != kMagic) Corrupt("bad magic");
  if (h.spans == 0 || h.spans > kMaxSpans) Corrupt("bad span count");
  if (h.headerSize != kFixedHeader + 8 * h.spans || h.headerSize > size) Corrupt("bad header size");
  if (h.holeCount) {
    if (h.holeOffset < h.headerSize || u64(h.holeOffset) + 8 * u64(h.holeCount) > size)
      Corrupt("hole table outside the file");
  }
  // These must be set before ParseSpans and the table's Read, which rely on the header, the
  // storage size and the storage.
  m_Storage = std::move(storage);
  m_Header = h;
  m_StorageSize = size;
  m_StoredHoleOffset = h.holeCount ? h.holeOffset : 0;
  m_StoredHoleCount = h.holeCount;

  std::vector<u8> spanBytes(8 * std::size_t(h.spans));
  m_Storage->Read(kFixedHeader, spanBytes.data(), u32(spanBytes.size()));
  std::vector<Span> spans;
  ParseSpans(spanBytes.data(), spans);
  m_Fat.reset(new FAT(this, std::move(spans)));
  const u32 tableSize = m_Fat->GetSize();
  // The table must be a whole number of entries, 8 * n bytes each.
  if (tableSize % (8 * h.spans)) Corrupt("table size");
  m_Fat->table.resize(tableSize);
  if (tableSize) m_Fat->Read(0, m_Fat->table.data(), tableSize);

  const u32 entries = EntryCount();
  if (h.root > entries) Corrupt("root handle outside the table");
  // The free list must run through free entries only and end.
  u32 first = (h.firstFree == 0 || h.firstFree == kNone) ? kNone : h.firstFree;
  u32 steps = 0;
  // A list without loops visits each entry at most once, so needing more steps than there are
  // entries means a loop.
  for (u32 f = first; f != kNone; ++steps) {
    if (f == 0 || f > entries || steps >= entries) Corrupt("free list");
    const u8* e = &m_Fat->table[std::size_t(f - 1) * 8 * h.spans];
    const u32 next = Get32(e);
    if (next == 0 || Get32(e + 4) != 0) Corrupt("free list entry");
    f = next;
  }
  m_Fat->firstFree = first;
  // Set last: if anything above throws, the destructor sees an unopened pool and writes nothing.
  m_Opened = true;
}

// Reads the spans of one entry up to the first of length 0, after which both words of each slot
// must be 0. Spans must lie between the header and the end of the storage, and their total must
// fit in a u32.
void CBlockPool::ParseSpans(const u8* bytes, std::vector<Span>& spans) const {
  spans.clear();
  u64 total = 0;
  bool ended = false;
  for (u32 i = 0; i < m_Header.spans; ++i) {
    const Span s{Get32(bytes + 8 * i), Get32(bytes + 8 * i + 4)};
    if (ended || s.length == 0) {
      if (s.offset || s.length) Corrupt("span after the last one");
      ended = true;
      continue;
    }
    if (s.offset < m_Header.headerSize || u64(s.offset) + s.length > m_StorageSize)
      Corrupt("span outside the file");
    total += s.length;
    spans.push_back(s);
  }
  if (total > kMaxSize) Corrupt("block too large");
}

u32 CBlockPool::EntryCount() const { return u32(m_Fat->table.size() / (8 * std::size_t(m_Header.spans))); }

void CBlockPool::ReadEntry(u32 handle, std::vector<Span>& spans) {
  if (handle == 0 || handle > EntryCount()) KOB_THROW(FS::Exception);
  const u8* e = &m_Fat->table[std::size_t(handle - 1) * 8 * m_Header.spans];
  // The first two words tell the kinds of entry apart: both 0 is an empty block, both nonzero is a
  // used one, and nonzero followed by 0 is a free entry holding the next free handle or kNone.
  if ((Get32(e) == 0) != (Get32(e + 4) == 0)) Corrupt("free or malformed entry");
  ParseSpans(e, spans);
}

void CBlockPool::WriteEntry(u32 handle, const std::vector<Span>& spans) {
  if (handle == 0 || handle > EntryCount()) KOB_THROW(FS::Exception);
  u8* e = &m_Fat->table[std::size_t(handle - 1) * 8 * m_Header.spans];
  // Clears the slots of spans the block no longer has.
  std::memset(e, 0, 8 * std::size_t(m_Header.spans));
  for (std::size_t i = 0; i < spans.size(); ++i) {
    Put32(e + 8 * i, spans[i].offset);
    Put32(e + 8 * i + 4, spans[i].length);
  }
  m_Fat->tableDirty = true;
}

void CBlockPool::SetRootHandle(u32 handle) {
  if (handle == m_Header.root) return;
  m_Header.root = handle;
  m_HeaderDirty = true;
}

// Returns a handle to an empty block without allocating space for it. The most recently deleted
// handle is reused first; otherwise the table grows by one zeroed entry, so 5 entries give handle
// 6.
u32 CBlockPool::CreateBlock() {
  if (!m_Opened) KOB_THROW(Exception);
  FAT& fat = *m_Fat;
  const std::size_t entrySize = 8 * std::size_t(m_Header.spans);
  u32 handle;
  if (fat.firstFree == kNone) {
    const u32 entries = EntryCount();
    if (entries >= kMaxEntries || (u64(entries) + 1) * entrySize > kMaxSize) KOB_THROW(Exception);
    fat.table.resize(fat.table.size() + entrySize, 0);
    handle = entries + 1;
  } else {
    handle = fat.firstFree;
    if (handle > EntryCount()) Corrupt("free list");
    u8* e = &fat.table[std::size_t(handle - 1) * entrySize];
    const u32 next = Get32(e);
    if (next == 0 || Get32(e + 4) != 0) Corrupt("free list entry");
    fat.firstFree = next;
    // Clears the free-list link so the entry reads as an empty block; DeleteBlock zeroed the other
    // slots.
    std::memset(e, 0, 8);
  }
  fat.tableDirty = true;
  return handle;
}

void CBlockPool::DeleteBlock(u32 handle) {
  CriticalSectionLock lock(m_Lock);
  // An open block still uses its spans and could later write them back into the entry.
  if (m_OpenBlocks.count(handle)) KOB_THROW(Exception);
  std::vector<Span> spans;
  ReadEntry(handle, spans);
  for (const Span& s : spans) FreeRange(s.offset, s.length);
  u8* e = &m_Fat->table[std::size_t(handle - 1) * 8 * m_Header.spans];
  std::memset(e, 0, 8 * std::size_t(m_Header.spans));
  // The old head goes into the first word, kNone if the list was empty, and the zero length after
  // it marks the entry as free.
  Put32(e, m_Fat->firstFree);
  m_Fat->firstFree = handle;
  m_Fat->tableDirty = true;
}

RCPtr<IBlock> CBlockPool::OpenBlock(u32 handle) {
  CriticalSectionLock lock(m_Lock);
  if (handle == 0) KOB_THROW(Exception);
  auto it = m_OpenBlocks.find(handle);
  // Every opener of a handle shares one object, so they all see the same size and spans.
  if (it != m_OpenBlocks.end()) return RCPtr<IBlock>(it->second);
  std::vector<Span> spans;
  ReadEntry(handle, spans);
  Block* block = new Block(this, handle, std::move(spans));
  RCPtr<IBlock> result(block);
  // The map holds a plain pointer, not a reference; the block's destructor removes it.
  m_OpenBlocks[handle] = block;
  return result;
}

u32 CBlockPool::GetHandle(RCPtr<IBlock> block) {
  auto* b = dynamic_cast<Block*>(block.Get());
  if (!b || b->GetPool() != this || b->GetHandle() == 0) KOB_THROW(Exception);
  return b->GetHandle();
}

void CBlockPool::Flush() {
  if (!m_Opened) return;
  // The references keep blocks alive and let the lock go before flushing. Flushing inside the loop
  // over the map could run a block's destructor, which erases from that map.
  std::vector<RCPtr<IBlock>> open;
  {
    CriticalSectionLock lock(m_Lock);
    for (auto& [handle, block] : m_OpenBlocks) open.emplace_back(block);
  }
  for (auto& b : open) b->Flush();
  // Dropping the last reference can run a destructor that writes an entry, so this has to come
  // before the table is flushed.
  open.clear();
  m_Fat->FlushTable();
  StoreHoles();
  if (m_Header.holeOffset != m_StoredHoleOffset || m_Header.holeCount != m_StoredHoleCount) {
    m_Header.holeOffset = m_StoredHoleOffset;
    m_Header.holeCount = m_StoredHoleCount;
    m_HeaderDirty = true;
  }
  if (m_HeaderDirty) {
    u8 bytes[kFixedHeader];
    const u32 fields[7] = {m_Header.magic,     m_Header.headerSize, m_Header.spans,
                           m_Header.firstFree, m_Header.holeOffset, m_Header.holeCount,
                           m_Header.root};
    for (int i = 0; i < 7; ++i) Put32(bytes + 4 * i, fields[i]);
    // Covers the fixed fields only; the span list behind them is written by FlushTable.
    m_Storage->Write(0, bytes, kFixedHeader);
    m_HeaderDirty = false;
  }
  m_Storage->Flush();
}

// ---- the hole list

void CBlockPool::LoadHoles() {
  if (m_HolesLoaded) return;
  m_Top = m_StorageSize;
  m_Holes.clear();
  const u32 count = m_StoredHoleCount;
  if (count) {
    const u32 offset = m_StoredHoleOffset;
    if (u64(offset) + 8 * u64(count) > m_StorageSize) Corrupt("hole table outside the file");
    // A table at the very end of the storage lies beyond the top, so its bytes can be allocated
    // again. One stored inside a hole leaves the top at the storage size.
    if (u64(offset) + 8 * u64(count) == m_StorageSize) m_Top = offset;
    std::vector<u8> bytes(8 * std::size_t(count));
    m_Storage->Read(offset, bytes.data(), u32(bytes.size()));
    u64 end = m_Header.headerSize;
    for (u32 i = 0; i < count; ++i) {
      const Span s{Get32(&bytes[8 * i]), Get32(&bytes[8 * i + 4])};
      // Sorted, inside the managed space, apart from each other and from the top.
      if (s.length == 0 || s.offset < end || (i && s.offset == end) ||
          u64(s.offset) + s.length >= m_Top)
        Corrupt("hole table");
      end = u64(s.offset) + s.length;
      m_Holes.push_back(s);
    }
  }
  m_HolesLoaded = true;
}

void CBlockPool::SetStorageSize(u32 size) {
  m_Storage->SetSize(size);
  m_StorageSize = size;
}

// Takes the first hole that is long enough, from its front, and otherwise extends the top. With
// holes (100, 50) and (300, 20), asking for 20 returns 100 and leaves (120, 30).
u32 CBlockPool::Allocate(u32 length) {
  LoadHoles();
  if (length == 0) KOB_THROW(Exception);
  for (std::size_t i = 0; i < m_Holes.size(); ++i) {
    Span& h = m_Holes[i];
    if (h.length < length) continue;
    const u32 at = h.offset;
    if (h.length == length) {
      m_Holes.erase(m_Holes.begin() + std::ptrdiff_t(i));
    } else {
      h.offset += length;
      h.length -= length;
    }
    m_HolesDirty = true;
    return at;
  }
  return AllocateTop(length);
}

u32 CBlockPool::AllocateTop(u32 length) {
  if (u64(m_Top) + length > kMaxSize) KOB_THROW(Exception);
  const u32 at = m_Top;
  // The storage may already be longer than the top, when a hole table was stored there.
  if (m_StorageSize < m_Top + length) SetStorageSize(m_Top + length);
  m_Top += length;
  m_HolesDirty = true;  // a table stored beyond the top may be overwritten
  return at;
}

// Claims exactly this position or returns false. Below the top, a hole must begin there and be
// long enough; at the top the space is extended.
bool CBlockPool::AllocateAt(u32 position, u32 length) {
  LoadHoles();
  if (position > m_Top || length == 0) KOB_THROW(Exception);
  if (position == m_Top) {
    AllocateTop(length);
    return true;
  }
  auto it = std::lower_bound(m_Holes.begin(), m_Holes.end(), position,
                             [](const Span& h, u32 p) { return h.offset < p; });
  if (it == m_Holes.end() || it->offset != position || it->length < length) return false;
  if (it->length == length) {
    m_Holes.erase(it);
  } else {
    it->offset += length;
    it->length -= length;
  }
  m_HolesDirty = true;
  return true;
}

// Claims the length bytes that end at end. With hole (100, 50), end 150 and length 20, the hole
// shrinks to (100, 30) and the claimed range starts at 130.
bool CBlockPool::AllocateBefore(u32 end, u32 length) {
  LoadHoles();
  auto it = std::lower_bound(m_Holes.begin(), m_Holes.end(), end,
                             [](const Span& h, u32 p) { return h.offset < p; });
  if (it == m_Holes.begin()) return false;
  --it;
  if (u64(it->offset) + it->length != end || it->length < length) return false;
  it->length -= length;
  if (it->length == 0) m_Holes.erase(it);
  m_HolesDirty = true;
  return true;
}

// Counts free bytes from position to the end of the hole containing it, or 0 if the position is in
// use. Lets TryExtend learn the room before claiming it.
u64 CBlockPool::FreeBytesAt(u32 position) {
  LoadHoles();
  if (position > m_Top) KOB_THROW(FS::Exception);
  if (position == m_Top) return kUnlimited;
  auto it = std::upper_bound(m_Holes.begin(), m_Holes.end(), position,
                             [](u32 p, const Span& h) { return p < h.offset; });
  if (it == m_Holes.begin()) return 0;
  --it;
  const u64 end = u64(it->offset) + it->length;
  return position < end ? end - position : 0;
}

// Returns a range to the hole list, joining it with neighbours so that no two holes touch. With
// holes (100, 50) and (170, 30), freeing (150, 20) leaves the single hole (100, 100). Overlap with
// a hole throws before the list is changed.
void CBlockPool::FreeRange(u32 offset, u32 length) {
  LoadHoles();
  if (length == 0) return;
  const u64 end = u64(offset) + length;
  if (offset < m_Header.headerSize || end > m_Top) Corrupt("freed range outside the used space");
  auto it = std::upper_bound(m_Holes.begin(), m_Holes.end(), offset,
                             [](u32 p, const Span& h) { return p < h.offset; });
  const bool hasPrev = it != m_Holes.begin();
  Span* prev = hasPrev ? &*(it - 1) : nullptr;
  Span* next = it != m_Holes.end() ? &*it : nullptr;
  if (prev && u64(prev->offset) + prev->length > offset) Corrupt("freed range overlaps a hole");
  if (next && end > next->offset) Corrupt("freed range overlaps a hole");
  const bool joinPrev = prev && u64(prev->offset) + prev->length == offset;
  const bool joinNext = next && end == next->offset;
  if (joinPrev && joinNext) {
    prev->length += length + next->length;
    m_Holes.erase(it);
  } else if (joinPrev) {
    prev->length += length;
  } else if (joinNext) {
    next->offset = offset;
    next->length += length;
  } else {
    m_Holes.insert(it, Span{offset, length});
  }
  m_HolesDirty = true;
  // The file never ends in a hole: it is shortened instead.
  const Span last = m_Holes.back();
  if (u64(last.offset) + last.length == m_Top) {
    // Removing one hole is enough, since the one before it cannot touch it. The top is lowered
    // before the storage is shortened, so the map stays consistent if that fails.
    m_Holes.pop_back();
    m_Top = last.offset;
    try {
      SetStorageSize(m_Top);
    } catch (const Exception&) {
      // The bytes beyond the top are unused; the next store or flush shortens again.
      KOB_ERROR(g_CatPool, "storage not shortened");
    }
  }
}

// Writes the hole list into the first hole that can hold it, or beyond the top if none can. That
// place is still counted as free, so any later allocation marks the list dirty and it is stored
// anew.
void CBlockPool::StoreHoles() {
  if (!m_HolesLoaded || !m_HolesDirty) return;
  const u64 bytes = 8 * u64(m_Holes.size());
  u32 offset = 0;
  if (!m_Holes.empty()) {
    // Three holes need 24 bytes, so any hole of 24 or more will do.
    auto fit = std::find_if(m_Holes.begin(), m_Holes.end(),
                            [&](const Span& h) { return h.length >= bytes; });
    if (fit != m_Holes.end()) {
      if (m_StorageSize != m_Top) SetStorageSize(m_Top);
      offset = fit->offset;
    } else {
      if (m_Top + bytes > kMaxSize) KOB_THROW(Exception);
      // The storage grows but m_Top does not, which lets the next allocation reuse the table's
      // bytes.
      SetStorageSize(u32(m_Top + bytes));
      offset = m_Top;
    }
    std::vector<u8> table(bytes);
    for (std::size_t i = 0; i < m_Holes.size(); ++i) {
      Put32(&table[8 * i], m_Holes[i].offset);
      Put32(&table[8 * i + 4], m_Holes[i].length);
    }
    m_Storage->Write(offset, table.data(), u32(bytes));
  } else if (m_StorageSize != m_Top) {
    SetStorageSize(m_Top);
  }
  m_StoredHoleOffset = offset;
  m_StoredHoleCount = u32(m_Holes.size());
  m_HolesDirty = false;
}

// ---- diagnostics

std::vector<CBlockPool::Span> CBlockPool::GetHoles() {
  LoadHoles();
  return m_Holes;
}

u32 CBlockPool::GetTop() {
  LoadHoles();
  return m_Top;
}

void CBlockPool::GetFreeSpace(u32& holes, u32& bytes) {
  LoadHoles();
  // The stretch beyond the top counts towards the bytes but not towards the number of holes.
  u64 total = m_StorageSize - m_Top;
  for (const Span& h : m_Holes) total += h.length;
  holes = u32(m_Holes.size());
  bytes = u32(total);
}

std::vector<CBlockPool::Span> CBlockPool::GetBlockSpans(u32 handle) {
  {
    CriticalSectionLock lock(m_Lock);
    auto it = m_OpenBlocks.find(handle);
    // An open block's spans may be newer than its table entry, which changes only when the block
    // is flushed.
    if (it != m_OpenBlocks.end()) return it->second->GetSpans();
  }
  std::vector<Span> spans;
  ReadEntry(handle, spans);
  return spans;
}

// Lays out every used and free range in storage order and counts the places where one does not end
// exactly where the next begins, logging each. 0 means no gap or overlap was found.
u32 CBlockPool::CheckSpaceMap() {
  LoadHoles();
  struct Range {
    u64 start, end;
    // Besides block handles, -1 marks the header, 0 the table, -2 a hole and -3 the stretch beyond
    // the top.
    s32 handle, span, spans;
  };
  std::vector<Range> ranges;
  ranges.push_back({0, m_Header.headerSize, -1, 0, 1});
  const auto& fat = m_Fat->GetSpans();
  for (std::size_t i = 0; i < fat.size(); ++i)
    ranges.push_back({fat[i].offset, u64(fat[i].offset) + fat[i].length, 0, s32(i), s32(fat.size())});
  for (const Span& h : m_Holes) ranges.push_back({h.offset, u64(h.offset) + h.length, -2, 0, 1});
  const std::size_t entrySize = 8 * std::size_t(m_Header.spans);
  for (u32 handle = 1; handle <= EntryCount(); ++handle) {
    const u8* e = &m_Fat->table[std::size_t(handle - 1) * entrySize];
    // An open block is still looked up, as it may have spans its entry does not show yet.
    if (Get32(e + 4) == 0 && !m_OpenBlocks.count(handle)) continue;  // free or empty
    const std::vector<Span> spans = GetBlockSpans(handle);
    for (std::size_t i = 0; i < spans.size(); ++i)
      ranges.push_back({spans[i].offset, u64(spans[i].offset) + spans[i].length, s32(handle),
                        s32(i), s32(spans.size())});
  }
  if (m_StorageSize > m_Top) ranges.push_back({m_Top, m_StorageSize, -3, 0, 1});
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return a.start < b.start;
  });
  u32 faults = 0;
  for (std::size_t i = 1; i <= ranges.size(); ++i) {
    const u64 end = ranges[i - 1].end;
    // The last range is compared with the end of the storage.
    const u64 next = i < ranges.size() ? ranges[i].start : m_StorageSize;
    if (next == end) continue;
    ++faults;
    const Range& r = ranges[i - 1];
    KOB_LOG(g_CatPool,
            "\nHandle %d, Span No: %d, Spans count: %d, hole start: %d, hole end: %d, hole size %d ",
            int(r.handle), int(r.span), int(r.spans), int(end), int(next), int(next - end));
  }
  return faults;
}

// If Create throws, the pool is released unopened, and its destructor does not flush.
RCPtr<IPool> CreateBlockPool(RCPtr<IBlock> storage, u32 spansPerEntry) {
  RCPtr<CBlockPool> pool = new CBlockPool;
  pool->Create(std::move(storage), spansPerEntry);
  return pool;
}

RCPtr<IPool> OpenBlockPool(RCPtr<IBlock> storage) {
  RCPtr<CBlockPool> pool = new CBlockPool;
  pool->Open(std::move(storage));
  return pool;
}

}  // namespace KOB
