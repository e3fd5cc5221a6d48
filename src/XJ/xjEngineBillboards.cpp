// The engine's impostors: started with the world from the atlas table, brought up to date in the
// frame's preparation and drawn after the terrain on the patches in view.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/crException.h"
#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjBillboards.h"
#include "XJ/xjCamera.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEntity.h"
#include "XJ/xjLog.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjMesh.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTexture.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

namespace {
// Both files go below the write mount, so that making them never needs the data folders writable.
constexpr char kGeneratedTable[] = "Write/textures/billboards.ini";
constexpr char kGeneratedAtlas[] = "Write/textures/billboards.tga";

Matrix Rows(const float (&r)[4][4]) {
  Matrix m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = r[i][j];
  return m;
}

// A temporary object of the class, deleted with its holder.
struct TempObject {
  TAZ::GameObject* object = nullptr;
  // Creation can fail; object is then null, the rest is skipped and the caller has to test for it.
  explicit TempObject(const char* className) : object(TAZ::GameObject::FromHandle(TAZ::CreateObject(nullptr, className))) {
    if (!object) return;
    if (!object->GetEntity()) object->LoadEntity();
    object->SetPos({0, 0, 0});
  }
  ~TempObject() { delete object; }
  // A copy would delete the same object twice.
  TempObject(const TempObject&) = delete;
  TempObject& operator=(const TempObject&) = delete;
};

// The atlas as a 32-bit TGA, rows top to bottom: the image writers keep no alpha, and the
// impostors need the see-through background.
bool WriteAtlasTga(RenderDevice& device, int target, const char* path) {
  Image image;
  // The TGA header stores each side in 16 bits, so a larger image cannot be described and is
  // refused.
  if (!device.ReadRenderTarget(target, image) || image.width <= 0 || image.height <= 0 ||
      image.width > 0xFFFF || image.height > 0xFFFF)
    return false;
  // Uncompressed true colour with 32 bits a pixel; the last byte declares 8 alpha bits and a
  // top-left origin. Sizes are written low byte first: a width of 2048 becomes 0, 8.
  const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   std::uint8_t(image.width), std::uint8_t(image.width >> 8),
                                   std::uint8_t(image.height), std::uint8_t(image.height >> 8), 32, 0x28};
  // File errors are turned into a false result, so that the caller still gets to delete its render
  // target.
  try {
    KOB::RCPtr<KOB::IBlock> file;
    KOB::FS::OpenFile(file, path, KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE | KOB::FS::OPEN_TRUNCATE);
    if (!file) return false;
    std::vector<std::uint8_t> bytes(header, header + sizeof header);
    bytes.insert(bytes.end(), image.bgra.begin(), image.bgra.end());
    file->SetSize(KOB::u32(bytes.size()));
    file->Write(0, bytes.data(), KOB::u32(bytes.size()));
    file->Flush();
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatXJ, "GenerateBillboards: cannot write %s (%s line %d)", path, e.GetFile(), e.GetLine());
    return false;
  }
  return true;
}
}  // namespace

