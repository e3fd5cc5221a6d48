/*
 * Runs drawing through one graphics device and keeps what must outlive its resets: render target
 * requests, sampler settings and counters. Init creates the device; BeginScene, the draw calls and
 * Present then make up a frame. Reset, also reached through ChangeVideoMode, has the registered
 * restorers drop their device resources, resizes the back buffer and has them rebuild. Render
 * targets are such restorers, known to callers by an index from 1, with 0 for the back buffer. The
 * capture methods read the back buffer into memory and store it, save it or assemble it from
 * tiles.
 */
#include "XJ/reRenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "XJ/xjLog.h"
#include "XJ/xjTexture.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/imgJpeg.h"

namespace XJ {

namespace {


// A function-local static is built at its first use, so a restorer that is itself a static object
// can register whatever the order of initialisation between files.
std::vector<DeviceLostRestorer*>& Restorers() {
  static std::vector<DeviceLostRestorer*> list;
  return list;
}

RenderDevice* g_Device = nullptr;
RenderDevice::DeviceFactory g_Factory;

// Returns null with the reason in error, which Init logs.
std::unique_ptr<Gfx::IDevice> WindowDevice(int width, int height, std::uint32_t flags,
                                           std::string& error) {
  void* window = KOB::Terminal::GetHWND();
  if (!window) {
    error = "there is no main window";
    return nullptr;
  }
  return Gfx::CreateWindowDevice(window, width, height, (flags & DEV_VSYNC) != 0, error);
}

// Largest tiled picture side: 8 times a 16384-pixel back buffer still fits in 32-bit sizes of
// the image writers only when the picture stays below this.
constexpr int kMaxTileScale = 8;

}  // namespace

DeviceLostRestorer::DeviceLostRestorer() { Restorers().push_back(this); }

// The list may already have been emptied by the device's constructor or destructor; then nothing
// is found and nothing is removed.
DeviceLostRestorer::~DeviceLostRestorer() {
  auto& list = Restorers();
  if (!list.empty()) list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// A render target: its request and its device resources, rebuilt at every reset.
class RenderDevice::Target : public DeviceLostRestorer {
 public:
  // The base class has registered the object by now, and gfxId and filled have their defaults, so
  // the resources can be made at once. Without a device this does nothing, and Init calls
  // OnResetDevice later.
  Target(RenderDevice& device, const RenderTargetDesc& desc) : m_Device(device), desc(desc) {
    OnResetDevice();
  }
  ~Target() override { ClearDevResources(); }
  void ClearDevResources() override {
    // gfxId is 0 while the target has no device resource, so clearing twice, or clearing without a
    // device, destroys nothing.
    if (gfxId && m_Device.m_Gfx) m_Device.m_Gfx->DestroyTarget(gfxId);
    gfxId = 0;
  }
  void OnResetDevice() override {
    if (!m_Device.m_Gfx) return;
    Gfx::TargetDesc d;
    d.width = desc.width;
    d.height = desc.height;
    d.kind = desc.kind;
    d.depthKind = desc.depthKind;
    // Only the copy in d may fall back to another format. desc keeps the requested one, so each
    // reset tries it again and GetRenderTargetFormat goes on reporting it.
    d.format = desc.format;
    // A colour format the device cannot render to falls back to 32-bit ARGB.
    if (desc.kind != 0 && !m_Device.m_Gfx->CanRenderTo(d.format)) d.format = Gfx::FMT_A8R8G8B8;
    d.depthFormat = desc.depthFormat;
    gfxId = m_Device.m_Gfx->CreateTarget(d);
    // The new resource holds none of the old picture, so whoever relies on IsRenderTargetFilled
    // must draw it again.
    filled = false;
  }

  RenderDevice& m_Device;
  RenderTargetDesc desc;
  int gfxId = 0;
  bool filled = false;
};

// Takes effect at the next Init; an empty factory brings back the device on the main window.
void RenderDevice::SetDeviceFactory(DeviceFactory factory) { g_Factory = std::move(factory); }

RenderDevice* GetRenderDevice() { return g_Device; }

// Starts with an empty restorer list, so an object that registered before this constructor ran
// takes no part in the device's resets.
RenderDevice::RenderDevice() : KOB::StatsSender(100) {
  Restorers().clear();
  g_Device = this;
}

RenderDevice::~RenderDevice() {
  // The targets go first, while m_Gfx still exists, because each one gives its resource back to
  // the device in its destructor.
  m_Targets.clear();
  Shutdown();
  m_Tiles.clear();
  Restorers().clear();
  // A device constructed later has put itself into g_Device and must stay there.
  if (g_Device == this) g_Device = nullptr;
}

// Refuses a second call until Shutdown has run. Any failure to create the device is logged and
// leaves m_Gfx null, the state that the other methods test for.
bool RenderDevice::Init(int width, int height, std::uint32_t flags, int refreshRate) {
  if (m_Gfx) return false;
  m_ClearColor = 0;
  m_FramesPresented = m_ResetCount = 0;
  m_FrameDraws = m_FramePrims = m_FrameVerts = 0;
  m_SumFrames = m_SumDraws = m_SumPrims = m_SumVerts = 0;
  std::string error;
  m_Gfx = g_Factory ? g_Factory(width, height, flags, error) : WindowDevice(width, height, flags, error);
  if (!m_Gfx) {
    KOB_ERROR(g_CatXJ, "RenderDevice::Init(): can not create the graphics device: %s",
              error.c_str());
    return false;
  }
  m_AdapterDescription = m_Gfx->GetDescription();
  m_AdapterId = 0;
  KOB_LOG(g_CatXJ, "Video hardware: %s", m_AdapterDescription.c_str());
  m_Gfx->SetState(Gfx::ST_CULL, Gfx::CULL_CCW);
  m_Gfx->SetState(Gfx::ST_ZENABLE, 1);
  const Matrix identity = Matrix::Identity();
  m_Gfx->SetTransform(Gfx::TR_WORLD, identity.Data());
  m_Gfx->SetTransform(Gfx::TR_VIEW, identity.Data());
  m_CurrentTarget = 0;
  // Targets made before the device get their resources now.
  for (auto& t : m_Targets)
    if (t) t->OnResetDevice();
  return true;
}

// Drops the device but keeps the target objects and their requests, so their indices stay valid
// and a later Init makes their resources again. Everything that belongs to the device must be
// released before m_Gfx.reset().
void RenderDevice::Shutdown() {
  if (!m_Gfx) return;
  for (auto& t : m_Targets)
    if (t) t->ClearDevResources();
  m_Captured = nullptr;
  m_CapturedWidth = m_CapturedHeight = 0;
  ReleaseDeviceTextures(m_Gfx.get());
  m_Gfx.reset();
  m_FramesPresented = m_ResetCount = 0;
  m_FrameDraws = m_FramePrims = m_FrameVerts = 0;
  m_Wireframe = false;
}

bool RenderDevice::TestDevice() {
  if (!m_Gfx) return false;
  // A minimised main window has nothing to draw into. Without a main window the device draws
  // off screen.
  if (KOB::Terminal::GetHWND() && (KOB::Terminal::GetWidth() == 0 || KOB::Terminal::GetHeight() == 0))
    return false;
  return true;
}

// The order matters: restorers release their resources before the back buffer is resized and
// rebuild them only after it has succeeded. On failure they stay cleared and false is returned.
bool RenderDevice::Reset() {
  if (!m_Gfx) return false;
  KOB_LOG(g_CatXJ, "RenderDevice::Reset begin");
  // Walks a copy of the list, since a restorer that registers or removes another during the call
  // would invalidate the iteration over the list itself.
  for (DeviceLostRestorer* r : std::vector<DeviceLostRestorer*>(Restorers())) r->ClearDevResources();
  int width = 0, height = 0;
  m_Gfx->GetBackBufferSize(width, height);
  // A size above 0 was left by ChangeVideoMode; otherwise the back buffer keeps its present size.
  // The request is forgotten only after a successful resize, so a Reset after a failure tries it
  // again.
  if (m_TargetWidth > 0) width = m_TargetWidth, height = m_TargetHeight;
  if (!m_Gfx->ResizeBackBuffer(width, height)) {
    KOB_ERROR(g_CatXJ, "RenderDevice::Reset failed.");
    return false;
  }
  m_TargetWidth = m_TargetHeight = 0;
  // The sampler settings are sent again from the values that SetAnisotropy stored, and drawing
  // starts over on the back buffer.
  for (int i = 0; i < 4; ++i) m_Gfx->SetSamplerAnisotropy(i, m_Anisotropy[i]);
  m_CurrentTarget = 0;
  for (DeviceLostRestorer* r : std::vector<DeviceLostRestorer*>(Restorers())) r->OnResetDevice();
  ++m_ResetCount;
  KOB_LOG(g_CatXJ, "RenderDevice::Reset end.");
  return true;
}

// Works only while m_ChangingMode is set and a device exists. It does not resize anything itself:
// it records the wanted size and leaves the work to Reset.
bool RenderDevice::ChangeVideoMode(int width, int height, int colorBits, int refreshRate,
                                   int antialiasing, bool fullscreen) {
  if (!m_ChangingMode || !m_Gfx) return false;
  if (width <= 0 || height <= 0) return false;
  int oldW = 0, oldH = 0;
  m_Gfx->GetBackBufferSize(oldW, oldH);
  // Targets of the screen's size follow it.
  for (auto& t : m_Targets)
    if (t && t->desc.width == oldW && t->desc.height == oldH) {
      // Changing the request before Reset is enough, since OnResetDevice builds from desc. With a
      // change from 1280 x 720 to 1920 x 1080, a 1280 x 720 target grows along, while a 512 x 512
      // one keeps its size.
      t->desc.width = width;
      t->desc.height = height;
    }
  m_TargetWidth = width;
  m_TargetHeight = height;
  return Reset();
}

// Starts a frame from known cull and depth states and sets the frame counters to zero. OnFrame
// must therefore add them up before the next BeginScene.
void RenderDevice::BeginScene() {
  if (!m_Gfx) return;
  m_Gfx->SetState(Gfx::ST_CULL, Gfx::CULL_NONE);
  m_Gfx->SetState(Gfx::ST_ZWRITE, 1);
  m_Gfx->SetState(Gfx::ST_ZFUNC, Gfx::CMP_LESSEQUAL);
  // The view matrix is fetched again because the camera may have moved since SetCamera. The
  // projection is not, so a changed projection needs another SetCamera.
  if (m_Camera) m_Gfx->SetTransform(Gfx::TR_VIEW, m_Camera->GetViewMatrix().Data());
  m_FrameDraws = m_FramePrims = m_FrameVerts = 0;
}

void RenderDevice::Present() {
  ++m_FramesPresented;
  if (!m_Gfx) return;
  // The error is taken before the device presents, so what is logged comes from the drawing and
  // not from the present.
  if (const unsigned code = m_Gfx->TakeError()) LogGfxError(code, "The frame's drawing failed");
  m_Gfx->Present();
}

void RenderDevice::Clear(std::uint32_t flags) {
  if (!m_Gfx) return;
  // Other bits are dropped, and when none remain the device is not called. Depth is cleared to 1,
  // the farthest value, which suits the LESSEQUAL test set in BeginScene.
  const std::uint32_t f = flags & (Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH);
  if (f) m_Gfx->Clear(f, m_ClearColor, 1.0f);
}

void RenderDevice::SetCamera(const Camera* camera) {
  m_Camera = camera;
  if (!m_Gfx || !camera) return;
  m_Gfx->SetTransform(Gfx::TR_VIEW, camera->GetViewMatrix().Data());
  m_Gfx->SetTransform(Gfx::TR_PROJECTION, camera->GetProjectionMatrix().Data());
}

void RenderDevice::Draw(Gfx::Primitive prim, std::uint32_t primCount, const Gfx::Vertex* vertices) {
  if (!m_Gfx) return;
  m_Gfx->Draw(prim, primCount, vertices);
  ++m_FrameDraws;
  m_FramePrims += primCount;
  m_FrameVerts += Gfx::VertexCount(prim, primCount);
}

void RenderDevice::DrawIndexed(Gfx::Primitive prim, std::uint32_t vertexCount,
                               std::uint32_t primCount, const std::uint16_t* indices,
                               const Gfx::Vertex* vertices) {
  if (!m_Gfx) return;
  m_Gfx->DrawIndexed(prim, vertexCount, primCount, indices, vertices);
  ++m_FrameDraws;
  m_FramePrims += primCount;
  // Counts the vertices supplied, not the indices: a quad of two triangles adds 4 here, while the
  // same quad through Draw as a triangle list adds 6.
  m_FrameVerts += vertexCount;
}

void RenderDevice::SetRenderState(Gfx::State state, std::uint32_t value) {
  if (m_Gfx) m_Gfx->SetState(state, value);
}

void RenderDevice::SetTransform(Gfx::Transform which, const Matrix& m) {
  if (m_Gfx) m_Gfx->SetTransform(which, m.Data());
}

void RenderDevice::SetViewport(int x, int y, int width, int height, float minZ, float maxZ) {
  if (m_Gfx) m_Gfx->SetViewport(x, y, width, height, minZ, maxZ);
}

// Level 1 means 2 samples, level 2 the device's maximum, and any other level 1, which is no
// anisotropy. The values are stored even without a device, though level 2 then stores 1, as there
// is no maximum to ask for.
void RenderDevice::SetAnisotropy(int level) {
  const int value = level == 1 ? 2 : level == 2 ? (m_Gfx ? m_Gfx->GetMaxAnisotropy() : 1) : 1;
  for (int i = 0; i < 4; ++i) {
    m_Anisotropy[i] = value;
    if (m_Gfx) m_Gfx->SetSamplerAnisotropy(i, value);
  }
}

void RenderDevice::SetMipLodBias(float bias) {
  if (!m_Gfx) return;
  for (int i = 0; i < 4; ++i) m_Gfx->SetSamplerLodBias(i, bias);
}

// Indices are 1-based: index 3 is m_Targets[2]. Null comes back for 0, for an index out of range
// and for the slot of a deleted target.
RenderDevice::Target* RenderDevice::FindTarget(int index) const {
  if (index < 1 || index > int(m_Targets.size())) return nullptr;
  return m_Targets[index - 1].get();
}

// Translates an index into the device's own id: 0 for the back buffer, -1 for a target that does
// not exist or has no resource. A result of 0 or more for a nonzero index thus proves that
// FindTarget is not null.
int RenderDevice::GfxId(int index) const {
  if (index == 0) return 0;
  const Target* t = FindTarget(index);
  return t && t->gfxId ? t->gfxId : -1;
}

int RenderDevice::CreateRenderTarget(const RenderTargetDesc& desc) {
  if (desc.width <= 0 || desc.height <= 0 || desc.kind < 0 || desc.kind > 3 ||
      desc.depthKind < 0 || desc.depthKind > 2) {
    KOB_ERROR(g_CatXJ, "CreateRenderTarget: bad request %d x %d kind %d depth %d", desc.width,
              desc.height, desc.kind, desc.depthKind);
    return -1;
  }
  auto target = std::make_unique<Target>(*this, desc);
  // Without a device a target with no resource is accepted, as Init will make it. With one, a zero
  // id means failure, and returning destroys the target, which also takes it off the restorer
  // list.
  if (m_Gfx && !target->gfxId) {
    KOB_ERROR(g_CatXJ, "CreateRenderTarget: the device cannot make a %d x %d target", desc.width,
              desc.height);
    return -1;
  }
  // The lowest free slot is used again: with targets 1, 2 and 3 and 2 deleted, the next one
  // becomes 2.
  for (std::size_t i = 0; i < m_Targets.size(); ++i)
    if (!m_Targets[i]) {
      m_Targets[i] = std::move(target);
      return int(i + 1);
    }
  m_Targets.push_back(std::move(target));
  return int(m_Targets.size());
}

void RenderDevice::DeleteRenderTarget(int index) {
  if (!FindTarget(index)) return;
  // The slot is emptied and not erased, because erasing would shift the indices that callers hold
  // for later targets.
  m_Targets[index - 1].reset();
  // The back buffer is bound again at once, so the bookkeeping and the device agree.
  if (m_CurrentTarget == index) {
    m_CurrentTarget = 0;
    if (m_Gfx) m_Gfx->BindTarget(0);
  }
}

void RenderDevice::SetRenderTarget(int index) {
  if (index == m_CurrentTarget) return;
  const int id = GfxId(index);
  // An index without a resource is ignored, and the current target stays bound.
  if (id < 0) return;
  m_CurrentTarget = index;
  if (m_Gfx) m_Gfx->BindTarget(id);
}

// For an index without a target, width and height are left as the caller set them.
void RenderDevice::GetRenderTargetSize(int index, int& width, int& height) const {
  if (index == 0) {
    // The back buffer has the window's size; off screen it has its own.
    if (m_Gfx) {
      m_Gfx->GetBackBufferSize(width, height);
    } else {
      width = KOB::Terminal::GetWidth();
      height = KOB::Terminal::GetHeight();
    }
    return;
  }
  if (const Target* t = FindTarget(index)) {
    width = t->desc.width;
    height = t->desc.height;
  }
}

Gfx::Format RenderDevice::GetRenderTargetFormat(int index) const {
  if (index == 0) return m_Gfx ? m_Gfx->GetBackBufferFormat() : Gfx::FMT_X8R8G8B8;
  const Target* t = FindTarget(index);
  return t ? t->desc.format : Gfx::FMT_UNKNOWN;
}

bool RenderDevice::IsRenderTargetFilled(int index) const {
  const Target* t = FindTarget(index);
  return t && t->filled;
}

void RenderDevice::SetRenderTargetFilled(int index) {
  if (Target* t = FindTarget(index)) t->filled = true;
}

void RenderDevice::GenerateRenderTargetMips(int index) {
  const int id = GfxId(index);
  // The back buffer is left out; index 0 has id 0 and fails both tests.
  if (m_Gfx && index > 0 && id > 0) m_Gfx->GenerateTargetMips(id);
}

void RenderDevice::CopyRenderTarget(int destination, int source) {
  if (destination == source || !m_Gfx) return;
  const int d = GfxId(destination), s = GfxId(source);
  if (d < 0 || s < 0) return;
  // Targets of kind 0 are refused on either side; they are also the ones for which OnResetDevice
  // checks no colour format. The ids tested above guarantee that FindTarget finds both.
  if ((destination && FindTarget(destination)->desc.kind == 0) ||
      (source && FindTarget(source)->desc.kind == 0))
    return;
  m_Gfx->CopyTarget(d, s, false);
}

void RenderDevice::SetTextureFromTarget(int unit, int index) {
  if (!m_Gfx) return;
  const Target* t = FindTarget(index);
  // Only kinds 1 and 2 can be bound as textures. For the back buffer, a missing target or another
  // kind the device gets 0, never the -1 of GfxId.
  const int id = t && (t->desc.kind == 1 || t->desc.kind == 2) ? GfxId(index) : 0;
  m_Gfx->SetUnitTarget(unit, id > 0 ? id : 0);
}

void RenderDevice::SetTextureFromTargetDepth(int unit, int index) {
  if (!m_Gfx) return;
  const Target* t = FindTarget(index);
  // Depth can be bound only from a target with depthKind 2; otherwise the unit gets 0.
  const int id = t && t->desc.depthKind == 2 ? GfxId(index) : 0;
  m_Gfx->SetUnitTargetDepth(unit, id > 0 ? id : 0);
}

bool RenderDevice::ReadRenderTarget(int index, Image& out) const {
  const int id = GfxId(index);
  if (id < 0 || !m_Gfx) return false;
  if (index && FindTarget(index)->desc.kind == 0) return false;
  return m_Gfx->ReadPixels(id, out.bgra, out.width, out.height);
}

bool RenderDevice::SaveRenderTarget(int index, const char* path) {
  const ImageFileKind kind = GetImageFileKind(path);
  // The kind is settled before any pixels are read, which also turns a null path away. The back
  // buffer is saved through SaveScreenshot instead.
  if (kind == ImageFileKind::None || index == 0) return false;
  Image image;
  if (!ReadRenderTarget(index, image)) return false;
  try {
    WriteImageFile(path, image, kind);
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatXJ, "SaveRenderTarget: cannot write %s (%s line %d)", path, e.GetFile(),
              e.GetLine());
    return false;
  }
  return true;
}

namespace {

// Half size in each dimension that is still more than twice the goal: the mean of 2 x 2 pixels
// (of 2 x 1 or 1 x 2 when one dimension stays).
Image Halve(const Image& src, bool halveX, bool halveY) {
  Image dst;
  dst.width = halveX ? src.width / 2 : src.width;
  dst.height = halveY ? src.height / 2 : src.height;
  dst.bgra.resize(std::size_t(dst.width) * dst.height * 4);
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x)
      for (int c = 0; c < 4; ++c) {
        // An odd last column or row is left out: a width of 5 gives 2, made from columns 0 to 3.
        const int sx = halveX ? x * 2 : x, sy = halveY ? y * 2 : y;
        auto at = [&](int xx, int yy) {
          return int(src.bgra[(std::size_t(yy) * src.width + xx) * 4 + c]);
        };
        int sum = 0, n = 0;
        for (int dy = 0; dy <= (halveY ? 1 : 0); ++dy)
          for (int dx = 0; dx <= (halveX ? 1 : 0); ++dx) sum += at(sx + dx, sy + dy), ++n;
        // Adding n / 2 rounds to the nearest value: four samples with a sum of 10 give (10 + 2) /
        // 4 = 3, where plain division would give 2.
        dst.bgra[(std::size_t(y) * dst.width + x) * 4 + c] = std::uint8_t((sum + n / 2) / n);
      }
  return dst;
}

// Bilinear resampling at pixel centres.
Image Resample(const Image& src, int width, int height) {
  Image dst;
  dst.width = width;
  dst.height = height;
  dst.bgra.resize(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Maps the centre of an output pixel to the source. From 480 to 400 columns, the same formula
    // puts column 0 at 0.5 * 1.2 - 0.5 = 0.1, so it takes 90% of source column 0 and 10% of column
    // 1. The clamp matters when enlarging, where the first and last centres fall outside the
    // source.
    const float fy = std::clamp((y + 0.5f) * src.height / height - 0.5f, 0.0f, float(src.height - 1));
    const int y0 = int(fy), y1 = std::min(y0 + 1, src.height - 1);
    const float ty = fy - y0;
    for (int x = 0; x < width; ++x) {
      const float fx = std::clamp((x + 0.5f) * src.width / width - 0.5f, 0.0f, float(src.width - 1));
      const int x0 = int(fx), x1 = std::min(x0 + 1, src.width - 1);
      const float tx = fx - x0;
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int xx, int yy) {
          return float(src.bgra[(std::size_t(yy) * src.width + xx) * 4 + c]);
        };
        const float v = (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) +
                        (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
        dst.bgra[(std::size_t(y) * width + x) * 4 + c] = std::uint8_t(std::lround(v));
      }
    }
  }
  return dst;
}

}  // namespace

