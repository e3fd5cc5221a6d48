// The mesh tool's readers: shape descriptions (what each shape makes, the errors a line can
// have) and glTF 2.0 (axes, node transforms, winding, accessors outside their buffers).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjBuffers.h"
#include "meshDesc.h"
#include "meshGltf.h"
#include "smshWriter.h"

using namespace XJ;

namespace {

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Every triangle's (b - a) x (c - a) points along its vertices' normals.
void ExpectOutwardWinding(const MeshTool::Model& m) {
  // Each run of three indices is one triangle. The first corner's normal stands for the face, and
  // a triangle without area fails too, since its product is 0 and not greater.
  for (std::size_t i = 0; i < m.indices.size(); i += 3) {
    const MeshTool::Vertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
                           &c = m.vertices[m.indices[i + 2]];
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) e1[k] = b.pos[k] - a.pos[k], e2[k] = c.pos[k] - a.pos[k];
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    EXPECT_GT(Dot3(n, a.normal), 0.0f) << "triangle " << i / 3;
  }
}

TEST(MeshToolShapes, EachShapeMakesClosedOutwardFaces) {
  // The counts follow from the shapes. A box has six faces of two triangles, a prism two
  // triangular ends and three such faces. A cylinder needs four per side, two for the wall and one
  // in each end: 6 * 4 = 24. A cone needs two per side, one for the slope and one in the base. The
  // column's 12 + 32 + 12 matches an eight-sided cylinder with a box at either end.
  struct Case {
    const char* line;
    std::size_t triangles;
  } cases[] = {
      {"box m min=-1,-1,0 max=1,1,2", 12},
      {"prism m min=-1,-1,0 max=1,1,1 axis=y", 8},
      {"roof m min=-1,-1,0 max=1,1,1", 8},  // two slopes, both sides
      {"cylinder m base=0,0,0 radius=1 height=2 sides=6", 24},
      {"cone m base=0,0,0 radius=1 height=2 sides=5", 10},
      {"column m base=0,0,0 radius=0.2 height=2 sides=8", 12 + 32 + 12},
  };
  for (const Case& c : cases) {
    MeshTool::Model m;
    MeshTool::Error e;
    // The material line goes in front of each shape, since a shape has to name a material already
    // declared.
    ASSERT_TRUE(MeshTool::ParseDescription(std::string("material m 0 0 0.5 0.5\n") + c.line, "t", m, e)) << e.message;
    EXPECT_EQ(m.indices.size(), 3 * c.triangles) << c.line;
    ExpectOutwardWinding(m);
    // The material's four numbers bound the texture area from 0,0 to 0.5,0.5, and no vertex may
    // reach outside it.
    for (const MeshTool::Vertex& v : m.vertices) {
      EXPECT_TRUE(v.uv[0] >= 0 && v.uv[0] <= 0.5f && v.uv[1] >= 0 && v.uv[1] <= 0.5f) << c.line;
    }
  }
}

TEST(MeshToolShapes, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"material m 0 0 1 1\nbox m min=0,0,0 max=1,1\n", "t(2): 'box' needs min=X,Y,Z and max=X,Y,Z"},
      {"box m min=0,0,0 max=1,1,1\n", "t(1): unknown material 'm'"},
      {"material m 0 0 1\n", "t(1): material needs a name and four numbers"},
      {"material m 0 0 1 1\n# comment\nsphere m base=0,0,0\n", "t(3): unknown shape 'sphere'"},
      {"material m 0 0 1 1\nbox m min=1,0,0 max=0,1,1\n", "t(2): min must lie below max on every axis"},
      {"material m 0 0 1 1\ncone m base=0,0,0 radius=1 height=1 sides=2\n", "t(2): sides must be a whole number from 3 to 64"},
      {"material m 0 0 1 1\ncone m base=0,0,0 radius=-1 height=1\n", "t(2): radius and height must be positive"},
      {"material m 0 0 1 1\nroof m min=0,0,0 max=1,1,1 axis=z\n", "t(2): axis must be x or y"},
      {"material m 0 0 1 1\nbox m min=0,0,nan max=1,1,1\n", "t(2): 'box' needs min=X,Y,Z and max=X,Y,Z"},
      {"material m 0 0 1 1\nbox m min\n", "t(2): expected key=value, found 'min'"},
      {"# nothing\n", "t(0): no shapes"},
  };
  for (const Case& c : cases) {
    MeshTool::Model m;
    MeshTool::Error e;
    EXPECT_FALSE(MeshTool::ParseDescription(c.text, "t", m, e)) << c.text;
    // Compared whole, so the wording is fixed too: changing a message in the parser means changing
    // it here.
    EXPECT_EQ(e.message, c.message);
  }
}

TEST(MeshToolGltf, TriangleComesThroughItsNodeIntoTheRendererAxes) {
  MeshTool::Model m;
  MeshTool::Error e;
  ASSERT_TRUE(MeshTool::ReadGltf(std::string(ZUN_TEST_DATA) + "/mesh-triangle.gltf", m, e)) << e.message;
  ASSERT_EQ(m.vertices.size(), 3u);
  // glTF (x, y, z) + (0, 0, 2) -> (x, z, y).
  const float expect[3][3] = {{0, 2, 0}, {1, 2, 0}, {0, 2, 1}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(m.vertices[std::size_t(i)].pos[k], expect[i][k]) << i << k;
  // Its glTF front faces +z, which the mirror makes +y; the turned triangle faces +y.
  EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 2, 1}));
  // The normals are set to +y by hand, so the winding is checked against a known direction. The
  // edges (0, 0, 1) and (1, 0, 0) have the cross product (0, 1, 0), which agrees.
  for (auto& v : m.vertices) v.normal[0] = 0, v.normal[1] = 1, v.normal[2] = 0;
  ExpectOutwardWinding(m);
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(MeshTool::WriteStaticMesh(m, {}, bytes, e)) << e.message;
}

