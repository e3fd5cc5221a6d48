// The pixel-format converters of memory blits, one routine per pair of formats.
#include <cstring>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"

namespace DOKA {

BlitConverter BlitConverters[81];

namespace {

template <int N>
inline u32 Load(const u8* p) {
  if constexpr (N == 1) {
    return p[0];
  } else if constexpr (N == 2) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
  } else if constexpr (N == 3) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16;
  } else {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

inline void Store16(u8* p, u32 v) {
  const u16 w = u16(v);
  std::memcpy(p, &w, 2);
}
inline void Store24(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
  p[2] = u8(v >> 16);
}
inline void Store32(u8* p, u32 v) { std::memcpy(p, &v, 4); }

// Runs f(value, destination address) for every source pixel of SB bytes that the key (compared
// under mask) does not exclude.
template <int SB, int DB, bool Keyed, class F>
void Rows(const u8* s, u8* d, s32 sp, s32 dp, s32 w, s32 h, u32 key, F f) {
  for (s32 y = 0; y < h; ++y, s += sp, d += dp) {
    const u8* sr = s;
    u8* dr = d;
    for (s32 x = 0; x < w; ++x, sr += SB, dr += DB) {
      const u32 v = Load<SB>(sr);
      if constexpr (Keyed) {
        if (v == key) continue;
      }
      f(v, dr);
    }
  }
}

// Picks the keyed or unkeyed loop; the key (kNoKey: none) is compared under keyMask.
template <int SB, int DB, class F>
void Convert(const u8* s, u8* d, s32 sp, s32 dp, s32 w, s32 h, u32 key, u32 keyMask, F f) {
  if (key == kNoKey) {
    Rows<SB, DB, false>(s, d, sp, dp, w, h, 0, f);
  } else if (SB < 4 || keyMask == 0xFFFFFFFFu) {
    Rows<SB, DB, true>(s, d, sp, dp, w, h, key & keyMask, f);
  } else {
    // The key compares only some bits of the value.
    key &= keyMask;
    Rows<SB, DB, false>(s, d, sp, dp, w, h, 0, [&](u32 v, u8* p) {
      if ((v & keyMask) != key) f(v, p);
    });
  }
}

// Whole-row copies, or per pixel with a key.
template <int B>
Result Copy(const u8* s, u8* d, s32 sp, s32 dp, s32 w, s32 h, u32 key, u32 keyMask) {
  if (key == kNoKey) {
    for (s32 y = 0; y < h; ++y, s += sp, d += dp) std::memcpy(d, s, std::size_t(w) * B);
  } else {
    Convert<B, B>(s, d, sp, dp, w, h, key, keyMask, [](u32 v, u8* p) {
      if constexpr (B == 1) p[0] = u8(v);
      else if constexpr (B == 2) Store16(p, v);
      else if constexpr (B == 3) Store24(p, v);
      else Store32(p, v);
    });
  }
  return nullptr;
}

// The translation proper; the automatic marker means nothing outside 8-bit to 8-bit blits.
const u8* Table(const u8* translation) {
  return translation == AutoTranslation() ? nullptr : translation;
}

// A 256-entry table from an 8-bit source through its translation and palette: entries beyond the
// palette (or translated beyond it) give 0.
template <class T, class F>
bool Remap(T* lut, const CPalette* pal, const u8* translation, F entry) {
  if (!pal || !pal->GetEntries()) return false;
  const u32 count = pal->GetCount();
  for (u32 i = 0; i < 256; ++i) {
    const u32 t = translation ? translation[i] : i;
    lut[i] = t < count ? entry(t) : T(0);
  }
  return true;
}

u32 RGB(const Color& c) { return u32(c.red) << 16 | u32(c.green) << 8 | c.blue; }

#define CONVERTER(name)                                                                    \
  Result name(const u8* s, u8* d, s32 sp, s32 dp, s32 w, s32 h, u32 key, const u8* tr, \
              CPalette* sourcePalette, CPalette* destPalette)

CONVERTER(C1To1) {
  u8 built[256];
  if (tr == AutoTranslation()) {
    if (!sourcePalette || !destPalette || !sourcePalette->GetEntries() ||
        !destPalette->GetEntries())
      return BADPARAMS;
    for (int i = 0; i < 256; ++i) built[i] = u8(i);
    BuildTranslation(built, sourcePalette, destPalette, 0, 255);
    tr = built;
  }
  if (!tr) return Copy<1>(s, d, sp, dp, w, h, key, 0xFF);
  Convert<1, 1>(s, d, sp, dp, w, h, key, 0xFF, [tr](u32 v, u8* p) { p[0] = tr[v]; });
  return nullptr;
}

CONVERTER(C1To3) {
  if (!sourcePalette) return BADPARAMS;
  if (!sourcePalette->Get555Table())
    if (Result r = sourcePalette->Build555Table()) return r;
  const u16* table = sourcePalette->Get555Table();
  u16 lut[256];
  if (!Remap(lut, sourcePalette, Table(tr), [table](u32 t) { return table[t]; })) return BADPARAMS;
  Convert<1, 2>(s, d, sp, dp, w, h, key, 0xFF, [&lut](u32 v, u8* p) { Store16(p, lut[v]); });
  return nullptr;
}

CONVERTER(C1To6) {
  if (!sourcePalette) return BADPARAMS;
  if (!sourcePalette->Get565Table())
    if (Result r = sourcePalette->Build565Table()) return r;
  const u16* table = sourcePalette->Get565Table();
  u16 lut[256];
  if (!Remap(lut, sourcePalette, Table(tr), [table](u32 t) { return table[t]; })) return BADPARAMS;
  Convert<1, 2>(s, d, sp, dp, w, h, key, 0xFF, [&lut](u32 v, u8* p) { Store16(p, lut[v]); });
  return nullptr;
}

template <int DB, u32 Alpha>
Result C1To32(const u8* s, u8* d, s32 sp, s32 dp, s32 w, s32 h, u32 key, const u8* tr,
              CPalette* sourcePalette) {
  u32 lut[256];
  const Color* entries = sourcePalette ? sourcePalette->GetEntries() : nullptr;
  if (!Remap(lut, sourcePalette, Table(tr), [entries](u32 t) { return RGB(entries[t]) | Alpha; }))
    return BADPARAMS;
  Convert<1, DB>(s, d, sp, dp, w, h, key, 0xFF, [&lut](u32 v, u8* p) {
    if constexpr (DB == 3) Store24(p, lut[v]);
    else Store32(p, lut[v]);
  });
  return nullptr;
}

CONVERTER(C1To4) { return C1To32<3, 0>(s, d, sp, dp, w, h, key, tr, sourcePalette); }
CONVERTER(C1To5) { return C1To32<4, 0>(s, d, sp, dp, w, h, key, tr, sourcePalette); }
CONVERTER(C1To8) { return C1To32<4, 0xFF000000u>(s, d, sp, dp, w, h, key, tr, sourcePalette); }

// The destination palette's inverse table, built when missing.
Result Inverse(CPalette* pal, const u8*& table) {
  if (!pal) return BADPARAMS;
  if (!pal->GetInverseTable())
    if (Result r = pal->BuildInverseTable()) return r;
  table = pal->GetInverseTable();
  return nullptr;
}

CONVERTER(C3To1) {
  const u8* inv = nullptr;
  if (Result r = Inverse(destPalette, inv)) return r;
  Convert<2, 1>(s, d, sp, dp, w, h, key, 0xFFFF,
                [inv](u32 v, u8* p) { p[0] = inv[v & 0x7FFF]; });
  return nullptr;
}

CONVERTER(C3To3) { return Copy<2>(s, d, sp, dp, w, h, key, 0xFFFF); }

// 5-5-5 to bytes: each channel shifted up by three.
inline u32 From555(u32 v) {
  return ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
}

CONVERTER(C3To4) {
  Convert<2, 3>(s, d, sp, dp, w, h, key, 0xFFFF,
                [](u32 v, u8* p) { Store24(p, From555(v)); });
  return nullptr;
}
CONVERTER(C3To5) {
  Convert<2, 4>(s, d, sp, dp, w, h, key, 0xFFFF,
                [](u32 v, u8* p) { Store32(p, From555(v)); });
  return nullptr;
}
CONVERTER(C3To6) {
  Convert<2, 2>(s, d, sp, dp, w, h, key, 0xFFFF, [](u32 v, u8* p) {
    const u32 g = (v >> 5) & 31;
    Store16(p, ((v >> 10) & 31) << 11 | (g * 2 + (g & 1)) << 5 | (v & 31));
  });
  return nullptr;
}
CONVERTER(C3To8) {
  Convert<2, 4>(s, d, sp, dp, w, h, key, 0xFFFF,
                [](u32 v, u8* p) { Store32(p, From555(v) | 0xFF000000u); });
  return nullptr;
}

inline u32 To555(u32 v) {
  return ((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31);
}

CONVERTER(C4To1) {
  const u8* inv = nullptr;
  if (Result r = Inverse(destPalette, inv)) return r;
  Convert<3, 1>(s, d, sp, dp, w, h, key, 0xFFFFFF,
                [inv](u32 v, u8* p) { p[0] = inv[To555(v)]; });
  return nullptr;
}
CONVERTER(C4To3) {
  Convert<3, 2>(s, d, sp, dp, w, h, key, 0xFFFFFF,
                [](u32 v, u8* p) { Store16(p, To555(v)); });
  return nullptr;
}
CONVERTER(C4To4) { return Copy<3>(s, d, sp, dp, w, h, key, 0xFFFFFF); }
CONVERTER(C4To5) {
  Convert<3, 4>(s, d, sp, dp, w, h, key, 0xFFFFFF,
                [](u32 v, u8* p) { Store24(p, v); });
  return nullptr;
}
CONVERTER(C4To6) {
  Convert<3, 2>(s, d, sp, dp, w, h, key, 0xFFFFFF, [](u32 v, u8* p) {
    Store16(p, ((v >> 19) & 31) << 11 | ((v >> 10) & 63) << 5 | ((v >> 3) & 31));
  });
  return nullptr;
}
CONVERTER(C4To7) {
  Convert<3, 2>(s, d, sp, dp, w, h, key, 0xFFFFFF, [](u32 v, u8* p) {
    Store16(p, ((v >> 20) & 15) << 8 | ((v >> 12) & 15) << 4 | ((v >> 4) & 15));
  });
  return nullptr;
}
CONVERTER(C4To8) {
  Convert<3, 4>(s, d, sp, dp, w, h, key, 0xFFFFFF,
                [](u32 v, u8* p) { Store32(p, v | 0xFF000000u); });
  return nullptr;
}

CONVERTER(C5To5) { return Copy<4>(s, d, sp, dp, w, h, key, 0xFFFFFFFFu); }
CONVERTER(C5To7) {
  Convert<4, 2>(s, d, sp, dp, w, h, key, 0xFFFFFFFFu, [](u32 v, u8* p) {
    Store16(p, (v >> 28) << 12 | ((v >> 20) & 15) << 8 | ((v >> 12) & 15) << 4 | ((v >> 4) & 15));
  });
  return nullptr;
}
CONVERTER(C5To8) {
  Convert<4, 4>(s, d, sp, dp, w, h, key, 0xFFFFFF,
                [](u32 v, u8* p) { Store32(p, v | 0xFF000000u); });
  return nullptr;
}

CONVERTER(C6To3) {
  Convert<2, 2>(s, d, sp, dp, w, h, key, 0xFFFF,
                [](u32 v, u8* p) { Store16(p, ((v >> 1) & 0x7FE0) | (v & 0x1F)); });
  return nullptr;
}
CONVERTER(C6To6) { return Copy<2>(s, d, sp, dp, w, h, key, 0xFFFF); }

// Alpha blending; the key does not apply. A transparent source pixel leaves the destination as
// it is; otherwise the destination weighs dw = (255 - a) * b / 255 (b its alpha), the alpha
// becomes a + dw and each colour (s * a + d * dw) / (a + dw), all rounded down. The arithmetic is
// single precision and branch-free so that the loop vectorises. The products are whole numbers
// below 2^17, exact; a quotient of such a number by a divisor up to 255 lies at least 1 / 255
// below the next whole number when it is none itself, so multiplying by the reciprocal raised by
// 2^-20 (far more than its rounding, far less than that distance) and truncating gives the exact
// floor. Checked against the integer division for every pair of pixels' alpha and colour values.
[[gnu::always_inline]] inline void BlendRows(const u8* s, u8* d, s32 sp, s32 dp, s32 w, s32 h) {
  constexpr float kUp = 1 + 1.0f / (1 << 20);
  constexpr float kBy255 = 1.0f / 255 * kUp;
  for (s32 y = 0; y < h; ++y, s += sp, d += dp) {
    for (s32 x = 0; x < w; ++x) {
      const s32 sv = s32(Load<4>(s + 4 * x)), dv = s32(Load<4>(d + 4 * x));
      const s32 ia = (sv >> 24) & 255;
      const float a = float(ia), b = float((dv >> 24) & 255);
      const float dw = float(s32((255 - a) * b * kBy255));
      const float sum = a + dw;
      const float r = (ia ? 1 / sum : 1) * kUp;  // unused for a transparent source
      auto channel = [&](int shift) {
        const float n = float((sv >> shift) & 255) * a + float((dv >> shift) & 255) * dw;
        return s32(n * r) << shift;
      };
      const u32 blended = u32(channel(0) | channel(8) | channel(16)) | u32(s32(sum)) << 24;
      Store32(d + 4 * x, ia ? blended : u32(dv));
    }
  }
}

#if defined(__x86_64__) && defined(__clang__)
// The same arithmetic in twice as wide vectors where the processor has them.
[[gnu::target("avx2")]] void BlendRowsAvx2(const u8* s, u8* d, s32 sp, s32 dp, s32 w, s32 h) {
  BlendRows(s, d, sp, dp, w, h);
}
#endif

CONVERTER(C8To8) {
#if defined(__x86_64__) && defined(__clang__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    BlendRowsAvx2(s, d, sp, dp, w, h);
    return nullptr;
  }
#endif
  BlendRows(s, d, sp, dp, w, h);
  return nullptr;
}

#undef CONVERTER

}  // namespace

Result BlitR8G8B8ToIndexed8Nearest(const u8* s, u8* d, s32 sp, s32 dp, s32 w, s32 h, u32 key,
                                   const u8*, CPalette*, CPalette* destPalette) {
  if (!destPalette) return BADPARAMS;
  Convert<3, 1>(s, d, sp, dp, w, h, key, 0xFFFFFF, [destPalette](u32 v, u8* p) {
    const Color c = Color::FromValue(v);
    u32 index = 0;
    destPalette->FindNearest(&c, index);
    p[0] = u8(index);
  });
  return nullptr;
}

void BuildTranslation(u8* table, const CPalette* source, const CPalette* dest, u32 first,
                      u32 last) {
  if (!table || !source || !dest || !source->GetEntries()) return;
  const u32 n = source->GetCount() < 256 ? source->GetCount() : 256;
  const bool whole = first == 0 && dest->GetCount() == last + 1;
  for (u32 i = 0; i < n; ++i) {
    u32 index = 0;
    if (whole) {
      dest->FindNearest(&source->GetEntries()[i], index);
    } else {
      s16 limit = 32000;
      dest->FindNearestInRange(&source->GetEntries()[i], first, last, index, &limit);
    }
    table[i] = u8(index);
  }
}

void InitBlitConverters() {
  if (BlitConverters[1 * 9 + 1]) return;
  for (BlitConverter& c : BlitConverters) c = nullptr;
  auto set = [](int from, int to, BlitConverter c) { BlitConverters[from * 9 + to] = c; };
  set(1, 1, C1To1);
  set(1, 3, C1To3);
  set(1, 4, C1To4);
  set(1, 5, C1To5);
  set(1, 6, C1To6);
  set(1, 8, C1To8);
  set(3, 1, C3To1);
  set(3, 3, C3To3);
  set(3, 4, C3To4);
  set(3, 5, C3To5);
  set(3, 6, C3To6);
  set(3, 8, C3To8);
  set(4, 1, C4To1);
  set(4, 3, C4To3);
  set(4, 4, C4To4);
  set(4, 5, C4To5);
  set(4, 6, C4To6);
  set(4, 7, C4To7);
  set(4, 8, C4To8);
  set(5, 5, C5To5);
  set(5, 7, C5To7);
  set(5, 8, C5To8);
  set(6, 3, C6To3);
  set(6, 6, C6To6);
  set(8, 8, C8To8);
}

}  // namespace DOKA
