/*
 * Scales a rectangle of one bitmap into a rectangle of another by averaging, for each destination
 * pixel, the source area it covers, with partly covered source pixels counted by their share. The
 * work is split by axis: for each destination row the source rows under it are summed per source
 * column, and those sums are then added across each destination column's span. The public
 * functions pick a pixel format struct and one template does the rest. Rectangles include their
 * right and bottom edges.
 */
#include "DOKA/uiResample.h"

#include <cmath>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMem.h"

namespace DOKA {

namespace {

// The source pixels under one destination pixel along one axis: pixels first..last, the end ones
// weighted by their overlap, those between by 1.
struct Span {
  s32 first, last;
  float firstWeight, lastWeight;
};

// Turns the source range from start to end into pixel indices and weights that add up to about its
// length. For 1.5 to 3.0, first is 1 with weight 0.5 and last is 2 with weight 1, together 1.5.
Span MakeSpan(float start, float end, s32 lastPixel) {
  float whole = std::floor(start);
  // A first pixel missing no more than this is taken whole.
  if (start - whole <= 0.0001f) start = whole;
  // lastPixel is the edge of the source rectangle, not of the bitmap, so pixels just outside the
  // rectangle do not blend in.
  if (end > float(lastPixel) + 1.0f) end = float(lastPixel) + 1.0f;
  Span s;
  s.first = s32(whole);
  s.last = s32(std::ceil(end)) - 1;
  if (s.last > lastPixel) s.last = lastPixel;
  // Rounding can put a span of the last destination pixel just past the source.
  if (s.first > lastPixel) s.first = lastPixel;
  // When enlarging, a range can lie inside one pixel: 0.5 to 1.0 gives pixel 0 the weight 0.5. The
  // lower limit covers an end that was cut back to before start.
  if (s.last <= s.first) {
    s.last = s.first;
    s.firstWeight = s.lastWeight = std::fmax(std::fmin(end - start, 1.0f), 0.0f);
  } else {
    s.firstWeight = std::fmin(float(s.first) + 1.0f - start, 1.0f);
    s.lastWeight = std::fmin(end - float(s.last), 1.0f);
  }
  return s;
}

float Weight(const Span& s, s32 i) {
  return i == s.first ? s.firstWeight : i == s.last ? s.lastWeight : 1.0f;
}

// Bytes lie in the order blue, green, red, unused; the fourth source byte is ignored.
struct RGB32 {
  static constexpr int kBits = 32;
  static constexpr int kMax = 255;
  static void Load(const u8* p, float* c) {
    c[0] = p[2];
    c[1] = p[1];
    c[2] = p[0];
  }
  static void Store(u8* p, int r, int g, int b) {
    const KOB::u32 v = KOB::u32(r) << 16 | KOB::u32(g) << 8 | KOB::u32(b);
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = 0;
  }
};

// Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, low byte first. Red 31 alone is
// stored as 0x7C00.
struct RGB555 {
  static constexpr int kBits = 16;
  static constexpr int kMax = 31;
  static void Load(const u8* p, float* c) {
    const unsigned v = unsigned(p[0] | p[1] << 8);
    c[0] = float(v >> 10 & 31);
    c[1] = float(v >> 5 & 31);
    c[2] = float(v & 31);
  }
  static void Store(u8* p, int r, int g, int b) {
    const unsigned v = unsigned(((r << 5) + g) << 5) + unsigned(b);
    p[0] = u8(v);
    p[1] = u8(v >> 8);
  }
};

// Rounds to the nearest value. The upper limit matters because Store packs channels without
// masking: a 32 in a 5-bit channel would carry into its neighbour.
int Channel(float sum, float k, int max) {
  const int v = int(sum * k + 0.5f);
  return v < 0 ? 0 : v > max ? max : v;
}

template <class Px>
void Stretch(CBitmap* dest, const Rect& destRect, CBitmap* source, const Rect* sourceRect,
             const Rect* clip) {
  if (!dest || !source || !sourceRect) return;
  const Rect& sr = *sourceRect;
  if (destRect.IsEmpty() || sr.IsEmpty()) return;
  if (dest->GetBitsPerPixel() != Px::kBits || source->GetBitsPerPixel() != Px::kBits) return;
  // The source rectangle must lie inside its bitmap; writes stay inside the destination bitmap.
  if (sr.left < 0 || sr.top < 0 || sr.right >= source->GetWidth() ||
      sr.bottom >= source->GetHeight())
    return;
  s32 cl = 0, ct = 0, cr = dest->GetWidth() - 1, cb = dest->GetHeight() - 1;
  if (clip) {
    if (clip->left > cl) cl = clip->left;
    if (clip->top > ct) ct = clip->top;
    if (clip->right < cr) cr = clip->right;
    if (clip->bottom < cb) cb = clip->bottom;
  }
  // Source pixels per destination pixel: 100 columns into 40 give wx 2.5. k divides by the covered
  // area, so with wy 2 it is 1 / 5 = 0.2.
  const float wx = float(sr.Width()) / float(destRect.Width());
  const float wy = float(sr.Height()) / float(destRect.Height());
  const float k = 1.0f / (wx * wy);
  float sx = float(sr.left) + 0.000001f, sy = float(sr.top) + 0.000001f;
  s32 left = destRect.left, top = destRect.top, right = destRect.right, bottom = destRect.bottom;
  // Clipped columns still use up source, so the visible part matches an unclipped draw: with wx
  // 2.5 and two columns cut, sx moves on by 5.
  if (left < cl) {
    sx += wx * float(cl - left);
    left = cl;
  }
  if (top < ct) {
    sy += wy * float(ct - top);
    top = ct;
  }
  if (right > cr) right = cr;
  if (bottom > cb) bottom = cb;
  if (right < left || bottom < top) return;
  if (!dest->Lock()) return;
  if (!source->Lock()) {
    dest->Unlock();
    return;
  }

  const s32 columns = right - left + 1;
  // Horizontal spans of the destination columns, and per source column the weighted channel
  // sums of the current row band.
  Span* spans = static_cast<Span*>(MemAlloc(sizeof(Span) * std::size_t(columns)));
  // The outer spans bound the source columns needed, so sums holds just c0 to c1. Keep these
  // expressions the same as in the spans loop, or rounding could index outside sums.
  const Span firstSpan = MakeSpan(sx, sx + wx, sr.right);
  const Span lastSpan = MakeSpan(sx + float(columns - 1) * wx, sx + float(columns) * wx, sr.right);
  const s32 c0 = firstSpan.first, c1 = lastSpan.last;
  float* sums = static_cast<float*>(MemAlloc(sizeof(float) * 3 * std::size_t(c1 - c0 + 1)));
  // A failed allocation draws nothing but still reaches the frees and unlocks below.
  if (spans && sums) {
    for (s32 i = 0; i < columns; ++i)
      spans[i] = MakeSpan(sx + float(i) * wx, sx + float(i + 1) * wx, sr.right);
    const int bytes = Px::kBits / 8;
    for (s32 j = 0; j <= bottom - top; ++j) {
      Span rows = MakeSpan(sy + float(j) * wy, sy + float(j + 1) * wy, sr.bottom);
      if (rows.firstWeight >= 0.9999f) rows.firstWeight = 1.0f;
      if (rows.lastWeight >= 0.9999f) rows.lastWeight = 1.0f;
      for (s32 c = 0; c < 3 * (c1 - c0 + 1); ++c) sums[c] = 0.0f;
      for (s32 r = rows.first; r <= rows.last; ++r) {
        const float w = Weight(rows, r);
        const u8* p = source->GetPixelAddress(c0, r);
        float* s = sums;
        for (s32 c = c0; c <= c1; ++c, p += bytes, s += 3) {
          float ch[3];
          Px::Load(p, ch);
          s[0] += w * ch[0];
          s[1] += w * ch[1];
          s[2] += w * ch[2];
        }
      }
      u8* out = dest->GetPixelAddress(left, top + j);
      for (s32 i = 0; i < columns; ++i, out += bytes) {
        const Span& span = spans[i];
        float acc[3] = {0, 0, 0};
        for (s32 c = span.first; c <= span.last; ++c) {
          const float w = Weight(span, c);
          const float* s = sums + 3 * (c - c0);
          acc[0] += w * s[0];
          acc[1] += w * s[1];
          acc[2] += w * s[2];
        }
        // Enlarging an even area of value 200 by two gives acc 200 * 0.5 * 0.5 = 50, and k = 4
        // brings it back to 200.
        Px::Store(out, Channel(acc[0], k, Px::kMax), Channel(acc[1], k, Px::kMax),
                  Channel(acc[2], k, Px::kMax));
      }
    }
  }
  MemFree(sums);
  MemFree(spans);
  source->Unlock();
  dest->Unlock();
}

}  // namespace

void StretchAreaAverageRGB(CBitmap* dest, const Rect& destRect, CBitmap* source,
                           const Rect* sourceRect, const Rect* clip) {
  Stretch<RGB32>(dest, destRect, source, sourceRect, clip);
}

void StretchAreaAverage555(CBitmap* dest, const Rect& destRect, CBitmap* source,
                           const Rect* sourceRect, const Rect* clip) {
  Stretch<RGB555>(dest, destRect, source, sourceRect, clip);
}

}  // namespace DOKA
