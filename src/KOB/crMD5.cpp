/*
 * Computes the MD5 digest of a memory range or a block. Each constructor feeds a Context through
 * Update, closes it with Final and then derives the text form with SetText. Context works on
 * 64-byte chunks and buffers what does not fill one until more arrives. It serves one digest only,
 * since Final runs the padding through the same state.
 */
#include "KOB/crMD5.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace KOB {

namespace {

// The running state of one digest: RFC 1321, section 3.
class Context {
 public:
  void Update(const u8* data, std::size_t n) {
    m_Length += n;
    if (m_Fill) {
      // Tops up a partly filled buffer first: with 10 bytes waiting and 100 arriving, 54 complete
      // the chunk and 46 are buffered at the end.
      std::size_t take = std::min(n, sizeof m_Buffer - m_Fill);
      std::memcpy(m_Buffer + m_Fill, data, take);
      m_Fill += take;
      data += take;
      n -= take;
      if (m_Fill < sizeof m_Buffer) return;
      Transform(m_Buffer);
      m_Fill = 0;
    }
    for (; n >= 64; data += 64, n -= 64) Transform(data);
    std::memcpy(m_Buffer, data, n);
    m_Fill = n;
  }

  void Final(u8 digest[16]) {
    // Taken before the padding, because Update adds the padding to m_Length too.
    u64 bits = m_Length * 8;
    static const u8 kPad[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes: 3 buffered bytes get 53,
    // and 60 get 60. At least one byte is added, at most 64, the size of kPad.
    std::size_t padLength = m_Fill < 56 ? 56 - m_Fill : 120 - m_Fill;
    Update(kPad, padLength);
    u8 lengthBytes[8];
    for (int i = 0; i < 8; ++i) lengthBytes[i] = u8(bits >> (8 * i));
    Update(lengthBytes, 8);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 4; ++k) digest[4 * i + k] = u8(m_State[i] >> (8 * k));
  }

 private:
  static u32 Rotate(u32 x, int s) { return (x << s) | (x >> (32 - s)); }

  void Transform(const u8* block) {
    static const u32 kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391};
    static const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23},
                                     {6, 10, 15, 21}};
    u32 x[16];
    // Assembled byte by byte as little-endian, so the host's byte order does not matter.
    for (int i = 0; i < 16; ++i)
      x[i] = u32(block[4 * i]) | u32(block[4 * i + 1]) << 8 | u32(block[4 * i + 2]) << 16 |
             u32(block[4 * i + 3]) << 24;
    u32 a = m_State[0], b = m_State[1], c = m_State[2], d = m_State[3];
    for (int i = 0; i < 64; ++i) {
      int round = i / 16;
      u32 f;
      int g;
      switch (round) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
      }
      // The old d must be saved, as a is still needed to compute the new b.
      u32 t = d;
      d = c;
      c = b;
      b = b + Rotate(a + f + kSine[i] + x[g], kShift[round][i % 4]);
      a = t;
    }
    m_State[0] += a;
    m_State[1] += b;
    m_State[2] += c;
    m_State[3] += d;
  }

  u32 m_State[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  u64 m_Length = 0;
  u8 m_Buffer[64];
  std::size_t m_Fill = 0;
};

}  // namespace

MD5::MD5(const void* begin, const void* end) {
  Context context;
  const u8* b = static_cast<const u8*>(begin);
  context.Update(b, std::size_t(static_cast<const u8*>(end) - b));
  context.Final(m_Digest);
  SetText();
}

MD5::MD5(RCPtr<IBlock> block) {
  Context context;
  u32 size = block->GetSize();
  // An empty block gives an empty buffer and skips the loop, so the digest is that of no data.
  std::vector<u8> buffer(std::min<u32>(size, 1u << 20));  // bounded, however large the block
  for (u32 offset = 0; offset < size;) {
    u32 n = std::min<u32>(u32(buffer.size()), size - offset);
    block->Read(offset, buffer.data(), n);
    context.Update(buffer.data(), n);
    offset += n;
  }
  context.Final(m_Digest);
  SetText();
}

bool MD5::operator==(const MD5& o) const { return std::memcmp(m_Digest, o.m_Digest, 16) == 0; }

// Bytewise order, which is also the order of the hex texts.
bool MD5::operator<(const MD5& o) const { return std::memcmp(m_Digest, o.m_Digest, 16) < 0; }

void MD5::SetText() {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    m_Text[2 * i] = kHex[m_Digest[i] >> 4];
    m_Text[2 * i + 1] = kHex[m_Digest[i] & 15];
  }
  m_Text[32] = 0;
}

}  // namespace KOB