// Without a box, out gets the whole back buffer. With one, only the box's width and height count,
// not its position: the whole picture is scaled down or up to the largest size that fits them in
// the back buffer's proportions.
bool RenderDevice::CaptureBackBuffer(const KOB::Box* box, Image& out) {
  Image full;
  if (!m_Gfx || !m_Gfx->ReadPixels(0, full.bgra, full.width, full.height)) return false;
  if (!box) {
    out = std::move(full);
    return true;
  }
  // The sides and the cross products below are computed in 64 bits, since they can exceed 32. An
  // inverted box counts as a side of 0 and ends in the error below.
  const long long W = full.width, H = full.height;
  long long w = std::max<long long>(0, (long long)box->max.x - box->min.x);
  long long h = std::max<long long>(0, (long long)box->max.y - box->min.y);
  // Compares h / w with H / W without dividing, then shortens the side that is too long. For a 400
  // x 300 box on a 1920 x 1080 screen, 300 * 1920 exceeds 400 * 1080, so h becomes 400 * 1080 /
  // 1920 = 225.
  if (h * W > w * H)
    h = w * H / W;
  else if (h * W < w * H)
    w = h * W / H;
  if (w < 1 || h < 1) {
    KOB_ERROR(g_CatXJ, "CaptureBackBuffer: the box leaves no picture");
    return false;
  }
  Image cur = std::move(full);
  // Bilinear sampling reads only four pixels, so a strong reduction in one step would skip some of
  // the source. Halving first avoids that: for 400 x 225, 1920 x 1080 goes to 960 x 540 and 480 x
  // 270, and Resample does the rest.
  while (2 * w < cur.width || 2 * h < cur.height) {
    const bool hx = 2 * w < cur.width, hy = 2 * h < cur.height;
    cur = Halve(cur, hx, hy);
  }
  out = (cur.width == w && cur.height == h) ? std::move(cur) : Resample(cur, int(w), int(h));
  return true;
}

