// The one record of values any effect may use by declaring a parameter of a known name: 16
// matrices, 8 floats and 14 vectors. Derived values are computed lazily when asked for.
#pragma once
#include <cstdint>

#include "KOB/crRefCount.h"
#include "XJ/xjSceneMath.h"

namespace XJ {

class Texture;
class TexImage;

class ShaderGlobals {
 public:
  enum { kMatrices = 16, kFloats = 8, kVectors = 14 };
  enum MatrixIndex {
    World, WorldIT, View, ViewIT, Projection, WorldView, ViewProjection, WorldViewProjection,
    LightView, LightProjection, LightWorldView, LightViewProjection, LightWorldViewProjection,
    LightWorldViewProjectionPersp, LightViewProjectionPersp, SpecEnvmapTransform
  };
  enum FloatIndex { NearZ, FarZ, FogStart, FogEnd, ShadowmapRange, ShadowDarkness, Time, ShadowBias };
  enum VectorIndex {
    SunDirWorld, SunColor, SunBackColor, SkyColor, SkyColorUnits, SunRealColor, SunRealBackColor,
    FogColor, FogCoef, EyePosWorld, SceneWindSinCos, SunDirModel, EyePosModel, EyeAt
  };

  ShaderGlobals();
  ~ShaderGlobals();

  void SetMatrix(int index, const Matrix& m);
  const Matrix& GetMatrix(int index);
  void SetFloat(int index, float value);
  float GetFloat(int index) const { return m_Floats[index]; }
  void SetVector(int index, const Vec4& v);
  void SetVector3(int index, const Vec3& v) { SetVector(index, Vec4{v.x, v.y, v.z, 1}); }
  // A8R8G8B8 to (r, g, b, a) / 255.
  void SetColor(int index, std::uint32_t argb);
  const Vec4& GetVector(int index);
  Vec3 GetVector3(int index) {
    const Vec4& v = GetVector(index);
    return {v.x, v.y, v.z};
  }
  // The shadow map: a render target of the render device (-1: none) read through its colour
  // texture, or its depth texture when depth is set.
  void SetShadowMap(int target, bool depth, int size);
  int GetShadowMapTarget() const { return m_ShadowTarget; }
  bool IsShadowMapDepth() const { return m_ShadowDepth; }
  int GetShadowMapSize() const { return m_ShadowMapSize; }
  // The cull mode of the shadow pass: 1 none until a light projection is stored, then 2 or 3
  // (3 for a projection that mirrors the picture).
  int GetShadowProjKind() const { return m_LightProjKind; }
  std::uint32_t GetDirtyMatrices() const { return m_Dirty; }
  // Counts matrix computations; for tests of the lazy evaluation.
  int GetComputeCount() const { return m_Computes; }

  static const char* GetMatrixName(int index);
  static const char* GetFloatName(int index);
  static const char* GetVectorName(int index);

 private:
  Matrix m_Matrices[kMatrices];
  std::uint32_t m_Dirty = 0xFFFFFFFFu;
  float m_Floats[kFloats] = {};
  Vec4 m_Vectors[kVectors];
  bool m_Pending[kVectors];
  int m_ShadowTarget = -1;
  bool m_ShadowDepth = false;
  int m_ShadowMapSize = 0;
  int m_LightProjKind = 1;
  int m_Computes = 0;
};

// The inverse of m; identity when m is singular.
Matrix MatrixInverse(const Matrix& m);

}  // namespace XJ
