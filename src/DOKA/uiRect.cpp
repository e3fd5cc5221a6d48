/*
 * Does the arithmetic on 16-bit rectangles with inclusive edges, on caller-owned lists of them,
 * and between colour bytes and a hue triple. SubtractRects is the core of the list work: it cuts
 * rectangles with SplitAround and keeps the pieces in the same array, and the disjoint and union
 * functions are built on it. NormalizeRegion works separately, sweeping the rows from top to
 * bottom. List space is fixed by the caller, so pieces that outgrow it end in BUFFERTOOSMALL.
 */
#include "DOKA/uiRect.h"

#include <algorithm>

namespace DOKA {

namespace {

// An inclusive rectangle from int edges; empty ones (which may not fit 16 bits) become canonical.
Rect MakeRect(int l, int t, int r, int b) {
  // The test runs on the int values: an edge such as b.top - 1 can be -32769, which would wrap to
  // 32767 if narrowed first and make an empty piece look huge.
  if (r < l || b < t) return Rect{};
  return Rect{s16(l), s16(t), s16(r), s16(b)};
}

Rect Intersect(const Rect& a, const Rect& b) {
  return MakeRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
}

}  // namespace

Rect Rect::FromRect32(const Rect32& r) {
  return Rect{s16(r.left), s16(r.top), s16(r.right), s16(r.bottom)};
}

void Rect::GetCenter(Point& out, const Rect& r) {
  // The sum is formed in int, so two large edges cannot overflow. Division truncates toward zero:
  // edges 0 and 3 give 1, edges -3 and 0 give -1.
  out.x = s16((int(r.left) + r.right) / 2);
  out.y = s16((int(r.top) + r.bottom) / 2);
}

void Rect::SplitAround(const Rect& a, const Rect& b, Rect& left, Rect& above, Rect& right,
                       Rect& below) {
  // Above and below take the full width, so left and right are limited to the shared rows and no
  // two parts overlap. For a = (0,0,9,9) and b = (3,3,5,5): above (0,0,9,2), below (0,6,9,9), left
  // (0,3,2,5), right (6,3,9,5).
  above = MakeRect(a.left, a.top, a.right, std::min<int>(a.bottom, b.top - 1));
  below = MakeRect(a.left, std::max<int>(a.top, b.bottom + 1), a.right, a.bottom);
  const int top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
  left = MakeRect(a.left, top, std::min<int>(a.right, b.left - 1), bottom);
  right = MakeRect(std::max<int>(a.left, b.right + 1), top, a.right, bottom);
}

bool Rect::ClampPoint(Point& p, const Rect& r) {
  const Point was = p;
  if (p.x < r.left) p.x = r.left;
  if (p.x > r.right) p.x = r.right;
  if (p.y < r.top) p.y = r.top;
  if (p.y > r.bottom) p.y = r.bottom;
  return p.x == was.x && p.y == was.y;
}

bool Rect::IsInside(const Rect& a, const Rect& b) {
  return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
}

bool Rect::MoveInside(Rect& r, const Rect& bounds) {
  const Rect was = r;
  auto shiftX = [&r](int d) {
    r.left = s16(r.left + d);
    r.right = s16(r.right + d);
  };
  auto shiftY = [&r](int d) {
    r.top = s16(r.top + d);
    r.bottom = s16(r.bottom + d);
  };
  if (r.left < bounds.left) shiftX(bounds.left - r.left);
  // Tests the edge already moved by the line before, so the right edge wins for an oversized
  // rectangle: columns 0-20 in bounds 5-10 first become 5-25, then -10 to 10.
  if (r.right > bounds.right) shiftX(bounds.right - r.right);
  if (r.top < bounds.top) shiftY(bounds.top - r.top);
  if (r.bottom > bounds.bottom) shiftY(bounds.bottom - r.bottom);
  return r == was;
}

Rect& Rect::Normalize(Rect& r) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  return r;
}

void Rect::CenterAt(Rect& r, Point p) {
  Point c;
  GetCenter(c, r);
  // Both edges of an axis move by the same amount, so the size is kept even when the centre was
  // rounded.
  const int dx = p.x - c.x, dy = p.y - c.y;
  r.left = s16(r.left + dx);
  r.right = s16(r.right + dx);
  r.top = s16(r.top + dy);
  r.bottom = s16(r.bottom + dy);
}

