// Small helpers of the library: bit positions, path pieces and the string hash.
#pragma once
#include <cstddef>
#include <string>

#include "KOB/crTypes.h"

namespace KOB {

// Index of the highest set bit (0 for 0 and 1).
u32 Log2(u32 x);
// Number of trailing zero bits (0 for 0).
u32 CountTrailingZeros(u32 x);

// dst (size bytes) becomes folder (unless dst is folder itself), a '/' unless folder is empty or
// ends in '/' or '\\', then name; cut to fit.
void PathJoin(char* dst, std::size_t size, const char* folder, const char* name);
// The last '.', or null (also for an empty text).
const char* FindExtension(const char* text);
// The last '/', or null.
const char* FindLastSlash(const char* text);

// Paul Hsieh's SuperFastHash over bytes (16-bit words little-endian); 0 for null data.
u32 SuperFastHash(const void* data, u32 length);
u32 SuperFastHash(const char* text);
u32 SuperFastHash(const std::string& text);

}  // namespace KOB
