// Static meshes: the ".smsh" layouts byte for byte (a hand-made file, the tool's output, corrupt
// files refused), the packing of vertices into 16 bits, the cache and the render object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include "KOB/blkMemBlock.h"
#include "KOB/crMath.h"
#include "KOB/fs.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjMeshGeometry.h"
#include "XJ/xjRenderQueue.h"
#include "meshModel.h"
#include "smshWriter.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One triangle, vertex form 1, by hand: (0,0,0) (1,0,0) (0,1,0.5), normals +z, texture
// coordinates (0,0) (1,0) (0,1); the box around them and the sphere about the box's centre.
const Bytes kTriangle = {
    0x8E, 0xDF, 0x37, 0x10,  // magic 0x1037DF8E
    0x03, 0x00, 0x00, 0x00,  // version 3
    0x03, 0x00, 0x00, 0x00,  // 3 vertices
    0x03, 0x00, 0x00, 0x00,  // 3 indices
    0x01, 0x00, 0x00, 0x00,  // form 1
    0x00, 0x00, 0x00, 0x00,  // reserved
    0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E,  // centre 0.5 0.5 0.25
    0x00, 0x00, 0x40, 0x3F,                                                  // radius 0.75
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // min 0 0 0
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F,  // max 1 1 0.5
    // vertex 0: position 0 0 0, normal 0 0 1, uv 0 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // vertex 1: position 1 0 0, normal 0 0 1, uv 1 0
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,
    // vertex 2: position 0 1 0.5, normal 0 0 1, uv 0 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x01, 0x00, 0x02, 0x00,  // indices 0 1 2
};

// No normal is set, yet the comparison with kTriangle wants 0 0 1 in its vertices, so the model
// relies on the normal a fresh MeshTool::Vertex carries. The true normal of this sloped face would
// not do: (1,0,0) x (0,1,0.5) is (0,-0.5,1).
MeshTool::Model TriangleModel() {
  MeshTool::Model m;
  const float p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5f}}, uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    MeshTool::Vertex v;
    std::memcpy(v.pos, p[i], sizeof v.pos);
    std::memcpy(v.uv, uv[i], sizeof v.uv);
    m.vertices.push_back(v);
  }
  m.indices = {0, 1, 2};
  return m;
}

// The block gets its size before the write, and an empty array skips the write because data() of
// an empty vector may be null. The local reference to the block ends on return, so the stream has
// to keep the block alive itself.
KOB::RCPtr<KOB::IReadStream> StreamOf(const Bytes& b) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(4096);
  block->SetSize(KOB::u32(b.size()));
  if (!b.empty()) block->Write(0, b.data(), KOB::u32(b.size()));
  KOB::RCPtr<KOB::IReadStream> s;
  KOB::CreateReadBlockStream(s, block);
  return s;
}

