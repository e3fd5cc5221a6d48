#include "KOB/blkLZIS.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "KOB/blkBits.h"

namespace KOB::LZIS {

namespace {

constexpr u32 kLitLenSymbols = 286;
constexpr u32 kDistSymbols = 60;
constexpr u32 kEndSymbol = 285;
constexpr u32 kMaxMatch = 258;
constexpr u32 kWindow = 32768;
// A length field is at most 5 bits wide.
constexpr u32 kMaxCodeLength = 31;

constexpr u16 kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr u8 kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr u16 kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr u8 kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// ---- bit input: bits past the end read as zero but never count as data ----

class BitReader {
 public:
  BitReader(const u8* source, u32 n) : m_In(source), m_Size(n) { Refill(); }
  u32 Peek(u32 count) const { return count ? u32(m_Buf >> (64 - count)) : 0; }
  // False when fewer than count bits of input are left.
  // Skip reads only buffered bits: callers Refill first and skip at most 56 bits between refills.
  bool Skip(u32 count) {
    if (count > m_Count) return false;
    m_Buf <<= count;
    m_Count -= count;
    return true;
  }
  bool Get(u32 count, u32& value) {
    value = Peek(count);
    return Skip(count);
  }
  u32 Available() const { return m_Count; }
  u64 Consumed() const { return u64(m_Pos) * 8 - m_Count; }

  // Keeps at least 56 bits buffered while the input lasts. The wide load may place bits of the
  // next byte below m_Count; they are the stream's own bits, so a later load ORs in the same.
  void Refill() {
    if (m_Pos + 8 <= m_Size) {
      u64 w;
      std::memcpy(&w, m_In + m_Pos, 8);
      if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
      m_Buf |= w >> m_Count;
      m_Pos += (63 - m_Count) >> 3;
      m_Count |= 56;
      return;
    }
    while (m_Count <= 56 && m_Pos < m_Size) {
      m_Buf |= u64(m_In[m_Pos++]) << (56 - m_Count);
      m_Count += 8;
    }
  }

