/*
 * Exercises DOKA's containers and helpers on small in-memory data: a hash table that links records
 * through a field of their own, a heap of pointers, sorting and searching over raw bytes, and
 * decimal conversion. The table and the heap hold addresses of objects the tests own, so those
 * objects must stay in place while stored, and the delete callbacks count calls instead of
 * freeing. Container calls such as Insert and Push return nullptr for success or an error text,
 * hence EXPECT_EQ for success and EXPECT_STREQ for failure. The sort tests compare with the
 * standard library and use tags to follow elements whose keys are equal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DOKA/uiContainers.h"
#include "DOKA/uiMem.h"

namespace {

using namespace DOKA;

// ---- Hash table: records with the link first and the key inside.

struct Record {
  void* link;
  int value;
  char name[12];
};

// Multiplies by 31 per character and reduces to a bucket index: "ab" gives 97 * 31 + 98 = 3105,
// which is bucket 11 of 17. A bucket count of 0 would divide by zero, so a table without buckets
// must answer before hashing.
u32 HashName(const void* key, u32 buckets) {
  u32 h = 0;
  for (const char* p = static_cast<const char*>(key); *p; ++p) h = h * 31 + static_cast<unsigned char>(*p);
  return h % buckets;
}
// Follows strcmp, so 0 means the keys match; a plain true-for-equal function would make the table
// find the wrong records.
int EqualName(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}
// The records are fixture members, so nothing is freed. The value -1 marks which record was handed
// over, which the count alone cannot tell.
void CountDeleted(void* record, void* user) {
  ++*static_cast<int*>(user);
  static_cast<Record*>(record)->value = -1;
}

class HashTable : public ::testing::Test {
 protected:
  // One bucket puts every record in one chain.
  CHashTable table{1, &HashName, &EqualName, &CountDeleted, offsetof(Record, link),
                   offsetof(Record, name)};
  int deleted = 0;
  // Two records share the key "alpha". After SetUp the single chain runs from newest to oldest: c,
  // a2, b, a.
  Record a{nullptr, 1, "alpha"}, b{nullptr, 2, "beta"}, a2{nullptr, 3, "alpha"},
      c{nullptr, 4, "gamma"};
  void SetUp() override {
    table.SetUserData(&deleted);
    for (Record* r : {&a, &b, &a2, &c}) ASSERT_EQ(table.Insert(r), nullptr);
  }
};

TEST_F(HashTable, NewestEqualKeyIsFoundFirstAndRemovalUncoversTheOlder) {
  EXPECT_EQ(table.GetCount(), 4u);
  EXPECT_EQ(table.Find("alpha"), &a2);
  EXPECT_EQ(table.Find("delta"), nullptr);
  EXPECT_EQ(table.Remove("alpha"), nullptr);
  EXPECT_EQ(deleted, 1);
  // The mark is on a2, so Remove took the newer "alpha" and left the older one in the chain.
  EXPECT_EQ(a2.value, -1);
  EXPECT_EQ(table.Find("alpha"), &a);
  // Removing the chain's head (gamma, inserted last) keeps the rest reachable.
  EXPECT_EQ(table.Remove("gamma"), nullptr);
  EXPECT_EQ(table.Find("beta"), &b);
  EXPECT_EQ(table.Find("alpha"), &a);
  EXPECT_EQ(table.GetCount(), 2u);
  EXPECT_STREQ(table.Remove("gamma"), NOTFOUND);
  EXPECT_STREQ(table.Remove(nullptr), UNKNOWNERROR);
}

TEST_F(HashTable, DetachHandsOutWithoutDeletingAndLinksAllowUnlinking) {
  void* out = nullptr;
  ASSERT_EQ(table.Detach("beta", &out), nullptr);
  EXPECT_EQ(out, &b);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(table.Find("beta"), nullptr);
  EXPECT_STREQ(table.Detach("beta", &out), NOTFOUND);
  // out still held &b from the first call, so nullptr here shows that a failed Detach clears it.
  EXPECT_EQ(out, nullptr);
  EXPECT_STREQ(table.Detach(nullptr, &out), UNKNOWNERROR);
  EXPECT_STREQ(table.Detach("alpha", nullptr), UNKNOWNERROR);

  // The link address points at the link that holds the record: storing its successor unlinks it.
  void** link = nullptr;
  ASSERT_EQ(table.Find("alpha", &link), &a2);
  *link = a2.link;
  EXPECT_EQ(table.Find("alpha"), &a);
  // For a missing key the link is the chain's end.
  EXPECT_EQ(table.Find("zeta", &link), nullptr);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(*link, nullptr);
  EXPECT_EQ(table.FindInBucket("alpha", 0), &a);
  EXPECT_EQ(table.FindInBucket("alpha", 1), nullptr);  // out of range
  EXPECT_GT(table.GetLookupCount(), 0u);
  // The one chain is not empty during these lookups, so a search compares at least one key, and
  // comparisons cannot fall below lookups.
  EXPECT_GE(table.GetCompareCount(), table.GetLookupCount());
}

TEST_F(HashTable, ClearPassesEveryRecordToTheCallback) {
  table.Clear();
  EXPECT_EQ(deleted, 4);
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_EQ(table.Find("beta"), nullptr);
  // A cleared table stays usable, and a record that was in it before can be inserted again.
  EXPECT_EQ(table.Insert(&b), nullptr);
  EXPECT_EQ(table.Find("beta"), &b);
  EXPECT_STREQ(table.Insert(nullptr), UNKNOWNERROR);
}

TEST(HashTableBuckets, ManyBucketsAndATableWithoutBuckets) {
  // Sized up front because the table keeps record addresses; growing the vector later could move
  // the records and break the chains. With 200 records in 17 buckets, some chain holds at least
  // 12.
  std::vector<Record> records(200);
  CHashTable table(17, &HashName, &EqualName, nullptr, offsetof(Record, link),
                   offsetof(Record, name));
  for (int i = 0; i < 200; ++i) {
    records[i].value = i;
    std::snprintf(records[i].name, sizeof records[i].name, "k%d", i);
    ASSERT_EQ(table.Insert(&records[i]), nullptr);
  }
  for (int i = 0; i < 200; ++i) {
    auto* r = static_cast<Record*>(table.Find(records[i].name));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value, i);
  }
  table.Clear();  // no callback: the buckets are simply emptied
  EXPECT_EQ(table.Find("k5"), nullptr);

  // With no buckets there is nowhere to link a record: Insert and Remove report an error, while
  // Find just returns nullptr.
  CHashTable empty(0, &HashName, &EqualName, nullptr, 0, 4);
  Record r{nullptr, 0, "x"};
  EXPECT_STREQ(empty.Insert(&r), UNKNOWNERROR);
  EXPECT_EQ(empty.Find("x"), nullptr);
  EXPECT_STREQ(empty.Remove("x"), UNKNOWNERROR);
}

// ---- Heap of pointers to ints.

int CompareInts(const void* a, const void* b) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  // Yields -1, 0 or 1 without the overflow that x - y could hit for operands far apart.
  return (x > y) - (x < y);
}
// Counts in a global because the callback ignores both arguments; a test must reset it before the
// calls it wants to count.
int g_HeapDeleted = 0;
void CountHeapDelete(void*, void*) { ++g_HeapDeleted; }

TEST(Heap, PopsInOrderAndReportsFullAndEmpty) {
  std::vector<int> values(100);
  std::mt19937 rng(7);
  // 100 values from 0 to 49 are bound to contain duplicates, so equal ranks are popped too.
  for (int& v : values) v = int(rng() % 50);
  CHeap heap;
  ASSERT_EQ(heap.Init(100, &CompareInts, nullptr), nullptr);
  for (int& v : values) ASSERT_EQ(heap.Push(&v), nullptr);
  int extra = 0;
  EXPECT_STREQ(heap.Push(&extra), UNKNOWNERROR);
  EXPECT_EQ(heap.GetCount(), 100u);
  std::vector<int> popped;
  while (void* p = heap.Pop()) popped.push_back(*static_cast<int*>(p));
  // Sorted only once the heap is empty: the heap points into this vector, and sorting earlier
  // would change the values beneath its pointers.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(popped, values);
  EXPECT_EQ(heap.Pop(), nullptr);
}

TEST(Heap, EqualElementRisesAbovePartner) {
  int first = 1, second = 1;
  CHeap heap;
  ASSERT_EQ(heap.Init(2, &CompareInts, nullptr), nullptr);
  heap.Push(&first);
  heap.Push(&second);
  // Equal rank keeps no push order: the later one rose above the earlier.
  EXPECT_EQ(heap.Pop(), &second);
  EXPECT_EQ(heap.Pop(), &first);
}

TEST(Heap, RebuildAfterEmptyingEntries) {
  int v[6] = {4, 1, 6, 2, 5, 3};
  CHeap heap;
  ASSERT_EQ(heap.Init(6, &CompareInts, nullptr), nullptr);
  for (int& x : v) heap.Push(&x);
  // Entries are numbered from 1, and which value sits at 2 or 5 depends on how the pushes sifted,
  // so both are read before they are emptied.
  const int gone2 = *static_cast<int*>(heap.At(2)), gone5 = *static_cast<int*>(heap.At(5));
  heap.EmptyAt(2);
  heap.EmptyAt(5);
  ASSERT_EQ(heap.Rebuild(), nullptr);
  EXPECT_EQ(heap.GetCount(), 4u);
  std::vector<int> left;
  for (int x : v)
    if (x != gone2 && x != gone5) left.push_back(x);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(*static_cast<int*>(heap.At(1)), left[0]);
  std::vector<int> popped;
  while (void* p = heap.Pop()) popped.push_back(*static_cast<int*>(p));
  EXPECT_EQ(popped, left);
}

TEST(Heap, GrowKeepsEntriesAndErrorsLeaveTheHeapAlone) {
  int v[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  CHeap heap;
  EXPECT_STREQ(heap.Push(&v[0]), ALLOCFAIL);  // not initialised
  EXPECT_STREQ(heap.Grow(4), ALLOCFAIL);
  EXPECT_STREQ(heap.Rebuild(), ALLOCFAIL);
  ASSERT_EQ(heap.Init(4, &CompareInts, &CountHeapDelete), nullptr);
  for (int i = 0; i < 4; ++i) heap.Push(&v[i]);
  // Four entries are stored, so 5 lies past the end and 0 before the start; the calls must refuse
  // both without touching the heap.
  EXPECT_STREQ(heap.SiftUp(5), ALLOCFAIL);
  EXPECT_STREQ(heap.SiftUp(0), ALLOCFAIL);
  EXPECT_STREQ(heap.SiftDown(1, 5), UNKNOWNERROR);
  EXPECT_EQ(heap.At(0), nullptr);
  EXPECT_EQ(heap.At(5), nullptr);

  // Makes allocations fail so that Grow has to give up. The hook must be cleared before the next
  // Grow, which is meant to succeed.
  SetAllocFailHook([](std::size_t) { return true; });
  EXPECT_STREQ(heap.Grow(4), ALLOCFAIL);
  SetAllocFailHook(nullptr);
  EXPECT_EQ(heap.GetCapacity(), 4u);
  // The argument is the number of slots to add, not the new size: 4 + 4 = 8.
  ASSERT_EQ(heap.Grow(4), nullptr);
  EXPECT_EQ(heap.GetCapacity(), 8u);
  for (int i = 4; i < 8; ++i) ASSERT_EQ(heap.Push(&v[i]), nullptr);
  EXPECT_EQ(*static_cast<int*>(heap.Pop()), 1);

  g_HeapDeleted = 0;
  heap.Destroy();
  // Eight pushes less one Pop leave 7 entries for Destroy to pass to the callback; the popped one
  // belongs to the caller.
  EXPECT_EQ(g_HeapDeleted, 7);
  EXPECT_EQ(heap.GetCount(), 0u);
}

// ---- Sorting and searching: 12-byte elements, sorted by key, tagged with their start position.

struct Item {
  // Sorting looks at key alone, so tag shows where an element began, and pad brings the size to 12
  // bytes.
  int key, tag, pad;
};
int CompareItems(const void* a, const void* b) {
  int x = static_cast<const Item*>(a)->key, y = static_cast<const Item*>(b)->key;
  return (x > y) - (x < y);
}

std::vector<Item> MakeItems(const std::vector<int>& keys) {
  std::vector<Item> items;
  for (int i = 0; i < int(keys.size()); ++i) items.push_back({keys[i], i, 0});
  return items;
}
std::vector<int> Keys(const std::vector<Item>& items) {
  std::vector<int> keys;
  for (const Item& it : items) keys.push_back(it.key);
  return keys;
}
std::vector<int> Tags(const std::vector<Item>& items) {
  std::vector<int> tags;
  for (const Item& it : items) tags.push_back(it.tag);
  return tags;
}

TEST(ArraySort, BothSortsOrderEveryShape) {
  std::mt19937 rng(11);
  std::vector<std::vector<int>> shapes = {{}, {5}, {2, 1}, {3, 3, 1, 2, 1, 3, 2}};
  for (int n : {8, 9, 31, 100, 1000}) {
    std::vector<int> random(n), sorted(n), reversed(n), equal(n, 4), fewKeys(n), organ(n);
    for (int i = 0; i < n; ++i) {
      random[i] = int(rng() % 1000);
      sorted[i] = i;
      reversed[i] = n - i;
      fewKeys[i] = int(rng() % 3);
      // Rises and then falls: for n = 9 the keys are 0 1 2 3 5 4 3 2 1.
      organ[i] = i < n / 2 ? i : n - i;
    }
    // The largest key in the middle, where the pivot is taken.
    std::vector<int> maxMiddle = random;
    // 5000 is above the random keys, which stay below 1000, so it is the single largest.
    maxMiddle[n / 2] = 5000;
    for (auto* shape : {&random, &sorted, &reversed, &equal, &fewKeys, &organ, &maxMiddle})
      shapes.push_back(*shape);
  }
  for (const auto& keys : shapes) {
    std::vector<Item> expected = MakeItems(keys);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Item& x, const Item& y) { return x.key < y.key; });
    std::vector<Item> quick = MakeItems(keys), bubble = MakeItems(keys);
    QuickSort(quick.data(), sizeof(Item), quick.size(), &CompareItems);
    BubbleSort(bubble.data(), sizeof(Item), bubble.size(), &CompareItems);
    EXPECT_EQ(Keys(quick), Keys(expected)) << keys.size();
    // Quick sort may reorder equal keys, so its tags are sorted first; they must then be 0 to n -
    // 1 with none missing or repeated.
    std::vector<int> tags = Tags(quick);
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, Tags(MakeItems(keys))) << "elements lost or doubled";
    EXPECT_EQ(Tags(bubble), Tags(expected)) << "bubble sort is stable";
  }
}

TEST(ArraySort, SmallAndEqualQuickSortsKeepTheirOrder) {
  // 8 equal elements stay where they are.
  std::vector<Item> equal = MakeItems(std::vector<int>(8, 1));
  QuickSort(equal.data(), sizeof(Item), equal.size(), &CompareItems);
  EXPECT_EQ(Tags(equal), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // 7 elements are a bubble sort, which is stable.
  std::vector<Item> seven = MakeItems({2, 1, 2, 1, 2, 1, 0});
  QuickSort(seven.data(), sizeof(Item), seven.size(), &CompareItems);
  // The 0 came from position 6, the 1s from 1, 3, 5 and the 2s from 0, 2, 4, with each group still
  // in its starting order.
  EXPECT_EQ(Tags(seven), (std::vector<int>{6, 1, 3, 5, 0, 2, 4}));

  char x[] = "abc", y[] = "xyz";
  // Three bytes leave both terminators where they are, so the strings stay readable.
  SwapBytes(x, y, 3);
  EXPECT_STREQ(x, "xyz");
  EXPECT_STREQ(y, "abc");
}

TEST(ArraySearch, BinarySearchFindsOrGivesTheInsertionPoint) {
  const std::vector<Item> items = MakeItems({10, 20, 30, 40});
  struct Case {
    int key;
    std::size_t index;
  };
  // Key 25 gives 2, the place before 30, and 45 gives 4, the element count. Keys 5 and 10 both
  // give 0, so a caller must check the element at the index to know whether it matched.
  for (const Case c : {Case{5, 0}, Case{10, 0}, Case{25, 2}, Case{30, 2}, Case{40, 3},
                       Case{45, 4}}) {
    Item key{c.key, 0, 0};
    EXPECT_EQ(BinarySearch(items.data(), sizeof(Item), items.size(), &CompareItems, &key),
              c.index)
        << c.key;
  }
  Item key{1, 0, 0};
  EXPECT_EQ(BinarySearch(items.data(), sizeof(Item), 0, &CompareItems, &key), 0u);
}

TEST(Conversions, DecimalTextBothWays) {
  struct Case {
    const char* text;
    s32 value;
  };
  // Leading blanks and one sign are accepted, reading stops at the first non-digit, text without
  // digits gives 0, and values out of range stop at the nearest limit.
  const Case cases[] = {{"12px", 12},         {"  -7", -7},        {"\t+3", 3},
                        {"abc", 0},           {"", 0},             {"-", 0},
                        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
                        {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(StringToLong(c.text), c.value) << c.text;
  EXPECT_EQ(StringToLong(nullptr), 0);

  // Exactly enough for INT32_MIN: a sign, 10 digits and the terminator.
  char buf[12];
  for (s32 v : {-5, 0, 123, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(LongToString(v, buf), buf);
    EXPECT_EQ(std::string(buf), std::to_string(v));
  }
}

}  // namespace
