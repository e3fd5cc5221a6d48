// The minimap module: its render target, mark image and effect, the redraw of the objects layer
// and the three layers drawn into the panel's rectangle every frame.
#include <algorithm>

#include "KOB/crException.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjImm.h"
#include "XJ/xjMinimap.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTexture.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

int MinimapEnum::Visit(TAZ::IMapObject* object) {
  static const KOB::Atom kSize("minimap_size"), kColor("minimap_color");
  TAZ::GameObject* game = object ? object->AsGameObject() : nullptr;
  const TAZ::IClass* cls = game ? game->GetClass() : nullptr;
  if (!cls) return kGoOn;
  // A class without a positive size has no mark to draw.
  const std::int32_t size = cls->GetStaticInt(kSize);
  if (size <= 0) return kGoOn;
  const KOB::Point p = object->GetPos();
  Minimap::EmitMark(float(p.x), float(p.y), size, std::uint32_t(cls->GetStaticInt(kColor)));
  return kGoOn;
}

namespace Minimap {

namespace {

constexpr const char* kMarkTexture = "UI/System/minimapbuilding.dds";
constexpr const char* kEffect = "minimap.fx";

struct State {
  KOB::Box rect;
  int target = -1;
  int size = 0;
  KOB::RCPtr<Texture> mark;
  KOB::RCPtr<Shader> effect;
  std::int32_t lastRender = 0;
  WorldSource source = nullptr;
} g;

bool SessionWorld(World& out) {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  const TAZ::Realm* realm = session ? session->GetRealm() : nullptr;
  if (!realm || !realm->GetMap()) return false;
  out.now = session->GetRealTime();
  out.map = realm->GetMap();
  out.mapBox = realm->GetMapBox();
  return true;
}

RenderDevice* Device() {
  Engine* engine = GetEngine();
  RenderDevice* device = engine ? engine->GetDevice() : nullptr;
  return device && device->GetGfx() ? device : nullptr;
}

void SetTransforms(Gfx::IDevice* gfx, const Matrix& world, const Matrix& view, const Matrix& projection) {
  gfx->SetTransform(Gfx::TR_WORLD, world.Data());
  gfx->SetTransform(Gfx::TR_VIEW, view.Data());
  gfx->SetTransform(Gfx::TR_PROJECTION, projection.Data());
}

// The layer has no scissor test: the viewport is the scissor rectangle and the projection
// stretches that part of the target over the whole of clip space, so that nothing outside it is
// touched and everything inside lands where the whole-target mapping puts it.
Matrix ScissorProjection(const Scissor& s, int size) {
  const float n = float(size);
  const float sx = float(s.right - s.left) / n, sy = float(s.bottom - s.top) / n;
  const float cx = float(s.left + s.right) / n - 1.0f, cy = 1.0f - float(s.top + s.bottom) / n;
  Matrix m = Matrix::Identity();
  m.m[0][0] = 1.0f / sx;
  m.m[1][1] = 1.0f / sy;
  m.m[3][0] = -cx / sx;
  m.m[3][1] = -cy / sy;
  return m;
}

// Clears the box's part of the target and draws the marks of the objects around it.
void RepaintBox(RenderDevice& device, TAZ::IMap& map, const KOB::Box& changed, std::int32_t mapSize, int markTexture) {
  Gfx::IDevice* gfx = device.GetGfx();
  const KOB::Box area = DrawArea(changed, mapSize);
  Scissor s = ScissorRect(area, mapSize);
  s.right = std::min(s.right, g.size);
  s.bottom = std::min(s.bottom, g.size);
  if (s.right <= s.left || s.bottom <= s.top) return;
  device.SetViewport(s.left, s.top, s.right - s.left, s.bottom - s.top, 0, 0);
  gfx->SetTransform(Gfx::TR_PROJECTION, ScissorProjection(s, g.size).Data());
  // The clear: a quad over the whole map, written as it is.
  const float e = float(mapSize);
  const Gfx::Vertex clear[4] = {{0, 0, 0, 0}, {e, 0, 0, 0}, {0, e, 0, 0}, {e, e, 0, 0}};
  gfx->SetState(Gfx::ST_BLEND, 0);
  gfx->SetTexture(0);
  device.Draw(Gfx::PRIM_TRIANGLESTRIP, 2, clear);
  gfx->SetState(Gfx::ST_BLEND, 1);
  gfx->SetTexture(markTexture);
  Imm::Begin(Imm::TRIANGLELIST, Imm::L_COLOR | Imm::L_TEX0);
  MinimapEnum marks;
  map.EnumerateBox(area.min.x - kMarkMargin, area.min.y - kMarkMargin, KOB::kNoHeight, area.max.x + kMarkMargin,
                   area.max.y + kMarkMargin, KOB::kNoHeight, &marks);
  Imm::End();
}

// The panel's rectangle as the viewport, identity transforms; the frame's are kept to restore.
struct PanelScope {
  RenderDevice& device;
  Gfx::StateBlock states;
  float transforms[Gfx::TR_COUNT][16];
  int width, height;
  explicit PanelScope(RenderDevice& d) : device(d) {
    Gfx::IDevice* gfx = device.GetGfx();
    gfx->CaptureStates(states);
    for (int t = 0; t < Gfx::TR_COUNT; ++t) gfx->GetTransform(Gfx::Transform(t), transforms[t]);
    width = std::max(g.rect.max.x - g.rect.min.x, 0);
    height = std::max(g.rect.max.y - g.rect.min.y, 0);
    device.SetViewport(g.rect.min.x, g.rect.min.y, width, height, 0, 1);
    const Matrix identity = Matrix::Identity();
    SetTransforms(gfx, identity, identity, identity);
  }
  ~PanelScope() {
    Gfx::IDevice* gfx = device.GetGfx();
    gfx->SetProgram(0);
    gfx->ApplyStates(states);
    for (int t = 0; t < Gfx::TR_COUNT; ++t) gfx->SetTransform(Gfx::Transform(t), transforms[t]);
    // The frame draws with the whole of its target as the viewport.
    int w = 0, h = 0;
    device.GetRenderTargetSize(device.GetCurrentRenderTarget(), w, h);
    device.SetViewport(0, 0, w, h, 0, 1);
  }
  PanelScope(const PanelScope&) = delete;
  PanelScope& operator=(const PanelScope&) = delete;
  // A rectangle of no area draws nothing (its quad would divide by its size).
  bool Empty() const { return width <= 0 || height <= 0; }
  // The panel quad: top left, top right, bottom left, bottom right, half a pixel to the left and
  // up; the texture coordinates are the realm's fractions (x, y).
  void Quad(Gfx::Vertex out[4], std::uint32_t argb) const {
    const float w = 1.0f / float(width), h = 1.0f / float(height);
    out[0] = {-1 - w, 1 + h, 0, argb, 1, 1};
    out[1] = {1 - w, 1 + h, 0, argb, 0, 1};
    out[2] = {-1 - w, -1 + h, 0, argb, 1, 0};
    out[3] = {1 - w, -1 + h, 0, argb, 0, 0};
  }
};

void DrawPass(Shader& effect, Gfx::IDevice* gfx, RenderDevice& device, int pass, const Gfx::Vertex* quad) {
  effect.BeginPass(pass);
  effect.CommitChanges();
  gfx->SetProgram(effect.GetCurrentProgram());
  device.Draw(Gfx::PRIM_TRIANGLESTRIP, 2, quad);
  gfx->SetProgram(0);
  effect.EndPass();
}

std::uint32_t PackSunColor(const Vec4& c) {
  const auto byte = [](float v) { return std::uint32_t(std::clamp(255.0f * v, 0.0f, 255.0f)); };
  return byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
}

}  // namespace

void SetWorldSource(WorldSource source) { g.source = source; }

void Init(int size) {
  g.rect = KOB::Box();
  g.lastRender = 0;
  g.size = size;
  g.target = -1;
  Engine* engine = GetEngine();
  if (RenderDevice* device = Device(); device && size > 0) {
    RenderTargetDesc desc;
    desc.width = desc.height = size;
    desc.kind = 1;
    desc.depthKind = 1;
    desc.format = Gfx::FMT_A4R4G4B4;
    desc.depthFormat = Gfx::FMT_D16;
    g.target = device->CreateRenderTarget(desc);
  }
  try {
    if (TextureCache* textures = engine ? engine->GetTextureCache() : nullptr) g.mark = textures->GetTexture(kMarkTexture);
  } catch (const KOB::Exception&) {
    // Logged by the cache; the marks are drawn as plain squares.
  }
  bool present = false;
  try {
    present = KOB::FS::Exists((std::string("shaders/") + kEffect).c_str());
  } catch (const KOB::Exception&) {
  }
  ShaderCache* shaders = engine ? engine->GetShaderCache() : nullptr;
  if (shaders && present) {
    try {
      g.effect = shaders->GetShader(kEffect);
    } catch (const KOB::Exception&) {
      // Logged by the shader cache; without the effect the panel shows nothing.
    }
  }
}

void Done() {
  if (RenderDevice* device = Device(); device && g.target > 0) device->DeleteRenderTarget(g.target);
  g.target = -1;
  g.mark = nullptr;
  g.effect = nullptr;
  g.rect = KOB::Box();
}

void SetRect(const KOB::Box& window) {
  g.rect = window;
  if (RenderDevice* device = Device()) {
    int w = 0, h = 0;
    device->GetRenderTargetSize(0, w, h);
    g.rect = ScaleRect(window, std::uint32_t(std::max(w, 0)), std::uint32_t(std::max(h, 0)), KOB::Terminal::GetWidth(),
                       KOB::Terminal::GetHeight());
  }
  if (!IsHidden(g.rect)) Render(true);
}

const KOB::Box& GetRect() { return g.rect; }
int GetTarget() { return g.target; }
std::int32_t GetLastRenderTime() { return g.lastRender; }

void Render(bool force) {
  RenderDevice* device = Device();
  World world;
  if (!device || !(g.source ? g.source : SessionWorld)(world) || !world.map) return;
  if (!RedrawDue(world.now, g.lastRender, force)) return;
  // Without a target there is nothing to draw into; the dirty boxes wait for it.
  if (g.target <= 0) return;
  KOB::Box area;
  if (force || !device->IsRenderTargetFilled(g.target)) {
    KOB::Box dropped;
    while (world.map->TakeDirtyBox(dropped)) {
    }
    area = world.mapBox;
    device->SetRenderTargetFilled(g.target);
  } else if (!world.map->TakeDirtyBox(area)) {
    return;
  }
  g.lastRender = world.now;
  const std::int32_t mapSize = world.mapBox.max.x;
  // A realm without a size has nothing to scale the marks to.
  if (mapSize <= 0) return;

  Gfx::IDevice* gfx = device->GetGfx();
  gfx->SetProgram(0);
  Gfx::StateBlock states;
  gfx->CaptureStates(states);
  float transforms[Gfx::TR_COUNT][16];
  for (int t = 0; t < Gfx::TR_COUNT; ++t) gfx->GetTransform(Gfx::Transform(t), transforms[t]);
  const int previous = device->GetCurrentRenderTarget();
  device->SetRenderTarget(g.target);
  // World x to 2x / E - 1, y to 1 - 2y / E, z to 0.
  Matrix toTarget = Matrix::Identity();
  toTarget.m[0][0] = 2.0f / float(mapSize);
  toTarget.m[1][1] = -2.0f / float(mapSize);
  toTarget.m[2][2] = 0.0f;
  toTarget.m[3][0] = -1.0f;
  toTarget.m[3][1] = 1.0f;
  const Matrix identity = Matrix::Identity();
  SetTransforms(gfx, toTarget, identity, identity);
  gfx->SetState(Gfx::ST_ALPHATEST, 0);
  gfx->SetState(Gfx::ST_SRCBLEND, Gfx::BL_SRCALPHA);
  gfx->SetState(Gfx::ST_DSTBLEND, Gfx::BL_INVSRCALPHA);
  gfx->SetState(Gfx::ST_BLEND, 1);
  gfx->SetState(Gfx::ST_ZENABLE, 0);
  gfx->SetState(Gfx::ST_ZWRITE, 0);
  gfx->SetState(Gfx::ST_FILL, Gfx::FILL_SOLID);
  gfx->SetState(Gfx::ST_CULL, Gfx::CULL_NONE);
  const int mark = g.mark && g.mark->image ? GetDeviceTexture(gfx, g.mark->image.Get()) : 0;
  for (bool more = true; more; more = world.map->TakeDirtyBox(area)) RepaintBox(*device, *world.map, area, mapSize, mark);
  gfx->SetTexture(0);
  device->SetRenderTarget(previous);
  gfx->ApplyStates(states);
  gfx->SetState(Gfx::ST_ZENABLE, 1);
  gfx->SetState(Gfx::ST_BLEND, 0);
  int w = 0, h = 0;
  device->GetRenderTargetSize(previous, w, h);
  device->SetViewport(0, 0, w, h, 0, 1);
  for (int t = 0; t < Gfx::TR_COUNT; ++t) gfx->SetTransform(Gfx::Transform(t), transforms[t]);
}

void DrawTerrain() {
  if (IsHidden(g.rect) || !g.effect) return;
  Engine* engine = GetEngine();
  RenderDevice* device = Device();
  Terrain* terrain = engine ? engine->GetTerrain() : nullptr;
  ShaderGlobals* globals = engine ? engine->GetShaderGlobals() : nullptr;
  if (!device || !terrain || !globals) return;
  PanelScope panel(*device);
  if (panel.Empty()) return;
  Gfx::Vertex quad[4];
  panel.Quad(quad, PackSunColor(globals->GetVector(ShaderGlobals::SunColor)));
  Shader& fx = *g.effect;
  const KOB::RCPtr<Texture> normals = terrain->GetNormalTexture();
  Shader::TextureSource normalMap, overview;
  normalMap.texture = normals.Get();
  overview.target = terrain->GetOverviewTarget();
  fx.SetTextureSource("NormalMap", normalMap);
  fx.SetTextureSource("Terrain", overview);
  fx.SetVector("sun_dir", &globals->GetVector(ShaderGlobals::SunDirWorld).x);
  fx.SetVector("sky_col", &globals->GetVector(ShaderGlobals::SkyColor).x);
  Gfx::IDevice* gfx = device->GetGfx();
  fx.BeginShader();
  DrawPass(fx, gfx, *device, 0, quad);
  DrawPass(fx, gfx, *device, 1, quad);
  fx.EndShader();
}

void DrawObjects() {
  if (IsHidden(g.rect) || !g.effect) return;
  Engine* engine = GetEngine();
  RenderDevice* device = Device();
  if (!device) return;
  PanelScope panel(*device);
  if (panel.Empty()) return;
  Shader& fx = *g.effect;
  Gfx::IDevice* gfx = device->GetGfx();
  Gfx::Vertex quad[4];
  panel.Quad(quad, 0xFFFFFFFFu);
  Shader::TextureSource objects;
  objects.target = g.target;
  fx.SetTextureSource("Objects", objects);
  fx.BeginShader();
  if (g.target > 0) DrawPass(fx, gfx, *device, 2, quad);

  // The view outline, on the ground under the camera.
  const Terrain* terrain = engine->GetTerrain();
  const TAZ::Terrain* ground = terrain ? terrain->GetTerrainData() : nullptr;
  const Camera* camera = engine->GetCamera();
  ShaderGlobals* globals = engine->GetShaderGlobals();
  Gfx::Vertex band[kOutlineVertices];
  if (ground && camera && globals && ground->GetWorldSize() > 0) {
    const Vec3 eye = camera->frame.position;
    // Whole world units; a camera far off the map reads the nearest edge.
    const auto unit = [](float v) { return int(std::clamp(v * 100 + 0.1f, -1e9f, 1e9f)); };
    const KOB::Point under(unit(eye.x), unit(eye.y), 0);
    const float z = float(ground->InterpolateHeight(under, ground->GetHeights())) * 0.01f;
    if (BuildOutline(engine->GetFrustum(), z, float(ground->GetWorldSize()),
                     globals->GetFloat(ShaderGlobals::FogEnd), band)) {
      for (int pass : {3, 4}) {
        fx.BeginPass(pass);
        fx.CommitChanges();
        gfx->SetProgram(fx.GetCurrentProgram());
        device->DrawIndexed(Gfx::PRIM_TRIANGLELIST, kOutlineVertices, kOutlineTriangles, kOutlineIndices, band);
        gfx->SetProgram(0);
        fx.EndPass();
      }
    }
  }
  fx.EndShader();
}

}  // namespace Minimap

}  // namespace XJ
