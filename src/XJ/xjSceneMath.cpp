/*
 * Builds and applies the matrices, planes, frames and bounding volumes that place a camera and
 * test what it can see. A Frame turns its rows, position and scale into a matrix or the inverse;
 * Camera adds a projection, and Frustum uses the camera's inverse frame to carry six planes into
 * world space. Its tests then classify a sphere or box plane by plane. The planes are copies, so
 * BuildFromCamera has to run again after the camera changes.
 */
#include "XJ/xjSceneMath.h"

#include <algorithm>
#include <cmath>

namespace XJ {

float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalize(const Vec3& a) {
  const float len = Length(a);
  return len > 0 ? a * (1.0f / len) : Vec3{};
}

Matrix Matrix::Identity() {
  Matrix r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  return r;
}

Matrix MatrixTranspose(const Matrix& a) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
  return r;
}

Matrix MatrixTranslation(float x, float y, float z) {
  Matrix r = Matrix::Identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix MatrixRotationX(float a) { return MatrixRotationAxis({1, 0, 0}, a); }
Matrix MatrixRotationY(float a) { return MatrixRotationAxis({0, 1, 0}, a); }
Matrix MatrixRotationZ(float a) { return MatrixRotationAxis({0, 0, 1}, a); }

// Rodrigues' formula laid out for row vectors, so row i is where axis i ends up. For the z axis
// and 90 degrees, c = 0, s = 1 and t = 1 give row 0 = (0, 1, 0): x turns towards y.
Matrix MatrixRotationAxis(const Vec3& axis, float radians) {
  const Vec3 n = Normalize(axis);
  const float c = std::cos(radians), s = std::sin(radians), t = 1 - c;
  Matrix r = Matrix::Identity();
  r.m[0][0] = t * n.x * n.x + c;
  r.m[0][1] = t * n.x * n.y + s * n.z;
  r.m[0][2] = t * n.x * n.z - s * n.y;
  r.m[1][0] = t * n.x * n.y - s * n.z;
  r.m[1][1] = t * n.y * n.y + c;
  r.m[1][2] = t * n.y * n.z + s * n.x;
  r.m[2][0] = t * n.x * n.z + s * n.y;
  r.m[2][1] = t * n.y * n.z - s * n.x;
  r.m[2][2] = t * n.z * n.z + c;
  return r;
}

Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ) {
  const float ys = 1.0f / std::tan(fovY / 2);
  const float xs = ys / aspect;
  // Column 3 copies view z into w, so m[3][3] has to stay 0. With nearZ 1 and farZ 5, m[2][2] is
  // 1.25 and m[3][2] is -1.25: z = 1 gives 0, and z = 5 gives 5, which the divide by w = 5 makes
  // 1.
  Matrix r{};
  r.m[0][0] = xs;
  r.m[1][1] = ys;
  r.m[2][2] = farZ / (farZ - nearZ);
  r.m[2][3] = 1;
  r.m[3][2] = -nearZ * farZ / (farZ - nearZ);
  return r;
}

Plane Plane::FromPointNormal(const Vec3& point, const Vec3& normal) {
  return {normal.x, normal.y, normal.z, -Dot(point, normal)};
}

Plane Plane::Normalized() const {
  const float len = std::sqrt(a * a + b * b + c * c);
  if (len == 0) return *this;
  return {a / len, b / len, c / len, d / len};
}

