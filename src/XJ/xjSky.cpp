/*
 * Keeps a sky's name, fade times and two texture sets, and draws them as a quarter band turned to
 * four sides plus two flat caps. SetSky settles name and fade first, then moves the current set to
 * the previous one and loads the new set by name. Render makes the device buffers on demand,
 * advances the fade, and draws the current set and then, while a fade runs, the previous one over
 * it. Nothing is drawn until SetSky has given a name. The buffers are destroyed through the device
 * that made them, so it must still be alive when they are released.
 */
#include "XJ/xjSky.h"

#include <algorithm>
#include <cmath>
#include <strings.h>
#include <utility>

#include "XJ/xjShader.h"
#include "platform/plGfx.h"

namespace XJ {

// A non-zero fadeMs starts a fade even to the same name, and a new name without one stops any
// fade. The same name without a fade returns false when none runs; otherwise it ends the fade and
// returns true, so that the caller loads the set again.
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
  // An empty span gives 0, which also keeps the division away from zero. From 1000 to 2000, now =
  // 1500 gives 500 * 255 / 1000 = 127 and so 0x7F7F7F; now = 2000 gives 0xFFFFFF.
  if (start >= end) return 0;
  const std::int64_t blend = (std::int64_t(now) - start) * 255 / (std::int64_t(end) - start);
  return std::uint32_t(blend & 0xFF) * 0x010101u;
}

std::uint32_t ISky::AdvanceFade(std::int32_t now) {
  // The test is strict: at now == m_FadeEnd the fade still runs, at full blend. One tick later the
  // equal times make IsFading false and the colour below 0.
  if (m_FadeStart < m_FadeEnd && m_FadeEnd < now) {
    m_FadeStart = m_FadeEnd;
    m_Previous = TextureSet{};
  }
  return SkyBlendColor(now, m_FadeStart, m_FadeEnd);
}

// Even vertices form the upper edge (v = 0) and odd ones the lower (v = 1), in 11 columns 9
// degrees apart. The angles may come in either order. With -10 and 35 the edges lie at about z =
// -3.5 and z = 14.0.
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
    // Each step shares two vertices with the next: k = 1 gives the triangles 2, 3, 4 and 4, 3, 5.
    const auto i = std::uint16_t(2 * k);
    const std::uint16_t tri[6] = {i, std::uint16_t(i + 1), std::uint16_t(i + 2),
                                  std::uint16_t(i + 2), std::uint16_t(i + 1), std::uint16_t(i + 3)};
    std::copy(tri, tri + 6, g.indices + 6 * k);
  }
  return g;
}

namespace Gfx = Platform::Gfx;

SkyCylinder::SkyCylinder(Lookup find, Lookup get, KOB::RCPtr<Shader> effect)
    : m_Find(std::move(find)), m_Get(std::move(get)), m_Effect(std::move(effect)) {}

SkyCylinder::SkyCylinder(Lookup find, Lookup get) : m_Find(std::move(find)), m_Get(std::move(get)) {}

SkyCylinder::~SkyCylinder() { ReleaseDeviceData(); }

// An id of 0 stands for something never made, so a half-finished PrepareDevice can be undone here
// too. With m_Device null the next PrepareDevice builds everything again.
void SkyCylinder::ReleaseDeviceData() {
  if (!m_Device) return;
  for (int id : {m_Band, m_BandIndices, m_Cap, m_CapIndices})
    if (id) m_Device->DestroyBuffer(id);
  if (m_Declaration) m_Device->DestroyVertexDeclaration(m_Declaration);
  m_Band = m_BandIndices = m_Cap = m_CapIndices = m_Declaration = 0;
  m_Device = nullptr;
}