 private:
  const u8* m_In;
  u32 m_Size;
  u32 m_Pos = 0;
  u64 m_Buf = 0;
  u32 m_Count = 0;
};

// ---- canonical codes ----

// Assigns canonical codes; false unless the final running value is 0 or a power of two and no
// length is over-subscribed (more codes than its bit count can hold).
bool AssignCodes(const u8* lengths, u32 count, u32* codes) {
  u32 counts[kMaxCodeLength + 1] = {};
  u32 maxLen = 0;
  for (u32 i = 0; i < count; ++i) {
    ++counts[lengths[i]];
    maxLen = std::max<u32>(maxLen, lengths[i]);
  }
  u64 code = 0;
  u32 next[kMaxCodeLength + 1] = {};
  for (u32 len = 1; len <= maxLen; ++len) {
    code <<= 1;
    next[len] = u32(code);
    code += counts[len];
    if (code > (u64(1) << len)) return false;
  }
  for (u32 s = 0; s < count; ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return (code & (code - 1)) == 0;
}

// What a decoded code stands for, above its 5-bit length. Literal/length symbols: the symbol in
// bits 5-13, for a length symbol its extra-bit count in bits 14-17 and base length from bit 18.
// Distance symbols: the count of extra bits that follow in bits 5-8, the distance with those bits
// zero from bit 9 (the symbol's low bit included).
struct Payloads {
  u32 lit[kLitLenSymbols];
  u32 dist[kDistSymbols];
};
constexpr Payloads MakePayloads() {
  Payloads p{};
  for (u32 s = 0; s < kLitLenSymbols; ++s) {
    p.lit[s] = s << 5;
    if (s >= 256 && s < kEndSymbol)
      p.lit[s] |= u32(kLengthExtra[s - 256]) << 14 | u32(kLengthBase[s - 256]) << 18;
  }
  for (u32 s = 0; s < kDistSymbols; ++s) {
    const u32 g = s >> 1, extra = kDistExtra[g] ? kDistExtra[g] - 1 : 0;
    p.dist[s] = extra << 5 | (kDistBase[g] + (s & 1)) << 9;
  }
  return p;
}
constexpr Payloads kPayloads = MakePayloads();

// Table decoder: codes of up to FastBits bits in one look-up, longer ones by the canonical
// first-code walk. Decoding gives the symbol's payload with the code length in bits 0-4.
template <u32 FastBits>
class Decoder {
 public:
  bool Build(const u8* lengths, u32 count, const u32* payload) {
    u32 codes[kLitLenSymbols];
    if (!AssignCodes(lengths, count, codes)) return false;
    m_Payload = payload;
    std::memset(m_Fast, 0, sizeof m_Fast);
    std::memset(m_Counts, 0, sizeof m_Counts);
    m_MaxLen = 0;
    for (u32 s = 0; s < count; ++s) {
      const u32 len = lengths[s];
      if (!len) continue;
      ++m_Counts[len];
      m_MaxLen = std::max(m_MaxLen, len);
      if (len <= FastBits) {
        const u32 first = codes[s] << (FastBits - len), n = 1u << (FastBits - len);
        const u32 e = payload[s] | len;
        for (u32 i = 0; i < n && first + i < (1u << FastBits); ++i) m_Fast[first + i] = e;
      }
    }
    // Symbols ordered by code length, then by value.
    u32 start[kMaxCodeLength + 2] = {};
    for (u32 len = 1; len <= kMaxCodeLength; ++len) start[len + 1] = start[len] + m_Counts[len];
    for (u32 s = 0; s < count; ++s)
      if (lengths[s]) m_Sorted[start[lengths[s]]++] = u16(s);
    return true;
  }

  // False for a code that is not in the table or runs past the input. Reads at most 31
  // buffered bits.
  bool Decode(BitReader& in, u32& entry) const {
    const u32 e = m_Fast[in.Peek(FastBits)];
    if (e) [[likely]] {
      entry = e;
      return in.Skip(e & 31);
    }
    if (m_MaxLen <= FastBits) return false;
    const u32 bits = in.Peek(m_MaxLen);
    u32 first = 0, index = 0;
    for (u32 len = 1; len <= m_MaxLen; ++len) {
      const u32 code = bits >> (m_MaxLen - len);
      if (code - first < m_Counts[len]) {
        entry = m_Payload[m_Sorted[index + code - first]] | len;
        return in.Skip(len);
      }
      index += m_Counts[len];
      first = (first + m_Counts[len]) << 1;
    }
    return false;
  }

 private:
  u32 m_Fast[1u << FastBits];  // payload | length; 0 = not a short code
  u16 m_Counts[kMaxCodeLength + 1];
  u16 m_Sorted[kLitLenSymbols];
  const u32* m_Payload = nullptr;
  u32 m_MaxLen = 0;
};

bool ReadLengths(BitReader& in, u8* lengths, u32 count) {
  u32 width;
  in.Refill();
  if (!in.Get(2, width)) return false;
  width += 2;
  for (u32 i = 0; i < count; ++i) {
    u32 v;
    if (in.Available() < width) in.Refill();
    if (!in.Get(width, v)) return false;
    lengths[i] = u8(v);
  }
  return true;
}

// Huffman code lengths by repeated merging of the two rarest entries, each merged entry placed
// before every entry of strictly smaller frequency.
void BuildLengths(const u32* freq, u32 count, u8* lengths) {
  std::memset(lengths, 0, count);
  std::vector<u64> f(freq, freq + count);
  while (true) {
    // The symbols in use, by falling frequency, ties by value.
    std::vector<u16> order;
    for (u32 i = 0; i < count; ++i)
      if (f[i]) order.push_back(u16(i));
    std::stable_sort(order.begin(), order.end(), [&](u16 a, u16 b) { return f[a] > f[b]; });
    u32 used = u32(order.size());
    if (used == 0) return;
    std::vector<u64> work(f);
    if (used == 1) {
      // One symbol alone still gets a one-bit code, paired with the lowest unused symbol.
      u16 spare = 0;
      while (f[spare]) ++spare;
      order.push_back(spare);
      work[order[used++]] = 1;
    }

    struct Entry {
      u64 freq;
      s32 head, tail;
    };
    std::vector<Entry> list;
    std::vector<s32> next(count, -1);
    for (u32 i = 0; i < used; ++i) list.push_back({work[order[i]], order[i], order[i]});
    std::memset(lengths, 0, count);
    while (list.size() > 1) {
      Entry b = list.back();
      list.pop_back();
      Entry a = list.back();
      list.pop_back();
      for (s32 s = a.head; s >= 0; s = next[s]) ++lengths[s];
      for (s32 s = b.head; s >= 0; s = next[s]) ++lengths[s];
      next[a.tail] = b.head;
      Entry merged{a.freq + b.freq, a.head, b.tail};
      size_t k = list.size();
      while (k > 0 && list[k - 1].freq < merged.freq) --k;
      list.insert(list.begin() + k, merged);
    }
    u32 maxLen = 0;
    for (u32 i = 0; i < count; ++i) maxLen = std::max<u32>(maxLen, lengths[i]);
    if (maxLen <= kMaxCodeLength) return;
    // Too deep for the 5-bit length field: flatten the frequencies and build again.
    for (u64& v : f)
      if (v) v = (v + 1) / 2;
  }
}

u32 LengthWidth(const u8* lengths, u32 count) {
  u32 m = 0;
  for (u32 i = 0; i < count; ++i) m = std::max<u32>(m, lengths[i]);
  return m <= 3 ? 2 : m <= 7 ? 3 : m <= 15 ? 4 : 5;
}

struct Tables {
  u8 lengthIndex[kMaxMatch + 1];
  u8 distGroup[kWindow + 1];
  Tables() {
    for (u32 i = 0; i < 28; ++i)
      for (u32 l = kLengthBase[i]; l < kLengthBase[i] + (1u << kLengthExtra[i]) && l < kMaxMatch;
           ++l)
        lengthIndex[l] = u8(i);
    lengthIndex[kMaxMatch] = 28;
    for (u32 g = 0; g < 30; ++g)
      for (u32 d = kDistBase[g]; d < kDistBase[g] + (1u << kDistExtra[g]) && d <= kWindow; ++d)
        distGroup[d] = u8(g);
  }
};
const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

struct Token {
  u16 value;  // a literal byte, or a match length
  u16 dist;   // 0 for a literal
};

// Hash chains: 4096 buckets of three-byte hashes, each a ring of the newest positions.
class MatchFinder {
 public:
  // Slots are left uninitialised: a bucket's fill count tells which of them hold positions.
  // The ring size is a power of two.
  MatchFinder(const u8* src, u32 n, u32 ring, u32 good)
      : m_Src(src),
        m_N(n),
        m_Ring(ring),
        m_Good(good),
        m_Slots(new u32[size_t(4096) * ring]),
        m_Next(new u32[4096]()),
        m_Filled(new u32[4096]()) {}

  void Insert(u32 p) {
    const u32 h = Hash(p);
    m_Slots[size_t(h) * m_Ring + m_Next[h]] = p;
    m_Next[h] = (m_Next[h] + 1) & (m_Ring - 1);
    if (m_Filled[h] < m_Ring) ++m_Filled[h];
  }

  // Insert for p, p + 1, ... p + count - 1. The hash rolls along the bytes, and the bucket being
  // filled keeps its ring position in registers while the hash stays the same.
  void InsertRange(u32 p, u32 count) {
    const u32 end = p + count, rolled = std::min(end, m_N > 2 ? m_N - 2 : 0), mask = m_Ring - 1;
    const u8* src = m_Src;
    u32* const all = m_Slots.get();
    u32 q = p;
    if (q < rolled) {
      u32 n0 = Nibble(src[q]), n1 = Nibble(src[q + 1]);
      u32 h = Hash(q), next = m_Next[h], filled = m_Filled[h];
      u32* slots = all + size_t(h) * m_Ring;
      for (; q < rolled; ++q) {
        const u32 n2 = Nibble(src[q + 2]), hq = n1 << 8 | n2 << 4 | n0;
        if (hq != h) {
          m_Next[h] = next;
          m_Filled[h] = filled;
          h = hq;
          next = m_Next[h];
          filled = m_Filled[h];
          slots = all + size_t(h) * m_Ring;
        }
        slots[next] = q;
        next = (next + 1) & mask;
        filled += filled < m_Ring;
        n0 = n1;
        n1 = n2;
      }
      m_Next[h] = next;
      m_Filled[h] = filled;
    }
    for (; q < end; ++q) Insert(q);
  }

  // Insert for the len positions a match at distance dist covers. Inside such a match the bytes,
  // and so the hashes of all but its last two positions, repeat every dist positions: when the
  // dist buckets differ, each takes its positions in order, of which only the newest ring stay.
  void InsertMatch(u32 p, u32 len, u32 dist) {
    const u32 span = len - 2;
    u32 h[4];
    bool apart = dist <= 4 && span > dist * m_Ring;
    for (u32 r = 0; apart && r < dist; ++r) {
      h[r] = Hash(p + r);
      for (u32 k = 0; k < r; ++k) apart = apart && h[k] != h[r];
    }
    if (!apart) return InsertRange(p, len);
    const u32 mask = m_Ring - 1;
    for (u32 r = 0; r < dist; ++r) {
      const u32 count = (span - r + dist - 1) / dist, next = m_Next[h[r]];
      u32* slots = &m_Slots[size_t(h[r]) * m_Ring];
      for (u32 j = count > m_Ring ? count - m_Ring : 0; j < count; ++j)
        slots[(next + j) & mask] = p + r + j * dist;
      m_Next[h[r]] = (next + count) & mask;
      m_Filled[h[r]] = m_Ring;
    }
    InsertRange(p + span, 2);
  }

  // The longest match of three bytes or more (0 for none), newest candidate first; a later one
  // must be strictly longer to win.
  u32 Longest(u32 p, u32& dist) const {
    if (p >= m_N) return 0;
    const u32 limit = std::min(kMaxMatch, m_N - p);
    const u32 h = Hash(p);
    const u32* slots = &m_Slots[size_t(h) * m_Ring];
    const u32 filled = m_Filled[h], newest = m_Next[h] + m_Ring - 1;
    // Matches of fewer than three bytes are never used: they count as none.
    if (limit < 3) return 0;
    const u8* b = m_Src + p;
    u32 best = 2;
    for (u32 k = 0; k < filled; ++k) {
      const u32 q = slots[(newest - k) & (m_Ring - 1)];
      if (p - q > kWindow) break;
      const u8* a = m_Src + q;
      // One that differs at the best length so far, or just before it, cannot be longer.
      if (best < limit && Pair(a + best - 1) == Pair(b + best - 1)) {
        const u32 len = MatchLength(a, b, limit);
        if (len > best) {
          best = len;
          dist = p - q;
        }
      }
      if (k > 0 && best >= m_Good) break;
    }
    return best > 2 ? best : 0;
  }

 private:
  // The common length of a and b up to limit, eight bytes at a time; b + limit is within the
  // input and a lies before b.
  static u32 MatchLength(const u8* a, const u8* b, u32 limit) {
    u32 len = 0;
    for (; len + 8 <= limit; len += 8) {
      u64 x, y;
      std::memcpy(&x, a + len, 8);
      std::memcpy(&y, b + len, 8);
      if (const u64 diff = x ^ y) {
        if constexpr (std::endian::native == std::endian::little)
          return len + u32(std::countr_zero(diff)) / 8;
        else
          return len + u32(std::countl_zero(diff)) / 8;
      }
    }
    while (len < limit && a[len] == b[len]) ++len;
    return len;
  }
  static u16 Pair(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
  }
  static u32 Nibble(u8 b) { return (b & 15) ^ (b >> 4); }
  u32 Hash(u32 p) const {
    const u8 b0 = m_Src[p], b1 = p + 1 < m_N ? m_Src[p + 1] : 0,
             b2 = p + 2 < m_N ? m_Src[p + 2] : 0;
    return Nibble(b1) * 256 + Nibble(b2) * 16 + Nibble(b0);
  }
  const u8* m_Src;
  u32 m_N, m_Ring, m_Good;
  std::unique_ptr<u32[]> m_Slots;
  std::unique_ptr<u32[]> m_Next, m_Filled;
};

}  // namespace

bool Compress(const u8* src, u32 n, u8* target, u32 capacity, u32 level, u32& produced) {
  produced = 0;
  if (level < 1 || level > 3) return false;
  if (n == 0) return true;
  if (capacity < 6) return false;
  static constexpr u32 kRing[3] = {2, 32, 256}, kGood[3] = {0, 50, 255}, kLazy[3] = {0, 4, 255};
  const u32 lazy = kLazy[level - 1];
  MatchFinder finder(src, n, kRing[level - 1], kGood[level - 1]);

  std::vector<Token> tokens;
  tokens.reserve(n / 2 + 16);
  u32 t = 0;
  auto literal = [&](u32 p) {
    tokens.push_back({src[p], 0});
    finder.Insert(p);
  };
  auto match = [&](u32 p, u32 len, u32 dist) {
    tokens.push_back({u16(len), u16(dist)});
    finder.InsertMatch(p, len, dist);
  };
  while (t < n) {
    u32 d1 = 0;
    const u32 l1 = finder.Longest(t, d1);
    if (l1 < 3) {
      literal(t);
      t += 1;
      continue;
    }
    if (l1 > lazy) {
      match(t, l1, d1);
      t += l1;
      continue;
    }
    u32 d2 = 0, d3 = 0;
    const u32 l2 = finder.Longest(t + l1, d2);
    const u32 l3 = finder.Longest(t + 1, d3);
    if (s64(l3) >= std::max(s64(l1) + 1, s64(l1) + s64(l2) - 2)) {
      literal(t);
      match(t + 1, l3, d3);
      t += 1 + l3;
    } else {
      match(t, l1, d1);
      t += l1;
    }
  }

  const Tables& tab = GetTables();
  u32 litFreq[kLitLenSymbols] = {}, distFreq[kDistSymbols] = {};
  for (const Token& k : tokens) {
    if (!k.dist) {
      ++litFreq[k.value];
    } else {
      ++litFreq[256 + tab.lengthIndex[k.value]];
      const u32 g = tab.distGroup[k.dist];
      ++distFreq[2 * g + ((k.dist - kDistBase[g]) & 1)];
    }
  }
  ++litFreq[kEndSymbol];

  u8 litLen[kLitLenSymbols], distLen[kDistSymbols];
  u32 litCode[kLitLenSymbols] = {}, distCode[kDistSymbols] = {};
  BuildLengths(litFreq, kLitLenSymbols, litLen);
  BuildLengths(distFreq, kDistSymbols, distLen);
  AssignCodes(litLen, kLitLenSymbols, litCode);
  AssignCodes(distLen, kDistSymbols, distCode);

  BitWriter out(target, capacity);
  const u32 w1 = LengthWidth(litLen, kLitLenSymbols), w2 = LengthWidth(distLen, kDistSymbols);
  out.Put(w1 - 2, 2);
  for (u32 i = 0; i < kLitLenSymbols; ++i) out.Put(litLen[i], w1);
  out.Put(w2 - 2, 2);
  for (u32 i = 0; i < kDistSymbols; ++i) out.Put(distLen[i], w2);
  for (const Token& k : tokens) {
    if (out.Overflowed()) return false;
    if (!k.dist) {
      out.Put(litCode[k.value], litLen[k.value]);
      continue;
    }
    const u32 li = tab.lengthIndex[k.value];
    out.Put(litCode[256 + li], litLen[256 + li]);
    out.Put(k.value - kLengthBase[li], kLengthExtra[li]);
    const u32 g = tab.distGroup[k.dist], v = k.dist - kDistBase[g], s = 2 * g + (v & 1);
    out.Put(distCode[s], distLen[s]);
    out.Put(v >> 1, kDistExtra[g] ? kDistExtra[g] - 1 : 0);
  }
  out.Put(litCode[kEndSymbol], litLen[kEndSymbol]);
  return out.Finish(produced);
}

bool Decompress(const u8* source, u32 n, u8* target, u32 capacity, u32& produced) {
  produced = 0;
  if (n == 0) return true;
  if (n < 6) return false;
  BitReader in(source, n);
  u8 litLen[kLitLenSymbols], distLen[kDistSymbols];
  if (!ReadLengths(in, litLen, kLitLenSymbols) || !ReadLengths(in, distLen, kDistSymbols))
    return false;
  Decoder<11> lit;
  Decoder<9> dist;
  if (!lit.Build(litLen, kLitLenSymbols, kPayloads.lit) ||
      !dist.Build(distLen, kDistSymbols, kPayloads.dist))
    return false;

  u32 out = 0;
  while (true) {
    u32 e;
    in.Refill();
    if (!lit.Decode(in, e)) return false;
    const u32 sym = (e >> 5) & 0x1FF;
    if (sym < 256) {
      if (out >= capacity) return false;
      target[out++] = u8(sym);
      continue;
    }
    if (sym == kEndSymbol) break;
    u32 extra, dextra;
    if (!in.Get((e >> 14) & 15, extra)) return false;
    const u32 len = (e >> 18) + extra;
    in.Refill();
    if (!dist.Decode(in, e)) return false;
    if (!in.Get((e >> 5) & 15, dextra)) return false;
    const u32 d = (e >> 9) + 2 * dextra;
    if (d > out || len > capacity - out) return false;
    u8* p = target + out;
    const u8* from = p - d;
    out += len;
    if (d >= 8) {
      // Eight-byte steps never read bytes this copy has yet to write.
      u32 i = 0;
      for (; i + 8 <= len; i += 8) std::memcpy(p + i, from + i, 8);
      for (; i < len; ++i) p[i] = from[i];
    } else if (d == 1) {
      std::memset(p, from[0], len);
    } else {
      for (u32 i = 0; i < len; ++i) p[i] = from[i];
    }
  }
  // The end symbol's last bit lies in the last input byte.
  if ((in.Consumed() + 7) / 8 != n) return false;
  produced = out;
  return true;
}

}  // namespace KOB::LZIS

namespace KOB {

void CLZISBlock::ReadCodecHeader(RCPtr<IBlock> storage, u32 offset) {
  u8 h[2];
  storage->Read(offset, h, 2);
  if (h[0] < 1 || h[0] > 3) KOB_THROW(ExBadHeader);
  m_Level = h[0];
}

void CLZISBlock::WriteCodecHeader(RCPtr<IBlock> storage, u32 offset) {
  const u8 h[2] = {m_Level, 0};
  storage->Write(offset, h, 2);
}

u32 CLZISBlock::GetWorkSize(u32 pageSize) {
  // 218 bytes cover the largest code-length header (217 bytes).
  return u32(u64(pageSize) * 4 / 3 + 218);
}

void CLZISBlock::CompressPage(const void* source, u32 sourceLength, void* target,
                              u32* targetLength) {
  u32 produced;
  if (!LZIS::Compress(static_cast<const u8*>(source), sourceLength, static_cast<u8*>(target),
                      *targetLength, m_Level, produced))
    KOB_THROW(ExInvalidFormat);
  *targetLength = produced;
}

void CLZISBlock::DecompressPage(const void* source, u32 sourceLength, void* target,
                                u32* targetLength) {
  u32 produced;
  if (!LZIS::Decompress(static_cast<const u8*>(source), sourceLength, static_cast<u8*>(target),
                        *targetLength, produced))
    KOB_THROW(ExInvalidFormat);
  *targetLength = produced;
}

RCPtr<IBlock> OpenLZISBlock(RCPtr<IBlock> storage) {
  RCPtr<CLZISBlock> block(new CLZISBlock);
  block->Open(storage);
  return block;
}

RCPtr<IBlock> CreateLZISBlock(RCPtr<IBlock> storage, u32 pageSize, u8 level) {
  RCPtr<CLZISBlock> block(new CLZISBlock);
  block->SetLevel(level);
  block->Create(storage, pageSize);
  return block;
}

}  // namespace KOB
