// Skinned meshes and skeletal animations without the device: the ".skmsh" and ".skanm" layouts
// read and checked, the packed vertex forms, bone maps by name, frame times and poses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/fsBlockStream.h"
#include "XJ/xjSceneMath.h"

namespace XJ {

constexpr std::uint32_t kSkinMeshMagic = 0x76ABD22D;
constexpr std::uint32_t kSkinAnimMagic = 0x54AA321F;
// The palette a render object poses and the shader's "Skeleton" array (three rows a bone) hold
// this many bones; a mesh with more is refused.
constexpr int kMaxSkinBones = 32;
// Sixteen-bit indices reach no further.
constexpr std::uint32_t kMaxSkinVertices = 65536;
// Influences lighter than this are dropped (index 0, weight 0) before packing.
constexpr float kMinSkinWeight = 0.01f;

// A bone record of either file: the name as written (at most 63 characters), the parent in the
// same table (-1 for a root), a row-vector matrix and the value kept with the bone.
struct SkinFileBone {
  std::string name;
  std::int32_t parent = -1;
  Matrix matrix = Matrix::Identity();
  float value = 0;
};

// A vertex as the file holds it; tangent and binormal only in the tangent-frame form.
struct SkinFileVertex {
  float position[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  float uv[2] = {0, 0};
  std::uint8_t bones[4] = {0, 0, 0, 0};
  float weights[4] = {0, 0, 0, 0};
  float tangent[4] = {0, 0, 0, 0};
  float binormal[3] = {0, 0, 0};
};

struct SkinMeshFile {
  std::uint32_t version = 2;
  std::uint32_t skinParam = 0;
  int form = 1;  // 2: with tangent frame (36-byte vertices), else 24-byte vertices
  std::vector<SkinFileBone> bones;
  std::vector<SkinFileVertex> vertices;
  std::vector<std::uint16_t> indices;
};

struct SkinAnimFile {
  std::uint32_t version = 3;
  std::uint32_t flags = 0;  // bit 0, below version 3: the last frame repeats the first
  std::uint32_t frameCount = 0;
  std::uint32_t boneCount = 0;
  std::uint32_t duration = 0;  // ms
  Sphere sphere;
  bool hasBoneTable = false;  // version 3 and above
  std::vector<SkinFileBone> bones;
  std::vector<Matrix3x4> frames;  // frame by frame, bone by bone: frameCount x boneCount
};

class MeshGeometry;

// A ".skmsh" from the stream's start: the older layout or a mesh geometry container (which
// fails without a message when it is cut short). A refused file is reported with a
// "[Load error]" line naming it (ReportMeshLoadError); refused are a wrong magic ("has bad
// header!"), a file shorter than its counts, no bones or more than kMaxSkinBones, more than
// kMaxSkinVertices vertices and whatever CheckSkinMeshValues refuses.
bool ReadSkinMeshFile(KOB::IReadStream& in, const char* name, SkinMeshFile& out);
// The mesh of a container: form 2 with a tangent frame, else form 1 with normals; streams the
// flags leave out read as zeros. Refuses what the older layout refuses.
bool SkinMeshFromGeometry(const MeshGeometry& geometry, const char* name, SkinMeshFile& out);
// Reports and refuses a parent outside the bone table, an index past the vertices, a kept
// influence naming a bone outside the table or weighing less than 0 or more than 1, and values
// the packed forms cannot hold.
bool CheckSkinMeshValues(const char* name, const SkinMeshFile& mesh);
// Refused besides a wrong magic and a short file: no frames (or a repeated last frame with
// nothing stored), a zero duration, no bones, a parent outside the table, and more frames than a
// file can hold.
bool ReadSkinAnimFile(KOB::IReadStream& in, const char* name, SkinAnimFile& out);

// Bytes of one packed vertex of the form.
std::uint32_t SkinVertexStride(int form);
// Writes every vertex of a mesh ReadSkinMeshFile accepted, in the packed form, to out.
void PackSkinVertices(const SkinMeshFile& mesh, std::uint8_t* out);
// The two colour words of the bone slots: byte 0 holds influence 3, bytes 1 to 3 influences 0
// to 2; an index as index x 3, a weight as trunc(weight x 255). Light influences are dropped.
void PackSkinInfluences(const SkinFileVertex& v, std::uint32_t& indices, std::uint32_t& weights);

// A bone of a loaded mesh or animation; the name interned in lower case (A-Z only).
struct SkinBone {
  KOB::Atom name;
  std::int32_t parent = -1;
  Matrix3x4 matrix = Matrix3x4::Identity();
  Matrix3x4 inverse = Matrix3x4::Identity();
  float value = 0;
};
// At most 63 characters, A-Z lowered, interned.
KOB::Atom SkinBoneName(const std::string& name);
// Matrix and its inverse (identity where the file matrix is singular) in 3x4 form.
SkinBone MakeSkinBone(const SkinFileBone& bone);

struct BoneMapEntry {
  int anim = 0, mesh = 0;
};
// Entries for mesh bones 0 to meshCount - 1 in order. Without animation names, bone k maps to
// k; with them, each mesh bone maps to the first animation bone of its name. False when the
// animation has fewer bones or a mesh bone has no match; filled counts the entries made, which
// are all usable.
bool BuildBoneMap(const SkinBone* meshBones, int meshCount, const SkinBone* animBones,
                  int animCount, BoneMapEntry* map, int& filled);

// Frame and fraction of a time in ms: negative counts as 0, the duration wraps to 0; an
// animation of no duration or one frame stays on frame 0.
void SkinFrameTime(std::int32_t ms, std::uint32_t frames, std::uint32_t duration, int& frame,
                   float& fraction);

// Palette entries map[i].mesh = mesh bone matrix followed by the animation bone's matrix
// interpolated between frame and the next (the same frame for a one-frame animation).
void PoseSkinPalette(const SkinBone* meshBones, const Matrix3x4* frames, std::uint32_t frameCount,
                     std::uint32_t animBones, int frame, float fraction, const BoneMapEntry* map,
                     int count, Matrix3x4* palette);

}  // namespace XJ
