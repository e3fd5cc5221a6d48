// Shader globals: dependants, lazy products, fog coefficients, model-space vectors and guards.
#include <gtest/gtest.h>

#include <cmath>

#include "XJ/xjShaderGlobals.h"

using namespace XJ;
using G = ShaderGlobals;

namespace {
// Uniform scale with the last row left at 0, 0, 0, 1, so a product with it scales a translation
// too.
Matrix Scaling(float s) {
  Matrix m = Matrix::Identity();
  m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
  return m;
}
// Looks at all sixteen elements, since a NaN may sit in a row that a later direction check does
// not read.
bool Finite(const Matrix& m) {
  for (auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}
}  // namespace

TEST(ShaderGlobals, NamesAndStartState) {
  G g;
  EXPECT_STREQ(G::GetMatrixName(13), "LightWorldViewProjectionPersp");
  EXPECT_STREQ(G::GetFloatName(7), "ShadowBias");
  EXPECT_STREQ(G::GetVectorName(10), "SceneWindSinCos");
  EXPECT_EQ(g.GetShadowProjKind(), 1);
  EXPECT_EQ(g.GetFloat(G::NearZ), 0.0f);
}

TEST(ShaderGlobals, ProductsAreComputedOncePerChange) {
  G g;
  g.SetMatrix(G::View, MatrixTranslation(0, 0, 5));
  g.SetMatrix(G::Projection, Scaling(2));
  g.SetMatrix(G::World, MatrixTranslation(1, 0, 0));
  // World changes twice before the first read. The count below still rises by one, because setting
  // an input computes no product.
  g.SetMatrix(G::World, MatrixTranslation(2, 0, 0));
  const int before = g.GetComputeCount();
  const Matrix wvp = g.GetMatrix(G::WorldViewProjection);
  g.GetMatrix(G::WorldViewProjection);
  EXPECT_EQ(g.GetComputeCount(), before + 1);
  // Points are row vectors and the translation is in row 3, so World applies first: (2, 0, 0) plus
  // 5 in z, then doubled, gives (4, 0, 10).
  EXPECT_FLOAT_EQ(wvp.m[3][0], 4.0f);
  EXPECT_FLOAT_EQ(wvp.m[3][2], 10.0f);
  // A stored product stays until one of its inputs changes.
  g.SetMatrix(G::WorldView, Scaling(3));
  EXPECT_FLOAT_EQ(g.GetMatrix(G::WorldView).m[0][0], 3.0f);
  // Changing View discards the product written by hand. The next read is World times an identity
  // View, so the translation 2 comes back.
  g.SetMatrix(G::View, Matrix::Identity());
  EXPECT_FLOAT_EQ(g.GetMatrix(G::WorldView).m[3][0], 2.0f);
  // The inverse of a move by 2 has -2 in row 3. A transposed result would hold it in column 3.
  EXPECT_FLOAT_EQ(g.GetMatrix(G::WorldIT).m[3][0], -2.0f);
}

TEST(ShaderGlobals, LightProjectionKind) {
  struct Case {
    float sx, sy;
    int kind;
  } cases[] = {{1, 1, 2}, {0, 1, 3}, {-1, 1, 3}, {2, 3, 2}};
  for (const Case& c : cases) {
    // Fresh globals per case, so the kind set by the previous projection cannot satisfy this one.
    G g;
    Matrix p = Matrix::Identity();
    p.m[0][0] = c.sx;
    p.m[1][1] = c.sy;
    g.SetMatrix(G::LightProjection, p);
    EXPECT_EQ(g.GetShadowProjKind(), c.kind) << c.sx << " " << c.sy;
  }
}

TEST(ShaderGlobals, FogCoefficients) {
  G g;
  g.SetFloat(G::FogStart, 10);
  g.SetFloat(G::FogEnd, 430);
  Vec4 f = g.GetVector(G::FogCoef);
  // The fog factor is x * distance + y, which falls from 1 at the start to 0 at the end: at 10 it
  // is (430 - 10) / 420 = 1.
  EXPECT_FLOAT_EQ(f.x, -1.0f / 420);
  EXPECT_FLOAT_EQ(f.y, 430.0f / 420);
  EXPECT_FLOAT_EQ(f.x * 10 + f.y, 1.0f);
  // Equal ends would divide by zero: the coefficients stay finite, no fog before, full fog after.
  g.SetFloat(G::FogStart, 100);
  g.SetFloat(G::FogEnd, 100);
  f = g.GetVector(G::FogCoef);
  EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y));
  EXPECT_GE(f.x * 99 + f.y, 1.0f);
  EXPECT_LE(f.x * 101 + f.y, 0.0f);
}

TEST(ShaderGlobals, ModelSpaceVectors) {
  G g;
  g.SetVector3(G::SunDirWorld, {1, 0, 0});
  g.SetMatrix(G::World, MatrixRotationZ(3.14159265f / 2));
  const Vec4 a = g.GetVector(G::SunDirModel);
  // The extra scale of 2 must not change the result: the direction is normalized after it is taken
  // into model space.
  g.SetMatrix(G::World, Scaling(2) * MatrixRotationZ(3.14159265f / 2));
  const Vec4 b = g.GetVector(G::SunDirModel);
  EXPECT_NEAR(a.x, b.x, 1e-5);
  EXPECT_NEAR(a.y, b.y, 1e-5);
  EXPECT_NEAR(std::hypot(a.x, a.y, a.z), 1.0f, 1e-5);
  g.SetMatrix(G::World, MatrixTranslation(3, 4, 5));
  g.SetMatrix(G::View, MatrixTranslation(0, 0, 10));
  // The view moves the world by +10 in z, so the eye is at z = -10. Taking off the World
  // translation (3, 4, 5) gives (-3, -4, -15).
  const Vec4 eye = g.GetVector(G::EyePosModel);
  EXPECT_NEAR(eye.x, -3, 1e-4);
  EXPECT_NEAR(eye.z, -15, 1e-4);
  // The colour is packed as ARGB: 0x80 is the alpha 128 and lands in w, 0xFF is red and lands in
  // x.
  g.SetColor(G::FogColor, 0x80FF0000u);
  EXPECT_FLOAT_EQ(g.GetVector(G::FogColor).x, 1.0f);
  EXPECT_NEAR(g.GetVector(G::FogColor).w, 128 / 255.0f, 1e-6);
}

// A sun along z is parallel to the z axis, so a cross product of the two would have zero length
// and could not be normalized.
TEST(ShaderGlobals, SunAlongTheAxisBuildsNoNaN) {
  for (float z : {-1.0f, 1.0f}) {
    G g;
    g.SetVector(G::SunDirWorld, {0, 0, z, 1});
    const Matrix m = g.GetMatrix(G::SpecEnvmapTransform);
    EXPECT_TRUE(Finite(m)) << z;
    // The turned sun direction points down -z.
    const Vec3 d = TransformNormal({0, 0, z}, m);
    EXPECT_NEAR(d.z, -1.0f, 1e-5) << z;
  }
  G g;
  g.SetVector(G::SunDirWorld, {1, 0, 0, 1});
  const Vec3 d = TransformNormal({1, 0, 0}, g.GetMatrix(G::SpecEnvmapTransform));
  EXPECT_NEAR(d.z, -1.0f, 1e-5);
}
