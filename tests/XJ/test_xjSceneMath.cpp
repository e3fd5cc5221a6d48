// Scene maths against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

#include "XJ/xjSceneMath.h"

using namespace XJ;

namespace {

// The tolerance is absolute, so callers with larger values pass a wider one. Failures name the
// element with one-based row and column, as in m43.
void ExpectMatrixNear(const Matrix& a, const Matrix& b, float eps = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "m" << i + 1 << j + 1;
}

void ExpectVecNear(const Vec3& a, const Vec3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Fills row by row: value i goes to row i / 4, column i % 4. Missing values stay 0, and more than
// 16 would write past the matrix.
Matrix Rows(std::initializer_list<float> v) {
  Matrix m{};
  int i = 0;
  for (float f : v) m.m[i / 4][i % 4] = f, ++i;
  return m;
}

TEST(SceneMath, PerspectiveMatrixMapsNearToZeroAndFarToOne) {
  // fovY 90 degrees, aspect 2: y scale 1, x scale 0.5; near 1, far 101.
  const Matrix p = MatrixPerspectiveFovLH(1.5707964f, 2.0f, 1.0f, 101.0f);
  // The depth terms are far / (far - near) = 101 / 100 = 1.01 and -near * 1.01 = -1.01. The 1 in
  // the third row copies z into w.
  ExpectMatrixNear(p, Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0}));
  for (auto [z, depth] : {std::pair{1.0f, 0.0f}, {101.0f, 1.0f}}) {
    // At z = 1 this gives 1.01 - 1.01 = 0. At z = 101 it gives 102.01 - 1.01 = 101, which divided
    // by w = 101 is 1.
    const float cz = z * p.m[2][2] + p.m[3][2], w = z * p.m[2][3];
    EXPECT_NEAR(cz / w, depth, 1e-5f);
  }
}

TEST(SceneMath, RotationsFollowTheLeftHandedRowConvention) {
  const float s = std::sin(0.3f), c = std::cos(0.3f);
  // Points are row vectors, so each row is the image of one axis: the first row says that x turns
  // towards y.
  ExpectMatrixNear(MatrixRotationZ(0.3f), Rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  ExpectMatrixNear(MatrixRotationY(0.3f), Rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}));
  ExpectMatrixNear(MatrixRotationX(0.3f), Rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}));
  // (1, 0, 0) turned a quarter about z lands on (0, 1, 0).
  ExpectVecNear(TransformPoint({1, 0, 0}, MatrixRotationZ(1.5707964f)), {0, 1, 0});
  // A product applies its left factor first: translate, then turn.
  const Matrix m = MatrixTranslation(1, 0, 0) * MatrixRotationZ(1.5707964f);
  // The origin moves to (1, 0, 0) and is then turned to (0, 1, 0). With the factors swapped, the
  // turn would leave the origin alone and the result would be (1, 0, 0).
  ExpectVecNear(TransformPoint({0, 0, 0}, m), {0, 1, 0});
}

TEST(SceneMath, LookAtOfTheFirstCamera) {
  Frame f;
  f.LookAt({20, 20, 0}, {0, 0, 0}, {0, 0, 1});
  const float h = std::sqrt(0.5f);
  // Row 2 is the normalised target minus position: (-20, -20, 0) divided by 20 * sqrt(2).
  ExpectVecNear(f.rotation[2], {-h, -h, 0});  // forward
  ExpectVecNear(f.rotation[0], {h, -h, 0});   // right = up x forward
  ExpectVecNear(f.rotation[1], {0, 0, 1});    // up
  ExpectVecNear(f.position, {20, 20, 0});
  // The view matrix puts the target straight ahead at distance 20 * sqrt(2).
  Camera cam;
  cam.frame = f;
  // A wider tolerance, because float rounding grows with a distance of about 28.28.
  ExpectVecNear(TransformPoint({0, 0, 0}, cam.GetViewMatrix()), {0, 0, 20 * std::sqrt(2.0f)}, 1e-4f);
}

TEST(SceneMath, InverseMatrixUndoesTheFrameWithAndWithoutScale) {
  Frame f;
  f.LookAt({3, -2, 5}, {1, 1, 1}, {0, 0, 1});
  for (float scale : {1.0f, 2.5f})
    for (bool noScale : {false, true}) {
      f.SetScale(scale);
      // Both calls must get the same flag: at scale 2.5 a matrix with scale multiplied by an
      // inverse without it would not give the identity.
      ExpectMatrixNear(f.GetMatrix(noScale) * f.GetInverseMatrix(noScale), Matrix::Identity(), 1e-5f);
    }
  f.SetScale(1.0f);
  ExpectMatrixNear(f.GetMatrix(false), f.GetMatrix(true));
}

TEST(SceneMath, SetFromMatrixDividesByTheFirstRowLength) {
  Frame f;
  // The first row has length 2, and that one number becomes the scale. A frame holds a single
  // factor, so uneven scaling stays behind in the rotation rows; the position is taken over
  // undivided.
  f.SetFromMatrix(Rows({2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}));
  EXPECT_FLOAT_EQ(f.scale, 2);
  ExpectVecNear(f.rotation[0], {1, 0, 0});
  ExpectVecNear(f.rotation[1], {0, 0.5f, 0});  // every row divided, not only the first
  ExpectVecNear(f.position, {7, 8, 9});
}

