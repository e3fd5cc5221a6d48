/*
 * Implements a hash table that chains records through a word inside each record, a binary heap
 * over an array of pointers, and sorting, searching and number conversion on plain memory. In the
 * table, insertion and lookup choose a bucket from the key, and removal uses the link address that
 * lookup hands back. The heap restores its order upwards after Push and downwards after Pop or
 * Rebuild. Both containers hold pointers and not copies, so an element must stay alive while it is
 * stored, and a record's key must not change meanwhile.
 */
#include "DOKA/uiContainers.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "DOKA/uiMem.h"
#include "KOB/crTypes.h"

namespace DOKA {

using KOB::u8;

// ---- CHashTable

CHashTable::CHashTable(u32 bucketCount, HashFunc hash, EqualFunc equal, RecordDeleteFunc onDelete,
                       std::size_t linkOffset, std::size_t keyOffset)
    : m_BucketCount(bucketCount),
      m_Hash(hash),
      m_Equal(equal),
      m_OnDelete(onDelete),
      m_LinkOffset(linkOffset),
      m_KeyOffset(keyOffset) {
  // A missing function, a bucket count of 0 or a byte size that would overflow leaves the table
  // without buckets. The count then becomes 0, and later calls fail or find nothing instead of
  // hashing.
  if (bucketCount && hash && equal && std::size_t(bucketCount) <= SIZE_MAX / sizeof(void*)) {
    m_Buckets = static_cast<void**>(MemAlloc(bucketCount * sizeof(void*)));
    if (m_Buckets) std::memset(m_Buckets, 0, bucketCount * sizeof(void*));
  }
  if (!m_Buckets) m_BucketCount = 0;
}

CHashTable::~CHashTable() {
  // Clear needs the bucket array to reach the records, so it runs before the array is freed.
  Clear();
  MemFree(m_Buckets);
}

void*& CHashTable::LinkOf(void* record) const {
  return *reinterpret_cast<void**>(static_cast<u8*>(record) + m_LinkOffset);
}

const void* CHashTable::KeyOf(const void* record) const {
  return static_cast<const u8*>(record) + m_KeyOffset;
}

u32 CHashTable::BucketOf(const void* key) const {
  // A hash outside the table is folded into it rather than trusted.
  u32 bucket = m_Hash(key, m_BucketCount);
  return bucket < m_BucketCount ? bucket : bucket % m_BucketCount;
}

Result CHashTable::Insert(void* record) {
  if (!m_Buckets || !record) return UNKNOWNERROR;
  void** head = &m_Buckets[BucketOf(KeyOf(record))];
  // The old head, null for an empty bucket, becomes the new record's successor, so it must be
  // saved here before the head is overwritten.
  LinkOf(record) = *head;
  *head = record;
  ++m_Count;
  return nullptr;
}

void* CHashTable::Find(const void* key, void*** link) {
  if (!m_Buckets || !key) {
    if (link) *link = nullptr;
    return nullptr;
  }
  return FindInBucket(key, BucketOf(key), link);
}

void* CHashTable::FindInBucket(const void* key, u32 bucket, void*** link) {
  if (link) *link = nullptr;
  if (!m_Buckets || !key || bucket >= m_BucketCount) return nullptr;
  ++m_Lookups;
  void** at = &m_Buckets[bucket];
  // The cursor is the address of the link leading to a record: first the bucket slot, then the
  // word inside each record passed. In a chain A, B, C, a match on B leaves it at A's link, so
  // Detach can unlink B without a special case for the chain's head.
  for (; *at; at = &LinkOf(*at)) {
    ++m_Compares;
    if (m_Equal(key, KeyOf(*at)) == 0) break;
  }
  if (link) *link = at;
  return *at;
}

Result CHashTable::Detach(const void* key, void** record) {
  if (record) *record = nullptr;
  if (!key || !record || !m_Buckets) return UNKNOWNERROR;
  void** link = nullptr;
  void* found = Find(key, &link);
  if (!found) return NOTFOUND;
  *link = LinkOf(found);
  LinkOf(found) = nullptr;
  --m_Count;
  *record = found;
  return nullptr;
}

Result CHashTable::Remove(const void* key) {
  void* record = nullptr;
  if (Result r = Detach(key, &record)) return r;
  // The record is already unlinked and no longer counted, so the callback may free it.
  if (m_OnDelete) m_OnDelete(record, m_UserData);
  return nullptr;
}

void CHashTable::Clear() {
  // Without a callback the records need no visit.
  if (!m_OnDelete) {
    if (m_Count && m_Buckets) std::memset(m_Buckets, 0, std::size_t(m_BucketCount) * sizeof(void*));
    m_Count = 0;
    return;
  }
  // Every record counted sits in exactly one bucket: the scan ends once it has met them all.
  u32 left = m_Count;
  for (u32 i = 0; i < m_BucketCount && left; ++i) {
    void* record = m_Buckets[i];
    m_Buckets[i] = nullptr;
    while (record) {
      // Read the link before the callback may free the record.
      void* next = LinkOf(record);
      if (m_OnDelete) m_OnDelete(record, m_UserData);
      record = next;
      --left;
    }
  }
  m_Count = 0;
}

// ---- CHeap

Result CHeap::Init(u32 capacity, CompareFunc compare, ElementDeleteFunc onDelete) {
  // Runs before the callbacks are replaced, so that the old elements go to the old delete
  // callback.
  Destroy();
  m_Compare = compare;
  m_OnDelete = onDelete;
  if (std::size_t(capacity) + 1 > SIZE_MAX / sizeof(void*)) return ALLOCFAIL;
  m_Array = static_cast<void**>(MemAlloc((std::size_t(capacity) + 1) * sizeof(void*)));
  if (!m_Array) return ALLOCFAIL;
  m_Capacity = capacity;
  return nullptr;
}

void CHeap::Destroy() {
  if (m_Array && m_OnDelete)
    for (u32 i = 1; i <= m_Count; ++i)
      if (m_Array[i]) m_OnDelete(m_Array[i], nullptr);
  MemFree(m_Array);
  m_Array = nullptr;
  m_Capacity = m_Count = 0;
}

Result CHeap::Push(void* element) {
  if (!m_Array) return ALLOCFAIL;
  if (m_Count >= m_Capacity) return UNKNOWNERROR;
  m_Array[++m_Count] = element;
  return SiftUp(m_Count);
}

void* CHeap::Pop() {
  if (!m_Array || m_Count == 0) return nullptr;
  void* first = m_Array[1];
  // The last element fills the gap at the root, which keeps the positions contiguous, and SiftDown
  // then restores the order. With one element both positions are the same and the heap ends up
  // empty.
  m_Array[1] = m_Array[m_Count];
  m_Array[m_Count--] = nullptr;
  if (m_Count > 1) SiftDown(1, m_Count);
  return first;
}

void* CHeap::At(u32 position) const {
  return m_Array && position >= 1 && position <= m_Count ? m_Array[position] : nullptr;
}

void CHeap::EmptyAt(u32 position) {
  // The hole would reach the comparison as null, so Rebuild has to run before the next Push or
  // Pop.
  if (m_Array && position >= 1 && position <= m_Count) m_Array[position] = nullptr;
}

Result CHeap::SiftUp(u32 position) {
  if (!m_Array || position == 0 || position > m_Count) return ALLOCFAIL;
  void* element = m_Array[position];
  // Rises above a parent that compares equal: only a negative comparison stops it.
  while (position > 1 && m_Compare(m_Array[position / 2], element) >= 0) {
    m_Array[position] = m_Array[position / 2];
    position /= 2;
  }
  m_Array[position] = element;
  return nullptr;
}

Result CHeap::SiftDown(u32 position, u32 count) {
  if (!m_Array || count > m_Count || position == 0) return UNKNOWNERROR;
  if (position > count) return nullptr;
  void* element = m_Array[position];
  // The element is held aside while smaller children move up into its place. With 9, 2, 5, 3 at
  // positions 1 to 4, 2 moves to position 1, 3 moves to position 2, and 9 is finally stored at
  // position 4.
  for (;;) {
    std::size_t child = std::size_t(position) * 2;
    if (child > count) break;
    // When count is even, the last parent has only a left child, so the right one is checked for
    // existence before it is compared.
    if (child + 1 <= count && m_Compare(m_Array[child + 1], m_Array[child]) < 0) ++child;
    if (m_Compare(m_Array[child], element) >= 0) break;
    m_Array[position] = m_Array[child];
    position = u32(child);
  }
  m_Array[position] = element;
  return nullptr;
}

Result CHeap::Rebuild() {
  if (!m_Array) return ALLOCFAIL;
  u32 kept = 0;
  for (u32 i = 1; i <= m_Count; ++i)
    if (m_Array[i]) m_Array[++kept] = m_Array[i];
  for (u32 i = kept + 1; i <= m_Count; ++i) m_Array[i] = nullptr;
  m_Count = kept;
  // Position kept / 2 is the last one with a child. Going backwards ensures that both subtrees are
  // in order before their parent is sifted: 7 entries are handled as 3, 2, 1.
  for (u32 i = kept / 2; i >= 1; --i) SiftDown(i, kept);
  return nullptr;
}

Result CHeap::Grow(u32 extra) {
  if (!m_Array) return ALLOCFAIL;
  std::size_t capacity = std::size_t(m_Capacity) + extra;
  if (capacity > UINT32_MAX || capacity + 1 > SIZE_MAX / sizeof(void*)) return ALLOCFAIL;
  auto* array = static_cast<void**>(MemAlloc((capacity + 1) * sizeof(void*)));
  if (!array) return ALLOCFAIL;
  for (u32 i = 1; i <= m_Count; ++i) array[i] = m_Array[i];
  // The old array is given up only once the new one is filled, so a failed allocation above leaves
  // the heap as it was.
  MemFree(m_Array);
  m_Array = array;
  m_Capacity = u32(capacity);
  return nullptr;
}

// ---- Array algorithms

void SwapBytes(void* a, void* b, std::size_t size) {
  auto* p = static_cast<u8*>(a);
  auto* q = static_cast<u8*>(b);
  for (std::size_t i = 0; i < size; ++i) {
    u8 t = p[i];
    p[i] = q[i];
    q[i] = t;
  }
}

void BubbleSort(void* base, std::size_t elementSize, std::size_t count, CompareFunc compare) {
  auto* b = static_cast<u8*>(base);
  // Each pass carries the largest remaining element to the end, so the next pass needs one pair
  // fewer. A count of 0 is caught because count - 1 would wrap.
  for (std::size_t pairs = count ? count - 1 : 0; pairs > 0; --pairs) {
    bool swapped = false;
    for (std::size_t i = 0; i < pairs; ++i) {
      u8* p = b + i * elementSize;
      if (compare(p, p + elementSize) > 0) {
        SwapBytes(p, p + elementSize, elementSize);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

void QuickSort(void* base, std::size_t elementSize, std::size_t count, CompareFunc compare) {
  auto* b = static_cast<u8*>(base);
  // b is captured by reference, so indices follow it when the loop moves on to the right side.
  auto at = [&](std::ptrdiff_t i) { return b + std::size_t(i) * elementSize; };
  while (count > 7) {
    const auto n = std::ptrdiff_t(count);
    // For 8 7 6 5 4 3 2 1 the pivot is the 4 at index 4. Three swaps give 1 2 3 5 4 6 7 8 with j
    // at 2 and i at 3; moving the pivot to index 3 then leaves sides of 3 and 4 elements.
    std::ptrdiff_t pivot = n / 2, i = 0, j = n - 1;
    for (;;) {
      while (i < n && compare(at(i), at(pivot)) <= 0) ++i;
      while (j >= 0 && compare(at(pivot), at(j)) <= 0) --j;
      if (i >= j) break;
      SwapBytes(at(i), at(j), elementSize);
      // The pivot is known by its index only, so the index must follow when the swap moves that
      // element.
      if (pivot == i)
        pivot = j;
      else if (pivot == j)
        pivot = i;
    }
    // Now [0, j] do not compare after the pivot, [i, n) not before it, and (j, i) equal it. The
    // pivot is moved to the edge of its side so that each side is smaller than the whole.
    std::ptrdiff_t leftEnd = j + 1, rightStart = i;
    if (pivot <= j) {
      SwapBytes(at(pivot), at(j), elementSize);
      leftEnd = j;
    } else if (pivot >= i) {
      SwapBytes(at(pivot), at(i), elementSize);
      rightStart = i + 1;
    }
    const auto leftCount = std::size_t(leftEnd), rightCount = std::size_t(n - rightStart);
    // The smaller side holds at most half the elements, which bounds the recursion depth by the
    // logarithm of count.
    if (leftCount < rightCount) {
      QuickSort(b, elementSize, leftCount, compare);
      b = at(rightStart);
      count = rightCount;
    } else {
      QuickSort(at(rightStart), elementSize, rightCount, compare);
      count = leftCount;
    }
  }
  BubbleSort(b, elementSize, count, compare);
}

std::size_t BinarySearch(const void* base, std::size_t elementSize, std::size_t count,
                         CompareFunc compare, const void* key) {
  const auto* b = static_cast<const u8*>(base);
  std::size_t low = 0, high = count;
  // The answer stays within low to high. Searching 10, 20, 30 for 25 moves low to 2, then high to
  // 2, and returns 2. A result may equal count, so callers must check it before reading the
  // element.
  while (low < high) {
    std::size_t mid = low + (high - low) / 2;
    int c = compare(key, b + mid * elementSize);
    if (c == 0) return mid;
    if (c < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

// ---- Conversions

char* LongToString(s32 value, char* buffer) {
  // The longest text, -2147483648, takes 11 characters plus the terminator.
  std::snprintf(buffer, 12, "%ld", long(value));
  return buffer;
}

s32 StringToLong(const char* text) {
  if (!text) return 0;
  // isspace requires values in the unsigned char range, which a plain char above 127 may not meet.
  const auto* p = reinterpret_cast<const u8*>(text);
  while (std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // The negative side reaches one further, to 2147483648. Clamping after each digit also keeps the
  // 64-bit value from overflowing, however many digits follow.
  const KOB::s64 limit = negative ? -KOB::s64(INT32_MIN) : INT32_MAX;
  KOB::s64 value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if ((value = value * 10 + (*p - '0')) > limit) value = limit;
  return s32(negative ? -value : value);
}

}  // namespace DOKA
