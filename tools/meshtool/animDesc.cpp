/*
 * Turns a text description into an animated model: a figure of boxes with two skinned cycles, and
 * a waving cloth stored as vertex frames. ParseAnimatedDescription takes shapes one by one from a
 * DescriptionReader, checks their values and then calls BuildWalker or BuildFlag, which fill the
 * model and mark that part as present. Each builder makes mesh and animation from the same table
 * or grid, so bone order, vertex order and scale must stay common to both. Errors go through the
 * reader, which puts the file name and line number before them.
 */
#include "animDesc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "meshDesc.h"

namespace MeshTool {

namespace {

using XJ::Matrix;
using XJ::Vec3;

constexpr float kPi = 3.14159265358979f;

// The walker's skeleton at height 1.8: name, parent, joint; and the box each bone carries.
struct BoneDef {
  const char* name;
  int parent;
  Vec3 joint, lo, hi;
};
// A parent must stand before its children, because PoseMatrices reads the parent's finished matrix
// while filling the array in order. Parent numbers and the subscripts in IdlePose and WalkPose are
// positions in this table, so a row inserted in the middle shifts them. Joints and boxes are both
// in model space.
const BoneDef kBones[] = {
    {"Hips", -1, {0, 0, 0.95f}, {-0.18f, -0.1f, 0.85f}, {0.18f, 0.1f, 1.0f}},
    {"Spine", 0, {0, 0, 1.0f}, {-0.2f, -0.11f, 1.0f}, {0.2f, 0.11f, 1.45f}},
    {"Head", 1, {0, 0, 1.5f}, {-0.1f, -0.1f, 1.5f}, {0.1f, 0.1f, 1.75f}},
    {"Leg_L", 0, {-0.11f, 0, 0.92f}, {-0.17f, -0.07f, 0.0f}, {-0.05f, 0.07f, 0.9f}},
    {"Leg_R", 0, {0.11f, 0, 0.92f}, {0.05f, -0.07f, 0.0f}, {0.17f, 0.07f, 0.9f}},
    {"Arm_L", 1, {-0.27f, 0, 1.45f}, {-0.33f, -0.05f, 0.9f}, {-0.22f, 0.05f, 1.45f}},
    {"Arm_R", 1, {0.27f, 0, 1.45f}, {0.22f, -0.05f, 0.9f}, {0.33f, 0.05f, 1.45f}},
    {"Hand_R", 6, {0.27f, 0, 0.85f}, {0.23f, -0.05f, 0.78f}, {0.32f, 0.05f, 0.9f}},
};
constexpr int kBoneCount = sizeof kBones / sizeof kBones[0];

// Local turn of each bone (about x, then z, in degrees) and the lift of the hips at phase a.
struct Pose {
  float pitch[kBoneCount] = {};
  float yaw[kBoneCount] = {};
  float lift = 0;
};

// Every term is a multiple of sin(a), so the pose at a = 0 is the bind pose and the one at 2 pi
// meets it again, up to rounding.
Pose IdlePose(float a) {
  Pose p;
  p.pitch[1] = 3 * std::sin(a);
  p.yaw[2] = 5 * std::sin(a);
  p.pitch[5] = 4 * std::sin(a);
  p.pitch[6] = -4 * std::sin(a);
  p.lift = 0.01f * std::sin(a);
  return p;
}

Pose WalkPose(float a) {
  Pose p;
  // Each leg swings against the other and against the arm of its own side: at a = pi/2 bone 3
  // stands at 30 degrees, bone 4 at -30, bone 5 at -20 and bone 6 at 20.
  p.pitch[3] = 30 * std::sin(a);
  p.pitch[4] = -30 * std::sin(a);
  p.pitch[5] = -20 * std::sin(a);
  p.pitch[6] = 20 * std::sin(a);
  p.pitch[1] = 4 * std::sin(2 * a);
  // The bracket runs from 0 to 2, so the lift lies between 0 and 0.03, twice a cycle, before
  // scaling by the figure's height.
  p.lift = 0.015f * (1 - std::cos(2 * a));  // up mid-stride, frame 0 the bind pose
  return p;
}

Vec3 ScaleV(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// Bone-to-model transforms of a pose: the turn about the joint, then the parent's transform.
std::vector<Matrix> PoseMatrices(const Pose& pose, float s) {
  std::vector<Matrix> out(kBoneCount);
  for (int b = 0; b < kBoneCount; ++b) {
    const BoneDef& d = kBones[b];
    const Matrix turn = XJ::MatrixRotationX(pose.pitch[b] * XJ::kDegToRad) *
                        XJ::MatrixRotationZ(pose.yaw[b] * XJ::kDegToRad);
    const Vec3 j = ScaleV(d.joint, s);
    if (d.parent < 0) {
      // The lift enters at the root alone; the other bones inherit it through their parent's
      // matrix.
      out[b] = turn * XJ::MatrixTranslation(j.x, j.y, j.z + pose.lift * s);
    } else {
      const Vec3 pj = ScaleV(kBones[d.parent].joint, s);
      // The offset is taken from the parent's joint because the parent's matrix already carries
      // the rest. In the bind pose Leg_L gets (-0.11, 0, -0.03), and the hips' (0, 0, 0.95) brings
      // it back to its own joint at (-0.11, 0, 0.92).
      out[b] = turn * XJ::MatrixTranslation(j.x - pj.x, j.y - pj.y, j.z - pj.z) *
               out[std::size_t(d.parent)];
    }
  }
  return out;
}

void SetVec(float* out, Vec3 v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

// A box of four corners a face, the face turned so that (b - a) x (c - a) points outward.
void AddBox(XJ::SkinMeshFile& mesh, Vec3 lo, Vec3 hi, int bone, const Rect& r) {
  const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                     {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                     {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  const int faces[6][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6},
                           {3, 0, 4, 7}, {4, 5, 6, 7}, {3, 2, 1, 0}};
  const Vec3 normals[6] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int f = 0; f < 6; ++f) {
    // Faces share no vertices, since each needs its own normal and texture corners: a box adds 24
    // vertices and 36 indices, the eight boxes 192 and 288, well within 16-bit indices.
    const std::uint16_t first = std::uint16_t(mesh.vertices.size());
    for (int k = 0; k < 4; ++k) {
      XJ::SkinFileVertex v;
      SetVec(v.position, c[faces[f][k]]);
      SetVec(v.normal, normals[f]);
      v.uv[0] = r.u0 + (r.u1 - r.u0) * uv[k][0];
      v.uv[1] = r.v0 + (r.v1 - r.v0) * uv[k][1];
      // One bone at full weight makes the box move rigidly. The sphere computed in BuildWalker
      // relies on this, as it looks at the first influence alone.
      v.bones[0] = std::uint8_t(bone);
      v.weights[0] = 1.0f;
      mesh.vertices.push_back(v);
    }
    const Vec3 a = c[faces[f][0]], b = c[faces[f][1]], d = c[faces[f][2]];
    const Vec3 n = XJ::Cross(b - a, d - a);
    const bool outward = XJ::Dot(n, normals[f]) > 0;
    // The second order swaps the last two corners of both triangles, which reverses the winding
    // but keeps the same diagonal.
    const int order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
    for (int i : order[outward ? 0 : 1]) mesh.indices.push_back(std::uint16_t(first + i));
  }
}

void BuildWalker(AnimatedModel& out, const Rect& r, float height, std::uint32_t idleMs,
                 std::uint32_t walkMs) {
  // The table is drawn for height 1.8, so a height of 3.6 gives s = 2 and puts the hip joint at z
  // = 1.9.
  const float s = height / 1.8f;
  XJ::SkinMeshFile& mesh = out.walker;
  mesh = XJ::SkinMeshFile{};
  std::vector<XJ::SkinFileBone> bind;
  for (int b = 0; b < kBoneCount; ++b) {
    const Vec3 j = ScaleV(kBones[b].joint, s);
    XJ::SkinFileBone bone;
    bone.name = kBones[b].name;
    bone.parent = kBones[b].parent;
    // The bind pose has no turns, so the negated translation is the exact inverse of the joint's
    // placement.
    bone.matrix = XJ::MatrixTranslation(-j.x, -j.y, -j.z);  // model to bone
    mesh.bones.push_back(bone);
    // The mesh has already stored its own copy, so the same object can be reused with the opposite
    // matrix for the animation.
    bone.matrix = XJ::MatrixTranslation(j.x, j.y, j.z);  // bone to model, the animation's table
    bind.push_back(bone);
    AddBox(mesh, ScaleV(kBones[b].lo, s), ScaleV(kBones[b].hi, s), b, r);
  }
  struct Cycle {
    const char* name;
    std::uint32_t frames, duration;
    Pose (*pose)(float);
  };
  for (const Cycle& c :
       {Cycle{"idle", 21, idleMs, IdlePose}, Cycle{"walk", 17, walkMs, WalkPose}}) {
    XJ::SkinAnimFile anim;
    // WriteSkinAnim writes the bone table and 3x4 frames from version 3 on; a lower number would
    // drop the table filled below.
    anim.version = 3;
    anim.frameCount = c.frames;
    anim.boneCount = kBoneCount;
    anim.duration = c.duration;
    anim.hasBoneTable = true;
    anim.bones = bind;
    // The sphere about the figure's middle that holds every posed vertex.
    const Vec3 centre{0, 0, 0.9f * s};
    float radius = 0;
    for (std::uint32_t f = 0; f < c.frames; ++f) {
      // Dividing by frames - 1 makes the last frame reach 2 pi and so repeat the first: 21 frames
      // step by 18 degrees, 17 frames by 22.5. A cycle therefore needs at least two frames.
      const std::vector<Matrix> pose =
          PoseMatrices(c.pose(2 * kPi * float(f) / float(c.frames - 1)), s);
      // Matrices are stored frame after frame, each in bone order; WriteSkinAnim expects exactly
      // frames x bones of them.
      for (const Matrix& m : pose) anim.frames.push_back(XJ::Matrix3x4::From4x4(m));
      for (const XJ::SkinFileVertex& v : mesh.vertices) {
        const Matrix& bone = pose[v.bones[0]];
        const Matrix& inv = mesh.bones[v.bones[0]].matrix;
        // The inverse bind matrix takes the vertex into its bone's space, then the posed matrix
        // takes it back to the model.
        const Vec3 p = XJ::TransformPoint(
            XJ::TransformPoint({v.position[0], v.position[1], v.position[2]}, inv), bone);
        radius = std::max(radius, XJ::Length(p - centre));
      }
    }
    // Rounding goes up to the next hundredth, 1.234 to 1.24, so that it does not leave a vertex
    // outside the sphere.
    anim.sphere = XJ::Sphere{centre.x, centre.y, centre.z, std::ceil(radius * 100) / 100};
    out.cycles[c.name] = anim;
  }
  out.hasWalker = true;
}

void BuildFlag(AnimatedModel& out, const Rect& r, Vec3 base, float w, float h, int cols, int rows,
               int frames, std::uint32_t duration, float amplitude) {
  XJ::VertexMeshFile& mesh = out.flag;
  mesh = XJ::VertexMeshFile{};
  const int across = cols + 1;
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= cols; ++i) {
      mesh.uvs.push_back(r.u0 + (r.u1 - r.u0) * float(i) / float(cols));
      // Row 0 is the lower edge of the cloth and takes v1, the top row takes v0.
      mesh.uvs.push_back(r.v1 - (r.v1 - r.v0) * float(j) / float(rows));
    }
  // Both sides: the front faces -y, the back +y.
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      // Corners of one cell: a lower left, b lower right, c above a, d above b. With 4 columns a
      // row has 5 vertices, so the cell at j = 1, i = 2 uses 7, 8, 12 and 13. The parser's limit
      // of 64 cells each way keeps the count at 65 x 65 = 4225, within 16 bits.
      const std::uint16_t a = std::uint16_t(j * across + i), b = std::uint16_t(a + 1),
                          c = std::uint16_t(a + across), d = std::uint16_t(c + 1);
      // The first two triangles wind towards -y; the last two are the same ones with two corners
      // swapped. Both sides share the vertices, and with them the normals that point to the front.
      for (std::uint16_t k : {a, b, d, a, d, c, a, d, b, a, c, d}) mesh.indices.push_back(k);
    }
  XJ::VertexAnimFile& anim = out.flagAnim;
  anim = XJ::VertexAnimFile{};
  anim.flags = 1;
  anim.vertexCount = std::uint32_t(across * (rows + 1));
  anim.frameCount = std::uint32_t(frames);
  anim.duration = duration;
  const Vec3 centre{base.x + w / 2, base.y, base.z + h / 2};
  // Half the diagonal joined with the greatest swing bounds each vertex, since u is at most 1. For
  // w = 2, h = 1 and amplitude 0.1 the root is 1.1225, rounded up to 1.13.
  anim.sphere =
      XJ::Sphere{centre.x, centre.y, centre.z,
                 std::ceil(std::sqrt(w * w / 4 + h * h / 4 + amplitude * amplitude) * 100) / 100};
  // The wave runs from the fixed edge (x = base) to the free one, growing with the distance.
  for (int f = 0; f + 1 < frames; ++f) {
    const float phase = 2 * kPi * float(f) / float(frames - 1);
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= cols; ++i) {
        const float u = float(i) / float(cols), x = base.x + w * u,
                    z = base.z + h * float(j) / float(rows);
        const float arg = 2 * kPi * u - phase;
        const float y = base.y + amplitude * u * std::sin(arg);
        // This is dy/dx: the product rule on u * sin(arg) gives the bracket, and dividing by w
        // turns a step in u into a step in x. The tangent (1, slope, 0) is then at right angles to
        // (slope, -1, 0), the normal on the front side.
        const float slope = amplitude * (std::sin(arg) + u * 2 * kPi * std::cos(arg)) / w;
        const Vec3 n = XJ::Normalize({slope, -1, 0});
        for (float v : {x, y, z, n.x, n.y, n.z}) anim.frames.push_back(v);
      }
  }
  out.hasFlag = true;
}

}  // namespace