TEST(SceneMath, ProjectionOffsetShiftsTheImageByOnePixel) {
  Camera cam;
  const Vec3 p{0.3f, 0.2f, 10};
  // Projects with the point as a row vector: column 0 gives x and column 3 gives w. The offset has
  // to survive the division by w to be the same shift at every depth.
  auto project = [&](const Camera& c) {
    const Matrix m = c.GetProjectionMatrix();
    const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    return x / w;
  };
  const float before = project(cam);
  cam.offsetX = 2.0f / 640;
  // Projected x runs from -1 to 1 across the image, so 640 pixels cover 2 units and one pixel is 2
  // / 640. The difference of two close floats is magnified 320 times here, hence the loose
  // tolerance.
  EXPECT_NEAR((project(cam) - before) * 640 / 2, 1.0f, 1e-3f);
}

// The expected values follow (cos e * cos a, cos e * sin a, -sin e). At 45/45 that is 0.7071 *
// 0.7071 = 0.5 twice and z = -0.7071. Out-of-range angles are clamped, not wrapped: 400 wrapped
// would act as 40 and give x = 0.766.
TEST(SceneMath, DirectionFromAnglesClampsAndTurns) {
  const float h = std::sqrt(0.5f);
  struct Case {
    float azimuth, elevation;
    Vec4 expect;
  } cases[] = {
      {0, 0, {1, 0, 0, 1}},
      {0, 90, {0, 0, -1, 1}},  // the sun straight overhead shines down
      {90, 0, {0, 1, 0, 1}},
      {45, 45, {0.5f, 0.5f, -h, 1}},
      {400, 0, {1, 0, 0, 1}},   // azimuth above 360 acts as 360
      {90, -5, {0, 1, 0, 1}},   // elevation below 0 acts as 0
      {0, 200, {-1, 0, 0, 1}},  // above 180 acts as 180
  };
  for (const Case& c : cases) {
    const Vec4 d = DirectionFromAngles(c.azimuth, c.elevation);
    EXPECT_NEAR(d.x, c.expect.x, 1e-5f) << c.azimuth << "/" << c.elevation;
    EXPECT_NEAR(d.y, c.expect.y, 1e-5f) << c.azimuth << "/" << c.elevation;
    EXPECT_NEAR(d.z, c.expect.z, 1e-5f) << c.azimuth << "/" << c.elevation;
    EXPECT_FLOAT_EQ(d.w, 1);
  }
}

TEST(SceneMath, ClassifySphereAndBoxAtThePlaneEdges) {
  const Plane p{0, 0, 1, -10};  // inside where z >= 10
  // The result is 1 inside, -1 outside and 0 for crossing. The distance is z - 10, so z = 11 with
  // radius 1 just touches. Clearing the plane by 0.0005 still counts as crossing while 0.01 does
  // not, so the test has a small tolerance.
  struct SphereCase {
    float z, r;
    int expect;
  } spheres[] = {
      {20, 1, 1}, {11, 1, 0} /* touching from inside */, {11.0005f, 1, 0}, {11.01f, 1, 1},
      {0, 1, -1}, {9, 1, 0} /* touching from outside */, {8.99f, 1, -1},
  };
  for (const SphereCase& c : spheres)
    EXPECT_EQ(ClassifySphere({0, 0, c.z, c.r}, p), c.expect) << c.z << " r " << c.r;
  // The plane faces along z, so only zmin and zmax decide. For 9..11 the nearest corner is at -1
  // and the farthest at +1, which is a crossing.
  struct BoxCase {
    float zmin, zmax;
    int expect;
  } boxes[] = {
      {10, 12, 1},  // the nearest corner exactly on the plane counts as inside
      {8, 10, -1},  // the farthest corner exactly on the plane counts as outside
      {9, 11, 0},   {12, 14, 1}, {1, 2, -1},
  };
  for (const BoxCase& c : boxes)
    EXPECT_EQ(ClassifyBox({{-1, -1, c.zmin}, {1, 1, c.zmax}}, p), c.expect) << c.zmin << ".." << c.zmax;
}