// The stream is a temporary that dies when the call returns, so whatever the tests look at later
// must have been copied into out.
StaticMeshError Read(const Bytes& b, StaticMeshFile& out, std::uint32_t& detail) {
  return ReadStaticMeshFile(*StreamOf(b), out, detail);
}

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. With a
// missing file the failure is recorded and the caller goes on with an empty array.
Bytes FileBytes(const std::string& name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The model a file holds, as the tool would have had it.
MeshTool::Model ModelOf(const StaticMeshFile& f) {
  MeshTool::Model m;
  // Floats per record, the step from one vertex to the next: 32 bytes / 4 = 8 for form 1. Forms 1
  // and 3 hold position, normal and uv, form 3 with uv1 at float 8; forms 2 and 5 hold position,
  // tangent, binormal and uv, form 5 with uv1 at float 12.
  const std::uint32_t n = StaticMeshDefs::RecordSize(f.form) / 4;
  for (std::uint32_t i = 0; i < f.vertexCount; ++i) {
    const float* r = f.records.data() + std::size_t(i) * n;
    MeshTool::Vertex v;
    std::memcpy(v.pos, r, 12);
    if (f.form == 1 || f.form == 3) {
      std::memcpy(v.normal, r + 3, 12);
      std::memcpy(v.uv, r + 6, 8);
      if (f.form == 3) std::memcpy(v.uv1, r + 8, 8);
    } else {
      // These records have no normal, so v.normal stays as constructed. That suits the round trips
      // here, as TriangleModel does not set one either. The tangent takes four floats, which puts
      // the binormal at 7 and not at 6.
      std::memcpy(v.tangent, r + 3, 16);
      std::memcpy(v.binormal, r + 7, 12);
      std::memcpy(v.uv, r + 10, 8);
      if (f.form == 5) std::memcpy(v.uv1, r + 12, 8);
    }
    m.vertices.push_back(v);
  }
  m.indices.assign(f.indices.begin(), f.indices.end());
  // The writer picks the form from these two flags, so they must mirror the form that was read:
  // neither gives 1, tangents alone 2, uv1 alone 3, both 5. A wrong flag would show up as a second
  // file of another size.
  m.hasUv1 = f.form == 3 || f.form == 5;
  m.hasTangents = f.form == 2 || f.form == 5;
  return m;
}

TEST(StaticMeshFile, HandMadeFileReadsFieldByField) {
  StaticMeshFile f;
  std::uint32_t detail = 0;
  ASSERT_EQ(Read(kTriangle, f, detail), StaticMeshError::kNone);
  EXPECT_EQ(f.form, 1);
  EXPECT_EQ(f.vertexCount, 3u);
  EXPECT_EQ(f.indexCount, 3u);
  EXPECT_FLOAT_EQ(f.sphere.z, 0.25f);
  EXPECT_FLOAT_EQ(f.sphere.radius, 0.75f);
  EXPECT_FLOAT_EQ(f.box.max.z, 0.5f);
  // 3 vertices x 8 floats. Checked with ASSERT since Record(2)[7] below reads float 2 x 8 + 7 =
  // 23, the last one there is.
  ASSERT_EQ(f.records.size(), 24u);
  EXPECT_FLOAT_EQ(f.Record(2)[1], 1.0f);
  EXPECT_FLOAT_EQ(f.Record(2)[7], 1.0f);
  EXPECT_EQ(f.indices, (std::vector<std::uint16_t>{0, 1, 2}));
}

TEST(StaticMeshFile, ToolWritesTheHandMadeFileAndRoundTripsBothLayouts) {
  Bytes out;
  MeshTool::Error error;
  ASSERT_TRUE(MeshTool::WriteStaticMesh(TriangleModel(), {}, out, error)) << error.message;
  // Comparing whole files also checks the box and sphere the tool works out. The centre 0.5 0.5
  // 0.25 lies sqrt(0.25 + 0.25 + 0.0625) = 0.75 from a corner, the radius stored in the hand-made
  // header.
  EXPECT_EQ(out, kTriangle);

  // Read, turn back into a model, write again: the same bytes, in either layout.
  for (bool container : {false, true}) {
    Bytes first, second;
    ASSERT_TRUE(MeshTool::WriteStaticMesh(TriangleModel(), {container}, first, error));
    StaticMeshFile f;
    std::uint32_t detail;
    ASSERT_EQ(Read(first, f, detail), StaticMeshError::kNone) << container;
    ASSERT_TRUE(MeshTool::WriteStaticMesh(ModelOf(f), {container}, second, error));
    EXPECT_EQ(first, second) << container;
  }
  // The container holds header, positions, normals, uv0 and u32 indices.
  Bytes c;
  ASSERT_TRUE(MeshTool::WriteStaticMesh(TriangleModel(), {true}, c, error));
  // That makes 168 bytes. The other layout needs 64 + 3 x 32 + 3 x 2 = 166 for the same triangle,
  // because its records are interleaved and its indices have 16 bits.
  EXPECT_EQ(c.size(), 60u + 3 * 12 + 3 * 12 + 3 * 8 + 3 * 4);
}

TEST(StaticMeshFile, EveryFormRoundTripsThroughTheTool) {
  // Form 4 is left out because the reader refuses it: the unknown-form file further down is
  // reported with detail 4.
  for (int form : {1, 2, 3, 5}) {
    MeshTool::Model m = TriangleModel();
    m.hasUv1 = form == 3 || form == 5;
    // The tangent flag is not set by hand, so the form check below depends on ComputeTangents
    // marking the model as having tangents.
    if (form == 2 || form == 5) m.ComputeTangents();
    // Set for forms 1 and 2 as well, whose hasUv1 is false. The flag and not the values must
    // decide the form, and the second file still matches although uv1 was lost on the way. Both
    // numbers are exact in binary, so no rounding can disturb the byte comparison.
    for (MeshTool::Vertex& v : m.vertices) v.uv1[0] = 0.25f, v.uv1[1] = -0.5f;
    for (bool container : {false, true}) {
      Bytes a, b;
      MeshTool::Error error;
      ASSERT_TRUE(MeshTool::WriteStaticMesh(m, {container}, a, error));
      StaticMeshFile f;
      std::uint32_t detail;
      ASSERT_EQ(Read(a, f, detail), StaticMeshError::kNone) << form << container;
      EXPECT_EQ(f.form, form);
      ASSERT_TRUE(MeshTool::WriteStaticMesh(ModelOf(f), {container}, b, error));
      EXPECT_EQ(a, b) << "form " << form << (container ? " container" : "");
    }
  }
}

// Values the loader's 16-bit quantisation cannot hold are refused by the tool, not wrapped.
TEST(StaticMeshFile, ToolRefusesValuesOutsideTheQuantisedRanges) {
  // The limits follow from the scales 200 for positions and 5000 for texture coordinates and the
  // range of a signed 16-bit number. 163.83 x 200 = 32766 fits and 163.84 x 200 = 32768 is one too
  // many, while -163.84 gives -32768, which still fits. Likewise 6.5534 x 5000 = 32767 passes and
  // 6.5536 gives 32768.
  struct Case {
    float x, u;
    bool ok;
  } cases[] = {
      {163.83f, 0, true},   {163.84f, 0, false}, {-163.84f, 0, true}, {-163.85f, 0, false},
      {0, 6.5534f, true},  {0, 6.5536f, false}, {0, -6.5536f, true}, {0, -6.5538f, false},
      {std::numeric_limits<float>::quiet_NaN(), 0, false}, {0, std::numeric_limits<float>::infinity(), false},
  };
  for (const Case& c : cases) {
    MeshTool::Model m = TriangleModel();
    m.vertices[1].pos[0] = c.x;
    m.vertices[1].uv[0] = c.u;
    Bytes out;
    MeshTool::Error error;
    EXPECT_EQ(MeshTool::WriteStaticMesh(m, {}, out, error), c.ok) << c.x << " " << c.u;
    if (!c.ok) {
      // The bad value was put into vertex 1, so the message has to name that vertex, counting from
      // 0.
      EXPECT_NE(error.message.find("vertex 1"), std::string::npos) << error.message;
    }
  }
  MeshTool::Model m = TriangleModel();
  // Three vertices allow indices 0 to 2, so 3 is the first one out of range.
  m.indices[2] = 3;
  Bytes out;
  MeshTool::Error error;
  EXPECT_FALSE(MeshTool::WriteStaticMesh(m, {}, out, error));
  // One vertex over the limit. The indices go back to 0 1 2 so that the count is the only thing
  // left to refuse.
  m.vertices.resize(StaticMeshDefs::kMaxVertices + 1);
  m.indices = {0, 1, 2};
  EXPECT_FALSE(MeshTool::WriteStaticMesh(m, {}, out, error));
}

TEST(StaticMeshFile, CorruptFilesAreRefusedWithTheirFault) {
  // detail carries the offending value where the error has one: the version, the form, the index
  // or the vertex count. An index of 65537 must be judged before it is narrowed, since its low 16
  // bits are 1 and could pass as a good index. A huge vertex count meets a limit of its own,
  // whereas a huge index count shows up as data that ends too soon.
  struct Case {
    const char* file;
    StaticMeshError error;
    std::uint32_t detail;
  } cases[] = {
      {"static-mesh-truncated-records.smsh", StaticMeshError::kTruncated, 0},
      {"static-mesh-truncated-header.smsh", StaticMeshError::kTruncated, 0},
      {"static-mesh-bad-magic.smsh", StaticMeshError::kBadHeader, 0},
      {"static-mesh-bad-version.smsh", StaticMeshError::kBadVersion, 4},
      {"static-mesh-unknown-form.smsh", StaticMeshError::kBadForm, 4},
      {"static-mesh-index-beyond-vertices.smsh", StaticMeshError::kBadIndex, 3},
      {"static-mesh-huge-vertex-count.smsh", StaticMeshError::kTooManyVertices, 0xFFFFFFFFu},
      {"static-mesh-huge-index-count.smsh", StaticMeshError::kTruncated, 0},
      {"static-mesh-container-version-2.smsh", StaticMeshError::kBadHeader, 0},
      {"static-mesh-container-short-stream.smsh", StaticMeshError::kBadContainer, 0},
      {"static-mesh-container-wide-index.smsh", StaticMeshError::kBadIndex, 65537},
      {"static-mesh-container-huge-bone-count.smsh", StaticMeshError::kBadContainer, 0},
  };
  for (const Case& c : cases) {
    StaticMeshFile f;
    // Starting from 0 lets the rows that expect 0 hold whether the reader writes the detail or
    // leaves it alone.
    std::uint32_t detail = 0;
    EXPECT_EQ(Read(FileBytes(c.file), f, detail), c.error) << c.file;
    EXPECT_EQ(detail, c.detail) << c.file;
  }
}

TEST(MeshGeometry, BlocksFollowTheFlags) {
  // Builds a 52-byte geometry header with the vertex count at 0, the index count at 4 and the
  // flags at 8. The other 40 bytes stay zero, and the cases append the blocks their flags
  // announce.
  auto header = [](std::uint32_t v, std::uint32_t i, std::uint32_t flags) {
    Bytes b(52, 0);
    std::memcpy(&b[0], &v, 4);
    std::memcpy(&b[4], &i, 4);
    std::memcpy(&b[8], &flags, 4);
    return b;
  };
  {
    // Flags 0: the header alone.
    MeshGeometry g;
    auto s = StreamOf(header(7, 9, 0));
    // The header promises 7 vertices and 9 indices with no bytes behind them. The read succeeds
    // because the flags, not the counts, say which blocks follow.
    EXPECT_TRUE(g.Read(*s));
    EXPECT_EQ(g.vertexCount, 7u);
    EXPECT_TRUE(g.positions.empty() && g.indices.empty());
  }
  {
    // A skeleton of no bones is its 8-byte count and parameter.
    Bytes b = header(0, 0, MG_SKELETON);
    // Bone count 0, then the parameter 77, which must arrive in skinParam even though no bone
    // follows.
    const std::uint32_t skel[2] = {0, 77};
    b.insert(b.end(), reinterpret_cast<const std::uint8_t*>(skel), reinterpret_cast<const std::uint8_t*>(skel) + 8);
    MeshGeometry g;
    EXPECT_TRUE(g.Read(*StreamOf(b)));
    EXPECT_EQ(g.skinParam, 77u);
    EXPECT_TRUE(g.bones.empty());
  }
  {
    // One bone with a 64-character name: readers keep 63.
    Bytes b = header(1, 0, MG_SKELETON | MG_SKIN);
    const std::uint32_t skel[2] = {1, 0};
    b.insert(b.end(), reinterpret_cast<const std::uint8_t*>(skel), reinterpret_cast<const std::uint8_t*>(skel) + 8);
    // A bone record takes 136 bytes, its name in the first 64 and its parent at 64. Filled with
    // 'a', the name has no terminator, so the reader must put one at position 63; otherwise strlen
    // below would run on past the name.
    Bytes bone(136, 'a');
    const std::int32_t parent = -1;
    std::memcpy(&bone[64], &parent, 4);
    b.insert(b.end(), bone.begin(), bone.end());
    // The skin block for the header's single vertex: four bone index bytes and then 16 more bytes.
    // Read as one little-endian word, 1 2 3 4 becomes 0x04030201.
    b.insert(b.end(), {1, 2, 3, 4});
    b.insert(b.end(), 16, 0);
    MeshGeometry g;
    ASSERT_TRUE(g.Read(*StreamOf(b)));
    ASSERT_EQ(g.bones.size(), 1u);
    EXPECT_EQ(std::strlen(g.bones[0].name), 63u);
    EXPECT_EQ(g.bones[0].parent, -1);
    EXPECT_EQ(g.boneIndices[0], 0x04030201u);
  }
  {
    // Counts far beyond the data fail without taking memory for them.
    MeshGeometry g;
    EXPECT_FALSE(g.Read(*StreamOf(header(0xFFFFFFFFu, 0xFFFFFFFFu, MG_POSITIONS | MG_INDICES))));
    // A reader that reserved room by the header's count would show a capacity of over four billion
    // here. The bound allows for a first portion of up to 65,536 entries taken before the data
    // runs out.
    EXPECT_LE(g.positions.capacity(), 65536u);
  }
}

TEST(StaticMeshPack, QuantisationTruncatesTowardZeroAndSaturates) {
  // The product is cut toward zero and held within -32768 to 32767. -1.999 x 200 = -399.8 gives
  // -399, 0.0099 x 200 = 1.98 gives 1, and 500 x 200 stops at 32767. The clamp and the NaN case
  // have to come before the conversion, because C++ leaves converting a float that does not fit
  // the integer type undefined.
  struct Case {
    float value, scale;
    std::int16_t expect;
  } cases[] = {
      {1.0f, 200, 200},      {-0.0049f, 200, 0},    {0.0099f, 200, 1},     {-1.999f, 200, -399},
      {163.835f, 200, 32767}, {-163.84f, 200, -32768}, {500.0f, 200, 32767}, {-500.0f, 200, -32768},
      {std::numeric_limits<float>::quiet_NaN(), 200, 0}, {0.99999f, 5000, 4999},
  };
  for (const Case& c : cases) EXPECT_EQ(QuantiseShort(c.value, c.scale), c.expect) << c.value;

  // A component from -1 to 1 maps to a byte from 0 to 255, cut down: 0 gives 127.5 and so 0x7F,
  // 0.5 gives 191.25 and so 0xBF, -0.5 gives 63.75 and so 0x3F. x lands in bits 16 to 23, y in 8
  // to 15, z in 0 to 7, and the top byte stays 0.
  struct NormalCase {
    float x, y, z;
    std::uint32_t expect;
  } normals[] = {
      {0, 0, 1, 0x007F7FFF}, {1, 0, 0, 0x00FF7F7F}, {-1, -1, -1, 0}, {0.5f, -0.5f, 0, 0x00BF3F7F},
  };
  for (const NormalCase& n : normals) EXPECT_EQ(PackNormal(n.x, n.y, n.z), n.expect) << n.x << n.y << n.z;

  struct SwayCase {
    float x, y, z;
    std::int16_t a, b;
  } sways[] = {
      {0, 0, 5, 0, 409},     // angle 0: sin 0, cos 4096 -> 4096 x 5 / 50
      {0, 1, 0.5f, 19, 36},  // angle 28: sin 1923, cos 3617
      {3, 4, -1, 0, 0},      // distance 5, angle 143: checked against the formula only
  };
  for (const SwayCase& s : sways) {
    std::int16_t out[2];
    ComputeSway(s.x, s.y, s.z, out);
    // The distance from the z axis sets the angle, cut to a whole number before the table lookup:
    // 1 x 28.64789 becomes 28. Rounding or keeping the fraction would move the sine and cosine
    // away from the packed values.
    const std::int32_t a = std::int32_t(std::sqrt(s.x * s.x + s.y * s.y) * 28.64789f);
    EXPECT_EQ(out[0], std::int16_t(float(KOB::Sin(a)) * s.z / 50.0f)) << s.x << "," << s.y;
    EXPECT_EQ(out[1], std::int16_t(float(KOB::Cos(a)) * s.z / 50.0f)) << s.x << "," << s.y;
    // The hand-worked results belong to the rows with x = 0. The zeros in the last row are
    // placeholders and are not compared.
    if (s.x == 0) {
      EXPECT_EQ(out[0], s.a);
      EXPECT_EQ(out[1], s.b);
    }
  }
}

TEST(StaticMeshPack, BoundingSphereRepair) {
  // A sphere is rebuilt when its squared radius is below 0.1. The new one is centred on the origin
  // and reaches the farthest vertex, 0 1 0.5, at sqrt(1 + 0.25). A centre x of 3 differs from both
  // the origin and the file's 0.5, so the result shows whether the centre was reset or kept.
  struct Case {
    float radius, centreX;
    float expectRadius, expectCentreX;
  } cases[] = {
      {0.0f, 3.0f, std::sqrt(1.25f), 0.0f},  // grown over the vertices about the origin
      {0.3f, 3.0f, std::sqrt(1.25f), 0.0f},  // 0.09 < 0.1
      {0.5f, 3.0f, 0.5f, 3.0f},              // 0.25: kept with its centre
  };
  for (const Case& c : cases) {
    StaticMeshFile f;
    std::uint32_t detail;
    ASSERT_EQ(Read(kTriangle, f, detail), StaticMeshError::kNone);
    // Overwritten after reading, since the file's own radius of 0.75 would not need a repair.
    f.sphere.radius = c.radius;
    f.sphere.x = c.centreX;
    RepairBoundingSphere(f);
    EXPECT_FLOAT_EQ(f.sphere.radius, c.expectRadius) << c.radius;
    EXPECT_FLOAT_EQ(f.sphere.x, c.expectCentreX) << c.radius;
  }
}

// Error lines echo into g_Lines while alive.
std::vector<std::string> g_Lines;
// A plain function passed as a callback has no object to write to, which is why the lines are
// collected in a global.
void Capture(const char* line) { g_Lines.push_back(line); }
// Echoes log lines for the length of a scope and puts the category flags back at its end.
// Instances must not be nested: the constructor clears the shared lines, and the destructor of an
// inner one would end the echo for the outer one.
struct LogCapture {
  LogCapture() {
    g_Lines.clear();
    // The flags are saved before bit 1 is switched on. The other way round, the destructor would
    // restore the changed value and leave the categories altered for later tests.
    for (auto* c = KOB::Debug::GetCategoryList(); c; c = c->next) saved.emplace_back(c, c->flags), c->flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  ~LogCapture() {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    for (auto& [c, f] : saved) c->flags = f;
  }
  bool Has(const std::string& text) const {
    for (auto& l : g_Lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::pair<KOB::Debug::Category*, KOB::s32>> saved;
};

class StaticMeshLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device comes first because the buffers are created on it; then the pools are laid over
    // the buffers, and the factory is given raw pointers to the pools.
    VertexBuffer::SetDevice(&device);
    KOB::RCPtr<VertexBuffer> vb;
    // This pool must have room for the largest vertex data in these tests, two copies of 30,000
    // vertices at 24 bytes, or 1,440,000 bytes.
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 21, 1, BUF_STATIC);
    vertexPool = std::make_unique<VertexBufferList>(vb);
    KOB::RCPtr<IndexBuffer> ib;
    // PoolsTooSmallFailTheLoadQuietly counts on this size: 1 << 14 = 16,384 indices must stay
    // below its 18,000. A larger pool would let that mesh load.
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 14, BUF_STATIC);
    indexPool = std::make_unique<IndexBufferList>(ib);
    StaticMeshFactory::Init(&device, vertexPool.get(), indexPool.get());
    // The fixture keeps its own reference beside the one held as the root, so a test can add or
    // replace files through Put while the file system is in use.
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  }
  void TearDown() override {
    // The factory goes first, as it holds raw pointers to the two pools. The device pointer is
    // cleared after the pools are gone, since their buffers were made on that device.
    StaticMeshFactory::Shutdown();
    indexPool.reset();
    vertexPool.reset();
    VertexBuffer::SetDevice(nullptr);
    KOB::FS::ClearRoot();
  }
  void Put(const std::string& name, const Bytes& b) { fs->Put(name, std::string(b.begin(), b.end())); }
  // The meshes share one large device buffer, so a mesh's own bytes begin at its baseOffset. The
  // null device keeps buffer contents in memory, which is what makes them readable here.
  const std::uint8_t* VertexBytes(const StaticMesh& m) {
    return device.BufferBytes(m.vertexBuffer->d3dBuffer->id)->data() + m.vertexBuffer->baseOffset;
  }
  // The offset counts bytes and is therefore added before the cast to 16-bit words.
  const std::uint16_t* IndexWords(const StaticMesh& m) {
    return reinterpret_cast<const std::uint16_t*>(device.BufferBytes(m.indexBuffer->d3dBuffer->id)->data() +
                                                  m.indexBuffer->baseOffset);
  }

  // Declared ahead of the pools and so destroyed after them, since members are destroyed in
  // reverse order.
  Gfx::NullDevice device{8, 8};
  std::unique_ptr<VertexBufferList> vertexPool;
  std::unique_ptr<IndexBufferList> indexPool;
  KOB::RCPtr<KOBTest::MemFS> fs;
};