// Walks all classes, gives each suitable one the next atlas row n, draws its eight views there and
// records name and row in the table. Rows are handed out in class order, so adding or removing a
// class can shift the rows after it; table and atlas therefore belong together as a pair from one
// run.
bool Engine::GenerateBillboards() {
  if (!m_Device || !m_Shaders || !m_ShaderGlobals) return false;
  Gfx::IDevice* gfx = m_Device->GetGfx();
  KOB::RCPtr<KOB::IIni> ini;
  KOB::CreateIni(ini);
  std::unique_ptr<RenderQueue> queue(RenderQueue::Create(gfx, false));
  KOB::RCPtr<Shader> shader = m_Shaders->GetShader("genbb.fx");
  // Meshes whose material has a diffuse map are drawn with it: the variant that reads the map.
  KOB::RCPtr<Shader> mapShader = m_Shaders->GetShader("genbb.fx|DIFFUSEMAP");
  RenderTargetDesc desc;
  desc.width = desc.height = kBillboardAtlasSize;
  desc.kind = 3;
  desc.depthKind = 1;
  desc.format = Gfx::FMT_A8R8G8B8;
  desc.depthFormat = Gfx::FMT_D16;
  const int target = m_Device->CreateRenderTarget(desc);
  if (!ini || !queue || target < 0) return false;
  const int previous = m_Device->GetCurrentRenderTarget();
  m_Device->SetRenderTarget(target);
  // The device's own clear colour is put back straight after the clear, so later frames do not
  // inherit the atlas background.
  const std::uint32_t clearColor = m_Device->GetClearColor();
  m_Device->SetClearColor(kBillboardBackground);
  m_Device->Clear(3);
  m_Device->SetClearColor(clearColor);
  // With blending off, drawn pixels replace the background, alpha included, instead of mixing with
  // it.
  gfx->SetState(Gfx::ST_BLEND, 0);

  ShaderGlobals& sg = *m_ShaderGlobals;
  // Side view: clip x = -view x, clip y = view z, depth = 0.5 view y + 0.5.
  sg.SetMatrix(ShaderGlobals::Projection, Rows({{-1, 0, 0, 0}, {0, 0, 0.5f, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 1}}));
  // Fixed light, so that the pictures do not depend on the sun and sky of the current world.
  sg.SetVector(ShaderGlobals::SunColor, {1, 1, 1, 1});
  sg.SetVector(ShaderGlobals::SkyColor, {0.5f, 0.5f, 0.5f, 1});
  sg.SetVector(ShaderGlobals::SunDirWorld, {0, 0, -1, 0});

  static const KOB::Atom kUse("use_billboards");
  static const KOB::Atom kColorModifier("ColorModifier"), kOpacity("Opacity");
  const float white[4] = {1, 1, 1, 1};
  const float opaque = 1.0f;
  int n = 0;
  for (TAZ::s32 i = 0, count = TAZ::GetClassCount(); i < count; ++i) {
    TAZ::IClass* cls = TAZ::FindClass(TAZ::GetClassSlot(i));
    if (!cls || cls->GetStaticInt(kUse) != 1) continue;
    const char* name = cls->GetName();
    // Lives until the end of this pass of the loop; the entity pointer below is borrowed from it.
    TempObject temp(name);
    auto* entity = temp.object ? const_cast<TAZ::Entity*>(temp.object->GetEntity()) : nullptr;
    if (!entity) {
      KOB_LOG(KOB::Debug::g_CatDebug, "Class %s has no entity; not appropriate for billboarding", name);
      continue;
    }
    const TAZ::s32 state = temp.object->GetState();
    // A state with an animation is passed over, as one still picture per direction cannot show it.
    const char* anim = entity->GetStateAnimName(state);
    if (anim && *anim) {
      KOB_LOG(KOB::Debug::g_CatDebug, "Class %s has animation; not appropriate for billboarding", name);
      continue;
    }
    // Tested after the other conditions, so unsuitable classes do not use up rows. The loop goes
    // on rather than stopping, so that each class left out is logged.
    if (n >= kMaxBillboards) {
      KOB_ERROR(KOB::Debug::g_CatDebug, "Class %s: the billboard atlas holds %d classes; no billboard", name,
                kMaxBillboards);
      continue;
    }
    KOB::Point c;
    TAZ::s32 radius = 0;
    entity->GetBSphere(state, c, radius);
    const float cx = float(c.x) * 0.01f, cy = float(c.y) * 0.01f, cz = float(c.z) * 0.01f;
    // Scales the bounding sphere to radius 1, which just fills the clip range across, up and in
    // depth. A radius of 250 world units is 2.5 renderer units and gives k = 0.4. Without a radius
    // the object keeps its size.
    const float k = radius > 0 ? 100.0f / float(radius) : 1.0f;
    StateRenderData* data = GetStateRenderData(entity, state, true);
    std::unique_ptr<StateRenderData> hold;
    // Render data for a state the entity does not have is owned by this function and freed through
    // hold; otherwise it is only borrowed. Since obj is declared after hold it is destroyed first,
    // while the data it was built from still exists.
    if (data && state != -1 && !entity->HasState(state)) hold.reset(data);
    std::unique_ptr<IRenderObj> obj(data && data->mesh ? data->mesh->CreateRenderObj() : nullptr);
    if (obj) {
      obj->SetMesh(data->mesh.Get());
      // Neutral values: no tint and full opacity.
      obj->AddInstanceParam(kColorModifier, InstanceShaderParam::kVector, white);
      obj->AddInstanceParam(kOpacity, InstanceShaderParam::kFloat, &opaque);
      obj->SetMaterial(data->material.Get());
      obj->SetShader(data->material && data->material->diffuseMap ? mapShader.Get() : shader.Get());
      obj->AddToQueue(*queue);
      for (int j = 0; j < 8; ++j) {
        int x = 0, y = 0;
        BillboardViewport(n, j, x, y);
        m_Device->SetViewport(x, y, kBillboardCell, kBillboardCell, 0, 1);
        // The views are 45 degrees apart (0.7854 is a quarter of pi), so j = 2 looks from 90
        // degrees.
        const float a = float(j) * 0.7854f, ca = std::cos(a), sa = std::sin(a);
        // Rotates about the vertical axis and scales by k. The last row is the negated sphere
        // centre after the same rotation and scale, which puts the centre in the middle of the
        // cell in every view.
        sg.SetMatrix(ShaderGlobals::View, Rows({{k * ca, k * sa, 0, 0},
                                                {-k * sa, k * ca, 0, 0},
                                                {0, 0, k, 0},
                                                {-k * (cx * ca - cy * sa), -k * (cy * ca + cx * sa), -k * cz, 1}}));
        queue->RenderOpaque(false);
      }
      // The queue serves all eight views and is emptied only now, while obj is still alive, so
      // that nothing of this class is drawn into the next one's row.
      queue->Clear();
    }
    // A class whose state has no mesh still reaches this point: it takes a row that shows only the
    // background.
    ini->SetInt("BillboardMap", name, n);
    ++n;
  }

  gfx->SetState(Gfx::ST_BLEND, 0);
  m_Device->SetRenderTarget(previous);
  int width = 0, height = 0;
  m_Device->GetRenderTargetSize(previous, width, height);
  // The cell viewports narrowed the drawing area; this opens it to the whole of the restored
  // target.
  m_Device->SetViewport(0, 0, width, height, 0, 1);

  // Failures are collected in this flag instead of returning at once, so the render target is
  // deleted on every path from here. Each step runs only if those before it succeeded.
  bool written = true;
  try {
    if (!KOB::FS::Exists("Write/textures")) KOB::FS::CreateFolder("Write/textures");
  } catch (const KOB::Exception&) {
    written = false;
  }
  if (written && !ini->SaveFile(kGeneratedTable)) written = false;
  if (written && !WriteAtlasTga(*m_Device, target, kGeneratedAtlas)) written = false;
  if (!written) KOB_ERROR(g_CatXJ, "GenerateBillboards: %s and %s not written", kGeneratedTable, kGeneratedAtlas);
  m_Device->DeleteRenderTarget(target);
  return written;
}

