// The framework's containers and algorithms over raw records and callbacks: a chained hash table
// whose records carry their own links, a binary heap of pointers, sorting and searching of arrays
// of fixed-size elements, and decimal conversions of 32-bit numbers. Allocations go through
// MemAlloc (uiMem.h).
#pragma once
#include <cstddef>

#include "DOKA/uiObject.h"
#include "KOB/crTypes.h"

namespace DOKA {

using KOB::s32;
using KOB::u32;

// Hash of a key into [0, bucket count).
using HashFunc = u32 (*)(const void* key, u32 bucketCount);
// 0 when the keys are equal.
using EqualFunc = int (*)(const void* a, const void* b);
// Receives each record the table lets go of, with the table's user data.
using RecordDeleteFunc = void (*)(void* record, void* userData);

// Records link themselves: the word at link offset inside each record points at the next record of
// the same bucket. Keys start at key offset inside each record; the hash and equality functions get
// the record's address plus that offset. The table owns its records only through the delete
// callback.
class CHashTable {
 public:
  CHashTable(u32 bucketCount, HashFunc hash, EqualFunc equal, RecordDeleteFunc onDelete,
             std::size_t linkOffset, std::size_t keyOffset);
  CHashTable(const CHashTable&) = delete;
  CHashTable& operator=(const CHashTable&) = delete;
  // Clear, then frees the buckets.
  virtual ~CHashTable();

  // Puts the record at the head of its bucket's chain (no duplicate check), so the newest of equal
  // keys is found first. UNKNOWNERROR without buckets or record.
  virtual Result Insert(void* record);
  // The first record of the key's bucket with an equal key, or null. link (optional) receives the
  // address of the link that points at the record, or at the chain's end.
  virtual void* Find(const void* key, void*** link = nullptr);
  // As Find in a given bucket; null for a bucket index out of range.
  virtual void* FindInBucket(const void* key, u32 bucket, void*** link = nullptr);
  // Unlinks the first record with an equal key and hands it out without deleting it. UNKNOWNERROR
  // without key, out record or buckets; NOTFOUND.
  virtual Result Detach(const void* key, void** record);
  // Unlinks the first record with an equal key and passes it to the delete callback.
  // UNKNOWNERROR without key or buckets; NOTFOUND.
  virtual Result Remove(const void* key);

  // Unlinks every record and passes it to the delete callback (when there is one).
  void Clear();

  void SetUserData(void* userData) { m_UserData = userData; }
  void* GetUserData() const { return m_UserData; }
  u32 GetBucketCount() const { return m_BucketCount; }
  u32 GetCount() const { return m_Count; }
  // Statistics: lookups made and chain records compared.
  u32 GetLookupCount() const { return m_Lookups; }
  u32 GetCompareCount() const { return m_Compares; }

 private:
  void*& LinkOf(void* record) const;
  const void* KeyOf(const void* record) const;
  u32 BucketOf(const void* key) const;

  u32 m_BucketCount;
  void** m_Buckets = nullptr;
  u32 m_Count = 0;
  HashFunc m_Hash;
  EqualFunc m_Equal;
  RecordDeleteFunc m_OnDelete;
  void* m_UserData = nullptr;
  std::size_t m_LinkOffset, m_KeyOffset;
  u32 m_Lookups = 0, m_Compares = 0;
};

// Negative when a comes first.
using CompareFunc = int (*)(const void* a, const void* b);
// Called as (element, null) for each element left when a heap is destroyed.
using ElementDeleteFunc = void (*)(void* element, void* userData);

// A binary min-heap of pointers under a comparison, stored at positions 1 to count. Invariant: no
// element compares after its children at 2k and 2k + 1. It never grows by itself; its owner calls
// Grow.
class CHeap {
 public:
  CHeap() = default;
  CHeap(const CHeap&) = delete;
  CHeap& operator=(const CHeap&) = delete;
  ~CHeap() { Destroy(); }

  // Allocates room for capacity pointers (a heap already made is destroyed first). ALLOCFAIL when
  // no memory is left.
  Result Init(u32 capacity, CompareFunc compare, ElementDeleteFunc onDelete);
  // Passes every element to the delete callback (when there is one) and frees the array.
  void Destroy();

  // ALLOCFAIL without array; UNKNOWNERROR when full (nothing changes).
  Result Push(void* element);
  // Removes and returns the first element; null when empty.
  void* Pop();
  // The element at a position 1 to count in storage order; null at any other position.
  void* At(u32 position) const;
  // Empties an entry (stores null) ahead of Rebuild; positions outside 1 to count are ignored.
  void EmptyAt(u32 position);

  // Moves the element up while its parent does not compare before it. ALLOCFAIL without array or
  // for a position outside 1 to count.
  Result SiftUp(u32 position);
  // Moves the element down within the first count positions, swapping with the child that compares
  // first (the right one only when it compares before the left) while that child compares before
  // it. UNKNOWNERROR without array, for count beyond the heap's count or position 0.
  Result SiftDown(u32 position, u32 count);
  // Packs the non-null entries to the front in their order and restores the heap order.
  // ALLOCFAIL without array.
  Result Rebuild();
  // Replaces the array by one of capacity + extra pointers. ALLOCFAIL without array or memory (the
  // old array stays).
  Result Grow(u32 extra);

  u32 GetCount() const { return m_Count; }
  u32 GetCapacity() const { return m_Capacity; }
  bool IsFull() const { return m_Count >= m_Capacity; }

 private:
  void** m_Array = nullptr;  // m_Capacity + 1 slots, slot 0 unused
  u32 m_Capacity = 0;
  u32 m_Count = 0;
  CompareFunc m_Compare = nullptr;
  ElementDeleteFunc m_OnDelete = nullptr;
};

// Sorts count elements of elementSize bytes in place. Stable; stops after a pass without a swap.
void BubbleSort(void* base, std::size_t elementSize, std::size_t count, CompareFunc compare);
// Partition sort for more than 7 elements, finished by BubbleSort; no extra memory, recursion only
// into the smaller side.
void QuickSort(void* base, std::size_t elementSize, std::size_t count, CompareFunc compare);
// Searches a sorted array with compare(key, element): the index of an equal element, or the index
// where the key would be inserted.
std::size_t BinarySearch(const void* base, std::size_t elementSize, std::size_t count,
                         CompareFunc compare, const void* key);
// Exchanges two memory areas byte by byte.
void SwapBytes(void* a, void* b, std::size_t size);

// Writes the value as decimal text into buffer (at least 12 bytes); returns the buffer.
char* LongToString(s32 value, char* buffer);
// Reads leading blanks, an optional sign and decimal digits; 0 without digits. Values past the
// 32-bit range are clamped to it.
s32 StringToLong(const char* text);

}  // namespace DOKA
