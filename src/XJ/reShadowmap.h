// The sun's shadow map: one square render target a frame, drawn from the light with a projection
// fitted to the ground the camera sees (a trapezoid in light space stretched over the whole map,
// so that texels near the camera are dense), and handed with the light's matrices to the shaders.
// Three kinds by what the device offers: 0 a projected colour map (white ground, dark casters,
// may be blurred), 1 a depth texture, 2 depths in an R32F colour target.
#pragma once
#include <cstdint>
#include <vector>

#include "KOB/crRefCount.h"
#include "KOB/crStatsSender.h"
#include "XJ/xjSceneMath.h"

namespace TAZ {
class Terrain;
}

namespace XJ {

class RenderDevice;
class ShaderGlobals;
struct RenderConfig;
class Shader;
class IRenderObj;
class IRenderQueue;
class Terrain;

// Clips the polygon by the plane (its inside); fewer than 3 points become none. False when
// nothing is left.
bool ClipPolygon(std::vector<Vec3>& polygon, const Plane& plane);

// The far-to-near width ratio of the seen ground from its first four points (left-near, left-far,
// right-near, right-far): the larger of |p0 - p2| and |p1 - p3| over the smaller; 0 when either
// width is zero (no trapezoid can be fitted then).
float ShadowTargetRatio(const Vec3 corners[4]);

// The trapezoid around the light-space points (x and y only) seen from the camera's light-space
// position; world holds the same points in world space (for the target ratio). False, with the
// unit square in quad, when fewer than 4 points or no apex fits.
bool FitShadowTrapezoid(const std::vector<Vec3>& world, const std::vector<Vec3>& light,
                        const Vec3& cameraLight, Vec3 quad[4]);

// The projective map that sends the quad onto the unit square (x, y), with light-view depths 3 to
// 800 in z, then onto clip space -1..1. A quad with a zero-length side or three collinear corners
// is taken as the unit square.
Matrix ShadowQuadProjection(const Vec3 quad[4]);

// How far (renderer units, along the light) a receiver may lie behind the nearest caster and
// still count as lit, before the configuration's "ShadowBias" (also renderer units) is added.
// Small, so that the shadows of small casters reach their feet: the casters push their own depth
// back by their slope (the shaders' ShadowCasterDepth) against a lit face's own shadow.
constexpr float kShadowBiasUnits = 0.25f;

// The "ShadowBias" the receivers read: the depth offset at w = 1 of the given light projection
// that the receivers divide by their w, so that the offset is the same distance along the light
// everywhere on the map.
float ShadowDepthBias(const Matrix& projection, float extraUnits);

class Shadowmap : public KOB::StatsSender {
 public:
  Shadowmap(RenderDevice* device, ShaderGlobals* globals, RenderConfig& config);
  ~Shadowmap() override;
  Shadowmap(const Shadowmap&) = delete;
  Shadowmap& operator=(const Shadowmap&) = delete;

  // Chooses the kind and remakes the targets when a setting or the device changed.
  void ApplySettings(RenderConfig& config);
  void BindShadowTexture();
  // The light view and the ground points of the camera (terrain may be null: no ground points).
  void PrepareLight(const Camera& camera, const TAZ::Terrain* terrain);
  // The caster's top face, clipped by the frustum's sides and near plane, to the points to cover.
  void AddCasterBounds(const IRenderObj& object, const Frustum& frustum);
  // Fits the trapezoid and stores the light projection.
  void FitLightProjection();
  // Draws the terrain's casters (terrain may be null) and the queue into the shadow map.
  void Render(IRenderQueue& queue, const Camera& camera, Terrain* terrain, Shader* terrainEffect);

  void OnFrame() override {}
  char* Report(char* out, char* end, float seconds, int frames) override;

  int GetKind() const { return m_Kind; }
  int GetSize() const { return m_Size; }
  bool GetBlur() const { return m_Blur; }
  int GetShadowTarget() const { return m_ShadowTarget; }
  int GetBlurTarget() const { return m_BlurTarget; }
  const Vec3* GetQuad() const { return m_Quad; }
  std::vector<Vec3>& GetPoints() { return m_Points; }
  int GetRayCount() const { return m_RayCount; }

 private:
  void DeleteTargets();
  void Blur();
  // One column of the view from b to t; false when its bottom ray misses.
  bool MarchColumn(const TAZ::Terrain& terrain, const Vec3& o, const Vec3& b, const Vec3& t, float limitSq,
                   bool extra, Vec3& nearPoint, Vec3& farPoint, std::vector<Vec3>& extras, int& rays);

  int m_Size = -1;
  bool m_Blur = false;
  bool m_Depth = false;
  int m_Kind = 0;
  std::uint32_t m_ResetCount = 0;
  RenderDevice* m_Device;
  ShaderGlobals* m_Globals;
  int m_ShadowTarget = -1;
  int m_BlurTarget = -1;
  Vec3 m_Quad[4];
  std::vector<Vec3> m_Points;
  int m_RayCount = 0;
  KOB::RCPtr<Shader> m_BlurShader;
  Camera m_Camera;
};

}  // namespace XJ