// If the back buffer cannot be read, the earlier capture stays. A new block is made each time, so
// a block handed out by GetCapturedScreen is not overwritten by a later capture.
void RenderDevice::CaptureScreen() {
  Image image;
  if (!CaptureBackBuffer(nullptr, image)) return;
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  block->SetSize(KOB::u32(image.bgra.size()));
  block->Write(0, image.bgra.data(), KOB::u32(image.bgra.size()));
  m_Captured = block;
  m_CapturedWidth = image.width;
  m_CapturedHeight = image.height;
}

bool RenderDevice::GetCapturedScreen(int& width, int& height, KOB::RCPtr<KOB::IBlock>& out) const {
  if (!m_Captured) return false;
  width = m_CapturedWidth;
  height = m_CapturedHeight;
  out = m_Captured;
  return true;
}

bool RenderDevice::SaveScreenshot(const char* path, const KOB::Box* box) {
  const ImageFileKind kind = GetImageFileKind(path);
  if (kind == ImageFileKind::None) {
    KOB_ERROR(g_CatXJ, "Please specify one of *.png, *.tga or *.jpg for screenshot file name");
    return false;
  }
  // JPEG pictures take the whole back buffer at its full size; the box applies to the other kinds.
  if (kind == ImageFileKind::Jpg) return SaveScreenshotJpeg(path);
  Image image;
  if (!CaptureBackBuffer(box, image)) return false;
  try {
    WriteImageFile(path, image, kind);
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatXJ, "Screenshot: cannot write %s (%s line %d)", path, e.GetFile(), e.GetLine());
    return false;
  }
  return true;
}