bool SkyCylinder::PrepareDevice(Gfx::IDevice* device) {
  if (m_Device == device) return true;
  ReleaseDeviceData();
  // Set before anything is created: ReleaseDeviceData does nothing without it, and the failure
  // path below needs it to free what was made.
  m_Device = device;
  const Geometry g = BuildGeometry(kLowAngle, kHighAngle);
  const std::uint16_t capIndices[6] = {0, 1, 2, 3, 4, 5};
  m_Band = device->CreateBuffer(sizeof g.vertices, false, false);
  m_BandIndices = device->CreateBuffer(sizeof g.indices, true, false);
  // This is the one buffer rewritten while drawing. Both caps share it, so DrawCap has to fill it
  // just before its draw.
  m_Cap = device->CreateBuffer(6 * sizeof(Vertex), false, true);
  m_CapIndices = device->CreateBuffer(sizeof capIndices, true, false);
  const Gfx::VertexElement elements[2] = {{0, 0, Gfx::DT_FLOAT3, Gfx::DU_POSITION, 0},
                                          {0, 12, Gfx::DT_FLOAT2, Gfx::DU_TEXCOORD, 0}};
  m_Declaration = device->CreateVertexDeclaration(elements, 2);
  if (!m_Band || !m_BandIndices || !m_Cap || !m_CapIndices || !m_Declaration) {
    ReleaseDeviceData();
    return false;
  }
  device->WriteBuffer(m_Band, 0, g.vertices, sizeof g.vertices);
  device->WriteBuffer(m_BandIndices, 0, g.indices, sizeof g.indices);
  device->WriteBuffer(m_CapIndices, 0, capIndices, sizeof capIndices);
  return true;
}

namespace {
void SetImage(Shader* effect, const KOB::RCPtr<Texture>& image) {
  Shader::TextureSource source;
  source.texture = image.Get();
  effect->SetTextureSource("DiffuseMap", source);
}
}  // namespace

void SkyCylinder::DrawCap(Gfx::IDevice* device, const Matrix& view, const Matrix& proj, const Vec4& fog,
                          const KOB::RCPtr<Texture>& image, const KOB::RCPtr<Texture>& front, float angle,
                          bool top) {
  // Nine tenths of the angle puts the cap inside the band's edge: for 35 degrees at 20 * tan(31.5)
  // = 12.3 against 14.0. The sides are drawn after the caps, so the band covers the cap's border.
  const float z = 20.0f * std::tan(0.9f * angle);
  Vertex v[6] = {{20, 20, z, 1, 1}, {-20, 20, z, 0, 1}, {20, -20, z, 1, 0},
                 {20, -20, z, 1, 0}, {-20, -20, z, 0, 0}, {-20, 20, z, 0, 1}};
  const KOB::RCPtr<Texture>& used = image ? image : front;
  if (!image) {
    // The front image's edge texel stands in for a missing cap.
    const float w = front && front->width > 0 ? float(front->width) : 1.0f;
    const float h = front && front->height > 0 ? float(front->height) : 1.0f;
    // All six vertices get the same texture point, half a texel in from the edge, which makes the
    // cap one flat colour. With a 256 x 256 image the top cap reads u = 0.998, v = 0.002 and the
    // bottom one v = 0.998.
    for (Vertex& p : v) {
      p.u = 1.0f - 0.5f / w;
      p.v = top ? 0.5f / h : 1.0f - 0.5f / h;
    }
  }
  device->WriteBuffer(m_Cap, 0, v, sizeof v);
  m_Effect->BeginShader();
  DrawPass(device, view, proj, fog, used, m_Cap, m_CapIndices, 2, 6);
  m_Effect->EndShader();
}

void SkyCylinder::DrawSide(Gfx::IDevice* device, const Matrix& view, const Matrix& proj, const Vec4& fog,
                           const KOB::RCPtr<Texture>& image) {
  DrawPass(device, view, proj, fog, image, m_Band, m_BandIndices, 20, 22);
}