TEST_F(StaticMeshLoad, VerticesArePackedAndIndicesReplicatedPerInstance) {
  Put("m/tri.smsh", kTriangle);
  KOB::RCPtr<IMesh> mesh = GetStaticMesh("m/tri.smsh", 4);
  ASSERT_TRUE(mesh);
  auto& m = static_cast<StaticMesh&>(*mesh);
  EXPECT_EQ(m.GetType(), kMeshStatic);
  EXPECT_EQ(m.GetInstanceCount(), 4);
  EXPECT_EQ(m.GetVertexCount(), 3);
  EXPECT_EQ(m.GetTriangleCount(), 1);
  EXPECT_EQ(m.GetDeclaration(), StaticMeshFactory::GetDeclaration(1));
  // Layout A, vertex 2 of instance 3: position x200 with the instance, normal colour, uv x5000
  // then 1 1, the sway pair.
  const Bytes expect = {0x00, 0x00, 0xC8, 0x00, 0x64, 0x00, 0x03, 0x00,  // 0 200 100 3
                        0xFF, 0x7F, 0x7F, 0x00,                          // normal 0x007F7FFF
                        0x00, 0x00, 0x88, 0x13, 0x01, 0x00, 0x01, 0x00,  // 0 5000 1 1
                        0x13, 0x00, 0x24, 0x00};                         // sway 19 36
  // Copies follow one another whole, so vertex 2 of copy 3 is the 11th after the first and starts
  // at byte 11 x 24 = 264.
  const std::uint8_t* v = VertexBytes(m) + (3 * 3 + 2) * 24;
  EXPECT_EQ(Bytes(v, v + 24), expect);
  // Copy c repeats the file's indices with c x 3 added, so the last triangle is 9 10 11. Without
  // the shift, every copy would draw the vertices of copy 0.
  const std::uint16_t* ix = IndexWords(m);
  EXPECT_EQ(std::vector<std::uint16_t>(ix, ix + 12), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

  // The cached mesh whatever count later requests ask.
  EXPECT_EQ(GetStaticMesh("m/tri.smsh", 1).Get(), mesh.Get());
  // The cache goes by name and not by instance count: the request for 1 got the mesh built for 4,
  // and no second entry appeared.
  EXPECT_EQ(GetStaticMeshCache()->GetCount(), 1u);
}

TEST_F(StaticMeshLoad, InstanceCountAppliesToFormOneOnlyAndIsCappedBy16BitIndices) {
  MeshTool::Model m = TriangleModel();
  // A second texture coordinate set makes the tool write form 3, for which the requested 4 copies
  // become 1.
  m.hasUv1 = true;
  Bytes form3;
  MeshTool::Error error;
  ASSERT_TRUE(MeshTool::WriteStaticMesh(m, {}, form3, error));
  Put("m/uv1.smsh", form3);
  EXPECT_EQ(GetStaticMesh("m/uv1.smsh", 4)->GetInstanceCount(), 1);

  // 30,000 vertices: two copies reach 60,000, a third would wrap the 16-bit indices.
  MeshTool::Model big;
  big.vertices.resize(30000);
  big.indices = {0, 1, 29999};
  Bytes bytes;
  ASSERT_TRUE(MeshTool::WriteStaticMesh(big, {}, bytes, error));
  Put("m/big.smsh", bytes);
  KOB::RCPtr<IMesh> mesh = GetStaticMesh("m/big.smsh", 8);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetInstanceCount(), 2);
  // Word 5 is the last index of the second copy: 29999 + 30000 = 59999. A third copy would need
  // 89999, beyond the 65535 that 16 bits hold.
  EXPECT_EQ(IndexWords(static_cast<StaticMesh&>(*mesh))[5], 59999);
}