bool RenderDevice::SaveScreenshotJpeg(const char* path) {
  Image image;
  if (!CaptureBackBuffer(nullptr, image)) return false;
  try {
    WriteImageFile(path, image, ImageFileKind::Jpg);
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatXJ, "Screenshot: cannot write %s (%s line %d)", path, e.GetFile(), e.GetLine());
    return false;
  }
  return true;
}

// Starts a picture of scale times the back buffer in each direction. CaptureTile then supplies one
// tile for each offset x, y from 0 to scale - 1, and SaveTiledCapture writes the result. An
// earlier capture is dropped even when the new scale is refused.
void RenderDevice::BeginTiledCapture(int scale) {
  m_Tiles.clear();
  m_Tiles.shrink_to_fit();
  m_TileScale = 0;
  int w = 0, h = 0;
  if (m_Gfx) m_Gfx->GetBackBufferSize(w, h);
  if (scale < 1 || scale > kMaxTileScale || w <= 0 || h <= 0) {
    KOB_ERROR(g_CatXJ, "BeginTiledCapture: scale %d outside 1..%d", scale, kMaxTileScale);
    return;
  }
  // Three bytes per pixel, counted in 64 bits: 1920 x 1080 at scale 2 takes 24,883,200 bytes.
  // Tiles that are never captured stay black.
  const std::uint64_t bytes = std::uint64_t(w) * h * scale * scale * 3;
  m_Tiles.assign(std::size_t(bytes), 0);
  m_TileScale = scale;
  m_TileWidth = w;
  m_TileHeight = h;
}

