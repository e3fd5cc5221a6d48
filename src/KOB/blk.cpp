/*
 * Moves, copies and compares block contents in chunks staged through heap buffers of capped size,
 * so memory use stays bounded however large the blocks are. Bytes pass only through the blocks'
 * own Read and Write, and an exception partway leaves the chunks already written in place.
 */
#include "KOB/blk.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace KOB {

namespace {
// Bounds on the work buffers, whatever the size of the blocks.
constexpr u32 kMoveBuffer = 65536;
constexpr u32 kCopyBuffer = 1048576;
constexpr u32 kCompareBuffer = 262144;
}  // namespace

void CheckBlockRange(u32 offset, u32 count, u32 size) {
  // Subtracting once offset <= size is known avoids wrap-around: with size 10, offset 8 and count
  // 0xFFFFFFFF, offset + count would wrap to 7 and pass.
  if (offset > size || count > size - offset) KOB_THROW(Exception);
}

void IBlock::Move(u32 to, u32 from, u32 count) {
  const u32 n = GetSize();
  if (from > n || n - from < count || to > n || n - to < count) KOB_THROW(Exception);
  if (count == 0 || to == from) return;
  const u32 len = std::min(count, kMoveBuffer);
  std::unique_ptr<u8[]> buf(new u8[len]);
  u32 left = count;
  if (from < to) {
    // The target lies after the source: copy from the end so no byte is overwritten unread.
    u32 r = from + count, w = to + count;
    // Moving 100000 bytes from 0 to 10 first reads 34464..99999, then 0..34463.
    while (left) {
      const u32 k = std::min(left, len);
      r -= k;
      w -= k;
      Read(r, buf.get(), k);
      Write(w, buf.get(), k);
      left -= k;
    }
  } else {
    // With the target lower, each write ends before the next unread source byte.
    u32 r = from, w = to;
    while (left) {
      const u32 k = std::min(left, len);
      Read(r, buf.get(), k);
      Write(w, buf.get(), k);
      r += k;
      w += k;
      left -= k;
    }
  }
}

void CopyBlock(RCPtr<IBlock> source, RCPtr<IBlock> target) {
  const u32 n = source->GetSize();
  // Sizing comes before the empty check, so an empty source also empties the target.
  target->SetSize(n);
  if (n == 0) return;
  const u32 len = std::min(n, kCopyBuffer);
  std::unique_ptr<u8[]> buf(new u8[len]);
  for (u32 off = 0; off < n;) {
    const u32 k = std::min(len, n - off);
    source->Read(off, buf.get(), k);
    target->Write(off, buf.get(), k);
    off += k;
  }
}

int CompareBlocks(RCPtr<IBlock> a, RCPtr<IBlock> b) {
  const u32 na = a->GetSize(), nb = b->GetSize();
  if (na < nb) return -1;
  if (na > nb) return 1;
  if (na == 0) return 0;
  const u32 len = std::min(na, kCompareBuffer);
  std::unique_ptr<u8[]> ba(new u8[len]), bb(new u8[len]);
  // The sizes are equal here, so one offset and bound serve both blocks.
  for (u32 off = 0; off < na;) {
    const u32 k = std::min(len, na - off);
    a->Read(off, ba.get(), k);
    b->Read(off, bb.get(), k);
    // memcmp promises only a sign, hence the reduction to -1 or 1.
    if (int c = std::memcmp(ba.get(), bb.get(), k)) return c < 0 ? -1 : 1;
    off += k;
  }
  return 0;
}

}  // namespace KOB
