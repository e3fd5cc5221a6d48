/*
 * Stores the inputs that effects read by name and derives the other matrices and vectors from them
 * on demand. Setters write a value and mark its dependents stale, in m_Dirty for matrices and
 * m_Pending for vectors. Getters recompute a stale entry from the stored inputs, clear its mark
 * and return a reference into the object, so a later set or get can change what the caller sees. A
 * new derived value therefore needs both a case in its getter and a mark in the setter of each
 * input.
 */
#include "XJ/xjShaderGlobals.h"

#include <cmath>

namespace XJ {

namespace {

// Indexed by MatrixIndex, so the order must match that enum; the float and vector tables follow
// their enums in the same way.
const char* const kMatrixNames[] = {
    "World", "WorldIT", "View", "ViewIT", "Projection", "WorldView", "ViewProjection",
    "WorldViewProjection", "LightView", "LightProjection", "LightWorldView", "LightViewProjection",
    "LightWorldViewProjection", "LightWorldViewProjectionPersp", "LightViewProjectionPersp",
    "SpecEnvmapTransform"};
const char* const kFloatNames[] = {"NearZ", "FarZ", "FogStart", "FogEnd", "ShadowmapRange",
                                   "ShadowDarkness", "Time", "ShadowBias"};
const char* const kVectorNames[] = {
    "SunDirWorld", "SunColor", "SunBackColor", "SkyColor", "SkyColorUnits", "SunRealColor",
    "SunRealBackColor", "FogColor", "FogCoef", "EyePosWorld", "SceneWindSinCos", "SunDirModel",
    "EyePosModel", "EyeAt"};

// Clip-space x and y to texture coordinates.
const Matrix kTexAdjust = {{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};

// Builds a mask with one bit per matrix index: WorldIT (1) and WorldView (5) give 2 + 32 = 34.
constexpr std::uint32_t Bits(std::initializer_list<int> bits) {
  std::uint32_t m = 0;
  for (int b : bits) m |= 1u << b;
  return m;
}

}  // namespace

// Gauss-Jordan elimination in double on the matrix joined with an identity; once the left half is
// reduced to identity, the right half holds the inverse.
Matrix MatrixInverse(const Matrix& in) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? in.m[r][c] : (c - 4 == r);
  for (int c = 0; c < 4; ++c) {
    // Taking the largest remaining entry of the column avoids dividing by a zero or tiny diagonal,
    // as in a matrix that swaps axes.
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (std::fabs(a[pivot][c]) < 1e-12) return Matrix::Identity();
    if (pivot != c)
      for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    const double inv = 1.0 / a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] *= inv;
    for (int r = 0; r < 4; ++r)
      if (r != c && a[r][c] != 0) {
        // Copied first because the loop overwrites a[r][c] when k reaches c.
        const double f = a[r][c];
        for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
      }
  }
  Matrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = float(a[r][c + 4]);
  return out;
}

// Identity lets products be formed before any input has been set.
ShaderGlobals::ShaderGlobals() {
  for (Matrix& m : m_Matrices) m = Matrix::Identity();
  for (bool& p : m_Pending) p = true;
}

ShaderGlobals::~ShaderGlobals() = default;

const char* ShaderGlobals::GetMatrixName(int i) { return i >= 0 && i < kMatrices ? kMatrixNames[i] : ""; }
const char* ShaderGlobals::GetFloatName(int i) { return i >= 0 && i < kFloats ? kFloatNames[i] : ""; }
const char* ShaderGlobals::GetVectorName(int i) { return i >= 0 && i < kVectors ? kVectorNames[i] : ""; }

// The index must be 0 to 15; it is not checked. A derived matrix can be set too, and then stands
// until one of its inputs changes.
void ShaderGlobals::SetMatrix(int index, const Matrix& m) {
  m_Matrices[index] = m;
  m_Dirty &= ~(1u << index);
  switch (index) {
    case World:
      m_Dirty |= Bits({WorldIT, WorldView, WorldViewProjection, LightWorldView, LightWorldViewProjection,
                       LightWorldViewProjectionPersp, SpecEnvmapTransform});
      m_Pending[SunDirModel] = m_Pending[EyePosModel] = true;
      break;
    case View:
      m_Dirty |= Bits({ViewIT, WorldView, ViewProjection, WorldViewProjection});
      m_Pending[EyePosModel] = true;
      break;
    case Projection: m_Dirty |= Bits({ViewProjection, WorldViewProjection}); break;
    case LightView:
      m_Dirty |= Bits({LightWorldView, LightViewProjection, LightWorldViewProjection,
                       LightWorldViewProjectionPersp, LightViewProjectionPersp});
      break;
    case LightProjection:
      m_Dirty |= Bits({LightViewProjection, LightWorldViewProjection, LightWorldViewProjectionPersp,
                       LightViewProjectionPersp});
      // The sign of the upper-left 2x2 determinant shows mirroring: scales 2 and 2 give 4 and kind
      // 2, while -2 and 2 give -4 and kind 3.
      m_LightProjKind = m.m[0][0] * m.m[1][1] - m.m[1][0] * m.m[0][1] < 0.00001f ? 3 : 2;
      break;
    default: break;
  }
}