void SkyCylinder::DrawPass(Gfx::IDevice* device, const Matrix& view, const Matrix& proj, const Vec4& fog,
                           const KOB::RCPtr<Texture>& image, int vertices, int indices, int primCount,
                           int vertexCount) {
  m_Effect->BeginPass(0);
  m_Effect->SetVector("FogColor", &fog.x);
  SetImage(m_Effect.Get(), image);
  m_Effect->SetMatrixArray("matView", view.Data(), 1);
  m_Effect->SetMatrixArray("matProj", proj.Data(), 1);
  m_Effect->CommitChanges();
  Gfx::StreamDraw d;
  d.program = m_Effect->GetCurrentProgram();
  d.declaration = m_Declaration;
  d.vertexBuffer[0] = vertices;
  d.stride[0] = sizeof(Vertex);
  d.indexBuffer = indices;
  d.primCount = primCount;
  d.vertexCount = vertexCount;
  device->DrawStreams(d);
  m_Effect->EndPass();
}

void SkyCylinder::Render(Gfx::IDevice* device, const Camera& camera, std::int32_t now, const Vec4& fog,
                         const int viewport[4]) {
  if (m_Name.empty() || !device || !m_Effect || !PrepareDevice(device)) return;
  // A depth range of 1 to 1 puts the whole sky at the far end, so with LESSEQUAL it loses to
  // anything nearer. The last line of the method restores 0 to 1; without it later draws would be
  // flattened to the far end as well.
  device->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3], 1.0f, 1.0f);
  const Matrix view = camera.GetViewMatrix(), proj = camera.GetProjectionMatrix();
  device->SetState(Gfx::ST_ZFUNC, Gfx::CMP_LESSEQUAL);
  // Has to come before IsFading: it may end the fade and drop m_Previous, and then one layer is
  // enough.
  const std::uint32_t blend = AdvanceFade(now);
  const int layers = IsFading() ? 2 : 1;
  const Geometry g = BuildGeometry(kLowAngle, kHighAngle);
  for (int layer = 0; layer < layers; ++layer) {
    const TextureSet& set = layer == 0 ? m_Current : m_Previous;
    const auto states = [&] {
      device->SetState(Gfx::ST_BLEND, layer == 1);
      if (layer == 1) {
        // These factors weigh the old sky by 1 - blend and the picture below it by blend, about
        // half each at 0x7F7F7F.
        device->SetState(Gfx::ST_SRCBLEND, Gfx::BL_INVBLENDFACTOR);
        device->SetState(Gfx::ST_DSTBLEND, Gfx::BL_BLENDFACTOR);
        device->SetState(Gfx::ST_BLENDFACTOR, blend);
      }
    };
    // Each pass applies its own states, so the blend states follow every BeginPass.
    states();
    DrawCap(device, view, proj, fog, set.bottom, set.front, g.lowAngle, false);
    states();
    DrawCap(device, view, proj, fog, set.top, set.front, g.highAngle, true);
    m_Effect->BeginShader();
    // The turns add up: right is drawn at -90 degrees, back at 0, left at 90 and front at 180, so
    // the order of sides[] must match.
    Matrix m = MatrixRotationZ(-90.0f * kDegToRad) * view;
    const KOB::RCPtr<Texture>* sides[4] = {&set.right, &set.back, &set.left, &set.front};
    for (int i = 0; i < 4; ++i) {
      if (i > 0) m = MatrixRotationZ(90.0f * kDegToRad) * m;
      states();
      DrawSide(device, m, proj, fog, *sides[i]);
    }
    m_Effect->EndShader();
    if (layer == 1) device->SetState(Gfx::ST_BLEND, 0);
  }
  device->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3], 0.0f, 1.0f);
}

bool SkyCylinder::SetSky(const char* name, std::int32_t fadeMs, std::int32_t now) {
  if (!ISky::SetSky(name, fadeMs, now)) return false;
  // Runs before LoadTextureSet, which overwrites m_Current. A fade begun during another one starts
  // from the latest set, and the older previous set is let go.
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
  // A missing side borrows its opposite; when both are missing they get the error image below. Top
  // and bottom may stay null, as DrawCap then falls back to the front image.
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