// The loaded buffer against the per-vertex rule, every form, on values at and past the edges of
// the quantised ranges, NaN and infinities among them, and on random ones.
TEST_F(StaticMeshLoad, EveryFormPacksAsTheVertexRuleOnEdgeValues) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float edges[] = {0.0f,     -0.0f,     1.0f,     -1.0f,     0.5f,      163.835f, 163.84f,  -163.84f,
                         -163.845f, 6.5534f,  6.5535f,  -6.5536f,  32.767f,   32.768f,  -32.769f, 1e30f,
                         -1e30f,   inf,       -inf,     nan,       0.9999f,   -0.99999f, 1.00001f, 2.0e8f};
  // The fixed seed makes a failure repeat on the same library. The standard leaves the
  // distribution's algorithm open, so another library may give other values; that does no harm, as
  // the expected bytes are computed from the same records.
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> wide(-400.0f, 400.0f), unit(-1.2f, 1.2f);
  for (int form : {1, 2, 3, 5}) {
    const std::uint32_t floats = StaticMeshDefs::RecordSize(form) / 4, vertices = 200;
    std::vector<float> records(floats * vertices);
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Four kinds of value, mixed at random: the edge list, numbers just past the -1 to 1 of
      // normals, numbers past the position range of about 163.84, and small ones within 0.4 of
      // zero.
      const std::size_t k = rng() % 4;
      records[i] = k == 0 ? edges[rng() % std::size(edges)] : k == 1 ? unit(rng) : k == 2 ? wide(rng) : wide(rng) / 1000;
    }
    // The file is put together by hand because the tool refuses NaN, infinities and values out of
    // range, which are the ones wanted here.
    Bytes file(64, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    put32(0, StaticMeshDefs::kMagic);
    put32(4, StaticMeshDefs::kVersion);
    put32(8, vertices);
    put32(12, 3);
    put32(16, std::uint32_t(form));
    // Stored at byte 36, after 24 bytes of fields and the 12 of the centre. A radius of 0 would
    // fall under the limit of RepairBoundingSphere, which would then grow a sphere over vertices
    // that hold NaN and infinity.
    const float radius = 1000.0f;
    std::memcpy(file.data() + 36, &radius, 4);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(records.data());
    file.insert(file.end(), raw, raw + records.size() * 4);
    file.insert(file.end(), {0, 0, 1, 0, 2, 0});
    // A name for each form, since the cache would answer a repeated name with the mesh of the
    // first form.
    const std::string name = "m/edges" + std::to_string(form) + ".smsh";
    Put(name, file);
    KOB::RCPtr<IMesh> mesh = GetStaticMesh(name.c_str(), 2);
    ASSERT_TRUE(mesh) << form;
    const auto& m = static_cast<const StaticMesh&>(*mesh);
    const std::uint32_t stride = StaticMeshDefs::PackedSize(form);
    // Two copies were asked for but only form 1 gets them, so the loop goes by the mesh's own
    // count.
    for (int c = 0; c < m.GetInstanceCount(); ++c)
      for (std::uint32_t i = 0; i < vertices; ++i) {
        std::uint8_t want[32];
        PackStaticVertex(form, records.data() + std::size_t(i) * floats, c, want);
        const std::uint8_t* got = VertexBytes(m) + (std::size_t(c) * vertices + i) * stride;
        // Compared as bytes, so NaN in the source cannot spoil the equality. The ASSERT stops at
        // the first wrong vertex.
        ASSERT_EQ(Bytes(got, got + stride), Bytes(want, want + stride)) << "form " << form << " vertex " << i;
      }
  }
}

