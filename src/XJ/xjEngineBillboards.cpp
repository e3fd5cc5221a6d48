// The engine's impostors: started with the world from the atlas table, brought up to date in the
// frame's preparation and drawn after the terrain on the patches in view.
#include "TAZ/geMap.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjBillboards.h"
#include "XJ/xjCamera.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjShader.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTexture.h"

namespace XJ {

bool Engine::InitBillboards(TAZ::IMap* map, int mapSize) {
  DoneBillboards();
  if (!map || !m_Device || !LoadBillboardTable("textures/billboards.ini")) return false;
  m_Billboards = std::make_unique<Billboards>();
  m_Billboards->Init(map, mapSize, m_Device->GetGfx());
  if (m_Textures) m_BillboardAtlas = m_Textures->GetTexture("textures/billboards.tga");
  return m_Billboards->IsOn();
}

void Engine::DoneBillboards() {
  m_Billboards.reset();
  m_BillboardAtlas = nullptr;
  m_BillboardEffect = nullptr;
}

void Engine::UpdateBillboards() {
  if (m_Billboards && RenderConfig::Get().ObjectBillboards) m_Billboards->Update();
}

void Engine::RenderBillboards() {
  const RenderConfig& cfg = RenderConfig::Get();
  if (!m_Billboards || !cfg.ObjectBillboards || !m_Camera || !m_Device || !m_Shaders) return;
  if (!m_BillboardEffect) m_BillboardEffect = m_Shaders->GetShader("bbobject.fx");
  Billboards::RenderParams p;
  p.device = m_Device->GetGfx();
  p.effect = m_BillboardEffect.Get();
  p.atlas = m_BillboardAtlas.Get();
  p.viewDir = m_Camera->frame.rotation[2];
  p.fadeDistanceModifier = cfg.FadeDistanceModifier;
  if (m_Terrain) {
    const int b = m_Billboards->GetPatchSize();
    Terrain* t = m_Terrain;
    p.visible = [t, b](int column, int row) {
      for (int y = row * b / Terrain::kPatchWorld; y <= ((row + 1) * b - 1) / Terrain::kPatchWorld; ++y)
        for (int x = column * b / Terrain::kPatchWorld; x <= ((column + 1) * b - 1) / Terrain::kPatchWorld; ++x)
          if (t->IsPatchListed(x, y)) return true;
      return false;
    };
  }
  m_Billboards->Render(p);
}

}  // namespace XJ
