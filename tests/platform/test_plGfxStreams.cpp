// Vertex declarations and stream draws: declarations outside the lists are refused on both back
// ends; on OpenGL a packed 16-bit layout draws, and draws reaching outside their buffers or
// naming what does not exist draw nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plGfx.h"

using namespace Platform::Gfx;

namespace {

// Each row goes through create, look up and destroy, with an id of 0 meaning refusal. The offset
// row is refused because a FLOAT3 takes 12 bytes, so one starting at byte 250 would end at 262.
TEST(VertexDeclarations, ElementsOutsideTheListsAreRefused) {
  struct Case {
    std::vector<VertexElement> elements;
    bool ok;
  } cases[] = {
      {{{0, 0, DT_SHORT4, DU_POSITION, 0}, {0, 8, DT_D3DCOLOR, DU_COLOR, 0}}, true},
      {{{0, 0, DT_FLOAT3, DU_POSITION, 0}, {1, 0, DT_FLOAT2, DU_TEXCOORD, 5}}, true},
      // A second position and a third colour (frame pairs, bone slots) have their own locations.
      {{{0, 0, DT_SHORT4, DU_POSITION, 1}, {0, 8, DT_D3DCOLOR, DU_COLOR, 2}}, true},
      {{}, false},
      {{{0, 0, DT_SHORT4, DU_POSITION, 2}}, false},                                    // no location
      {{{0, 0, DT_SHORT4, DU_TEXCOORD, 6}}, false},                                    // no location
      {{{0, 0, DeclType(11), DU_POSITION, 0}}, false},                                 // unknown type
      {{{2, 0, DT_FLOAT3, DU_POSITION, 0}}, false},                                    // third stream
      {{{0, 250, DT_FLOAT3, DU_POSITION, 0}}, false},                                  // beyond 255 bytes
      {{{0, 0, DT_FLOAT3, DU_POSITION, 0}, {0, 12, DT_FLOAT2, DU_POSITION, 0}}, false},  // one location twice
  };
  NullDevice null(4, 4);
  for (const Case& c : cases) {
    const int id = null.CreateVertexDeclaration(c.elements.data(), int(c.elements.size()));
    EXPECT_EQ(id != 0, c.ok) << c.elements.size();
    // A non-zero id must find its elements until it is destroyed and nothing afterwards. The
    // ASSERT comes first because the next line dereferences the returned pointer.
    if (id) {
      ASSERT_TRUE(null.GetVertexDeclaration(id));
      EXPECT_EQ(null.GetVertexDeclaration(id)->size(), c.elements.size());
      null.DestroyVertexDeclaration(id);
      EXPECT_FALSE(null.GetVertexDeclaration(id));
    }
  }
}

class GLStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // This has to run before the device is created, since SDL reads the variable when its video
    // starts. The last argument lets setenv replace "dummy"; a different driver chosen by the
    // caller is kept.
    if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    device = CreateOffscreenDevice(16, 16, error);
    // Skipping in SetUp keeps the test body from running, so tests can use device without a null
    // check.
    if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << "): GL tests skipped";
  }
  std::unique_ptr<IDevice> device;
};