// For planes to follow points that go through a matrix A, m has to be the transpose of A's
// inverse, not A itself.
Plane Plane::Transformed(const Matrix& m) const {
  const float v[4] = {a, b, c, d};
  float o[4];
  for (int j = 0; j < 4; ++j)
    o[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + v[3] * m.m[3][j];
  return {o[0], o[1], o[2], o[3]};
}

void Box::AddPoint(const Vec3& p) {
  min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

void Box::Transform(const Matrix& m) {
  // The loop overwrites min and max while it still needs the old corners, hence the copy. The bits
  // of i pick the corner: i = 5 (binary 101) takes max x, min y and max z.
  const Box src = *this;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner{i & 1 ? src.max.x : src.min.x, i & 2 ? src.max.y : src.min.y,
                      i & 4 ? src.max.z : src.min.z};
    const Vec3 t = TransformPoint(corner, m);
    if (i == 0) {
      min = max = t;
    } else {
      AddPoint(t);
    }
  }
}

// The plane needs a unit normal, or dist could not be compared with the radius. A sphere of radius
// 2 at distance 2.0005 still counts as crossing.
int ClassifySphere(const Sphere& s, const Plane& p) {
  const float dist = p.a * s.x + p.b * s.y + p.c * s.z + p.d;
  if (dist > s.radius + 0.001f) return 1;
  if (dist < -s.radius - 0.001f) return -1;
  return 0;
}

int ClassifyBox(const Box& b, const Plane& p) {
  // The signs of the normal pick the corner with the lowest distance, so one corner answers for
  // all eight. For normal (-1, 0, 0) that is a corner at max x; if even it is inside, so is the
  // box.
  const Vec3 nearest{p.a < 0 ? b.max.x : b.min.x, p.b < 0 ? b.max.y : b.min.y,
                     p.c < 0 ? b.max.z : b.min.z};
  if (p.Distance(nearest) > -0.001f) return 1;
  const Vec3 farthest{p.a < 0 ? b.min.x : b.max.x, p.b < 0 ? b.min.y : b.max.y,
                      p.c < 0 ? b.min.z : b.max.z};
  if (p.Distance(farthest) < 0.001f) return -1;
  return 0;
}

Vec3 TransformPoint(const Vec3& p, const Matrix& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Leaves out row 3, so translation has no effect, and keeps whatever scale m has.
Vec3 TransformNormal(const Vec3& v, const Matrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

namespace {
Vec3 Row(const Matrix& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
}  // namespace

Vec3 MatrixGetScale(const Matrix& m) {
  return {Length(Row(m, 0)), Length(Row(m, 1)), Length(Row(m, 2))};
}

Matrix MatrixRemoveScale(const Matrix& m, const Vec3& scale) {
  Matrix r = m;
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int i = 0; i < 3; ++i) {
    // A scale within 0.0001 of 1 counts as 1, which leaves that row's values unchanged. Other
    // values divide, so none may be 0.
    const float k = std::fabs(s[i] - 1) <= 0.0001f ? 1 : s[i];
    for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[i][j] / k;
    r.m[i][3] = 0;
  }
  r.m[3][3] = 1;
  return r;
}

// Translation lands in out[3], out[7] and out[11]. Column 3 of m is dropped, so Matrix3x4To4x4
// restores m just when it is affine.
void MatrixTo3x4(const Matrix& m, float out[12]) {
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 4; ++i) out[r * 4 + i] = m.m[i][r];
}

Matrix Matrix3x4To4x4(const float in[12]) {
  Matrix m{};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 4; ++i) m.m[i][r] = in[r * 4 + i];
  m.m[3][3] = 1;
  return m;
}

bool MatrixInverse(const Matrix& a, Matrix& out) {
  const float* m = a.Data();
  // The cofactors are gathered here before out is written, so a and out may be the same matrix.
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // The negated comparison makes a NaN determinant fail too. The limit is absolute: a uniform
  // scale of 0.00005 has determinant 1.25e-13 and is refused.
  if (!(std::fabs(det) > 1e-12f)) return false;
  for (int i = 0; i < 16; ++i) (&out.m[0][0])[i] = inv[i] / det;
  return true;
}

Matrix3x4 Matrix3x4::Identity() {
  Matrix3x4 r{};
  for (int i = 0; i < 3; ++i) r.m[i][i] = 1;
  return r;
}

Matrix3x4 Matrix3x4::From4x4(const Matrix& a) {
  Matrix3x4 r;
  MatrixTo3x4(a, &r.m[0][0]);
  return r;
}

Matrix3x4 MatrixLerp3x4(const Matrix3x4& a, const Matrix3x4& b, float t) {
  Matrix3x4 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[i][j] + (b.m[i][j] - a.m[i][j]) * t;
  return r;
}

Matrix3x4 MatrixCompose3x4(const Matrix3x4& p, const Matrix3x4& q) {
  Matrix3x4 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = q.m[i][0] * p.m[0][j] + q.m[i][1] * p.m[1][j] + q.m[i][2] * p.m[2][j];
    // p's implied last row is (0, 0, 0, 1), so q's own translation is added as it is. If p moves x
    // by 2 and q scales by 3, the result moves x by 3 * 2 + 0 = 6.
    r.m[i][3] = q.m[i][0] * p.m[0][3] + q.m[i][1] * p.m[1][3] + q.m[i][2] * p.m[2][3] + q.m[i][3];
  }
  return r;
}