TEST_F(StaticMeshLoad, RefusedFilesAreReportedAndNotCached) {
  LogCapture log;
  Put("m/bad.smsh", FileBytes("static-mesh-bad-magic.smsh"));
  Put("m/version.smsh", FileBytes("static-mesh-bad-version.smsh"));
  Put("m/index.smsh", FileBytes("static-mesh-index-beyond-vertices.smsh"));
  Put("m/wide.smsh", FileBytes("static-mesh-container-wide-index.smsh"));
  EXPECT_FALSE(GetStaticMesh("m/bad.smsh"));
  EXPECT_TRUE(log.Has("[Load error] StaticMesh 'm/bad.smsh' has bad header!"));
  EXPECT_FALSE(GetStaticMesh("m/version.smsh"));
  EXPECT_TRUE(log.Has("StaticMesh 'm/version.smsh' has incorrect version 4 (must be 3)!"));
  EXPECT_FALSE(GetStaticMesh("m/index.smsh"));
  EXPECT_TRUE(log.Has("[Load error] StaticMesh 'm/index.smsh' has index 3 beyond its vertices!"));
  EXPECT_FALSE(GetStaticMesh("m/wide.smsh"));
  EXPECT_FALSE(GetStaticMesh("m/missing.smsh"));
  // A failed load must leave no entry behind. A remembered failure would also make the reload of
  // the mended file below return null.
  EXPECT_EQ(GetStaticMeshCache()->GetCount(), 0u);
  // Nothing of the pools stays taken.
  EXPECT_EQ(vertexPool->GetAllocCount(), 0);
  EXPECT_EQ(indexPool->GetAllocCount(), 0);
  // Mended, the next request loads.
  Put("m/bad.smsh", kTriangle);
  EXPECT_TRUE(GetStaticMesh("m/bad.smsh"));
}

