#include "KOB/blkLZSS.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "KOB/blkBits.h"

namespace KOB::LZSS {

namespace {

// Big-endian 32 bits at byte index i; bytes past the end read as zero.
inline u32 Load32BE(const u8* src, u32 n, u32 i) {
  if (u64(i) + 4 <= n)
    return u32(src[i]) << 24 | u32(src[i + 1]) << 16 | u32(src[i + 2]) << 8 | src[i + 3];
  u32 v = 0;
  for (u32 k = 0; k < 4; ++k) v = v << 8 | (i + k < n ? src[i + k] : 0);
  return v;
}

// One decoder per supported parameter, so field widths are constants.
template <u32 W, u32 L>
bool DecodeT(const u8* src, u32 n, u8* dst, u32 capacity, u32& produced) {
  constexpr u32 kMatchBits = 1 + W + L;
  const u64 totalBits = u64(n) * 8;
  u64 bit = 0;
  u32 out = 0;
  // A token never starts in the last byte: every token is at least 9 bits, so what is left there
  // is padding.
  while ((bit >> 3) + 1 < n) {
    const u32 v = Load32BE(src, n, u32(bit >> 3)) << (bit & 7);
    if (v & 0x80000000u) {
      if (bit + 9 > totalBits || out >= capacity) return false;
      dst[out++] = u8(v >> 23);
      bit += 9;
      continue;
    }
    if (bit + kMatchBits > totalBits) return false;
    const u32 f = (v >> (31 - W)) & ((1u << W) - 1);
    const u32 len = ((v >> (31 - W - L)) & ((1u << L) - 1)) + 2;
    if (len > capacity - out) return false;
    if (f) {
      const u32 d = (1u << W) - f;
      if (d > out) return false;
      u8* p = dst + out;
      const u8* from = p - d;
      for (u32 i = 0; i < len; ++i) p[i] = from[i];
    }
    out += len;  // f = 0 leaves the target bytes as they are
    bit += kMatchBits;
  }
  produced = out;
  return true;
}

using DecodeFn = bool (*)(const u8*, u32, u8*, u32, u32&);

template <u32 W>
constexpr DecodeFn DecoderFor(u32 l) {
  switch (l) {
    case 1:
      return DecodeT<W, 1>;
    case 2:
      return DecodeT<W, 2>;
    case 3:
      return DecodeT<W, 3>;
    case 4:
      return DecodeT<W, 4>;
    case 5:
      return DecodeT<W, 5>;
  }
  return nullptr;
}

DecodeFn DecoderFor(u8 parameter) {
  const u32 w = parameter >> 4, l = parameter & 15;
  switch (w) {
    case 10:
      return DecoderFor<10>(l);
    case 11:
      return DecoderFor<11>(l);
    case 12:
      return DecoderFor<12>(l);
  }
  return nullptr;
}

// Binary search tree over the strings at the most recent 2^W - 1 positions; its nodes form a ring,
// one per position, so the oldest position leaves the tree when its node is reused.
class MatchTree {
 public:
  MatchTree(const u8* src, u32 ringSize) : m_Src(src), m_Ring(ringSize), m_Nodes(ringSize) {}

  // Inserts position p, comparing at most h bytes, and returns the longest match found on the way
  // (its distance in dist).
  u32 Insert(u32 p, u32 h, u32& dist) {
    const s32 node = s32(p % m_Ring);
    if (m_Nodes[node].inTree) Remove(node);
    m_Nodes[node] = {-1, -1, -1, p, true};
    if (m_Root < 0) {
      m_Root = node;
      return 0;
    }
    u32 lenBelow = 0, lenAbove = 0;
    s32 below = -1, above = -1;
    s32 cur = m_Root;
    const u8* a = m_Src + p;
    while (true) {
      const u32 q = m_Nodes[cur].pos;
      const u8* b = m_Src + q;
      // Every string under this node lies between the two bounds, so it shares the shorter of
      // their common prefixes with the current string.
      u32 c = std::min(lenBelow, lenAbove);
      while (c < h && a[c] == b[c]) ++c;
      if (c == h) {
        // Equal for all h bytes: the new node takes the old one's place.
        Replace(cur, node);
        m_Nodes[node].left = m_Nodes[cur].left;
        m_Nodes[node].right = m_Nodes[cur].right;
        if (m_Nodes[node].left >= 0) m_Nodes[m_Nodes[node].left].parent = node;
        if (m_Nodes[node].right >= 0) m_Nodes[m_Nodes[node].right].parent = node;
        m_Nodes[cur].inTree = false;
        dist = p - q;
        return h;
      }
      s32& child = a[c] < b[c] ? m_Nodes[cur].left : m_Nodes[cur].right;
      if (a[c] < b[c]) {
        above = cur;
        lenAbove = c;
      } else {
        below = cur;
        lenBelow = c;
      }
      if (child < 0) {
        child = node;
        m_Nodes[node].parent = cur;
        break;
      }
      cur = child;
    }
    // On equal lengths the string that sorts below the current one wins.
    if (below >= 0 && lenBelow >= lenAbove) {
      dist = p - m_Nodes[below].pos;
      return lenBelow;
    }
    if (above >= 0) {
      dist = p - m_Nodes[above].pos;
      return lenAbove;
    }
    return 0;
  }