void Rect::CenterOn(Rect& r, const Rect& other) {
  Point c;
  GetCenter(c, other);
  CenterAt(r, c);
}

void Rect::MoveTo(Rect& r, s16 left, s16 top) {
  // Right and bottom go first because they need the old left and top to find the distance.
  r.right = s16(r.right + (left - r.left));
  r.bottom = s16(r.bottom + (top - r.top));
  r.left = left;
  r.top = top;
}

void ClipRects(Rect* list, s16& count, const Rect& clip) {
  s16 kept = 0;
  for (s16 i = 0; i < count; ++i) {
    // Taken as a copy, and kept never exceeds i, so compacting in place cannot overwrite an entry
    // that is still to be read.
    const Rect r = Intersect(list[i], clip);
    if (!r.IsEmpty()) list[kept++] = r;
  }
  count = kept;
}

bool RectsOverlap(const Rect* list, s16 count, const Rect& r) {
  for (s16 i = 0; i < count; ++i)
    if (Rect::Overlap(list[i], r)) return true;
  return false;
}

bool RectsContain(Point p, const Rect* list, s16 count) {
  for (s16 i = 0; i < count; ++i) {
    const Rect& r = list[i];
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return true;
  }
  return false;
}

void OffsetRects(Rect* list, s16 count, s16 dx, s16 dy) {
  for (s16 i = 0; i < count; ++i) {
    list[i].left = s16(list[i].left + dx);
    list[i].right = s16(list[i].right + dx);
    list[i].top = s16(list[i].top + dy);
    list[i].bottom = s16(list[i].bottom + dy);
  }
}

Result SubtractRects(Rect* list, s16& count, s16 capacity, const Rect* holes, s16 holeCount) {
  if (count < 0 || capacity < count || holeCount < 0 || (count > 0 && !list) ||
      (holeCount > 0 && !holes))
    return BADPARAMS;
  // Each hole cuts what the previous ones left, so the loop can stop as soon as nothing remains.
  for (int h = holeCount - 1; h >= 0 && count > 0; --h) {
    const Rect hole = holes[h];
    // An empty hole removes nothing (its edges would still pass the overlap test and cut).
    if (hole.IsEmpty()) continue;
    // The current region moves to the end of the array and is read from there while the new
    // one is written from the start; a write never passes the entry being read.
    int read = capacity - count;
    // Source and target may overlap with the target further on, so the copy has to run from the
    // back. With count equal to capacity nothing moves.
    std::copy_backward(list, list + count, list + capacity);
    int write = 0;
    for (; read < capacity; ++read) {
      const Rect r = list[read];
      if (!Rect::Overlap(r, hole)) {
        list[write++] = r;  // write <= read
        continue;
      }
      Rect parts[4];
      Rect::SplitAround(r, hole, parts[0], parts[1], parts[2], parts[3]);
      int n = 0;
      for (const Rect& p : parts) n += p.IsEmpty() ? 0 : 1;
      // The entry at read is free too, since r is a copy; hence read + 1. With one rectangle and
      // capacity 4, read is 3 and the four pieces around a central hole just fit; with capacity 3
      // they do not.
      if (write + n > read + 1) {
        // No room: keep this rectangle and the unread ones whole after the pieces made so far.
        const int rest = capacity - read;
        // Closes the gap so that the list is contiguous again. The area of this hole may stay
        // partly covered and the holes not yet handled are not cut at all, but nothing outside the
        // holes is lost.
        std::copy(list + read, list + capacity, list + write);
        count = s16(write + rest);
        return BUFFERTOOSMALL;
      }
      for (const Rect& p : parts)
        if (!p.IsEmpty()) list[write++] = p;
    }
    count = s16(write);
  }
  return nullptr;
}