TEST_F(StaticMeshLoad, PoolsTooSmallFailTheLoadQuietly) {
  // The indices added below are 0, a valid vertex, so the tool accepts the model, and its three
  // vertices fit the vertex pool. That leaves the index pool as the reason for the failure.
  MeshTool::Model big = TriangleModel();
  big.indices.resize(3 * 6000);  // 18,000 indices > the pool's 16,384

  Bytes bytes;
  MeshTool::Error error;
  ASSERT_TRUE(MeshTool::WriteStaticMesh(big, {}, bytes, error));
  Put("m/big.smsh", bytes);
  EXPECT_FALSE(GetStaticMesh("m/big.smsh"));
  // The vertex range taken before the index range failed is given back.
  EXPECT_EQ(vertexPool->GetAllocCount(), 0);
  EXPECT_EQ(indexPool->GetAllocCount(), 0);
}

TEST_F(StaticMeshLoad, DeclarationsDescribeLayoutsAAndB) {
  const auto* a = device.GetVertexDeclaration(StaticMeshFactory::GetDeclaration(1));
  const auto* b = device.GetVertexDeclaration(StaticMeshFactory::GetDeclaration(5));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->size(), 4u);
  EXPECT_EQ((*a)[1].type, Gfx::DT_D3DCOLOR);
  EXPECT_EQ((*a)[1].offset, 8u);
  EXPECT_EQ((*a)[3].type, Gfx::DT_SHORT2);
  EXPECT_EQ((*a)[3].offset, 20u);
  EXPECT_EQ((*b)[3].usage, Gfx::DU_TEXCOORD);
  EXPECT_EQ((*b)[3].usageIndex, 2u);
  EXPECT_EQ((*b)[3].offset, 24u);
  // Forms 1 and 3 share layout A, forms 2 and 5 layout B. Sharing works as long as both forms of a
  // pair put their packed fields at the same offsets, which is why form 1 fills the second
  // coordinate pair with 1 1.
  EXPECT_EQ(StaticMeshFactory::GetDeclaration(3), StaticMeshFactory::GetDeclaration(1));
  EXPECT_EQ(StaticMeshFactory::GetDeclaration(2), StaticMeshFactory::GetDeclaration(5));
}

