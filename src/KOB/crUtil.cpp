/*
 * Stateless helpers for bit positions, path texts and hashing; both text overloads of the hash end
 * in the one over bytes, so equal bytes hash alike however they are passed.
 */
#include "KOB/crUtil.h"

#include <bit>
#include <cstring>

namespace KOB {

u32 Log2(u32 x) { return x ? u32(std::bit_width(x)) - 1 : 0; }

u32 CountTrailingZeros(u32 x) { return x ? u32(std::countr_zero(x)) : 0; }

void PathJoin(char* dst, std::size_t size, const char* folder, const char* name) {
  if (!dst || !size) return;
  if (!folder) folder = "";
  if (!name) name = "";
  std::size_t len = std::strlen(folder);
  // One byte stays reserved for the terminator. With size 8, "data" and "file.txt" give "data/fi":
  // 4 bytes, the slash, then 8 - 1 - 5 = 2 bytes of the name.
  if (len >= size) len = size - 1;
  if (dst != folder) std::memmove(dst, folder, len);
  if (len && folder[len - 1] != '/' && folder[len - 1] != '\\' && len + 1 < size) dst[len++] = '/';
  std::size_t n = std::strlen(name);
  if (n > size - 1 - len) n = size - 1 - len;
  std::memmove(dst + len, name, n);
  dst[len + n] = 0;
}

const char* FindExtension(const char* text) { return text ? std::strrchr(text, '.') : nullptr; }

const char* FindLastSlash(const char* text) { return text ? std::strrchr(text, '/') : nullptr; }

u32 SuperFastHash(const void* data, u32 length) {
  if (!data) return 0;
  const u8* p = static_cast<const u8*>(data);
  // Putting words together from single bytes makes the result independent of alignment and byte
  // order.
  auto word = [](const u8* q) { return u32(q[0]) | (u32(q[1]) << 8); };
  u32 h = length;
  for (u32 groups = length / 4; groups; --groups, p += 4) {
    h += word(p);
    h ^= (h << 16) ^ (word(p + 2) << 11);
    h += h >> 11;
  }
  // The one to three bytes left after the groups of four.
  switch (length & 3) {
    case 3:
      h += word(p);
      h ^= h << 16;
      h ^= u32(p[2]) << 18;
      h += h >> 11;
      break;
    case 2:
      h += word(p);
      h ^= h << 11;
      h += h >> 17;
      break;
    case 1:
      h += p[0];
      h ^= h << 10;
      h += h >> 1;
      break;
  }
  // Final mixing, so that the last bytes also reach the other bits.
  h ^= h << 3;
  h += h >> 5;
  h ^= h << 2;
  h += h >> 15;
  h ^= h << 10;
  return h;
}

u32 SuperFastHash(const char* text) {
  return text ? SuperFastHash(text, u32(std::strlen(text))) : 0;
}

u32 SuperFastHash(const std::string& text) { return SuperFastHash(text.data(), u32(text.size())); }

}  // namespace KOB