TEST(SceneMath, FrustumTestsReturnInsideOutsideOrTheCrossedPlanes) {
  Camera cam;  // at the origin looking along +z; near 1, far 2047; fovX 90 degrees
  Frustum f;
  f.BuildFromCamera(cam);
  EXPECT_TRUE(f.IsValid());
  EXPECT_EQ(f.count, 6);
  // A result of 0 means inside every plane asked, kOutside means wholly beyond one of them, and
  // anything else has a bit for each crossed plane: 0x1 near, 0x2 far, 0x8 right. The sphere at x
  // = 30, z = 10 lies (30 - 10) / sqrt(2) = 14.1 beyond the right plane, far more than its radius.
  struct Case {
    Sphere s;
    std::uint32_t mask, expect;
  } cases[] = {
      {{0, 0, 10, 1}, Frustum::kAllPlanes, 0},
      {{0, 0, -5, 1}, Frustum::kAllPlanes, Frustum::kOutside},
      {{0, 0, 1, 0.5f}, Frustum::kAllPlanes, 0x1},            // crosses the near plane
      {{0, 0, 2047, 1}, Frustum::kAllPlanes, 0x2},            // crosses the far plane
      {{10, 0, 10, 1}, Frustum::kAllPlanes, 0x8},             // on the right plane (x = z)
      {{30, 0, 10, 1}, Frustum::kAllPlanes, Frustum::kOutside},
      {{0, 0, -5, 1}, 0, 0},                                  // mask 0 tests nothing
      {{0, 0, 1, 0.5f}, 0x1, 0x1},                            // only crossed planes asked
      {{0, 0, -5, 1}, 0x2, 0},                                // the far plane alone passes it
  };
  for (const Case& c : cases)
    EXPECT_EQ(f.TestSphere(c.s, c.mask), c.expect) << c.s.x << "," << c.s.y << "," << c.s.z;
  EXPECT_EQ(f.TestBox({{-1, -1, 9}, {1, 1, 11}}, Frustum::kAllPlanes), 0u);
  EXPECT_EQ(f.TestBox({{-1, -1, -9}, {1, 1, -8}}, Frustum::kAllPlanes), Frustum::kOutside);
}

TEST(SceneMath, FrustumFollowsTheCameraFrame) {
  Camera cam;
  cam.frame.LookAt({20, 20, 0}, {0, 0, 0}, {0, 0, 1});
  Frustum f;
  f.BuildFromCamera(cam);
  // The planes must be in world space: the origin is 28.28 ahead of this camera, and (40, 40, 0)
  // is just as far behind it.
  EXPECT_EQ(f.TestSphere({0, 0, 0, 1}, Frustum::kAllPlanes), 0u);
  EXPECT_EQ(f.TestSphere({40, 40, 0, 1}, Frustum::kAllPlanes), Frustum::kOutside);
}

TEST(SceneMath, MatrixUtilities) {
  const Matrix m = Rows({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1});
  float packed[12];
  // Packs by column and drops the fourth, so the first four floats are 1, 4, 7, 10 with the
  // translation x last. The way back fills in the dropped column as 0, 0, 0, 1.
  MatrixTo3x4(m, packed);
  const float expect[12] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(packed[i], expect[i]) << i;
  ExpectMatrixNear(Matrix3x4To4x4(packed), m);

  const Matrix scaled = Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1.00005f, 0, 5, 6, 7, 1});
  const Vec3 sc = MatrixGetScale(scaled);
  ExpectVecNear(sc, {2, 3, 1.00005f});
  // A factor as close to 1 as 1.00005 is left in place, while the rows scaled by 2 and 3 are
  // divided. The translation is not touched.
  ExpectMatrixNear(MatrixRemoveScale(scaled, sc),
                   Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.00005f, 0, 5, 6, 7, 1}));

  Box b{{-1, -1, -1}, {1, 1, 1}};
  // Turned by 45 degrees, the corners reach sqrt(2) along x and y. The box grows to enclose them
  // before moving 10 along x, because it stays aligned to the axes.
  b.Transform(MatrixRotationZ(0.7853982f) * MatrixTranslation(10, 0, 0));
  const float r = std::sqrt(2.0f);
  ExpectVecNear(b.min, {10 - r, -r, -1});
  ExpectVecNear(b.max, {10 + r, r, 1});
  ExpectVecNear(TransformNormal({1, 0, 0}, MatrixTranslation(5, 5, 5)), {1, 0, 0});
}

TEST(SceneMath, MatrixCheckBoundsCases) {
  struct Case {
    const char* name;
    Matrix m;
    bool ok;
  } cases[] = {
      {"identity", Matrix::Identity(), true},
      {"far translation", MatrixTranslation(1301, 0, 0), false},
      {"large scale", Rows({31, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), false},
      {"mirrored", Rows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), false},
      {"projective column", Rows({1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), false},
      {"turned", MatrixRotationAxis({1, 1, 0}, 0.4f) * MatrixTranslation(100, 0, 0), true},
  };
  // The limits are 30 for scale and 1300 for translation, so 31 and 1301 fail by one. Each failing
  // case breaks a single condition, so its name tells which check let it through.
  for (const Case& c : cases) EXPECT_EQ(MatrixCheckBounds(c.m, 30, 1300), c.ok) << c.name;
}

TEST(SceneMath, MatrixLevelLaysTheDirectionFlat) {
  const Matrix tilted = MatrixRotationY(0.5f);
  Matrix out, back;
  // Splits the matrix into two factors. The tilt sends x to z = -sin(0.5) = -0.479; out carries
  // the direction with that slope removed, and back, applied after it, restores the original.
  MatrixLevel(tilted, {1, 0, 0}, out, back);
  const Vec3 d = TransformNormal({1, 0, 0}, out);
  EXPECT_NEAR(d.z, 0, 1e-5f);
  ExpectMatrixNear(out * back, tilted, 1e-5f);
}

}  // namespace