// A full-screen quad of 16-bit positions (x 100) and a colour, drawn from an offset into its
// buffers.
TEST_F(GLStreamsTest, PackedQuadDrawsAndBadRangesDrawNothing) {
  // Dividing by 100 turns the corners at -100 and 100 into -1 and 1, the edges of clip space.
  // Locations 0 and 1 receive the declaration's position 0 and colour 0.
  const char* vs = "#version 330 core\n"
                   "layout(location = 0) in vec4 p;\nlayout(location = 1) in vec4 c;\nout vec4 colour;\n"
                   "void main() { gl_Position = vec4(p.xy / 100.0, 0.5, 1.0); colour = c; }\n";
  const char* fs = "#version 330 core\nin vec4 colour;\nout vec4 o;\nvoid main() { o = colour; }\n";
  std::vector<ProgramUniform> uniforms;
  std::string error;
  const int program = device->CreateProgram(vs, fs, uniforms, error);
  ASSERT_NE(program, 0) << error;
  const VertexElement elements[] = {{0, 0, DT_SHORT4, DU_POSITION, 0}, {0, 8, DT_D3DCOLOR, DU_COLOR, 0}};
  const int declaration = device->CreateVertexDeclaration(elements, 2);
  ASSERT_NE(declaration, 0);
  struct V {
    std::int16_t p[4];
    std::uint32_t argb;
  };
  // The stride is sizeof(V) and the declaration puts the colour at byte 8, so padding in V would
  // shift what the shader reads.
  static_assert(sizeof(V) == 12);
  const V quad[4] = {{{-100, -100, 0, 0}, 0xFF20C040}, {{100, -100, 0, 0}, 0xFF20C040},
                     {{100, 100, 0, 0}, 0xFF20C040}, {{-100, 100, 0, 0}, 0xFF20C040}};
  const std::uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
  // Both buffers end exactly where the good draw ends. Vertices fill bytes 24 to 72, so a fifth
  // would reach 84; indices fill bytes 4 to 16, so a third triangle would need 2 + 9 indices, or
  // 22 bytes.
  const int vb = device->CreateBuffer(24 + sizeof quad, false, false);
  const int ib = device->CreateBuffer(4 + sizeof indices, true, false);
  ASSERT_TRUE(device->WriteBuffer(vb, 24, quad, sizeof quad));
  ASSERT_TRUE(device->WriteBuffer(ib, 4, indices, sizeof indices));
  // With culling off the winding of the triangles does not matter, and with depth testing off the
  // depth buffer, which the colour clear below leaves alone, cannot reject them.
  device->SetState(ST_CULL, CULL_NONE);
  device->SetState(ST_ZENABLE, 0);

  StreamDraw d;
  d.program = program;
  d.declaration = declaration;
  d.vertexBuffer[0] = vb;
  d.vertexOffset[0] = 24;
  d.stride[0] = sizeof(V);
  d.indexBuffer = ib;
  // This counts indices, not bytes: 2 indices of 2 bytes skip the 4 bytes left free at the start
  // of the index buffer.
  d.startIndex = 2;
  d.primCount = 2;
  d.vertexCount = 4;
  struct Bad {
    const char* what;
    void (*spoil)(StreamDraw&);
  } bad[] = {
      {"index range beyond the buffer", [](StreamDraw& s) { s.primCount = 3; }},
      {"vertices beyond the buffer", [](StreamDraw& s) { s.vertexCount = 5; }},
      {"unknown declaration", [](StreamDraw& s) { s.declaration = 99; }},
      {"unknown program", [](StreamDraw& s) { s.program = 99; }},
      {"vertex buffer as indices", [](StreamDraw& s) { s.indexBuffer = s.vertexBuffer[0]; }},
      {"no stride", [](StreamDraw& s) { s.stride[0] = 0; }},
  };
  device->Clear(CLEAR_COLOR, 0xFF000000, 1);
  for (const Bad& b : bad) {
    // Every row spoils a fresh copy, so each refusal has a single cause and d stays good for the
    // real draw.
    StreamDraw s = d;
    b.spoil(s);
    EXPECT_FALSE(device->DrawStreams(s)) << b.what;
  }
  std::vector<std::uint8_t> bgra;
  int w = 0, h = 0;
  ASSERT_TRUE(device->ReadPixels(0, bgra, w, h));
  // Pixel (8, 8) of the 16-pixel-wide target, 4 bytes per pixel; byte 1 is green, which is 0 after
  // the clear and 0xC0 under the quad.
  EXPECT_EQ(bgra[4 * (8 * 16 + 8) + 1], 0) << "a refused draw drew";
  EXPECT_TRUE(device->DrawStreams(d));
  EXPECT_EQ(device->TakeError(), 0u);
  ASSERT_TRUE(device->ReadPixels(0, bgra, w, h));
  const std::uint8_t* px = &bgra[4 * (8 * 16 + 8)];
  EXPECT_EQ(px[2], 0x20);  // red
  EXPECT_EQ(px[1], 0xC0);  // green
  EXPECT_EQ(px[0], 0x40);  // blue
  device->DestroyVertexDeclaration(declaration);
  // The same draw that just succeeded must now fail, because its declaration id no longer names
  // anything.
  EXPECT_FALSE(device->DrawStreams(d));
}

}  // namespace
