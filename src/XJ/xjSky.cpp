#include "XJ/xjSky.h"

#include <algorithm>
#include <cmath>
#include <strings.h>
#include <utility>

namespace XJ {

bool ISky::SetSky(const char* name, std::int32_t fadeMs, std::int32_t now) {
  const bool same = strcasecmp(name, m_Name.c_str()) == 0;
  if (!same && fadeMs == 0) {
    m_FadeStart = m_FadeEnd = 0;
  } else if (fadeMs != 0) {
    m_FadeStart = now;
    m_FadeEnd = now + fadeMs;
  } else {
    if (m_FadeStart == m_FadeEnd) return false;
    m_FadeStart = m_FadeEnd = 0;
  }
  m_Name = name;
  return true;
}

std::uint32_t SkyBlendColor(std::int32_t now, std::int32_t start, std::int32_t end) {
  if (start >= end) return 0;
  const std::int64_t blend = (std::int64_t(now) - start) * 255 / (std::int64_t(end) - start);
  return std::uint32_t(blend & 0xFF) * 0x010101u;
}

std::uint32_t ISky::AdvanceFade(std::int32_t now) {
  if (m_FadeStart < m_FadeEnd && m_FadeEnd < now) {
    m_FadeStart = m_FadeEnd;
    m_Previous = TextureSet{};
  }
  return SkyBlendColor(now, m_FadeStart, m_FadeEnd);
}

SkyCylinder::Geometry SkyCylinder::BuildGeometry(float a, float b) {
  if (a > b) std::swap(a, b);
  a = std::max(a, -45.0f);
  b = std::min(b, 45.0f);
  constexpr float kRad = 3.14159265358979f / 180.0f;
  Geometry g{};
  g.lowAngle = a * kRad;
  g.highAngle = b * kRad;
  const float zLow = 20.0f * std::tan(g.lowAngle), zUp = 20.0f * std::tan(g.highAngle);
  for (int k = 0; k <= 10; ++k) {
    const float phi = (45.0f + 9.0f * float(k)) * kRad;
    const float x = 20.0f * std::cos(phi), y = 20.0f * std::sin(phi), u = float(k) / 10.0f;
    g.vertices[2 * k] = {x, y, zUp, u, 0.0f};
    g.vertices[2 * k + 1] = {x, y, zLow, u, 1.0f};
  }
  for (int k = 0; k < 10; ++k) {
    const auto i = std::uint16_t(2 * k);
    const std::uint16_t tri[6] = {i, std::uint16_t(i + 1), std::uint16_t(i + 2),
                                  std::uint16_t(i + 2), std::uint16_t(i + 1), std::uint16_t(i + 3)};
    std::copy(tri, tri + 6, g.indices + 6 * k);
  }
  return g;
}

bool SkyCylinder::SetSky(const char* name, std::int32_t fadeMs, std::int32_t now) {
  if (!ISky::SetSky(name, fadeMs, now)) return false;
  if (fadeMs != 0)
    m_Previous = m_Current;
  else
    m_Previous = m_Current = TextureSet{};
  LoadTextureSet();
  return true;
}

void SkyCylinder::LoadTextureSet() {
  TextureSet s;
  s.left = m_Find(m_Name + ".left.tga");
  s.right = m_Find(m_Name + ".right.tga");
  s.front = m_Find(m_Name + ".front.tga");
  s.back = m_Find(m_Name + ".back.tga");
  s.top = m_Find(m_Name + ".top.tga");
  s.bottom = m_Find(m_Name + ".bottom.tga");
  if (!s.left)
    s.left = s.right;
  else if (!s.right)
    s.right = s.left;
  if (!s.front)
    s.front = s.back;
  else if (!s.back)
    s.back = s.front;
  for (KOB::RCPtr<Texture>* side : {&s.left, &s.right, &s.front, &s.back})
    if (!*side) *side = m_Get("ui/system/error.dds");
  m_Current = std::move(s);
}

}  // namespace XJ