Vec4 DirectionFromAngles(float azimuth, float elevation) {
  azimuth = std::clamp(azimuth, 0.0f, 360.0f);
  elevation = std::clamp(elevation, 0.0f, 180.0f);
  const Matrix m = MatrixRotationY(elevation * kDegToRad) * MatrixRotationZ(azimuth * kDegToRad);
  return {m.m[0][0] + m.m[3][0], m.m[0][1] + m.m[3][1], m.m[0][2] + m.m[3][2],
          m.m[0][3] + m.m[3][3]};
}

void MatrixLevel(const Matrix& matrix, const Vec3& direction, Matrix& out, Matrix& rotation) {
  const Vec3 d = Normalize(TransformNormal(direction, matrix));
  const Vec3 h = Normalize({d.x, d.y, 0});
  // Rounding can push the dot product just past 1, where acos returns NaN, hence the clamp. Level
  // means parallel to the xy plane, since h is d without its z.
  const float angle = std::acos(std::clamp(Dot(h, d), -1.0f, 1.0f));
  const Vec3 axis = Cross(d, h);
  out = matrix * MatrixRotationAxis(axis, angle);
  rotation = MatrixRotationAxis(axis, -angle);
}

bool MatrixCheckBounds(const Matrix& m, float scaleLimit, float translationLimit) {
  if (m.m[0][3] != 0 || m.m[1][3] != 0 || m.m[2][3] != 0 || m.m[3][3] != 1) return false;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(m.m[3][i]) > translationLimit) return false;
  for (int i = 0; i < 3; ++i)
    if (Length(Row(m, i)) > scaleLimit) return false;
  Vec3 col[3];
  for (int j = 0; j < 3; ++j) col[j] = Normalize({m.m[0][j], m.m[1][j], m.m[2][j]});
  // The triple product of unit columns is 1 for a rotation, whatever its uniform scale. A mirrored
  // one gives -1 and fails; skew passes while the product stays at 0.7 or above.
  return std::fabs(Dot(Cross(col[0], col[1]), col[2]) - 1) <= 0.3f;
}

void Frame::SetRotation(const Matrix& m) {
  for (int i = 0; i < 3; ++i) rotation[i] = Row(m, i);
}

void Frame::LookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
  const Vec3 forward = Normalize(target - eye);
  // This order of operands gives right in left-handed axes: (0, 1, 0) x (0, 0, 1) = (1, 0, 0). up
  // must not be parallel to the view direction, or right and up2 become zero.
  const Vec3 right = Normalize(Cross(up, forward));
  const Vec3 up2 = Cross(forward, right);
  rotation[0] = right;
  rotation[1] = up2;
  rotation[2] = forward;
  position = eye;
}

void Frame::SetFromMatrix(const Matrix& m) {
  scale = Length(Row(m, 0));
  const bool unit = std::fabs(scale - 1) < 0.00001f;
  for (int i = 0; i < 3; ++i) rotation[i] = unit ? Row(m, i) : Row(m, i) * (1.0f / scale);
  position = Row(m, 3);
}