void RenderDevice::CaptureTile(int x, int y) {
  const int s = m_TileScale;
  if (!s) return;
  if (x < 0 || y < 0 || x >= s || y >= s) {
    KOB_ERROR(g_CatXJ, "CaptureTile: offset %d, %d outside 0..%d", x, y, s - 1);
    return;
  }
  Image image;
  if (!CaptureBackBuffer(nullptr, image)) return;
  // The tile buffer was laid out for the size seen at the start, so a picture of another size
  // would land in the wrong places or beyond its end.
  if (image.width != m_TileWidth || image.height != m_TileHeight) {
    KOB_ERROR(g_CatXJ, "CaptureTile: the screen changed size during the capture");
    return;
  }
  const std::size_t outW = std::size_t(m_TileWidth) * s;
  for (int i = 0; i < image.height; ++i)
    for (int j = 0; j < image.width; ++j) {
      const std::uint8_t* src = &image.bgra[(std::size_t(i) * image.width + j) * 4];
      // Tiles are interleaved, not placed side by side: each screen pixel becomes an s x s block,
      // and this tile fills the cell x, y of it. At scale 2, tile 1, 0 puts screen column 3 into
      // output column 3 * 2 + 1 = 7.
      std::uint8_t* dst = &m_Tiles[((std::size_t(i) * s + y) * outW + std::size_t(j) * s + x) * 3];
      // Blue, green, red is the order that WriteTga is also given in WriteImageFile, so the buffer
      // can be written as it is.
      dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
    }
}