TEST(MeshToolGltf, BrokenFilesAreRefusedWithAReason) {
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {"mesh-accessor-beyond-buffer.gltf", "accessor outside its buffer"},
      // Counts whose size in bytes wraps in 64 bits: refused before anything is allocated.
      {"mesh-accessor-count-overflow.gltf", "accessor outside its buffer"},
      {"mesh-huge-index-count.gltf", "indices outside their buffer"},
      // Found by fuzzing: the glTF loader throws on its own checked access.
      {"mesh-glb-loader-out-of-range.glb", "unreadable glTF"},
      {"no-such-file.gltf", ""},  // missing: the loader's own reason
  };
  // A fresh model and error for each file, so a message from one case can't satisfy the next.
  for (const Case& c : cases) {
    MeshTool::Model m;
    MeshTool::Error e;
    EXPECT_FALSE(MeshTool::ReadGltf(std::string(ZUN_TEST_DATA) + "/" + c.file, m, e)) << c.file;
    EXPECT_NE(e.message.find(c.reason), std::string::npos) << e.message;
    // An empty reason is found in any text, so for the missing file this is the check that a
    // message was given at all. The next one keeps it to a single line.
    EXPECT_FALSE(e.message.empty());
    EXPECT_EQ(e.message.find('\n'), std::string::npos) << e.message;
  }
}

TEST(MeshToolGltf, BytesInMemoryReadAsTheFileAndNameNoOtherFile) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/mesh-triangle.gltf", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MeshTool::Model m;
  MeshTool::Error e;
  // "t" is the name the data goes by, as there is no path to report.
  ASSERT_TRUE(MeshTool::ReadGltfData(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), "t", m, e))
      << e.message;
  EXPECT_EQ(m.vertices.size(), 3u);
  // A buffer in a file beside the bytes is not read.
  const std::size_t uri = text.find("data:application");
  ASSERT_NE(uri, std::string::npos);
  // Replaces the embedded buffer, up to its closing quote, with the name of a separate file. The
  // JSON stays well formed, so only the reference can make the read fail.
  text.replace(uri, text.find('"', uri) - uri, "mesh-triangle.bin");
  MeshTool::Model none;
  EXPECT_FALSE(MeshTool::ReadGltfData(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), "t", none, e));
  // rfind with position 0 matches only at the start, so the message must begin with the given
  // name.
  EXPECT_EQ(e.message.rfind("t: ", 0), 0u) << e.message;
}

// Without a scene only the nodes nobody holds are roots: a child is read once, through its parent.
TEST(MeshToolGltf, WithoutASceneChildrenComeOnceThroughTheirParents) {
  MeshTool::Model m;
  MeshTool::Error e;
  ASSERT_TRUE(MeshTool::ReadGltf(std::string(ZUN_TEST_DATA) + "/mesh-no-scene-parent-child.gltf", m, e)) << e.message;
  // Reading the child a second time as a root would give 6 vertices.
  ASSERT_EQ(m.vertices.size(), 3u);
  // glTF z becomes the renderer's y, so the parent's move shows up in pos[1].
  EXPECT_FLOAT_EQ(m.vertices[0].pos[1], 2.0f);  // the parent's move along glTF z
}

// Every sample mesh under data/ loads through the static mesh cache.
TEST(SampleMeshes, EveryOneLoads) {
  // A device that draws nothing, so the meshes load without a window or graphics card.
  Platform::Gfx::NullDevice device(4, 4);
  // Set before any buffer is created. The inner scope releases the buffers and pools before the
  // device is taken away again at the end.
  VertexBuffer::SetDevice(&device);
  {
    KOB::RCPtr<VertexBuffer> vb;
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 21, 1, BUF_STATIC);
    VertexBufferList vertexPool(vb);
    KOB::RCPtr<IndexBuffer> ib;
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 18, BUF_STATIC);
    IndexBufferList indexPool(ib);
    // The factory is given the addresses of both pools, so it has to be shut down before they go
    // out of scope.
    StaticMeshFactory::Init(&device, &vertexPool, &indexPool);
    const std::filesystem::path data = std::filesystem::path(ZUN_TEST_DATA) / ".." / ".." / "data";
    KOB::RCPtr<KOB::IFileSystem> root;
    KOB::CreateNativeFS(root, data.c_str());
    KOB::FS::SetRoot(root);
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
      if (entry.path().extension() != ".smsh") continue;
      // The name is made relative to the mounted root, with forward slashes on every platform.
      const std::string name = std::filesystem::relative(entry.path(), data).generic_string();
      KOB::RCPtr<IMesh> mesh = GetStaticMesh(name.c_str());
      // EXPECT and not ASSERT, so one broken mesh doesn't hide the others. The check below then
      // guards the call on a null mesh.
      EXPECT_TRUE(mesh) << name;
      if (mesh) {
        EXPECT_GT(mesh->GetTriangleCount(), 0) << name;
      }
      ++count;
    }
    // Without a lower bound, a folder holding no meshes would pass the loop unnoticed.
    EXPECT_GE(count, 3);
    EXPECT_TRUE(GetStaticMesh("ui/system/errorstaticmesh/idle.smsh"));
    // A name may also begin with "Data/", although the root is already the data folder.
    EXPECT_TRUE(GetStaticMesh("Data/Entities/buildings/house/house.smsh"));
    StaticMeshFactory::Shutdown();
    KOB::FS::ClearRoot();
  }
  VertexBuffer::SetDevice(nullptr);
}

}  // namespace
