/*
 * Provides the memory and string primitives of the library: thin wrappers over the C functions
 * with their own return conventions, and allocation through the current KOB allocator. MemResize
 * and ResizeArray are built on MemAlloc and MemFree, so their blocks can be passed between these
 * functions. The failure hook sits in MemAlloc and thereby reaches every allocation made here.
 */
#include "DOKA/uiMem.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "KOB/crAllocator.h"
#include "KOB/crTypes.h"

namespace DOKA {

using KOB::u32;
using KOB::u8;

namespace {

AllocFailHook g_AllocFailHook = nullptr;

// Reduces the C library's arbitrary positive or negative result to 1, 0 or -1.
int Sign(int v) { return (v > 0) - (v < 0); }
// Changes A to Z alone and ignores the locale, while Lower follows the C locale. The comparisons
// below differ in which one they use.
int FoldAscii(u8 c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
int Lower(u8 c) { return std::tolower(c); }

}  // namespace

// Returns the value, not the destination as memset does.
int MemSet(void* destination, int value, std::size_t count) {
  if (count) std::memset(destination, value, count);
  return value;
}

// Copies from low to high addresses, so overlapping blocks belong in MemMove. From address 5 with
// 10 bytes, 3 go singly up to address 8, then one word, then 3 more bytes.
void* MemCopy(void* destination, const void* source, std::size_t count) {
  auto* d = static_cast<u8*>(destination);
  const auto* s = static_cast<const u8*>(source);
  // Bytes up to a 32-bit boundary of the source, then whole words, then the tail.
  while (count && (reinterpret_cast<std::uintptr_t>(s) & 3)) {
    *d++ = *s++;
    --count;
  }
  for (; count >= 4; count -= 4, d += 4, s += 4) {
    // The destination may still be unaligned after the first loop, so the word passes through
    // memcpy and not through a pointer cast.
    u32 word;
    std::memcpy(&word, s, 4);
    std::memcpy(d, &word, 4);
  }
  while (count--) *d++ = *s++;
  return destination;
}

void* MemMove(void* destination, const void* source, std::size_t count) {
  if (count && destination != source) std::memmove(destination, source, count);
  return destination;
}

int MemCompare(const void* a, const void* b, std::size_t count) {
  return count ? Sign(std::memcmp(a, b, count)) : 0;
}

void* MemFind(const void* block, int value, std::size_t count) {
  return count ? const_cast<void*>(std::memchr(block, value, count)) : nullptr;
}

// Runs through all count bytes and does not stop at a zero, unlike StrCompareNoCaseN.
int MemCompareNoCase(const void* a, const void* b, std::size_t count) {
  const auto* p = static_cast<const u8*>(a);
  const auto* q = static_cast<const u8*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    int d = Lower(p[i]) - Lower(q[i]);
    if (d) return Sign(d);
  }
  return 0;
}

char* StrUpper(char* text) {
  for (char* p = text; *p; ++p)
    if (std::isalnum(u8(*p))) *p = char(std::toupper(u8(*p)));
  return text;
}

char* StrLower(char* text) {
  for (char* p = text; *p; ++p)
    if (std::isalnum(u8(*p))) *p = char(std::tolower(u8(*p)));
  return text;
}

std::size_t StrLength(const char* text) { return std::strlen(text); }

char* StrCopy(char* destination, const char* source) { return std::strcpy(destination, source); }

// Returns the end of the copied text, not its start. With count 5, "ab" is terminated and gives
// destination + 2; with count 3, "abcd" fills all three places without a terminator and gives
// destination + 3.
char* StrCopyN(char* destination, const char* source, std::size_t count) {
  std::size_t i = 0;
  for (; i < count && source[i]; ++i) destination[i] = source[i];
  if (i < count) destination[i] = 0;
  return destination + i;
}

char* StrAppend(char* text, const char* addition) { return std::strcat(text, addition); }

int StrCompare(const char* a, const char* b) { return Sign(std::strcmp(a, b)); }

// Returns the difference of the folded bytes, not just its sign: "a" against "C" gives -2.
int StrCompareNoCase(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const u8*>(a);
  const auto* q = reinterpret_cast<const u8*>(b);
  for (;; ++p, ++q) {
    int d = FoldAscii(*p) - FoldAscii(*q);
    if (d || !*p) return d;
  }
}

int StrCompareNoCaseN(const char* a, const char* b, std::size_t count) {
  const auto* p = reinterpret_cast<const u8*>(a);
  const auto* q = reinterpret_cast<const u8*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    int d = Lower(p[i]) - Lower(q[i]);
    // The end of the first string is enough to stop on, because at this point both bytes are
    // equal.
    if (d || !p[i]) return d;
  }
  return 0;
}

