// The framework's byte, string and wide-string routines and the resizing of heap blocks. Every
// block comes from and goes back to the current allocator of the system library.
#pragma once
#include <cstddef>

#include "DOKA/uiObject.h"

namespace DOKA {

// Fills count bytes with the value; returns the value.
int MemSet(void* destination, int value, std::size_t count);
// Copies count bytes between blocks that do not overlap; returns the destination.
void* MemCopy(void* destination, const void* source, std::size_t count);
// Copies count bytes, correct for overlapping blocks; returns the destination.
void* MemMove(void* destination, const void* source, std::size_t count);
// -1, 0 or 1 by the first differing byte, compared unsigned.
int MemCompare(const void* a, const void* b, std::size_t count);
// The first byte equal to the value within count bytes, or null.
void* MemFind(const void* block, int value, std::size_t count);
// As MemCompare after lowering both bytes (A to Z only); exactly count bytes, terminators included.
int MemCompareNoCase(const void* a, const void* b, std::size_t count);

// Upper- or lower-cases every alphanumeric byte in place; return the text.
char* StrUpper(char* text);
char* StrLower(char* text);
std::size_t StrLength(const char* text);
// Copies with the terminator; returns the destination.
char* StrCopy(char* destination, const char* source);
// Copies at most count bytes; the terminator is written only when the source ended before count
// bytes were copied. Returns the position after the last copied byte.
char* StrCopyN(char* destination, const char* source, std::size_t count);
// Appends the addition with its terminator; returns the text.
char* StrAppend(char* text, const char* addition);
// -1, 0 or 1, bytes compared unsigned.
int StrCompare(const char* a, const char* b);
// Negative, 0 or positive; only A to Z are folded (to lower case), everything else compares as it
// is, unsigned. A text that ends first is smaller.
int StrCompareNoCase(const char* a, const char* b);
// Negative, 0 or positive over at most count bytes, both lowered; stops at a terminator.
int StrCompareNoCaseN(const char* a, const char* b, std::size_t count);
// The first or last occurrence of the character, or null.
char* StrFind(const char* text, int character);
char* StrFindLast(const char* text, int character);

std::size_t WStrLength(const char16_t* text);
// The difference of the first differing units (as unsigned 16-bit values), 0 when equal.
int WStrCompare(const char16_t* a, const char16_t* b);
char16_t* WStrFind(const char16_t* text, char16_t character);
// Copies with the terminator; returns the destination.
char16_t* WStrCopy(char16_t* destination, const char16_t* source);

// A block of the current allocator, or null when memory runs out. Every allocation of the
// framework's containers and message queue goes through here.
void* MemAlloc(std::size_t size);
// Returns a block to the current allocator; null is ignored.
void MemFree(void* block);

// In/out block: on success it holds the new block (null after a resize to 0). New size 0 frees
// the block. Otherwise a block of the new size receives min(old, new) bytes and the old block is
// freed. ALLOCFAIL when no memory is left: the block and its contents stay as they were.
Result MemResize(void*& block, std::size_t oldSize, std::size_t newSize);

// Resizes an array whose capacity is kept in whole granules (granularity: a power of two). In/out
// block as for MemResize. New count 0 frees the block. When both counts round up to the same number
// of granules the block stays; otherwise it is resized (or allocated, when there was none) to
// round-up(new count) elements. BADPARAMS for a granularity that is not a power of two or an element
// size of 0; ALLOCFAIL when no memory is left or the size does not fit, the block unchanged.
Result ResizeArray(void*& block, std::size_t oldCount, std::size_t newCount,
                   std::size_t granularity, std::size_t elementSize);

// Test hook: while set, MemAlloc asks it first and fails when it answers true.
using AllocFailHook = bool (*)(std::size_t size);
void SetAllocFailHook(AllocFailHook hook);

}  // namespace DOKA
