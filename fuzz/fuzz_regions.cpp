// Builds rectangle lists from the input and checks the region operations against a pixel mask
// on a small coordinate range: exact coverage, disjointness where promised, and a region that
// still covers the exact result when the room runs out.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DOKA/uiRect.h"

using namespace DOKA;

namespace {

constexpr int kLo = -8, kHi = 40, kSpan = kHi - kLo;

// The pixel masks are the oracle, not code under test: they are kept out of the coverage
// instrumentation, which would otherwise cost more than the region operations themselves.
#define ZUN_ORACLE __attribute__((no_sanitize("coverage")))

struct Mask {
  std::uint8_t hits[kSpan * kSpan] = {};
  ZUN_ORACLE void Add(const Rect& r) {
    for (int y = std::max<int>(r.top, kLo); y <= std::min<int>(r.bottom, kHi - 1); ++y)
      for (int x = std::max<int>(r.left, kLo); x <= std::min<int>(r.right, kHi - 1); ++x)
        ++hits[(y - kLo) * kSpan + (x - kLo)];
  }
  ZUN_ORACLE static Mask Of(const Rect* list, int n) {
    Mask m;
    for (int i = 0; i < n; ++i) m.Add(list[i]);
    return m;
  }
  // Clears every pixel the other mask covers.
  ZUN_ORACLE void Cut(const Mask& other) {
    for (int i = 0; i < kSpan * kSpan; ++i)
      if (other.hits[i]) hits[i] = 0;
  }
  // Adds the other mask's pixels.
  ZUN_ORACLE void Join(const Mask& other) {
    for (int i = 0; i < kSpan * kSpan; ++i) hits[i] |= other.hits[i];
  }
  // Every pixel of the other mask is covered here.
  ZUN_ORACLE bool Covers(const Mask& other) const {
    for (int i = 0; i < kSpan * kSpan; ++i)
      if (other.hits[i] && !hits[i]) return false;
    return true;
  }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

ZUN_ORACLE bool Same(const Mask& a, const Mask& b) {
  for (int i = 0; i < kSpan * kSpan; ++i)
    if ((a.hits[i] != 0) != (b.hits[i] != 0)) return false;
  return true;
}
ZUN_ORACLE bool Disjoint(const Mask& m) {
  for (std::uint8_t h : m.hits)
    if (h > 1) return false;
  return true;
}

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // Coordinates inside the mask range (so every pixel of a rectangle is checked).
  Rect Rectangle() {
    const int l = kLo + Byte() % kSpan, t = kLo + Byte() % kSpan;
    const int r = std::min(kHi - 1, l + Byte() % 24 - 2), b = std::min(kHi - 1, t + Byte() % 24 - 2);
    return Rect{s16(l), s16(t), s16(r), s16(b)};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const int count = in.Byte() % 40, holeCount = in.Byte() % 8;
  const int spare = in.Byte() % 64;
  Rect list[40], holes[8];
  for (int i = 0; i < count; ++i) list[i] = in.Rectangle();
  for (int i = 0; i < holeCount; ++i) holes[i] = in.Rectangle();
  const Mask all = Mask::Of(list, count);
  Mask diff = all;
  const Mask cut = Mask::Of(holes, holeCount);
  diff.Cut(cut);

  // SplitAround: disjoint parts inside A covering exactly A minus B.
  if (count > 0 && holeCount > 0) {
    Rect parts[4];
    Rect::SplitAround(list[0], holes[0], parts[0], parts[1], parts[2], parts[3]);
    Mask want = Mask::Of(list, 1);
    const Mask b = Mask::Of(holes, 1);
    want.Cut(b);
    const Mask got = Mask::Of(parts, 4);
    // An empty B leaves parts that share rows; they still cover A.
    Check(Same(got, want) && (holes[0].IsEmpty() || Disjoint(got)));
    for (const Rect& p : parts) Check(p.IsEmpty() || Rect::IsInside(p, list[0]));
  }

  // SubtractRects with a capacity from the input.
  {
    const s16 capacity = s16(count + spare);
    Rect region[40 + 64];
    std::memcpy(region, list, sizeof(Rect) * std::size_t(count));
    s16 n = s16(count);
    const Result r = SubtractRects(region, n, capacity, holes, s16(holeCount));
    Check(n >= 0 && n <= capacity);
    const Mask got = Mask::Of(region, n);
    if (!r) {
      Check(Same(got, diff));
    } else {
      Check(r == BUFFERTOOSMALL);
      Check(got.Covers(diff) && all.Covers(got));
    }
  }

  // ClipRects: each kept rectangle is its original cut to the clip, in order.
  Rect clipped[40];
  std::memcpy(clipped, list, sizeof(Rect) * std::size_t(count));
  s16 nc = s16(count);
  const Rect clip{0, 0, kHi - 1, kHi - 1};
  ClipRects(clipped, nc, clip);
  {
    int k = 0;
    for (int i = 0; i < count; ++i) {
      const Rect& r = list[i];
      const Rect want{std::max(r.left, clip.left), std::max(r.top, clip.top),
                      std::min(r.right, clip.right), std::min(r.bottom, clip.bottom)};
      if (want.IsEmpty()) continue;
      Check(k < nc && clipped[k] == want);
      ++k;
    }
    Check(k == nc);
  }

  // NormalizeRegion on the clipped (non-negative) list, with a capacity from the input.
  {
    Mask want = Mask::Of(clipped, nc);
    Rect out[128];
    s16 n = s16(spare * 2);
    const Result r = NormalizeRegion(clipped, nc, out, n);
    Check(n >= 0 && n <= spare * 2);
    if (!r) {
      const Mask got = Mask::Of(out, n);
      Check(Same(got, want) && Disjoint(got));
    } else {
      Check(r == BUFFERTOOSMALL);
    }
  }

  // The unions keep the area; success means disjoint.
  for (int op = 0; op < 3; ++op) {
    Rect u[40 + 64 + 8];
    const s16 capacity = s16(count + holeCount + spare);
    s16 n;
    Result r;
    Mask want = all;
    if (op == 0) {
      std::memcpy(u, list, sizeof(Rect) * std::size_t(count));
      n = s16(count);
      r = MakeRectsDisjoint(u, n, capacity);
      Check(Same(Mask::Of(u, n), want));  // even when the room ran out
    } else {
      std::memcpy(u, holes, sizeof(Rect) * std::size_t(holeCount));
      n = s16(holeCount);
      if (MakeRectsDisjoint(u, n, capacity)) continue;
      want.Join(cut);
      r = op == 1 ? UnionRectsKeepOld(u, n, capacity, list, s16(count))
                  : UnionRectsKeepNew(u, n, capacity, list, s16(count));
    }
    Check(n >= 0 && n <= capacity);
    if (!r) {
      const Mask got = Mask::Of(u, n);
      Check(Same(got, want) && Disjoint(got));
    } else {
      Check(r == BUFFERTOOSMALL);
    }
  }
  return 0;
}