char* StrFind(const char* text, int character) {
  return const_cast<char*>(std::strchr(text, character));
}

char* StrFindLast(const char* text, int character) {
  return const_cast<char*>(std::strrchr(text, character));
}

// Counts 16-bit units, so a character stored as a surrogate pair counts as two.
std::size_t WStrLength(const char16_t* text) {
  const char16_t* p = text;
  while (*p) ++p;
  return std::size_t(p - text);
}

int WStrCompare(const char16_t* a, const char16_t* b) {
  for (; *a == *b; ++a, ++b)
    if (!*a) return 0;
  return int(*a) - int(*b);
}

char16_t* WStrFind(const char16_t* text, char16_t character) {
  for (;; ++text) {
    // Tested before the terminator, so searching for 0 finds the end of the text instead of giving
    // null.
    if (*text == character) return const_cast<char16_t*>(text);
    if (!*text) return nullptr;
  }
}

char16_t* WStrCopy(char16_t* destination, const char16_t* source) {
  char16_t* d = destination;
  while ((*d++ = *source++) != 0) {
  }
  return destination;
}

// The hook is asked first and can refuse a request by returning true. The allocator is set up on
// first use if none is current.
void* MemAlloc(std::size_t size) {
  if (g_AllocFailHook && g_AllocFailHook(size)) return nullptr;
  KOB::IAllocator* allocator = KOB::GetCurrentAllocator();
  if (!allocator) {
    KOB::InitAllocator();
    allocator = KOB::GetCurrentAllocator();
  }
  return allocator->Alloc(size);
}

// The block goes to the allocator current at this moment, which therefore has to be the one that
// supplied it.
void MemFree(void* block) {
  if (block) KOB::GetCurrentAllocator()->Free(block);
}

void SetAllocFailHook(AllocFailHook hook) { g_AllocFailHook = hook; }

// Moves the data to a new block, even when shrinking. On ALLOCFAIL the old block and the caller's
// pointer are unchanged; size 0 frees the block and clears the pointer.
Result MemResize(void*& block, std::size_t oldSize, std::size_t newSize) {
  if (newSize == 0) {
    MemFree(block);
    block = nullptr;
    return nullptr;
  }
  void* fresh = MemAlloc(newSize);
  if (!fresh) return ALLOCFAIL;
  if (block) {
    MemCopy(fresh, block, oldSize < newSize ? oldSize : newSize);
    MemFree(block);
  }
  block = fresh;
  return nullptr;
}

Result ResizeArray(void*& block, std::size_t oldCount, std::size_t newCount,
                   std::size_t granularity, std::size_t elementSize) {
  // The mask arithmetic below needs a power of two.
  if (granularity == 0 || (granularity & (granularity - 1)) || elementSize == 0) return BADPARAMS;
  if (newCount == 0) {
    MemFree(block);
    block = nullptr;
    return nullptr;
  }
  const std::size_t mask = granularity - 1;
  if (newCount > SIZE_MAX - mask) return ALLOCFAIL;
  // Rounds up to whole granules: 33 elements at granularity 32 give 64.
  const std::size_t newCapacity = (newCount + mask) & ~mask;
  const std::size_t oldGranules = oldCount / granularity + (oldCount & mask ? 1 : 0);
  // Going from 33 to 40 elements stays within two granules of 32, so the block is kept. This
  // relies on the block having been sized with the same granularity.
  if (block && oldGranules == newCapacity / granularity) return nullptr;
  if (newCapacity > SIZE_MAX / elementSize) return ALLOCFAIL;
  const std::size_t newSize = newCapacity * elementSize;
  if (!block) {
    void* fresh = MemAlloc(newSize);
    if (!fresh) return ALLOCFAIL;
    block = fresh;
    return nullptr;
  }
  // The old block holds at least oldCount elements, so that many bytes are copied.
  std::size_t oldSize = oldCount <= SIZE_MAX / elementSize ? oldCount * elementSize : newSize;
  return MemResize(block, oldSize, newSize);
}

}  // namespace DOKA