// Cuts the plane into bands of rows in which the set of covering rectangles does not change, and
// merges the columns of each band into spans. (0,0,9,4) with (5,3,14,7) gives (0,0,9,2),
// (0,3,14,4) and (5,5,14,7). The input array doubles as working storage, so its contents are not
// preserved.
Result NormalizeRegion(Rect* rects, s16 count, Rect* out, s16& outCount) {
  const int capacity = outCount;
  outCount = 0;
  if (count <= 0) return nullptr;
  if (!rects || (capacity > 0 && !out)) return BADPARAMS;
  // Empty rectangles cover nothing; they would also break the band order.
  int n = int(std::remove_if(rects, rects + count, [](const Rect& r) { return r.IsEmpty(); }) -
              rects);
  if (n == 0) return nullptr;
  // With the tops in order, rects[pending] is the next rectangle to start, and the sweep needs to
  // look at no other waiting one.
  std::sort(rects, rects + n, [](const Rect& a, const Rect& b) { return a.top < b.top; });

  // rects: [0, active) the rectangles covering the band, [pending, n) those still to come.
  int active = 0, pending = 0;
  // out: [0, open) finished, [open, current) previous band's rectangles, [current, written) this
  // band's.
  int open = 0, current = 0, written = 0;
  int bandTop = rects[0].top;
  for (;;) {
    if (pending == n && active == 0) break;
    int bandBottom = 0x7FFFFFFF;
    for (int i = 0; i < active; ++i) bandBottom = std::min<int>(bandBottom, rects[i].bottom);
    // A band ends at the last row of a covering rectangle or just before the next one starts,
    // whichever comes first. The first round has no active rectangle and only leads up to the
    // first top.
    if (pending < n) bandBottom = std::min(bandBottom, rects[pending].top - 1);
    if (active > 0) {
      std::sort(rects, rects + active,
                [](const Rect& a, const Rect& b) { return a.left < b.left; });
      int cursor = open;
      for (int i = 0; i < active;) {
        const int spanLeft = rects[i].left;
        int spanRight = rects[i].right;
        // The + 1 joins spans that merely touch: columns 0-4 and 5-9 become 0-9.
        for (++i; i < active && rects[i].left <= spanRight + 1; ++i)
          spanRight = std::max<int>(spanRight, rects[i].right);
        while (cursor < current && out[cursor].left > spanLeft) ++cursor;
        // A span with the same columns as a rectangle of the previous band lengthens that
        // rectangle instead of adding one.
        if (cursor < current && out[cursor].left == spanLeft && out[cursor].right == spanRight) {
          Rect continued = out[cursor];
          continued.bottom = s16(bandBottom);
          // Moves the lengthened rectangle into this band's group: the boundary steps back by one,
          // the last rectangle of the previous group fills the hole, and the lengthened one takes
          // the freed place.
          --current;
          out[cursor] = out[current];
          out[current] = continued;
        } else {
          if (written >= capacity) {
            outCount = s16(written);
            return BUFFERTOOSMALL;
          }
          out[written++] = Rect{s16(spanLeft), s16(bandTop), s16(spanRight), s16(bandBottom)};
        }
      }
    }
    open = current;
    current = written;
    while (pending < n && rects[pending].top == bandBottom + 1) rects[active++] = rects[pending++];
    int kept = 0;
    // Drops the rectangles that ended with this band; those just added end at or below the next
    // row, so they stay.
    for (int i = 0; i < active; ++i)
      if (rects[i].bottom > bandBottom) rects[kept++] = rects[i];
    active = kept;
    bandTop = bandBottom + 1;
    // No rectangle covers the next row, so none may be continued across the gap.
    if (active == 0) open = current = written;
  }
  outCount = s16(written);
  return nullptr;
}

Result MakeRectsDisjoint(Rect* list, s16& count, s16 capacity) {
  if (count < 0 || capacity < count || (count > 0 && !list)) return BADPARAMS;
  if (count < 2) return nullptr;
  // The rectangles still to add wait at the end of the array; the built list grows from the
  // start and may use every entry before the next one waiting.
  const int total = count;
  // The first rectangle stays in front as the start of the built list; the other total - 1 move to
  // the back.
  std::copy_backward(list + 1, list + total, list + capacity);
  int next = capacity - (total - 1);
  s16 built = 1;
  while (next < capacity) {
    const Rect r = list[next++];
    // The entry r came from stays free for r itself.
    if (Result result = SubtractRects(list, built, s16(next - 1), &r, 1)) {
      // Keep everything: r and the rest follow the built list.
      list[built] = r;
      // The built list never reaches past the entry r came from, so r and the waiting rectangles
      // still fit behind it.
      std::copy(list + next, list + capacity, list + built + 1);
      count = s16(built + 1 + (capacity - next));
      return result;
    }
    list[built++] = r;
  }
  count = built;
  return nullptr;
}