// Shapes are built as they are read, so after a false return the model may already hold an earlier
// one.
bool ParseAnimatedDescription(const std::string& text, const std::string& fileName,
                              AnimatedModel& model, Error& error) {
  DescriptionReader reader(text, fileName, error);
  auto fail = [&](const std::string& why) { return reader.Fail(why); };
  std::string kind;
  while (reader.Next(kind)) {
    if (kind != "walker" && kind != "flag")
      return fail("'" + kind + "' is not an animated shape (walker, flag)");
    Rect material;
    std::map<std::string, std::string> keys;
    if (!reader.ReadShape(kind, material, keys)) return false;
    // A missing key gives the fallback and counts as success; false means that the key is there
    // but is not a single finite number.
    auto num = [&](const char* key, float& out, float fallback) {
      auto it = keys.find(key);
      if (it == keys.end()) {
        out = fallback;
        return true;
      }
      return ParseFloats(it->second, &out, 1);
    };
    // Reports its own error, so callers just return false. It must pass before the values are cast
    // to integers, because the cast would drop a fraction or overflow without notice.
    auto whole = [&](const char* key, float value, float lo, float hi) {
      return value >= lo && value <= hi && value == std::floor(value)
                 ? true
                 : (fail(std::string(key) + " must be a whole number from " +
                         std::to_string(int(lo)) + " to " + std::to_string(int(hi))),
                    false);
    };
    if (kind == "walker") {
      if (model.hasWalker) return fail("a description holds one walker");
      float height = 0, idle = 0, walk = 0;
      if (!keys.count("height") || !num("height", height, 0)) return fail("walker needs height=H");
      if (!(height > 0 && height <= 50)) return fail("height must lie above 0 and at most 50");
      if (!num("idle", idle, 2000) || !num("walk", walk, 1000))
        return fail("idle and walk must be numbers");
      if (!whole("idle", idle, 1, 600000) || !whole("walk", walk, 1, 600000)) return false;
      BuildWalker(model, material, height, std::uint32_t(idle), std::uint32_t(walk));
    } else {
      if (model.hasFlag) return fail("a description holds one flag");
      float b[3], size[2], cells[2], frames = 0, duration = 0, amplitude = 0;
      if (!keys.count("base") || !ParseFloats(keys["base"], b, 3) || !keys.count("size") ||
          !ParseFloats(keys["size"], size, 2) || !keys.count("cells") ||
          !ParseFloats(keys["cells"], cells, 2))
        return fail("flag needs base=X,Y,Z, size=W,H and cells=C,R");
      if (!(size[0] > 0 && size[1] > 0)) return fail("size must be positive");
      // BuildFlag divides by both counts and numbers its vertices in 16 bits, so both ends of the
      // range matter.
      if (!whole("cells", cells[0], 1, 64) || !whole("cells", cells[1], 1, 64)) return false;
      if (!num("frames", frames, 16) || !num("duration", duration, 1000) ||
          !num("amplitude", amplitude, 0.1f))
        return fail("frames, duration and amplitude must be numbers");
      // At least 2 frames are needed: BuildFlag divides by frames - 1 and leaves the last frame
      // out.
      if (!whole("frames", frames, 2, 256) || !whole("duration", duration, 1, 600000)) return false;
      BuildFlag(model, material, {b[0], b[1], b[2]}, size[0], size[1], int(cells[0]),
                int(cells[1]), int(frames), std::uint32_t(duration), amplitude);
    }
  }
  // Next also returns false after a bad material line, so the end of the text has to be told apart
  // from a failure here.
  if (reader.Failed()) return false;
  if (!model.hasWalker && !model.hasFlag) return reader.FailAtEnd("no walker or flag");
  return true;
}

}  // namespace MeshTool
