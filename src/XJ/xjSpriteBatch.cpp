/*
 * Queues textured rectangles and draws them in order of arrival with depth testing off, so later
 * ones cover earlier ones. Init sets the device, the texture cache and, when it can be loaded, an
 * effect; the Add functions store rectangles flipped to a y-up space; Flush draws them through the
 * effect's passes or the device's own pipeline. Flush leaves the queue as it is, so Clear has to
 * start each new frame. All functions share the one batch g and take no lock.
 */
#include "XJ/xjSpriteBatch.h"

#include <map>
#include <vector>

#include "KOB/fs.h"
#include "XJ/xjImm.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjSceneMath.h"
#include "XJ/xjShader.h"
#include "XJ/xjTexture.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

namespace {

struct Quad {
  float x0, y0, x1, y1;  // layer space: pixels, y up from the bottom
  // Holds a reference: the texture lives until the queue is cleared, even if the caller lets go of
  // it first.
  KOB::RCPtr<Texture> texture;
  int pass;
  std::uint8_t opacity;
};

struct Batch {
  Gfx::IDevice* device = nullptr;
  TextureCache* textures = nullptr;
  KOB::RCPtr<Shader> shader;
  std::vector<Quad> quads;
} g;

}  // namespace

namespace SpriteBatch {

void Init(Gfx::IDevice* device, TextureCache* textures, ShaderCache* shaders) {
  g.device = device;
  g.textures = textures;
  g.quads.clear();
  g.shader = nullptr;
  // A lookup that throws counts as a missing file. Then, or without a shader cache, g.shader stays
  // null and Flush uses its fallback.
  bool present = false;
  try {
    present = KOB::FS::Exists("shaders/UI.fx");
  } catch (const KOB::Exception&) {
  }
  if (shaders && present) {
    try {
      g.shader = shaders->GetShader("UI.fx");
    } catch (const KOB::Exception&) {
      // Logged by the shader cache; the layer draws with the device's own pipeline.
    }
  }
}

void Shutdown() {
  // Queued textures and the shader go first, then the device textures, and only then the device
  // pointer.
  g.quads.clear();
  g.shader = nullptr;
  ReleaseDeviceTextures();
  g.device = nullptr;
  g.textures = nullptr;
}

void Clear() { g.quads.clear(); }

int GetScreenWidth() {
  int w = 0, h = 0;
  if (g.device) g.device->GetBackBufferSize(w, h);
  return w;
}

int GetScreenHeight() {
  int w = 0, h = 0;
  if (g.device) g.device->GetBackBufferSize(w, h);
  return h;
}

KOB::RCPtr<Texture> GetTexture(const char* name) { return g.textures ? g.textures->GetTexture(name) : nullptr; }

void AddQuad(float x0, float y0, float x1, float y1, Texture* texture, int pass, std::uint8_t opacity) {
  // The flip uses the back buffer height at the time of queuing: with 768, y0 = 10 becomes 758.
  // Quads queued before a resize keep the old height.
  const float h = float(GetScreenHeight());
  // Pixel centres lie at half pixels here: no half-pixel shift.
  g.quads.push_back(Quad{x0, h - y0, x1, h - y1, KOB::RCPtr<Texture>(texture), pass, opacity});
}

void AddQuadByName(float x0, float y0, float x1, float y1, const char* name, int pass) {
  KOB::RCPtr<Texture> t = GetTexture(name);
  AddQuad(x0, y0, x1, y1, t.Get(), pass, 255);
}

void AddTexture(float x, float y, Texture* texture, int pass) {
  // Without a texture there is no size to draw at. AddQuad itself accepts null, and the fallback
  // in Flush then binds texture 0.
  if (!texture) return;
  AddQuad(x, y, x + float(texture->width), y + float(texture->height), texture, pass, 255);
}

int GetQuadCount() { return int(g.quads.size()); }

void Flush() {
  if (RenderConfig::Get().DisableUILayer || g.quads.empty() || !g.device) return;
  float saved[3][16];
  for (int t = 0; t < 3; ++t) g.device->GetTransform(Gfx::Transform(t), saved[t]);
  const float w = float(GetScreenWidth()), h = float(GetScreenHeight());
  const Matrix identity = Matrix::Identity();
  // Moves the screen centre to the origin; with the scale below, x = 0 ends at -1 and x = w at 1.
  // Depths 1 to 3 map to 0 to 1, so the quads' z = 2 lands at 0.5.
  const Matrix view = MatrixTranslation(-w / 2, -h / 2, 0);
  Matrix proj = Matrix::Identity();
  proj.m[0][0] = 2.0f / w;
  proj.m[1][1] = 2.0f / h;
  proj.m[2][2] = 1.0f / (3.0f - 1.0f);
  proj.m[3][2] = -1.0f / (3.0f - 1.0f);
  g.device->SetTransform(Gfx::TR_WORLD, identity.Data());
  g.device->SetTransform(Gfx::TR_VIEW, view.Data());
  g.device->SetTransform(Gfx::TR_PROJECTION, proj.Data());
  Gfx::StateBlock states;
  // Captured before the first state change, so that ApplyStates at the end brings back what the
  // scene had set.
  g.device->CaptureStates(states);
  g.device->SetState(Gfx::ST_ZENABLE, 0);
  g.device->SetState(Gfx::ST_ZWRITE, 0);
  g.device->SetState(Gfx::ST_CULL, Gfx::CULL_NONE);
  g.device->SetState(Gfx::ST_ALPHATEST, 0);
  Shader* fx = g.shader.Get();
  const Matrix wvp = identity * view * proj;
  if (fx) fx->BeginShader();
  for (const Quad& q : g.quads) {
    // -1 selects the fallback: no effect, or a pass number it does not have. There only pass 1 is
    // opaque; any other number blends.
    const int pass = fx && q.pass >= 0 && q.pass < fx->passCount ? q.pass : -1;
    if (pass >= 0) {
      // The effect's pass states and program; the texture's alpha times "opacity".
      fx->BeginPass(pass);
      fx->SetFloat("opacity", float(q.opacity) * (1.0f / 255.0f));
      fx->SetTextureSource("image", Shader::TextureSource{q.texture.Get(), -1});
      fx->SetMatrixArray("WorldViewProjection", wvp.Data(), 1);
      fx->CommitChanges();
      g.device->SetProgram(fx->GetCurrentProgram());
      Imm::SetVertexColor(0xFFFFFFFFu);
    } else {
      // Without the effect: the device's own pipeline, pass 1 opaque, pass 0 blending by alpha.
      g.device->SetState(Gfx::ST_BLEND, q.pass == 1 ? 0 : 1);
      g.device->SetState(Gfx::ST_SRCBLEND, Gfx::BL_SRCALPHA);
      g.device->SetState(Gfx::ST_DSTBLEND, Gfx::BL_INVSRCALPHA);
      g.device->SetTexture(q.texture ? GetDeviceTexture(g.device, q.texture->image.Get()) : 0);
      // Opacity goes into the alpha byte here, 128 giving 0x80FFFFFF. The effect gets it as a
      // float instead, with the vertex colour left white.
      Imm::SetVertexColor(std::uint32_t(q.opacity) << 24 | 0xFFFFFFu);
    }
    Imm::Begin(Imm::TRIANGLELIST, Imm::L_TEX0);
    // y0 is the top edge, so v = 0 belongs to it. A rectangle with swapped corners comes out
    // mirrored rather than culled, since culling is off.
    Imm::TexCoord0(0, 0), Imm::Vertex(q.x0, q.y0, 2);
    Imm::TexCoord0(1, 0), Imm::Vertex(q.x1, q.y0, 2);
    Imm::TexCoord0(0, 1), Imm::Vertex(q.x0, q.y1, 2);
    Imm::TexCoord0(0, 1), Imm::Vertex(q.x0, q.y1, 2);
    Imm::TexCoord0(1, 0), Imm::Vertex(q.x1, q.y0, 2);
    Imm::TexCoord0(1, 1), Imm::Vertex(q.x1, q.y1, 2);
    Imm::End();
    if (pass >= 0) {
      // Otherwise a fallback quad after this one would find the effect's program still set.
      g.device->SetProgram(0);
      fx->EndPass();
    }
  }
  if (fx) fx->EndShader();
  Imm::SetVertexColor(0xFFFFFFFFu);
  g.device->SetTexture(0);
  g.device->ApplyStates(states);
  for (int t = 0; t < 3; ++t) g.device->SetTransform(Gfx::Transform(t), saved[t]);
}

}  // namespace SpriteBatch

}  // namespace XJ