// Stops the old impostors before any test, so a failed start leaves them off rather than running
// on the previous map.
bool Engine::InitBillboards(TAZ::IMap* map, int mapSize) {
  DoneBillboards();
  if (!map || !m_Device || !LoadBillboardTable("textures/billboards.ini")) return false;
  m_Billboards = std::make_unique<Billboards>();
  m_Billboards->Init(map, mapSize, m_Device->GetGfx());
  if (m_Textures) m_BillboardAtlas = m_Textures->GetTexture("textures/billboards.tga");
  return m_Billboards->IsOn();
}

// Does nothing harmful when nothing was started, which InitBillboards relies on. The effect is
// dropped too and fetched again at the next draw.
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
  // Fetched at the first draw and kept until DoneBillboards; while it is null, each frame asks
  // again.
  if (!m_BillboardEffect) m_BillboardEffect = m_Shaders->GetShader("bbobject.fx");
  Billboards::RenderParams p;
  p.device = m_Device->GetGfx();
  p.effect = m_BillboardEffect.Get();
  p.atlas = m_BillboardAtlas.Get();
  p.viewDir = m_Camera->frame.rotation[2];
  p.fadeDistanceModifier = cfg.FadeDistanceModifier;
  // Without a terrain no visibility test is handed over.
  if (m_Terrain) {
    const int b = m_Billboards->GetPatchSize();
    Terrain* t = m_Terrain;
    // An impostor patch counts as visible when at least one terrain patch it overlaps is listed.
    // The two grids may differ in size: with b = 3000 and terrain patches of 2000, column 1 spans
    // 3000 to 5999 and checks patches 1 and 2. The -1 keeps a patch that merely touches the far
    // edge out of the test.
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