std::int32_t g_Now = 0;
// SetClock takes a plain function, so the time it returns sits in a global that the test sets.
std::int32_t Now() { return g_Now; }

// A mesh of another kind, which the static render object does not take.
class OtherMesh : public IMesh {
 public:
  int GetType() const override { return kMeshSkin; }
  bool Load(KOB::IReadStream&, const char*) override { return true; }
  IRenderObj* CreateRenderObj() override { return nullptr; }
  int GetVertexCount() const override { return 0; }
  int GetTriangleCount() const override { return 0; }
};

TEST_F(StaticMeshLoad, RenderObjectServesTheQueue) {
  Put("m/tri.smsh", kTriangle);
  KOB::RCPtr<IMesh> mesh = GetStaticMesh("m/tri.smsh", 2);
  std::unique_ptr<IRenderObj> obj(mesh->CreateRenderObj());
  auto& o = static_cast<StaticMeshRenderObj&>(*obj);
  EXPECT_EQ(o.GetClassId(), 40365);
  o.SetMesh(mesh.Get());
  KOB::RCPtr<IMesh> other(new OtherMesh);
  // A mesh of the wrong kind is ignored and the earlier one stays; it is not replaced by null.
  o.SetMesh(other.Get());
  EXPECT_EQ(o.GetStaticMesh(), mesh.Get());
  EXPECT_FLOAT_EQ(o.GetBoundingSphere().radius, 0.75f);
  int streams;
  std::uint32_t vertices, start, indices;
  IndexBuffer* ib;
  // The counts describe one copy, 3 vertices and 3 indices, although the buffers hold two.
  // GetMaxInstances tells the caller how many copies a single draw may cover.
  o.GetGeometry(streams, vertices, ib, start, indices);
  EXPECT_EQ(streams, 1);
  EXPECT_EQ(vertices, 3u);
  EXPECT_EQ(indices, 3u);
  EXPECT_EQ(ib, static_cast<StaticMesh&>(*mesh).indexBuffer.Get());
  EXPECT_EQ(o.GetMaxInstances(), 2u);
  EXPECT_EQ(o.GetInstanceParamCount(), 1);

  // Texture scroll: the animation clock against the material's period.
  StaticMeshRenderObj::SetClock(Now);
  KOB::RCPtr<Material> mat(new Material);
  o.SetMaterial(mat.Get());
  // The order of the rows matters: the one with period 0 expects the 0.25 left by the row before
  // it. A time equal to the period gives 1.0 and not 0, 1001 wraps to 0.001, and a negative time
  // gives 0.
  struct Case {
    int period;
    std::int32_t now;
    float phase;
  } cases[] = {{1000, 250, 0.25f}, {0, 500, 0.25f},  // no period: unchanged
               {1000, 1000, 1.0f}, {1000, 1001, 0.001f}, {1000, -50, 0.0f}};
  for (const Case& c : cases) {
    // Changed on the material after it was handed over, so the object has to read the period
    // afresh at each SetTime.
    mat->texScrollTime = c.period;
    g_Now = c.now;
    o.SetTime(0);
    EXPECT_FLOAT_EQ(o.GetScrollPhase(), c.phase) << c.period << " " << c.now;
  }
  // The clock is shared by all render objects of this class, so it is taken back before other
  // tests run.
  StaticMeshRenderObj::SetClock(nullptr);
  // The material's opacity is in percent and the object's a fraction: 50 / 100 x 0.5 = 0.25.
  mat->opacity = 50;
  o.SetOpacity(0.5f);
  EXPECT_FLOAT_EQ(o.GetFinalOpacity(), 0.25f);
}

}  // namespace
