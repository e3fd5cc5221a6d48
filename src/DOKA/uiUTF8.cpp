/*
 * Converts between UTF-8 bytes and 16-bit units and steps through UTF-8 by characters. Counting,
 * decoding and stepping share one rule, that a byte of the form 10xxxxxx continues a character and
 * other bytes start one, so they agree on where characters begin.
 */
#include "DOKA/uiUTF8.h"

namespace DOKA {

using KOB::s32;
using KOB::u32;
using KOB::u64;
using KOB::u8;

namespace {

bool IsContinuation(u8 c) { return (c & 0xC0) == 0x80; }

// The number of leading one bits of a byte.
int LeadingOnes(u8 c) {
  // For a lead byte this is the length of its sequence: 0xE2 is 11100010 and gives 3. The bound of
  // 8 ends the loop for 0xFF.
  int k = 0;
  while (k < 8 && (c & (0x80 >> k))) ++k;
  return k;
}

}  // namespace

s32 Utf8Length(const char* text) {
  if (!text) return 0;
  s32 count = 0;
  for (const u8* p = reinterpret_cast<const u8*>(text); *p; ++p)
    if (!IsContinuation(*p)) ++count;
  return count;
}

int Utf8ToWide(char16_t* out, s32 capacity, const char* text, s32 count) {
  // An empty request succeeds before the buffer is looked at, so out may be null here.
  if (count == 0) return 1;
  if (!text) text = "";
  if (count == -1) count = Utf8Length(text) + 1;
  if (count < 0 || capacity < count || !out) return 0;
  const u8* p = reinterpret_cast<const u8*>(text);
  for (s32 i = 0; i < count; ++i) {
    // Stray continuation bytes are no characters of their own.
    while (IsContinuation(*p)) ++p;
    u8 lead = *p;
    if (lead < 0x80) {
      out[i] = lead;
      if (!lead) break;  // nothing is read past the terminator
      ++p;
      continue;
    }
    ++p;
    // Continuation bytes were skipped and ASCII is done, so k is at least 2 and the shift below is
    // not negative. For E2 82 AC, k is 3: 0x2000, then 0x80, then 0x2C combine to 0x20AC.
    int k = LeadingOnes(lead);
    // Wide enough for the longest lead byte's shift.
    u64 code = u64(lead & (0xFFu >> (k + 1 > 8 ? 8 : k + 1))) << (6 * (k - 1));
    bool complete = true;
    for (int j = k - 2; j >= 0; --j) {
      // The byte that breaks the sequence is not consumed; the next round starts with it.
      if (!IsContinuation(*p)) {
        complete = false;
        break;
      }
      code |= u64(*p++ & 0x3F) << (6 * j);
    }
    out[i] = complete ? char16_t(code & 0xFFFF) : u'\xFFFD';
  }
  return 1;
}

int WideToUtf8(char* out, s32 capacity, const char16_t* text, s32 count) {
  if (!text) text = u"";
  if (count == -1) {
    count = 0;
    while (text[count]) ++count;
    ++count;
  }
  if (count < 0 || (count > 0 && !out)) return 0;
  s32 left = capacity < 0 ? 0 : capacity;
  char* o = out;
  for (s32 i = 0; i < count; ++i) {
    u32 c = text[i];
    if (c < 0x80) {
      // Room is tested for the whole unit before its first byte is written, so a failure never
      // leaves a partial sequence.
      if (left < 1) return 0;
      *o++ = char(c);
      left -= 1;
    } else if (c < 0x800) {
      if (left < 2) return 0;
      *o++ = char(0xC0 | c >> 6);
      *o++ = char(0x80 | (c & 0x3F));
      left -= 2;
    } else {
      if (left < 3) return 0;
      *o++ = char(0xE0 | c >> 12);
      *o++ = char(0x80 | (c >> 6 & 0x3F));
      *o++ = char(0x80 | (c & 0x3F));
      left -= 3;
    }
  }
  return 1;
}

const char* Utf8Advance(const char* position, s32 n, const char* begin) {
  if (!position) return position;
  const u8* p = reinterpret_cast<const u8*>(position);
  const u8* first = reinterpret_cast<const u8*>(begin);
  for (; n > 0; --n) {
    if (!*p) break;
    ++p;
    while (IsContinuation(*p)) ++p;
  }
  for (; n < 0; ++n) {
    // Without begin nothing bounds the walk, so the caller must know that enough characters lie
    // before the position.
    if (first && p <= first) break;
    --p;
    while ((!first || p > first) && IsContinuation(*p)) --p;
  }
  return reinterpret_cast<const char*>(p);
}

}  // namespace DOKA
