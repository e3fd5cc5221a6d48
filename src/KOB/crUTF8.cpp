/*
 * Converts text between UTF-8 and 16-bit units and steps through UTF-8 by character. Counting,
 * stepping and decoding rest on the same test, that a byte of the form 10xxxxxx continues a
 * character and any other byte starts one, so they agree on where characters lie. Both converters
 * treat the terminator as one more unit, check the space before they write, and return right after
 * it.
 */
#include "KOB/crUTF8.h"

namespace KOB::UTF8 {

namespace {
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t Length(const char* text) {
  std::size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (!IsContinuation(*p)) ++n;
  return n;
}

const char* Advance(const char*& p, int n, const char* begin) {
  for (; n > 0 && *p; --n) {
    ++p;
    while (IsContinuation(static_cast<unsigned char>(*p))) ++p;
  }
  for (; n < 0 && p != begin; ++n) {
    --p;
    while (p != begin && IsContinuation(static_cast<unsigned char>(*p))) --p;
  }
  return p;
}

// Steps a const copy and applies the distance to p, so both overloads move alike.
char* Advance(char*& p, int n, const char* begin) {
  const char* q = p;
  Advance(q, n, begin);
  p += q - p;
  return p;
}

void ToUTF16(const char* text, char16_t* out, char16_t* outEnd) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (;;) {
    unsigned char lead = *p;
    char16_t unit;
    if (lead == 0) {
      unit = 0;
    } else if (lead < 0x80) {
      unit = lead;
      ++p;
    } else if (IsContinuation(lead)) {
      ++p;  // not a character of its own
      continue;
    } else {
      // The sequence's length by its lead byte: 0xC0 to 0xDF 2, 0xE0 to 0xEF 3, 0xF0 to 0xF7 4; 0
      // marks a byte that cannot lead.
      int d = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      ++p;
      if (d == 0) {
        unit = 0xFFFD;
      } else {
        // The mask keeps the lead's payload bits. E2 82 AC: d is 3, 0xE2 & 0x0F is 2, then 0x82,
        // then 0x20AC.
        u32 value = lead & (0x7F >> d);
        int got = 1;
        // A byte that breaks the sequence, the terminator included, is not consumed; the outer
        // loop decodes it next.
        for (; got < d && IsContinuation(*p); ++got, ++p) value = (value << 6) | (*p & 0x3F);
        unit = got < d || value > 0xFFFF ? 0xFFFD : char16_t(value);
      }
    }
    if (out >= outEnd) KOB_THROW(ExBufferOverflow);
    *out++ = unit;
    if (unit == 0) return;
  }
}

std::size_t FromUTF16(const char16_t* text, char* out, char* outEnd) {
  char* start = out;
  for (const char16_t* p = text;; ++p) {
    u32 c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    char bytes[4];
    int n;
    if (c < 0x80) {
      bytes[0] = char(c);
      n = 1;
    } else if (c < 0x800) {
      bytes[0] = char(0xC0 | (c >> 6));
      bytes[1] = char(0x80 | (c & 0x3F));
      n = 2;
    } else if (c < 0x10000) {
      bytes[0] = char(0xE0 | (c >> 12));
      bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = char(0x80 | (c & 0x3F));
      n = 3;
    } else {
      bytes[0] = char(0xF0 | (c >> 18));
      bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
      bytes[3] = char(0x80 | (c & 0x3F));
      n = 4;
    }
    if (outEnd - out < n) KOB_THROW(ExBufferOverflow);
    for (int i = 0; i < n; ++i) *out++ = bytes[i];
    if (c == 0) return std::size_t(out - start);
  }
}

std::string FromUTF16String(const char16_t* text) {
  std::size_t units = 0;
  while (text[units]) ++units;
  // Four bytes a unit, terminator included, is more than any unit needs, so this call cannot
  // overflow.
  std::string out((units + 1) * 4, '\0');
  std::size_t n = FromUTF16(text, out.data(), out.data() + out.size());
  out.resize(n - 1);
  return out;
}

}  // namespace KOB::UTF8