const Matrix& ShaderGlobals::GetMatrix(int index) {
  if (!(m_Dirty & (1u << index))) return m_Matrices[index];
  const Matrix* M = m_Matrices;
  Matrix& out = m_Matrices[index];
  switch (index) {
    // Stored as the plain inverse; no transpose is applied here.
    case WorldIT: out = MatrixInverse(M[World]); break;
    case ViewIT: out = MatrixInverse(M[View]); break;
    case WorldView: out = M[World] * M[View]; break;
    case ViewProjection: out = M[View] * M[Projection]; break;
    case WorldViewProjection: out = M[World] * M[View] * M[Projection]; break;
    case LightWorldView: out = M[World] * M[LightView]; break;
    case LightViewProjection: out = M[LightView] * M[LightProjection]; break;
    case LightWorldViewProjection: out = M[World] * M[LightView] * M[LightProjection]; break;
    case LightWorldViewProjectionPersp:
      out = M[World] * M[LightView] * M[LightProjection] * kTexAdjust;
      break;
    case LightViewProjectionPersp: {
      // Goes through GetMatrix because this factor is itself derived and may be stale; the other
      // cases multiply inputs, which are current in storage.
      const Matrix lvp = GetMatrix(LightViewProjection);
      m_Matrices[LightViewProjectionPersp] = lvp * kTexAdjust;
      break;
    }
    case SpecEnvmapTransform: {
      const Vec4& d = m_Vectors[SunDirWorld];
      const Vec3 axis{-d.y, d.x, 0};
      // A sun straight along z has no axis to turn about: no turn (z up) or a half turn about x.
      Matrix r = Matrix::Identity();
      // The clamp keeps rounding from pushing acos outside its domain and yielding NaN. A sun
      // direction of (1, 0, 0) gives axis (0, 1, 0) and a quarter turn.
      if (Length(axis) > 1e-6f) r = MatrixRotationAxis(axis, std::acos(std::fmax(-1.0f, std::fmin(1.0f, -d.z))));
      else if (d.z > 0) r = MatrixRotationX(3.14159265f);
      out = M[World] * r;
      break;
    }
    default: break;
  }
  ++m_Computes;
  m_Dirty &= ~(1u << index);
  return m_Matrices[index];
}

void ShaderGlobals::SetFloat(int index, float value) {
  m_Floats[index] = value;
  if (index == FogStart || index == FogEnd) m_Pending[FogCoef] = true;
}

// Clearing the mark lets a directly set derived vector stand until an input changes.
void ShaderGlobals::SetVector(int index, const Vec4& v) {
  m_Vectors[index] = v;
  m_Pending[index] = false;
  if (index == SunDirWorld) {
    m_Dirty |= 1u << SpecEnvmapTransform;
    m_Pending[SunDirModel] = true;
  }
}

void ShaderGlobals::SetColor(int index, std::uint32_t argb) {
  // 0x80FF0000 becomes (1, 0, 0, 0.502).
  SetVector(index, Vec4{float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f,
                        float(argb & 255) / 255.0f, float(argb >> 24) / 255.0f});
}

const Vec4& ShaderGlobals::GetVector(int index) {
  // All marks start set, but only these three vectors have a formula; the others return what is
  // stored.
  if (!m_Pending[index] || (index != FogCoef && index != SunDirModel && index != EyePosModel))
    return m_Vectors[index];
  Vec4& out = m_Vectors[index];
  switch (index) {
    // x * distance + y falls from 1 at the start to 0 at the end: 10 and 110 give x = -0.01 and y
    // = 1.1.
    case FogCoef: {
      const float start = m_Floats[FogStart], end = m_Floats[FogEnd];
      // Equal ends: fog steps from none to full at that distance.
      if (start == end) out = Vec4{-1e20f, end * 1e20f + 1.0f, 0, 0};
      else out = Vec4{1.0f / (start - end), end / (end - start), 0, 0};
      break;
    }
    case SunDirModel: {
      const Vec3 d{m_Vectors[SunDirWorld].x, m_Vectors[SunDirWorld].y, m_Vectors[SunDirWorld].z};
      const Matrix& w = m_Matrices[World];
      // Dotting with the rows of World multiplies by its transpose, which undoes a rotation;
      // normalizing then removes a uniform scale. The result is not a true inverse under uneven
      // scale.
      const Vec3 v = Normalize(Vec3{Dot(d, {w.m[0][0], w.m[0][1], w.m[0][2]}),
                                    Dot(d, {w.m[1][0], w.m[1][1], w.m[1][2]}),
                                    Dot(d, {w.m[2][0], w.m[2][1], w.m[2][2]})});
      out = Vec4{v.x, v.y, v.z, 1};
      break;
    }
    case EyePosModel: {
      // Refreshes WorldView in place, so a later GetMatrix reuses it; this path does not raise
      // m_Computes.
      if (m_Dirty & (1u << WorldView)) {
        m_Matrices[WorldView] = m_Matrices[World] * m_Matrices[View];
        m_Dirty &= ~(1u << WorldView);
      }
      const Matrix& wv = m_Matrices[WorldView];
      const Matrix inv = MatrixInverse(MatrixRemoveScale(wv, MatrixGetScale(wv)));
      // The translation row of the inverse is where the view-space origin, the eye, lands in model
      // space. EyePosWorld plays no part.
      out = Vec4{inv.m[3][0], inv.m[3][1], inv.m[3][2], 1};
      break;
    }
  }
  m_Pending[index] = false;
  return out;
}

// No derived matrix or vector depends on these values, so nothing is marked stale.
void ShaderGlobals::SetShadowMap(int target, bool depth, int size) {
  m_ShadowTarget = target;
  m_ShadowDepth = depth;
  m_ShadowMapSize = size;
}

}  // namespace XJ
