/*
 * Turns HSV colours into packed RGB, once with integers on a 10/10/12-bit word and once with
 * floats, both by picking each channel's level from the hue's sixth of the circle.
 */
#include "KOB/crColor.h"

#include <algorithm>

namespace KOB::Color {

namespace {
u32 Pack(u32 r, u32 g, u32 b) { return (r << 16) | (g << 8) | b; }
}  // namespace

u32 HSVToRGB(u32 c) {
  const u32 v = c & 0x3FF, s = (c >> 10) & 0x3FF, h = c >> 20;
  if (s == 0) return Pack(v >> 2, v >> 2, v >> 2);
  const u32 sector = h / 170, f = (h % 170) * s / 170;
  // f stays below s, so no factor exceeds 1024 or goes negative. The shift by 12 drops the
  // factor's 10 bits and the 2 bits between a 10-bit value and an 8-bit channel: v = 1023, s = 512
  // gives p = 512 * 1023 >> 12 = 127.
  const u32 V = v >> 2, p = (1024 - s) * v >> 12, q = (1024 - f) * v >> 12,
            t = (1024 - s + f) * v >> 12;
  switch (sector) {
    case 0:
      return Pack(V, t, p);
    case 1:
      return Pack(q, V, p);
    case 2:
      return Pack(p, V, t);
    case 3:
      return Pack(p, q, V);
    case 4:
      return Pack(t, p, V);
    case 5:
      return Pack(V, p, q);
    default:
      return 0;
  }
}

u32 HSVToARGB(float hue, float saturation, float value) {
  const float V = value / 100.0f;
  float r = V, g = V, b = V;
  if (saturation != 0.0f) {
    const float H = hue / 60.0f;
    const int i = int(H) % 6;
    const float F = H - float(int(H)), S = saturation / 100.0f;
    const float p = V * (1 - S), q = V * (1 - S * F), t = V * (1 - S * (1 - F));
    switch (i < 0 ? i + 6 : i) {
      case 0:
        r = V, g = t, b = p;
        break;
      case 1:
        r = q, g = V, b = p;
        break;
      case 2:
        r = p, g = V, b = t;
        break;
      case 3:
        r = p, g = q, b = V;
        break;
      case 4:
        r = t, g = p, b = V;
        break;
      default:
        r = V, g = p, b = q;
        break;
    }
  }
  // Clamped before the cast, since converting a negative or too large float to u32 is undefined.
  // Fractions are cut: 0.5 gives 127.
  auto channel = [](float x) { return u32(std::clamp(x * 255.0f, 0.0f, 255.0f)); };
  return 0xFF000000u | Pack(channel(r), channel(g), channel(b));
}

}  // namespace KOB::Color