bool RenderDevice::SaveTiledCapture(const char* path) {
  if (!m_TileScale) {
    KOB_ERROR(g_CatXJ, "SaveTiledCapture: no tiled capture was begun");
    return false;
  }
  bool ok = true;
  try {
    KOB::RCPtr<KOB::IBlock> file = OpenImageFileForWriting(path);
    KOB::WriteTga(m_Tiles.data(), file, m_TileWidth * m_TileScale, m_TileHeight * m_TileScale);
    file->Flush();
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatXJ, "SaveTiledCapture: cannot write %s (%s line %d)", path, e.GetFile(),
              e.GetLine());
    ok = false;
  }
  // The tiles are freed after a failed write too, so another attempt has to start with
  // BeginTiledCapture.
  DropTiledCapture();
  return ok;
}

void RenderDevice::DropTiledCapture() {
  m_Tiles.clear();
  m_Tiles.shrink_to_fit();
  m_TileScale = 0;
}

void RenderDevice::OnFrame() {
  m_SumFrames += 1;
  m_SumDraws += m_FrameDraws;
  m_SumPrims += m_FramePrims;
  m_SumVerts += m_FrameVerts;
}

// Writes the averages since the last report and starts new sums. With 120 frames in 2 seconds it
// prints 60 fps and 1000 * 2 / 120 = 16.6667 ms per frame. Without frames, the per-frame values
// are 0 instead of a division by zero.
char* RenderDevice::Report(char* out, char* end, float seconds, int frames) {
  const float f = float(m_SumFrames), s = seconds > 0 ? seconds : 1.0f;
  const float d = float(m_SumDraws), p = float(m_SumPrims), v = float(m_SumVerts);
  const int n = std::snprintf(
      out, std::size_t(end - out),
      "%0.2f fps %0.1f DIPs/sec %0.2f MTris/sec %0.2f MVerts/sec\n%0.2f DIPs/frame %0.2f "
      "KTris/frame %02.f KVerts/frame %0.4f ms per frame\n",
      f / s, d / s, p / s / 1048576.0f, v / s / 1048576.0f, f ? d / f : 0.0f,
      f ? p / f / 1024.0f : 0.0f, f ? v / f / 1024.0f : 0.0f, f ? 1000.0f * seconds / f : 0.0f);
  m_SumFrames = m_SumDraws = m_SumPrims = m_SumVerts = 0;
  if (n < 0) return out;
  // snprintf returns the length that the whole text needs, which may exceed the room; the result
  // is then held at the terminating zero in end - 1.
  return std::min(out + n, end - 1);
}

}  // namespace XJ