Result UnionRectsKeepOld(Rect* list, s16& count, s16 capacity, const Rect* add, s16 addCount) {
  if (count < 0 || capacity < count || addCount < 0 || (addCount > 0 && (!add || !list)))
    return BADPARAMS;
  for (s16 i = 0; i < addCount; ++i) {
    if (count >= capacity) return BUFFERTOOSMALL;
    // The new rectangle becomes a list of one behind the existing entries, which serve as its
    // holes. Its pieces then count as old entries for the next addition, so additions do not
    // overlap each other either.
    list[count] = add[i];
    s16 pieces = 1;
    const Result result = SubtractRects(list + count, pieces, s16(capacity - count), list, count);
    // Counted before the result is checked, so that pieces left uncut by a full array still belong
    // to the list.
    count = s16(count + pieces);
    if (result) return result;
  }
  return nullptr;
}

Result UnionRectsKeepNew(Rect* list, s16& count, s16 capacity, const Rect* add, s16 addCount) {
  if (count < 0 || capacity < count || addCount < 0 || (addCount > 0 && (!add || !list)))
    return BADPARAMS;
  for (s16 i = 0; i < addCount; ++i) {
    const Rect r = add[i];
    // The cut comes before the room test because it can free entries: in a full list of one, a new
    // rectangle covering the old one takes its place.
    if (Result result = SubtractRects(list, count, capacity, &r, 1)) return result;
    if (count >= capacity) return BUFFERTOOSMALL;
    list[count++] = r;
  }
  return nullptr;
}

void RGBToHSV(HSV& out, const u8* bgr) {
  const int b = bgr[0], g = bgr[1], r = bgr[2];
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  out.value = u16(mx * 16);
  // Black has no largest byte to divide by and gets 0. Any other difference gives at least 4096 /
  // 255 = 16, so 0 means exactly grey.
  out.saturation = u16(mx ? (mx - mn) * 4096 / mx : 0);
  if (out.saturation == 0) {
    out.hue = 0xFFFF;
    return;
  }
  const int d = mx - mn;
  int hue;
  // The largest byte picks the base hue and the other two shift it by up to 682 either way. Below
  // red the shift would be negative, so 4096 is added: red and blue at 255 with green 0 give -682
  // + 4096 = 3414.
  if (r == mx)
    hue = (g - b) * 682 / d + (g < b ? 4096 : 0);
  else if (g == mx)
    hue = (b - r) * 682 / d + 1364;
  else
    hue = (r - g) * 682 / d + 2728;
  out.hue = u16(hue);
}

void HSVToRGB(u8* bgra, const HSV& hsv) {
  bgra[3] = 0;
  const int v = hsv.value, s = hsv.saturation;
  if (s == 0) {
    bgra[0] = bgra[1] = bgra[2] = u8(v >> 4);
    return;
  }
  // The position within the sector, scaled by saturation. Products of a 4096 scale and value are
  // shifted by 16 to give a byte. Hue 341, saturation 4096, value 4080: f = 2048, w = 255, p = 0,
  // t = 127, so red 255, green 127, blue 0.
  const int f = (hsv.hue % 682) * s / 682;
  const int w = v >> 4, p = (4096 - s) * v >> 16, q = (4096 - f) * v >> 16,
            t = (4096 - s + f) * v >> 16;
  int r, g, b;
  // Hues 4092-4095 form a seventh, partial sector that continues sector 0.
  switch ((hsv.hue / 682) % 6) {
    case 0: r = w, g = t, b = p; break;
    case 1: r = q, g = w, b = p; break;
    case 2: r = p, g = w, b = t; break;
    case 3: r = p, g = q, b = w; break;
    case 4: r = t, g = p, b = w; break;
    default: r = w, g = p, b = q; break;
  }
  bgra[0] = u8(b);
  bgra[1] = u8(g);
  bgra[2] = u8(r);
  bgra[3] = 255;
}

}  // namespace DOKA
