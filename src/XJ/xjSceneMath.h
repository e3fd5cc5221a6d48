// Scene maths of the renderer: row vectors (p' = p . M, translation in the fourth row), left-handed
// coordinates with the camera looking along +z, clip depth 0 to 1; frames, cameras, planes,
// frusta and bounding volumes. All single precision.
#pragma once
#include <cstdint>

namespace XJ {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// Row by row: m[row][column], m[3] the translation row.
struct Matrix {
  float m[4][4];
  static Matrix Identity();
  const float* Data() const { return &m[0][0]; }
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vec3& a);
// The zero vector stays zero.
Vec3 Normalize(const Vec3& a);

// a . b: a applied first.
Matrix operator*(const Matrix& a, const Matrix& b);
Matrix MatrixTranspose(const Matrix& a);
// The general inverse; false, leaving out unchanged, when a is singular.
bool MatrixInverse(const Matrix& a, Matrix& out);
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixRotationX(float radians);
Matrix MatrixRotationY(float radians);
Matrix MatrixRotationZ(float radians);
// Rotation about an axis through the origin (the axis is normalised first).
Matrix MatrixRotationAxis(const Vec3& axis, float radians);
// Left-handed perspective with depth 0 at nearZ and 1 at farZ.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);

constexpr float kDegToRad = 0.0174532925f;

// (a, b, c, d): the inside is where a x + b y + c z + d >= 0.
struct Plane {
  float a = 0, b = 0, c = 0, d = 0;
  static Plane FromPointNormal(const Vec3& point, const Vec3& normal);
  // Divides all four by the normal's length.
  Plane Normalized() const;
  // The plane as a row vector times m.
  Plane Transformed(const Matrix& m) const;
  float Distance(const Vec3& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

struct Sphere {
  float x = 0, y = 0, z = 0, radius = 0;
};

struct Box {
  Vec3 min, max;
  void AddPoint(const Vec3& p);
  // The axis-aligned box of the eight transformed corners.
  void Transform(const Matrix& m);
};

// +1 wholly inside (clear of the plane by more than 0.001), -1 wholly outside, 0 crossing.
int ClassifySphere(const Sphere& s, const Plane& p);
int ClassifyBox(const Box& b, const Plane& p);

Vec3 TransformPoint(const Vec3& p, const Matrix& m);
Vec3 TransformNormal(const Vec3& v, const Matrix& m);
Vec3 MatrixGetScale(const Matrix& m);
Matrix MatrixRemoveScale(const Matrix& m, const Vec3& scale);
// Row r of out is column r of m: the layout of bone and instance matrices in shader constants.
void MatrixTo3x4(const Matrix& m, float out[12]);
Matrix Matrix3x4To4x4(const float in[12]);

// Three rows of four: the transposed first three columns of a row-vector matrix, so that row i
// applied to (x, y, z, 1) gives coordinate i of the transformed point.
struct Matrix3x4 {
  float m[3][4];
  static Matrix3x4 Identity();
  static Matrix3x4 From4x4(const Matrix& a);
};
// Each of the twelve values a + (b - a) x t; no renormalisation.
Matrix3x4 MatrixLerp3x4(const Matrix3x4& a, const Matrix3x4& b, float t);
// p first, then q.
Matrix3x4 MatrixCompose3x4(const Matrix3x4& p, const Matrix3x4& q);
// (1, 0, 0, 1) turned by the elevation about y and then by the azimuth about z (degrees, clamped
// to 0..360 and 0..180).
Vec4 DirectionFromAngles(float azimuth, float elevation);
// Turns matrix so that the local direction lies level; rotation receives the turn back.
void MatrixLevel(const Matrix& matrix, const Vec3& direction, Matrix& out, Matrix& rotation);
bool MatrixCheckBounds(const Matrix& m, float scaleLimit, float translationLimit);

// The transform of an object or camera: rows x (right), y (up), z (forward), a position and a
// uniform scale.
class Frame {
 public:
  Vec3 rotation[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 position;
  float scale = 1.0f;

  void SetPosition(const Vec3& p) { position = p; }
  void SetScale(float s) { scale = s; }
  void SetRotation(const Matrix& m);
  void LookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
  void SetFromMatrix(const Matrix& m);
  // Local to world.
  Matrix GetMatrix(bool noScale = false) const;
  // World to local: the exact inverse of GetMatrix with the same noScale.
  Matrix GetInverseMatrix(bool noScale = false) const;
};

class Camera {
 public:
  float fovY = 1.287f;
  float fovX = 1.5707964f;
  float aspect = 1.0f;
  float nearZ = 1.0f;
  float farZ = 2047.0f;
  float offsetX = 0, offsetY = 0;  // after the projection, in device units (2 / width a pixel)
  Frame frame;

  Matrix GetProjectionMatrix() const;
  Matrix GetViewMatrix() const { return frame.GetInverseMatrix(false); }
};

class Frustum {
 public:
  static constexpr int kMaxPlanes = 28;
  // Result of a test against a plane the volume lies wholly outside.
  static constexpr std::uint32_t kOutside = 0x40000000;
  static constexpr std::uint32_t kAllPlanes = 0x0FFFFFFF;

  Plane planes[kMaxPlanes];
  int count = 0;
  bool valid = false;

  // Planes 0-5 in world space: near, far, left, right, bottom, top.
  void BuildFromCamera(const Camera& camera);
  // 0 inside every tested plane, kOutside outside one, else the mask of the planes crossed.
  std::uint32_t TestSphere(const Sphere& s, std::uint32_t mask) const;
  std::uint32_t TestBox(const Box& b, std::uint32_t mask) const;
  bool IsValid() const { return valid; }
};

}  // namespace XJ
