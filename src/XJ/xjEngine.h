// The renderer engine: the root object of the renderer. It opens the main window and its device,
// reads the render configuration, owns the frame's queues, frustum and clock, and offers the
// frame calls, the queueing of render objects and the screenshot requests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "KOB/crGeometry.h"
#include "KOB/crIni.h"
#include "KOB/crStatsSender.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjSceneMath.h"

namespace TAZ {
class GameObject;
struct SceneParams;
class Terrain;
class IMap;
class IMapObject;
class GameObject;
class IRenderObj;
}

namespace XJ {

class TextureCache;
class Texture;
class Cursor;
class ShaderCache;
class MaterialCache;
class ShaderGlobals;
class Shadowmap;
class CDrawText;
class IRenderQueue;
class RenderObjGC;
class Terrain;
class SkyCylinder;
class ProgressivePrecache;
class VertexBufferList;
class IndexBufferList;
class Billboards;
class Shader;

struct VideoSettings {
  char caption[256] = {};
  std::uint32_t width = 0, height = 0;
  std::uint32_t windowFlags = 0;  // 1 full screen, 2 16-bit colour, 4 32-bit colour
  std::uint32_t deviceFlags = 0;  // DeviceFlags
  std::uint32_t frequency = 0;
  std::uint32_t meshVertexPoolBytes = 0;
  std::uint32_t meshIndexPoolBytes = 0;
  std::uint32_t iconResource = 0;
};

// Fills the record from a section of the settings (zeroed first).
void ReadVideoSettings(KOB::IIni* settings, const char* section, VideoSettings& out);

// The renderer's real-time clock in whole milliseconds, so that it keeps its resolution however
// long the game runs. A gap of more than two seconds between ticks is not counted.
class RenderClock {
 public:
  void Reset(std::uint32_t nowMs);
  void Tick(std::uint32_t nowMs);
  std::int64_t GetTotalMs() const { return m_TotalMs; }
  std::int32_t GetDeltaMs() const { return m_DeltaMs; }
  float GetDeltaSeconds() const { return m_DeltaMs * 0.001f; }
  double GetTotalSeconds() const { return m_TotalMs * 0.001; }

 private:
  std::uint32_t m_StartMs = 0;
  std::uint32_t m_LastRawMs = 0;
  std::int64_t m_TotalMs = 0;
  std::int32_t m_DeltaMs = 0;
};

// The per-frame values the shaders read (fog, sun, sky, time, camera), as the frame sets them.
struct FrameGlobals {
  float FarZ = 0, FogStart = 10.0f, FogEnd = 430.0f, ShadowDarkness = 0, Time = 0;
  float ShadowmapRange = 120.0f;
  Vec4 SunDirWorld{0, 0, -1, 1};
  Vec4 SunColor, SunBackColor, SkyColor, SkyColorUnits, SunRealColor, SunRealBackColor, FogColor;
  Vec4 SceneWindSinCos;
  Vec3 EyePosWorld, EyeAt;
  Matrix View = Matrix::Identity(), Projection = Matrix::Identity();
};

// An ARGB colour as a vector of its channels (0..1): red, green, blue, alpha.
Vec4 ColorToVector(std::uint32_t argb);

// The distances over which an object class fades out (world units; max <= 0: no fade).
struct FadeRange {
  int minFade = 0, maxFade = 0;
};

class Engine : public KOB::StatsSender {
 public:
  // Test flags of QueueRenderObject.
  enum : std::uint32_t { TEST_VIEW = 0x1, TEST_SHADOW = 0x2 };

  Engine();
  ~Engine() override;

  // Starts the renderer: the configuration from settings (may be null), the main window unless
  // one exists or windows are off, and the device. Failures end the program (ExCritical).
  bool Init(const VideoSettings& video, KOB::IIni* settings);
  void Done();
  bool ChangeVideoMode(int width, int height, int colorBits, int refreshRate, int antialiasing,
                       bool fullscreen);
  void Quit();
  // Whether Init opens the main window (tests draw without one).
  static void SetOpenWindow(bool open);

  void SetCamera(Camera* camera);
  Camera* GetCamera() const { return m_Camera; }
  void SetFrustum(const Frustum& frustum);
  const Frustum& GetFrustum() const { return m_Frustum; }
  void SetCullMask(std::uint32_t mask) { m_CullMask = mask; }
  void SetWireframe(bool wireframe);
  std::uint32_t GetFrameCount() const;
  RenderDevice* GetDevice() const { return m_Device.get(); }
  // The scene parameters of the current world (null: none); not owned.
  void SetSceneParams(const TAZ::SceneParams* params) { m_SceneParams = params; }
  const TAZ::SceneParams* GetSceneParams() const { return m_SceneParams; }

