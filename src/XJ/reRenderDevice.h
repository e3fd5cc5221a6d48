// The render device: the graphics device of the main window behind thin wrappers with draw
// statistics, a table of off-screen render targets by small index, back-buffer captures for
// screenshots and thumbnails, and the list of objects that rebuild their device resources around
// a reset (mode and size changes).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KOB/blk.h"
#include "KOB/crGeometry.h"
#include "KOB/crStatsSender.h"
#include "XJ/xjSceneMath.h"
#include "platform/plGfx.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

// An object holding device resources that a reset destroys: released before, rebuilt after.
// Registers itself on construction and leaves the list on destruction.
class DeviceLostRestorer {
 public:
  DeviceLostRestorer();
  virtual ~DeviceLostRestorer();
  DeviceLostRestorer(const DeviceLostRestorer&) = delete;
  DeviceLostRestorer& operator=(const DeviceLostRestorer&) = delete;
  virtual void ClearDevResources() = 0;
  virtual void OnResetDevice() = 0;
};

// Device flags of Init.
enum DeviceFlags : std::uint32_t {
  DEV_DEPTH16 = 1,
  DEV_COLOR16 = 4,
  DEV_COLOR32 = 8,
  DEV_REFERENCE = 0x100,
  DEV_VSYNC = 0x200,
  DEV_FULLSCREEN = 0x400,
};

struct RenderTargetDesc {
  int width = 0, height = 0;
  int kind = 1;       // colour: 0 none, 1 texture, 2 texture with mip levels, 3 surface
  int depthKind = 0;  // 0 none, 1 depth surface, 2 depth texture
  bool multisample = false;
  Gfx::Format format = Gfx::FMT_A8R8G8B8;
  Gfx::Format depthFormat = Gfx::FMT_D16;
};

// Pixels of 4 bytes (blue, green, red, fourth byte), rows top to bottom.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgra;
};

class RenderDevice : public KOB::StatsSender {
 public:
  // Makes the graphics device for Init; the default opens OpenGL in the main window.
  using DeviceFactory =
      std::function<std::unique_ptr<Gfx::IDevice>(int width, int height, std::uint32_t flags,
                                                  std::string& error)>;
  static void SetDeviceFactory(DeviceFactory factory);

  RenderDevice();
  ~RenderDevice() override;

  // False on a second call, or (with the reason in the log) when no device can be made.
  bool Init(int width, int height, std::uint32_t flags, int refreshRate);
  void Shutdown();
  bool IsInitialised() const { return m_Gfx != nullptr; }
  // May the frame be drawn: false while the main window is minimised.
  bool TestDevice();
  // Releases every restorer's resources, rebuilds the back buffer, then restores them.
  bool Reset();
  bool ChangeVideoMode(int width, int height, int colorBits, int refreshRate, int antialiasing,
                       bool fullscreen);
  void BeginModeChange() { m_ChangingMode = true; }
  void EndModeChange() { m_ChangingMode = false; }
  bool IsChangingMode() const { return m_ChangingMode; }
  // The input method draws its own window on this platform: nothing to switch.
  bool SetDialogBoxMode(bool on) { return true; }

  Gfx::IDevice* GetGfx() const { return m_Gfx.get(); }
  std::uint32_t GetAdapterId() const { return m_AdapterId; }
  const char* GetAdapterDescription() const { return m_AdapterDescription.c_str(); }
  std::uint32_t GetFrameCount() const { return m_FramesPresented; }
  std::uint32_t GetResetCount() const { return m_ResetCount; }
  const Camera* GetCamera() const { return m_Camera; }

  // Frame.
  void BeginScene();
  void Present();
  // flags: 1 colour, 2 depth; the stored clear colour, depth 1.0.
  void Clear(std::uint32_t flags);
  void SetClearColor(std::uint32_t argb) { m_ClearColor = argb; }
  std::uint32_t GetClearColor() const { return m_ClearColor; }
  void SetCamera(const Camera* camera);
  void Draw(Gfx::Primitive prim, std::uint32_t primCount, const Gfx::Vertex* vertices);
  void DrawIndexed(Gfx::Primitive prim, std::uint32_t vertexCount, std::uint32_t primCount,
                   const std::uint16_t* indices, const Gfx::Vertex* vertices);
  void SetRenderState(Gfx::State state, std::uint32_t value);
  void SetTransform(Gfx::Transform which, const Matrix& m);
  void SetViewport(int x, int y, int width, int height, float minZ, float maxZ);
  // 1: 2, 2: the device's maximum, else 1; samplers 0 to 3.
  void SetAnisotropy(int level);
  void SetMipLodBias(float bias);
  // Stored for the drawing paths that honour it; nothing applies it yet.
  void SetFillMode(bool wireframe) { m_Wireframe = wireframe; }
  bool GetFillModeWireframe() const { return m_Wireframe; }
  std::uint32_t GetFrameDrawCalls() const { return m_FrameDraws; }
  std::uint32_t GetFramePrimitives() const { return m_FramePrims; }