 private:
  struct Node {
    s32 left, right, parent;
    u32 pos;
    bool inTree;
  };

  void Replace(s32 node, s32 by) {
    const s32 parent = m_Nodes[node].parent;
    if (parent < 0)
      m_Root = by;
    else if (m_Nodes[parent].left == node)
      m_Nodes[parent].left = by;
    else
      m_Nodes[parent].right = by;
    if (by >= 0) m_Nodes[by].parent = parent;
  }

  void Remove(s32 node) {
    Node& n = m_Nodes[node];
    if (n.left < 0) {
      Replace(node, n.right);
    } else if (n.right < 0) {
      Replace(node, n.left);
    } else {
      // Put the predecessor (the rightmost node of the left subtree) in its place.
      s32 y = n.left;
      while (m_Nodes[y].right >= 0) y = m_Nodes[y].right;
      if (y != n.left) {
        Replace(y, m_Nodes[y].left);
        m_Nodes[y].left = n.left;
        m_Nodes[n.left].parent = y;
      }
      m_Nodes[y].right = n.right;
      m_Nodes[n.right].parent = y;
      Replace(node, y);
    }
    n.inTree = false;
  }

  const u8* m_Src;
  u32 m_Ring;
  std::vector<Node> m_Nodes;
  s32 m_Root = -1;
};

}  // namespace

bool IsSupported(u8 parameter) { return DecoderFor(parameter) != nullptr; }

bool Compress(const u8* src, u32 n, u8* target, u32 capacity, u8 parameter, u32& produced) {
  produced = 0;
  if (!IsSupported(parameter)) return false;
  if (n == 0) return true;
  const u32 w = parameter >> 4, l = parameter & 15;
  const u32 window = 1u << w, maxLen = (1u << l) + 1;
  MatchTree tree(src, window - 1);
  BitWriter out(target, capacity);
  u32 p = 0;
  while (p < n) {
    if (out.Overflowed()) return false;
    u32 dist = 0;
    u32 len = tree.Insert(p, std::min(maxLen, n - p), dist);
    if (len >= 2 && std::memcmp(src + p, src + p - dist, len) != 0) len = 0;  // never a bad match
    if (len < 2) {
      out.Put(0x100 | src[p], 9);
      ++p;
      continue;
    }
    out.Put(0, 1);
    out.Put(window - dist, w);
    out.Put(len - 2, l);
    for (u32 i = 1; i < len; ++i) {
      u32 unused;
      tree.Insert(p + i, std::min(maxLen, n - p - i), unused);
    }
    p += len;
  }
  return out.Finish(produced);
}

bool Decompress(const u8* source, u32 n, u8* target, u32 capacity, u8 parameter, u32& produced) {
  produced = 0;
  if (n == 0) return true;
  DecodeFn decode = DecoderFor(parameter);
  return decode && decode(source, n, target, capacity, produced);
}

}  // namespace KOB::LZSS

namespace KOB {

void CLZSSBlock::ReadCodecHeader(RCPtr<IBlock> storage, u32 offset) {
  u8 h[2];
  storage->Read(offset, h, 2);
  m_Parameter = h[0];
}

void CLZSSBlock::WriteCodecHeader(RCPtr<IBlock> storage, u32 offset) {
  const u8 h[2] = {m_Parameter, 0};
  storage->Write(offset, h, 2);
}

u32 CLZSSBlock::GetWorkSize(u32 pageSize) {
  // A page of literals: 9 bits a byte.
  return u32(u64(pageSize) * 9 / 8 + 2);
}

void CLZSSBlock::CompressPage(const void* source, u32 sourceLength, void* target,
                              u32* targetLength) {
  u32 produced;
  if (!LZSS::Compress(static_cast<const u8*>(source), sourceLength, static_cast<u8*>(target),
                      *targetLength, m_Parameter, produced))
    KOB_THROW(ExInvalidFormat);
  *targetLength = produced;
}

void CLZSSBlock::DecompressPage(const void* source, u32 sourceLength, void* target,
                                u32* targetLength) {
  u32 produced;
  if (!LZSS::Decompress(static_cast<const u8*>(source), sourceLength, static_cast<u8*>(target),
                        *targetLength, m_Parameter, produced))
    KOB_THROW(ExInvalidFormat);
  *targetLength = produced;
}

RCPtr<IBlock> OpenLZSSBlock(RCPtr<IBlock> storage) {
  RCPtr<CLZSSBlock> block(new CLZSSBlock);
  block->Open(storage);
  return block;
}

RCPtr<IBlock> CreateLZSSBlock(RCPtr<IBlock> storage, u32 pageSize, u8 parameter) {
  RCPtr<CLZSSBlock> block(new CLZSSBlock);
  block->SetParameter(parameter);
  block->Create(storage, pageSize);
  return block;
}

}  // namespace KOB