  // Frames: BeginFrame (or TestDevice), PrepareFrame, RenderScene, FinishFrame (which draws the
  // 2D layer and the statistics text), EndFrame; menu and loading frames: BeginMenuFrame,
  // RenderOverlay, EndFrame.
  bool BeginFrame();
  bool TestDevice();
  void PrepareFrame(std::int32_t gameTime);
  void RenderScene();
  void FinishFrame();
  void EndFrame();
  void BeginMenuFrame();
  void RenderOverlay();
  void ApplySceneParams();
  void UpdateCameraTransforms();

  // Tests one render object and puts it into the frame's queues; true when it is drawn.
  bool QueueRenderObject(IRenderObj* object, std::uint32_t mapFlags, std::uint32_t preset,
                         float opacity, const FadeRange* fade, std::uint32_t testFlags);

  // Game objects (xjEngineObjects.cpp). The render-object factory the engine registers: null
  // before the first presented frame, without an engine or frustum, and for an object outside the
  // view (its entity's bounding radius at its current position); otherwise a game render object.
  static TAZ::IRenderObj* CreateRenderObj(TAZ::GameObject* object);
  // Queues a map object's visual (made on first view) and those of its attachments; an attached
  // object waits for its parent's visual. Queued objects record the device's frame count.
  void RenderObject(TAZ::IMapObject* object, std::uint32_t preset, std::uint32_t testFlags);
  // Hands the object's drawn mesh to the terrain and the collector, so that it stays in the world
  // after the object goes; nothing without a terrain or a visual.
  void KeepRenderObject(TAZ::GameObject* object, bool stop);

  // Screenshots: carried out by the next game frame, after the scene and before the 2D layer.
  void RequestScreenshot(const char* path, const char* secondPath, const KOB::Box* box);
  void RequestScreenCapture();
  void BeginUpsampledScreenshot(int scale);
  void AddUpsampledScreenshotSample(int x, int y);
  // name: a bare file name from a script, written into the screenshot folder.
  bool EndUpsampledScreenshot(const char* name);
  bool IsCapturePending() const { return m_Capture.pending; }

  const FrameGlobals& GetGlobals() const { return m_Globals; }
  FrameGlobals& GetGlobals() { return m_Globals; }
  const RenderClock& GetClock() const { return m_Clock; }
  RenderClock& GetClock() { return m_Clock; }
  std::int32_t GetSceneTime() const { return m_SceneTime; }
  std::int32_t GetClockMs() const { return m_ClockMs; }
  std::uint32_t GetCullMask() const { return m_CullMask; }
  IRenderQueue& GetSceneQueue() { return *m_SceneQueue; }
  IRenderQueue& GetBlendQueue() { return *m_BlendQueue; }
  IRenderQueue& GetShadowQueue() { return *m_ShadowQueue; }
  // The resource caches and the shader globals; null outside Init and Done.
  TextureCache* GetTextureCache() const { return m_Textures.get(); }
  ShaderCache* GetShaderCache() const { return m_Shaders.get(); }
  MaterialCache* GetMaterialCache() const { return m_Materials.get(); }
  ShaderGlobals* GetShaderGlobals() const { return m_ShaderGlobals.get(); }
  // The sun's shadow map; null outside Init and Done.
  Shadowmap* GetShadowmap() const { return m_Shadowmap.get(); }
  // A job loading what the INI file lists (empty when the file cannot be read); the caller owns it.
  ProgressivePrecache* CreatePrecache(const char* path);
  // The pools every mesh's vertices and indices are carved from; null outside Init and Done.
  VertexBufferList* GetMeshVertexBuffers() const { return m_MeshVertexBuffers.get(); }
  IndexBufferList* GetMeshIndexBuffers() const { return m_MeshIndexBuffers.get(); }
  // The render-object collector; null outside Init and Done.
  RenderObjGC* GetRenderObjGC() const { return m_GC.get(); }
  // The mouse cursor: SelectCursor takes the one the "UseDXCursor" key of "InGameInterface" in
  // the settings given to Init chooses (0 when absent) with the default image; it is shown at
  // the end of RenderScene and by RenderOverlay. Null until SelectCursor.
  void SelectCursor();
  void SetCursorImage(const char* name);
  Cursor* GetCursor() const { return m_Cursor; }
  // The text block of the statistics read-out, drawn by RenderOverlay; null when no font atlas
  // could be made.
  CDrawText* GetStatsText() const { return m_StatsText.get(); }

  char* Report(char* out, char* end, float seconds, int frames) override { return out; }