  // Render targets: index 0 is the back buffer. Create returns -1 (with an error line) when the
  // target cannot be made.
  int CreateRenderTarget(const RenderTargetDesc& desc);
  void DeleteRenderTarget(int index);
  void SetRenderTarget(int index);
  int GetCurrentRenderTarget() const { return m_CurrentTarget; }
  void GetRenderTargetSize(int index, int& width, int& height) const;
  Gfx::Format GetRenderTargetFormat(int index) const;
  bool IsRenderTargetFilled(int index) const;
  void SetRenderTargetFilled(int index);
  void CopyRenderTarget(int destination, int source);
  // The mip levels of a colour-kind-2 target rebuilt from what was drawn into it.
  void GenerateRenderTargetMips(int index);
  // The target's colour read by a program's samplers on the unit; the back buffer (0), a missing
  // target or one without a colour texture binds nothing.
  void SetTextureFromTarget(int unit, int index);
  // The target's depth texture (depth kind 2) on the unit; nothing for another target.
  void SetTextureFromTargetDepth(int unit, int index);
  // Writes the target's colour to a file through the file system (format by extension).
  bool SaveRenderTarget(int index, const char* path);
  bool ReadRenderTarget(int index, Image& out) const;

  // Captures: the whole back buffer, or the largest picture of its aspect inside the box.
  bool CaptureBackBuffer(const KOB::Box* box, Image& out);
  void CaptureScreen();
  // The last CaptureScreen: width x height x 4 bytes; false when there is none.
  bool GetCapturedScreen(int& width, int& height, KOB::RCPtr<KOB::IBlock>& out) const;
  // ".png", ".tga", ".bmp" or ".jpg" (any case) through the file system; false with an error
  // line for another extension or a failed write.
  bool SaveScreenshot(const char* path, const KOB::Box* box);
  bool SaveScreenshotJpeg(const char* path);
  // scale is bounded to 1..8.
  void BeginTiledCapture(int scale);
  void CaptureTile(int x, int y);
  bool SaveTiledCapture(const char* path);
  // Frees the picture without writing it.
  void DropTiledCapture();
  int GetTileScale() const { return m_TileScale; }

  void OnFrame() override;
  char* Report(char* out, char* end, float seconds, int frames) override;

 private:
  class Target;
  Target* FindTarget(int index) const;
  int GfxId(int index) const;

  std::unique_ptr<Gfx::IDevice> m_Gfx;
  std::uint32_t m_AdapterId = 0;
  std::string m_AdapterDescription;
  bool m_ChangingMode = false;
  bool m_Wireframe = false;
  std::uint32_t m_ClearColor = 0;
  int m_CurrentTarget = 0;
  int m_TargetWidth = 0, m_TargetHeight = 0;  // back-buffer size of a mode change under way
  const Camera* m_Camera = nullptr;
  std::uint32_t m_FramesPresented = 0, m_ResetCount = 0;
  std::uint32_t m_FrameDraws = 0, m_FramePrims = 0, m_FrameVerts = 0;
  double m_SumFrames = 0, m_SumDraws = 0, m_SumPrims = 0, m_SumVerts = 0;
  int m_Anisotropy[4] = {1, 1, 1, 1};
  std::vector<std::unique_ptr<Target>> m_Targets;  // entry i is index i + 1
  KOB::RCPtr<KOB::IBlock> m_Captured;
  int m_CapturedWidth = 0, m_CapturedHeight = 0;
  std::vector<std::uint8_t> m_Tiles;
  int m_TileScale = 0, m_TileWidth = 0, m_TileHeight = 0;
};

// The one device; null outside its life.
RenderDevice* GetRenderDevice();

// Image files by extension (".png", ".tga", ".bmp", ".jpg", any case); 0 for another one or a
// name shorter than five characters.
enum class ImageFileKind { None, Png, Tga, Bmp, Jpg };
ImageFileKind GetImageFileKind(const char* path);
// Encodes the image (the fourth byte is not stored) and writes it through the file system,
// creating the folder. Throws KOB exceptions from the file system.
void WriteImageFile(const char* path, const Image& image, ImageFileKind kind);
// Opens a file for writing through the file system, truncated, making its folder first.
KOB::RCPtr<KOB::IBlock> OpenImageFileForWriting(const char* path);

// The folder (with its trailing '/') where names given by scripts are written.
void SetScreenshotFolder(const char* folder);
const std::string& GetScreenshotFolder();
// A file name a script gives for a screenshot: a bare name of letters, digits, '_', '-', ' ' and
// '.' with one of the four extensions, never a path. The path in the screenshot folder, or
// empty when refused.
std::string ScreenshotPathFromScript(const char* name);

}  // namespace XJ
