// A picture shown in a box other than the one it was laid out in (moved, or scaled with the
// screen): its parts and the markers standing on it go through the same scale and offset, so a
// marker keeps its place on the picture at every size.
#pragma once

#include "DOKA/uiRect.h"
#include "KOB/crTypes.h"

namespace DOKA {

struct PictureMapping {
  Rect laid;   // the picture as laid out
  Rect shown;  // the picture as shown

  // A pixel edge of the laid-out picture (its right + 1 maps to the shown right + 1).
  s32 X(s32 x) const {
    return Half(MapTwice(2 * KOB::s64(x), laid.left, laid.Width(), shown.left, shown.Width()));
  }
  s32 Y(s32 y) const {
    return Half(MapTwice(2 * KOB::s64(y), laid.top, laid.Height(), shown.top, shown.Height()));
  }

  // A part of the picture: scaled with it.
  Rect Map(const Rect& r) const {
    return Rect{s16(X(r.left)), s16(Y(r.top)), s16(X(s32(r.right) + 1) - 1),
                s16(Y(s32(r.bottom) + 1) - 1)};
  }

  // A marker on the picture: its middle goes where that point of the picture is shown; its size
  // stays. Without scaling it moves as the picture does, to the pixel.
  Rect Follow(const Rect& r) const {
    const s32 w = r.Width(), h = r.Height();
    const s32 left = Half(
        MapTwice(2 * KOB::s64(r.left) + w, laid.left, laid.Width(), shown.left, shown.Width()) - w);
    const s32 top = Half(
        MapTwice(2 * KOB::s64(r.top) + h, laid.top, laid.Height(), shown.top, shown.Height()) - h);
    return Rect{s16(left), s16(top), s16(left + w - 1), s16(top + h - 1)};
  }

 private:
  // A position in half pixels mapped from [from, from + fromSize) to [to, to + toSize), rounded
  // to the nearest half pixel; an empty box only moves.
  static KOB::s64 MapTwice(KOB::s64 twice, s32 from, s32 fromSize, s32 to, s32 toSize) {
    const KOB::s64 offset = twice - 2 * KOB::s64(from);
    if (fromSize <= 0 || toSize <= 0 || fromSize == toSize) return 2 * KOB::s64(to) + offset;
    return 2 * KOB::s64(to) + Round(offset * toSize, fromSize);
  }
  // n / d to the nearest integer, halves away from zero; d > 0.
  static KOB::s64 Round(KOB::s64 n, KOB::s64 d) {
    return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
  }
  static s32 Half(KOB::s64 v) { return s32(v >= 0 ? v / 2 : -((-v + 1) / 2)); }
};

}  // namespace DOKA
