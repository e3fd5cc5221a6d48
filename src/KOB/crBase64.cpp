/*
 * Converts bytes to Base64 text and back. Encode turns each three bytes into four characters and
 * breaks the text into lines; Decode collects four digits into a 24-bit group, skips characters
 * outside the alphabet and returns the full decoded size even if the buffer is too small.
 * DecodeToBlock relies on that: a first pass without a buffer measures, a second one fills.
 */
#include "KOB/crBase64.h"

#include "KOB/blkMemBlock.h"

namespace KOB::Base64 {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Encode(const void* data, u32 length, bool lineBreakBackslash) {
  const u8* in = static_cast<const u8*>(data);
  std::string out;
  out.reserve(std::size_t(length) / 3 * 4 + std::size_t(length) / 38 + 8);
  auto put = [&](char c) {
    out += c;
    // The size includes earlier breaks, so the first line has 76 characters and later full ones
    // 75, or 74 with the backslash.
    if (out.size() % 76 == 0) out += lineBreakBackslash ? "\\\n" : "\n";
  };
  for (u32 i = 0; i < length; i += 3) {
    u32 left = length - i;
    u32 v = u32(in[i]) << 16;
    if (left > 1) v |= u32(in[i + 1]) << 8;
    if (left > 2) v |= in[i + 2];
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(left > 1 ? kAlphabet[(v >> 6) & 63] : '=');
    put(left > 2 ? kAlphabet[v & 63] : '=');
  }
  return out;
}

u32 Decode(const char* text, void* buffer, u32 size) {
  u8* outp = static_cast<u8*>(buffer);
  u64 counted = 0, padding = 0;
  u32 stored = 0;
  u32 group = 0;
  int digits = 0, alphabet = 0;
  auto emit = [&](int bytes) {
    for (int k = 0; k < bytes; ++k) {
      if (outp && stored < size) outp[stored++] = u8(group >> (16 - 8 * k));
      ++counted;
    }
  };
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
    int v;
    if (*p == '=') {
      // Padding acts as a zero digit and is deducted at the end: "QQ==" emits three bytes, counts
      // two of padding and returns 1.
      v = 0;
      ++padding;
    } else {
      v = DigitValue(*p);
      if (v < 0) continue;
      ++alphabet;
    }
    group |= u32(v) << (18 - 6 * digits);
    if (++digits == 4) {
      if (alphabet) emit(3);
      group = 0;
      digits = alphabet = 0;
    }
  }
  // An unpadded last group: two digits hold one byte, three hold two.
  if (alphabet && digits >= 2) emit(digits - 1);
  return counted > padding ? u32(counted - padding) : 0;
}

RCPtr<IBlock> DecodeToBlock(const char* text) {
  RCPtr<IBlock> block = CreateMemBlock(256);
  u32 n = Decode(text, nullptr, 0);
  if (n) {
    std::string bytes(n, '\0');
    Decode(text, bytes.data(), n);
    block->SetSize(n);
    block->Write(0, bytes.data(), n);
  }
  return block;
}

}  // namespace KOB::Base64
