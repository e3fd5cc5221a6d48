// The engine's start-up and shut-down, video settings, video-mode changes and the render clock.
#include <cstring>
#include <string>

#include "KOB/crDebug.h"
#include "XJ/xjLog.h"
#include "KOB/crTerminal.h"
#include "KOB/loc.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjCursor.h"
#include "XJ/xjDrawText.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEntity.h"
#include "XJ/xjGameRenderObj.h"
#include "XJ/xjEnginePostproc.h"
#include "XJ/xjEnginePrecache.h"
#include "XJ/xjImm.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjMinimap.h"
#include "XJ/xjParRenderer.h"
#include "XJ/reSkinMesh.h"
#include "XJ/reStaticMesh.h"
#include "XJ/reShadowmap.h"
#include "XJ/reVertexMesh.h"
#include "XJ/xjBillboards.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjSpriteBatch.h"
#include "XJ/xjTexture.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderObjGC.h"
#include "XJ/xjRenderQueue.h"
#include "platform/plTime.h"

namespace XJ {

namespace {

Engine* g_Engine = nullptr;
bool g_OpenWindow = true;

// A section without a size still opens a usable window.
constexpr std::uint32_t kDefaultWidth = 800, kDefaultHeight = 600;

[[noreturn]] void Fatal(const char* message) {
  // A translated text as it stands; any other says what failed, shown as it stands.
  if (g_CatXJ.enabled) {
    if (KOB::IsBracketedText(message)) KOB::Debug::Critical(g_CatXJ, "%s", message);
    KOB::Debug::CriticalShown(g_CatXJ, "%s", message);
  }
  KOB_THROW(KOB::Exception);
}

}  // namespace

Engine* GetEngine() { return g_Engine; }
void Engine::SetOpenWindow(bool open) { g_OpenWindow = open; }

void ReadVideoSettings(KOB::IIni* ini, const char* section, VideoSettings& out) {
  out = VideoSettings{};
  if (!ini) return;
  if (const char* caption = ini->GetString(section, "Caption")) {
    std::strncpy(out.caption, caption, sizeof out.caption - 1);
  }
  if (ini->GetInt(section, "IsFullscreen") != 0) {
    out.windowFlags |= 1;
    out.deviceFlags |= DEV_FULLSCREEN;
    if (ini->GetInt(section, "ColorBits") == 16) {
      out.windowFlags |= 2;
      out.deviceFlags |= DEV_COLOR16;
    } else {
      out.windowFlags |= 4;
      out.deviceFlags |= DEV_COLOR32;
    }
  }
  if (ini->GetInt(section, "VSync") != 0) out.deviceFlags |= DEV_VSYNC;
  if (ini->GetInt(section, "RefRast") != 0) out.deviceFlags |= DEV_REFERENCE;
  out.deviceFlags |= ini->GetInt(section, "DepthBits") == 16 ? 1 : 2;
  if (ini->HasKey(section, "Width")) out.width = std::uint32_t(ini->GetInt(section, "Width"));
  if (ini->HasKey(section, "Height")) out.height = std::uint32_t(ini->GetInt(section, "Height"));
  out.frequency = std::uint32_t(ini->GetInt(section, "Frequency"));
  out.iconResource = 0;
}

void RenderClock::Reset(std::uint32_t nowMs) {
  m_StartMs = nowMs;
  m_LastRawMs = 0;
  m_TotalMs = 0;
  m_DeltaMs = 0;
}

void RenderClock::Tick(std::uint32_t nowMs) {
  const std::uint32_t raw = nowMs - m_StartMs;  // wraps with the tick counter
  const std::uint32_t step = raw - m_LastRawMs;
  m_DeltaMs = step <= 2000 ? std::int32_t(step) : 0;
  m_TotalMs += m_DeltaMs;
  m_LastRawMs = raw;
}

Engine::Engine() : KOB::StatsSender(200) {
  m_Clock.Reset(platform::TickMs());
  g_Engine = this;
}

Engine::~Engine() {
  Done();
  if (g_Engine == this) g_Engine = nullptr;
}

bool Engine::Init(const VideoSettings& video, KOB::IIni* settings) {
  RenderConfig::Create(settings);
  m_UseDXCursor = settings ? settings->GetInt("InGameInterface", "UseDXCursor") : 0;
  const int width = int(video.width ? video.width : kDefaultWidth);
  const int height = int(video.height ? video.height : kDefaultHeight);
  if (g_OpenWindow && !KOB::Terminal::GetHWND()) {
    if (!KOB::RenderWindow::Init(video.caption, width, height, int(video.windowFlags & 1),
                                 int(video.iconResource)))
      Fatal("RenderWindow::Init failed");
    m_WindowOpened = true;
  }
  m_Device = std::make_unique<RenderDevice>();
  if (!m_Device->Init(width, height, video.deviceFlags, int(video.frequency)))
    Fatal("[[TAZ_1651][You need a supported 3D hardware accelerator with a recent driver to play "
          "this game.\nPlease install an OpenGL 3.3 driver.][]]");
  if (m_WindowOpened) KOB::Terminal::SetSize(width, height, KOB::Terminal::IsFullscreen());
  m_Globals = FrameGlobals{};
  m_Frustum = Frustum{};
  m_HasFrustum = true;
  m_SceneQueue.reset(RenderQueue::Create(m_Device->GetGfx(), false));
  m_BlendQueue.reset(RenderQueue::Create(m_Device->GetGfx(), false));
  m_ShadowQueue.reset(RenderQueue::Create(m_Device->GetGfx(), true));
  m_Device->SetAnisotropy(RenderConfig::Get().Anisotropy);
  // Without sizes (tools, tests) the pools are small.
  m_MeshVertexPoolBytes = video.meshVertexPoolBytes ? video.meshVertexPoolBytes : 1u << 20;
  m_MeshIndexPoolBytes = video.meshIndexPoolBytes ? video.meshIndexPoolBytes : 1u << 18;
  StartResources();
  m_Clock.Reset(platform::TickMs());
  m_Clock.Tick(platform::TickMs());
  KOB_LOG(g_CatXJ, "Renderer started: %d x %d on %s", width, height,
          m_Device->GetAdapterDescription());
  return true;
}

void Engine::StartResources() {
  const RenderConfig& cfg = RenderConfig::Get();
  m_ShaderGlobals = std::make_unique<ShaderGlobals>();
  VertexBuffer::SetDevice(m_Device->GetGfx());
  m_Textures = std::make_unique<TextureCache>();
  m_Textures->SetTextureSet(cfg.TextureSet.GetText() ? cfg.TextureSet.GetText() : "");
  m_Textures->LoadAtlasTable();
  ShaderContext context;
  context.device = m_Device->GetGfx();
  context.globals = m_ShaderGlobals.get();
  context.renderPath = cfg.RenderPath.GetText() ? cfg.RenderPath.GetText() : "";
  static const char* const kSystemMaps[4] = {"ui/system/white.dds", "ui/system/red.dds", "ui/system/green.dds",
                                             "ui/system/specular.cube.dds"};
  for (int i = 0; i < 4; ++i) m_SystemMaps[i] = m_Textures->FindTexture(kSystemMaps[i]);
  for (int i = 0; i < 3; ++i) context.overrideMaps[i] = m_SystemMaps[i].Get();
  context.specularEnvMap = m_SystemMaps[3].Get();
  SetShaderContext(context);
  m_Shaders = std::make_unique<ShaderCache>();
  m_Shadowmap = std::make_unique<Shadowmap>(m_Device.get(), m_ShaderGlobals.get(), RenderConfig::Get());
  SetMaterialCaches(m_Textures.get(), m_Shaders.get());
  m_Materials = std::make_unique<MaterialCache>();
  if (!ProgressivePrecache::GetEntityPrecacher())
    ProgressivePrecache::SetEntityPrecacher(PrecacheEntityMaterials);
  m_GC = std::make_unique<RenderObjGC>(m_Shaders->GetReloadCount());
  KOB::RCPtr<VertexBuffer> pool;
  StdVertexBufferServer::Instance().CreateVertexBuffer(pool, m_MeshVertexPoolBytes, 1, BUF_STATIC);
  m_MeshVertexBuffers = std::make_unique<VertexBufferList>(pool);
  KOB::RCPtr<IndexBuffer> indexPool;
  StdIndexBufferServer::Instance().CreateIndexBuffer(indexPool, m_MeshIndexPoolBytes / 2, BUF_STATIC);
  if (!indexPool) Fatal("Unable to create the mesh index pool");
  m_MeshIndexBuffers = std::make_unique<IndexBufferList>(indexPool);
  StaticMeshFactory::Init(m_Device->GetGfx(), m_MeshVertexBuffers.get(), m_MeshIndexBuffers.get());
  SkinMeshFactory::Init(m_Device->GetGfx(), m_MeshVertexBuffers.get(), m_MeshIndexBuffers.get());
  VertexMeshFactory::Init(m_Device->GetGfx(), m_MeshVertexBuffers.get(), m_MeshIndexBuffers.get());
  InitEntityRenderData(m_Materials.get(), false);
  if (!TAZ::GetRenderObjFactory()) TAZ::SetRenderObjFactory(Engine::CreateRenderObj);
  Imm::SetDevice(m_Device->GetGfx());
  SpriteBatch::Init(m_Device->GetGfx(), m_Textures.get(), m_Shaders.get());
  Minimap::Init(Minimap::kTargetSize);
  m_StatsText = CreateDrawText(m_Device->GetGfx(), 10, true);
  if (m_StatsText) m_StatsText->SetPosition(5, 120);
  StartParticles(m_Device->GetGfx(), m_Textures.get(), m_Shaders.get());
}

void Engine::SelectCursor() { m_Cursor = &XJ::SelectCursor(m_UseDXCursor); }

void Engine::SetCursorImage(const char* name) {
  if (m_Cursor) m_Cursor->SetImage(name);
}

void Engine::StopResources() {
  ShutdownPostProcess();
  DoneBillboards();
  Minimap::Done();
  ReleaseTerrainAndSky();
  m_Shadowmap.reset();
  if (m_GC) m_GC->Clear();
  m_GC.reset();
  StopParticles();
  if (TAZ::GetRenderObjFactory() == Engine::CreateRenderObj) TAZ::SetRenderObjFactory(nullptr);
  // Entity records hold meshes and materials: they go before the caches.
  ReleaseAllEntityRenderData();
  if (m_MeshVertexBuffers && m_MeshIndexBuffers) {
    VertexBufferList& vb = *m_MeshVertexBuffers;
    IndexBufferList& ib = *m_MeshIndexBuffers;
    const std::uint32_t vTotal = vb.GetTotalSize(), iTotal = ib.GetTotalSize();
    const std::uint32_t vUsed = vTotal - vb.GetFreeSize(), iUsed = iTotal - ib.GetFreeSize();
    KOB_LOG(g_CatXJ, "Mesh VB usage: %d Kb of %d Kb used - %d %% in %d buffers", int(vUsed >> 10), int(vTotal >> 10),
            vTotal ? int(std::uint64_t(vUsed) * 100 / vTotal) : 0, vb.GetAllocCount());
    KOB_LOG(g_CatXJ, "Mesh IB usage: %d Kb of %d Kb used - %d%% in %d buffers", int(iUsed >> 10), int(iTotal >> 10),
            iTotal ? int(std::uint64_t(iUsed) * 100 / iTotal) : 0, ib.GetAllocCount());
  }
  StaticMeshFactory::Shutdown();
  SkinMeshFactory::Shutdown();
  VertexMeshFactory::Shutdown();
  // A range still held (by a render object outliving the renderer) would release itself into a
  // deleted pool: such a pool is kept instead.
  if (m_MeshIndexBuffers && m_MeshIndexBuffers->GetAllocCount() > 0) {
    KOB_LOG(g_CatXJ, "Mesh IB pool kept: %d ranges still held", m_MeshIndexBuffers->GetAllocCount());
    (void)m_MeshIndexBuffers.release();
  }
  if (m_MeshVertexBuffers && m_MeshVertexBuffers->GetAllocCount() > 0) {
    KOB_LOG(g_CatXJ, "Mesh VB pool kept: %d ranges still held", m_MeshVertexBuffers->GetAllocCount());
    (void)m_MeshVertexBuffers.release();
  }
  m_MeshIndexBuffers.reset();
  m_MeshVertexBuffers.reset();
  m_StatsText.reset();
  // The device cursor's texture belongs to the cache that goes now.
  DXCursor::Instance().Release();
  m_Cursor = nullptr;
  SpriteBatch::Shutdown();
  Imm::Shutdown();
  Imm::SetDevice(nullptr);
  if (ProgressivePrecache::GetEntityPrecacher() == PrecacheEntityMaterials)
    ProgressivePrecache::SetEntityPrecacher(nullptr);
  m_Materials.reset();
  SetMaterialCaches(nullptr, nullptr);
  m_Shaders.reset();
  SetShaderContext(ShaderContext());
  for (auto& map : m_SystemMaps) map = nullptr;
  m_Textures.reset();
  VertexBuffer::SetDevice(nullptr);
  m_ShaderGlobals.reset();
}

void Engine::ReloadResources(bool shaders, bool textures) {
  if (shaders && m_Shaders) m_Shaders->ReloadAll();
  if (textures && m_Textures) {
    m_Textures->LoadAtlasTable();
    m_Textures->ReloadAll();
  }
}

void Engine::Done() {
  StopResources();
  m_ShadowQueue.reset();
  m_BlendQueue.reset();
  m_SceneQueue.reset();
  m_HasFrustum = false;
  const bool hadDevice = m_Device != nullptr;
  m_Device.reset();
  if (hadDevice) RenderConfig::Destroy();
  if (m_WindowOpened) KOB::Terminal::Done();
  m_WindowOpened = false;
  m_Camera = nullptr;
}

bool Engine::ChangeVideoMode(int width, int height, int colorBits, int refreshRate,
                             int antialiasing, bool fullscreen) {
  if (!m_Device) return false;
  KOB_LOG(g_CatXJ, "ChangeVideoMode begin: %d x %d (%s)", width, height,
          fullscreen ? "fullscreen" : "windowed");
  m_Device->BeginModeChange();
  const bool ok = m_Device->ChangeVideoMode(width, height, colorBits, refreshRate, antialiasing,
                                            fullscreen);
  if (!ok) {
    const std::string what = "The display cannot change to " + std::to_string(width) + " x " +
                             std::to_string(height) + " (" + std::to_string(colorBits) +
                             " bits, " + std::to_string(refreshRate) + " Hz, antialiasing " +
                             std::to_string(antialiasing) +
                             "; [Engine] Width, Height, ColorBits, Frequency and [RenderConfig] "
                             "Antialiasing): the graphics device cannot be reset.";
    Fatal(what.c_str());
  }
  m_Device->EndModeChange();
  if (m_WindowOpened) {
    KOB::Terminal::SetSize(width, height, fullscreen);
    KOB::Terminal::PlaceWindow();
  }
  KOB_LOG(g_CatXJ, "ChangeVideoMode end.");
  return ok;
}

void Engine::Quit() { KOB::Terminal::Quit(); }

void Engine::SetCamera(Camera* camera) {
  m_Camera = camera;
  if (m_Device) m_Device->SetCamera(camera);
  UpdateCameraTransforms();
}

void Engine::SetFrustum(const Frustum& frustum) {
  m_Frustum = frustum;
  m_HasFrustum = true;
  m_CullMask = Frustum::kAllPlanes;
}

void Engine::SetWireframe(bool wireframe) {
  if (m_Device) m_Device->SetFillMode(wireframe);
}

std::uint32_t Engine::GetFrameCount() const { return m_Device ? m_Device->GetFrameCount() : 0; }

void Engine::UpdateCameraTransforms() {
  if (!m_Camera) return;
  const Matrix p = m_Camera->GetProjectionMatrix();
  if (m_Device) m_Device->SetTransform(Gfx::TR_PROJECTION, p);
  m_Globals.Projection = p;
  m_Frustum.BuildFromCamera(*m_Camera);
  const Matrix v = m_Camera->GetViewMatrix();
  if (m_Device) m_Device->SetTransform(Gfx::TR_VIEW, v);
  m_Globals.View = v;
  m_Globals.EyePosWorld = m_Camera->frame.position;
  m_Globals.EyeAt = m_Camera->frame.rotation[2];
}

}  // namespace XJ