  // The terrain of the current world (xjEngineTerrain.cpp): a new one replaces the old; null
  // removes it. Call SetSkybox after each change, which gives the water its reflection.
  // The map (not owned) gives the objects standing on the listed patches.
  void SetTerrain(TAZ::Terrain* terrain, TAZ::IMap* map = nullptr);
  Terrain* GetTerrain() const { return m_Terrain; }
  // The sky and the water's reflection follow the name over fadeMs of game time.
  void SetSkybox(const char* name, std::int32_t fadeMs);
  SkyCylinder* GetSky() const { return m_Sky; }
  // The name of the current sky; empty before the first SetSkybox.
  std::string GetSkyboxName() const;

  // The counts of one instance of the mesh of the object's current entity state
  // (xjEngineObjects.cpp); 0 without an entity, render data or mesh.
  int GetNumVertices(TAZ::GameObject* object);
  int GetNumTris(TAZ::GameObject* object);

  // Impostors of the world (xjEngineBillboards.cpp): started once the world is set up from
  // "textures/billboards.ini"; false (and off) without the table.
  bool InitBillboards(TAZ::IMap* map, int mapSize);
  void DoneBillboards();
  Billboards* GetBillboards() const { return m_Billboards.get(); }
  // Draws eight side views of every class marked "use_billboards" into one atlas and writes it
  // with the table of the classes' rows below the write mount ("Write/textures/"); false when
  // they could not be made or written.
  bool GenerateBillboards();

 private:
  struct Capture {
    bool pending = false;
    int kind = 0;  // 0 files, 1 screen copy, 2 a sample of an upsampled picture
    std::string path, secondPath;
    KOB::Box box;
    int sampleX = 0, sampleY = 0;
  };
  void CarryOutCapture();
  void StartResources();
  void StopResources();
 public:
  // Reads the shaders or textures (and the atlas table) again into the objects their users hold.
  void ReloadResources(bool shaders, bool textures);

 private:
  void DrawSkyBackground();
  // The frame's values into the shader globals every effect reads.
  void PublishGlobals();
  // Fits the light's projection and draws the shadow map (xjEngineTerrain.cpp).
  void RenderShadows();
  // Terrain and sky steps of the frame (xjEngineTerrain.cpp).
  void PrepareTerrain();
  // The terrain's visibility pass (which queues the objects on its visible patches), then its
  // drawing in the opaque pass.
  void CullTerrain();
  void RenderTerrain();
  void RenderSkyAndWater();
  void ReleaseTerrainAndSky();
  // The terrain effect of the scene: its shadow-receiving variant while shadows are on, also on
  // the water with "ShadowOnWater" (null without terrain or shaders).
  Shader* TerrainEffect();
  Terrain* m_Terrain = nullptr;
  SkyCylinder* m_Sky = nullptr;
  void UpdateBillboards();
  void RenderBillboards();
  std::unique_ptr<Billboards> m_Billboards;
  KOB::RCPtr<Texture> m_BillboardAtlas;
  KOB::RCPtr<Shader> m_BillboardEffect;

  RenderClock m_Clock;
  std::unique_ptr<RenderDevice> m_Device;
  Camera* m_Camera = nullptr;
  Frustum m_Frustum;
  bool m_HasFrustum = false;
  std::int32_t m_SceneTime = 0;
  std::int32_t m_ClockMs = 0;
  std::uint32_t m_CullMask = Frustum::kAllPlanes;
  float m_EyeX = 0, m_EyeY = 0;
  float m_ShadowRangeSq = 0;
  float m_ShadowBoundsDistSq = 1600.0f;
  std::unique_ptr<IRenderQueue> m_SceneQueue, m_BlendQueue, m_ShadowQueue;
  const TAZ::SceneParams* m_SceneParams = nullptr;
  FrameGlobals m_Globals;
  std::unique_ptr<ShaderGlobals> m_ShaderGlobals;
  std::unique_ptr<Shadowmap> m_Shadowmap;
  std::unique_ptr<TextureCache> m_Textures;
  // The shader module's override diffuse maps (white, red, green) and specular environment map.
  KOB::RCPtr<Texture> m_SystemMaps[4];
  std::unique_ptr<ShaderCache> m_Shaders;
  std::unique_ptr<MaterialCache> m_Materials;
  std::unique_ptr<CDrawText> m_StatsText;
  std::unique_ptr<RenderObjGC> m_GC;
  std::unique_ptr<VertexBufferList> m_MeshVertexBuffers;
  std::unique_ptr<IndexBufferList> m_MeshIndexBuffers;
  std::uint32_t m_MeshVertexPoolBytes = 0, m_MeshIndexPoolBytes = 0;
  Capture m_Capture;
  bool m_WindowOpened = false;
  int m_UseDXCursor = 0;
  Cursor* m_Cursor = nullptr;
};

// The one engine; null outside its life.
Engine* GetEngine();

// Gives an object without a render object the one the registered factory makes (if any).
void EnsureRenderObj(TAZ::GameObject* object);

}  // namespace XJ