Matrix Frame::GetMatrix(bool noScale) const {
  const float s = (noScale || scale == 1.0f) ? 1.0f : scale;
  Matrix r = Matrix::Identity();
  for (int i = 0; i < 3; ++i) {
    r.m[i][0] = rotation[i].x * s;
    r.m[i][1] = rotation[i].y * s;
    r.m[i][2] = rotation[i].z * s;
  }
  r.m[3][0] = position.x;
  r.m[3][1] = position.y;
  r.m[3][2] = position.z;
  return r;
}

// Transposing the rows undoes the rotation as long as they are orthonormal. Unrotated, with scale
// 2 and position (4, 0, 0), k = 0.5 and m[3][0] = -2, so world x = 4 maps to 4 * 0.5 - 2 = 0.
Matrix Frame::GetInverseMatrix(bool noScale) const {
  const float k = (noScale || scale == 1.0f) ? 1.0f : 1.0f / scale;
  Matrix r = Matrix::Identity();
  for (int i = 0; i < 3; ++i) {
    r.m[0][i] = rotation[i].x * k;
    r.m[1][i] = rotation[i].y * k;
    r.m[2][i] = rotation[i].z * k;
    r.m[3][i] = -Dot(position, rotation[i]) * k;
  }
  return r;
}

Matrix Camera::GetProjectionMatrix() const {
  // The offset is multiplied by w here and divided by it later, so the image shifts equally at
  // every depth.
  return MatrixPerspectiveFovLH(fovY, aspect, nearZ, farZ) * MatrixTranslation(offsetX, offsetY, 0);
}

void Frustum::BuildFromCamera(const Camera& camera) {
  const float hx = camera.fovX / 2, hy = camera.fovY / 2;
  const Plane local[6] = {
      Plane::FromPointNormal({0, 0, camera.nearZ}, {0, 0, 1}),
      Plane::FromPointNormal({0, 0, camera.farZ}, {0, 0, -1}),
      Plane::FromPointNormal({}, {std::cos(hx), 0, std::sin(hx)}),
      Plane::FromPointNormal({}, {-std::cos(hx), 0, std::sin(hx)}),
      Plane::FromPointNormal({}, {0, std::cos(hy), std::sin(hy)}),
      Plane::FromPointNormal({}, {0, -std::cos(hy), std::sin(hy)}),
  };
  // The view matrix is the inverse of the way the planes travel, so its transpose is what
  // Transformed needs. Normals stay unit length while the camera's scale is 1, as ClassifySphere
  // requires.
  const Matrix vt = MatrixTranspose(camera.GetViewMatrix());
  for (int i = 0; i < 6; ++i) planes[i] = local[i].Normalized().Transformed(vt);
  count = 6;
  valid = true;
}

// A volume inside another needs testing just against the planes the outer one crossed, so the
// result can serve as its mask. Check for kOutside first: used as a mask, its bit 30 matches none
// of the 28 possible planes and would yield 0, wholly inside.
std::uint32_t Frustum::TestSphere(const Sphere& s, std::uint32_t mask) const {
  if (!mask) return 0;
  std::uint32_t result = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t bit = 1u << i;
    if (!(mask & bit)) continue;
    const int c = ClassifySphere(s, planes[i]);
    if (c < 0) return kOutside;
    if (c == 0) result |= bit;
  }
  return result;
}

std::uint32_t Frustum::TestBox(const Box& b, std::uint32_t mask) const {
  if (!mask) return 0;
  std::uint32_t result = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t bit = 1u << i;
    if (!(mask & bit)) continue;
    const int c = ClassifyBox(b, planes[i]);
    if (c < 0) return kOutside;
    if (c == 0) result |= bit;
  }
  return result;
}

}  // namespace XJ
