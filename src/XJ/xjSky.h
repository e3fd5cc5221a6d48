// The sky: a textured band around the viewer with a cap above and below, drawn from six images
// sharing a base name and cross-faded from one sky to the next over game time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "KOB/crRefCount.h"
#include "XJ/xjSceneMath.h"
#include "XJ/xjTexture.h"

namespace Platform::Gfx {
class IDevice;
}

namespace XJ {

class Shader;

class ISky {
 public:
  // Front, back, left, right, top, bottom; any may be null.
  struct TextureSet {
    KOB::RCPtr<Texture> front, back, left, right, top, bottom;
  };

  ISky() = default;
  virtual ~ISky() = default;
  // The part every sky shares: false when nothing changes (same name, no fade, none running).
  // now is the game time in ms.
  virtual bool SetSky(const char* name, std::int32_t fadeMs, std::int32_t now);
  // Draws the sky behind everything already drawn in the viewport (x, y, width, height).
  virtual void Render(Platform::Gfx::IDevice* device, const Camera& camera, std::int32_t now,
                      const Vec4& fogColor, const int viewport[4]) = 0;

  const std::string& GetName() const { return m_Name; }
  bool IsFading() const { return m_FadeStart < m_FadeEnd; }
  std::int32_t FadeStart() const { return m_FadeStart; }
  std::int32_t FadeEnd() const { return m_FadeEnd; }
  const TextureSet& Current() const { return m_Current; }
  const TextureSet& Previous() const { return m_Previous; }
  // Ends a fade whose end time has passed (the previous set is released); the blend colour of the
  // cross-fade at now, 0 when none runs.
  std::uint32_t AdvanceFade(std::int32_t now);

 protected:
  std::string m_Name;
  std::int32_t m_FadeStart = 0, m_FadeEnd = 0;
  TextureSet m_Current, m_Previous;
};

// The cross-fade colour: (now - start) * 255 / (end - start) in each colour byte. The product is
// taken in 64 bits, so fades of any length keep their ramp.
std::uint32_t SkyBlendColor(std::int32_t now, std::int32_t start, std::int32_t end);

class SkyCylinder : public ISky {
 public:
  // find: a texture or null when missing; get: a texture or the error image.
  using Lookup = std::function<KOB::RCPtr<Texture>(const std::string&)>;

  struct Vertex {
    float x, y, z, u, v;
  };
  struct Geometry {
    Vertex vertices[22];
    std::uint16_t indices[60];
    float lowAngle, highAngle;  // radians, for the caps
  };
  // One quarter of the band (45 to 135 degrees about z, radius 20) between two elevation angles in
  // degrees, clamped to -45..45.
  static Geometry BuildGeometry(float lowDegrees, float highDegrees);

  // The engine's band: -10 to 35 degrees.
  static constexpr float kLowAngle = -10.0f, kHighAngle = 35.0f;

  // effect: "Skybox.fx" (null draws nothing).
  SkyCylinder(Lookup find, Lookup get);
  SkyCylinder(Lookup find, Lookup get, KOB::RCPtr<Shader> effect);
  ~SkyCylinder() override;
  SkyCylinder(const SkyCylinder&) = delete;
  SkyCylinder& operator=(const SkyCylinder&) = delete;
  bool SetSky(const char* name, std::int32_t fadeMs, std::int32_t now) override;
  void Render(Platform::Gfx::IDevice* device, const Camera& camera, std::int32_t now,
              const Vec4& fogColor, const int viewport[4]) override;
  // Device buffers go; the next draw makes them again.
  void ReleaseDeviceData();

 private:
  void LoadTextureSet();
  bool PrepareDevice(Platform::Gfx::IDevice* device);
  void DrawCap(Platform::Gfx::IDevice* device, const Matrix& view, const Matrix& proj,
               const Vec4& fogColor, const KOB::RCPtr<Texture>& image, const KOB::RCPtr<Texture>& front,
               float angle, bool top);
  void DrawSide(Platform::Gfx::IDevice* device, const Matrix& view, const Matrix& proj,
                const Vec4& fogColor, const KOB::RCPtr<Texture>& image);
  // One pass of the sky effect over a vertex and index buffer pair; the shader is begun.
  void DrawPass(Platform::Gfx::IDevice* device, const Matrix& view, const Matrix& proj,
                const Vec4& fogColor, const KOB::RCPtr<Texture>& image, int vertices, int indices,
                int primCount, int vertexCount);

  Lookup m_Find, m_Get;
  KOB::RCPtr<Shader> m_Effect;
  Platform::Gfx::IDevice* m_Device = nullptr;
  int m_Band = 0, m_BandIndices = 0, m_Cap = 0, m_CapIndices = 0, m_Declaration = 0;

};

}  // namespace XJ
