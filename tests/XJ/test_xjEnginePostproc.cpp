// The post-processing chain on the null device: which render path is read, register targets and
// formats, stage order and bindings, the per-stage values, the limits of the file and the errors;
// and one chain drawn by OpenGL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/blkMemBlock.h"
#include "KOB/fs.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEnginePostproc.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjShader.h"
#include "support/Golden.h"
#include "support/MemFS.h"

using namespace XJ;
using Platform::Gfx::NullDevice;
namespace Gfx = Platform::Gfx;

namespace {

std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }

const char* const kEffect =
    "//! pass\n//! pass\n"
    "uniform vec4 params;\nuniform vec4 data;\nuniform sampler2D tex0;\nuniform sampler2D tex1;\n"
    "void main() {}\n";

class PostprocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    fs->Put("shaders/post.fx", kEffect);
    g_Lines.clear();
    saved = KOB::Debug::g_CatDebug.flags;
    KOB::Debug::g_CatDebug.flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    engine.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    KOB::Debug::g_CatDebug.flags = saved;
    KOB::FS::ClearRoot();
  }
  // An engine over a null device of 64 x 32 with the render path "path.xml".
  void Start(const std::string& path, const std::string& config = "") {
    engine.reset();
    if (!path.empty()) fs->Put("path.xml", path);
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<NullDevice>(w, h);
      null = d.get();
      return std::unique_ptr<Gfx::IDevice>(std::move(d));
    });
    VideoSettings video;
    video.width = 64;
    video.height = 32;
    const std::string text =
        "[RenderConfig]\nEnablePostprocess=1\nPostprocess=path.xml\nRenderPath=GPU_DX9\n" + config;
    KOB::RCPtr<KOB::IIni> ini;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
    engine = std::make_unique<Engine>();
    ASSERT_TRUE(engine->Init(video, ini.Get()));
    engine->SetCamera(&camera);
  }
  void Frame(std::int32_t time = 0) {
    engine->PrepareFrame(time);
    engine->RenderScene();
    engine->FinishFrame();
    engine->EndFrame();
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : null->GetLog()) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // Draws of the chain: strips drawn with an effect's program.
  int Quads() const {
    int n = 0;
    for (const auto& d : null->GetDraws())
      n += d.prim == Gfx::PRIM_TRIANGLESTRIP && d.program != 0;
    return n;
  }
  bool Logged(const std::string& text) const {
    for (auto& l : g_Lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  KOB::RCPtr<KOBTest::MemFS> fs;
  Camera camera;
  std::unique_ptr<Engine> engine;
  NullDevice* null = nullptr;
  KOB::s32 saved = 0;
};

const char* const kTwoStages =
    "<root><renderpath id='GPU_DX81'><stage id='0'/></renderpath>"
    "<renderpath id='GPU_DX9'><fx file='post.fx'/>"
    "<register id='half' size='0.5' format='r5g6b5'/>"
    "<register id='loud' size='0.25' format='A8R8G8B8'/>"
    "<register id='pic' texture='ui/none.dds'/>"
    "<stage id='2'><input idx='0' reg='half'/><input idx='1' reg='pic'/><output reg='#screen'/></stage>"
    "<stage id='1'><input idx='0' reg='#scene'/><output reg='half'/></stage>"
    "</renderpath></root>";

TEST_F(PostprocTest, RegistersStagesAndTheirOrder) {
  Start(kTwoStages);
  Frame(12500);
  const RenderPath& p = GetRenderPath();
  ASSERT_TRUE(p.loaded);
  ASSERT_EQ(p.registers.size(), 5u);
  ASSERT_EQ(p.stages.size(), 2u);
  RenderDevice& d = *engine->GetDevice();
  int w = 0, h = 0;
  d.GetRenderTargetSize(p.registers[1].target, w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  d.GetRenderTargetSize(p.registers[2].target, w, h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(d.GetRenderTargetFormat(p.registers[2].target), Gfx::FMT_R5G6B5);
  // Capital letters are no format: the back buffer's.
  EXPECT_EQ(d.GetRenderTargetFormat(p.registers[3].target), d.GetRenderTargetFormat(0));
  EXPECT_EQ(p.registers[4].kind, 1);
  EXPECT_TRUE(p.registers[4].texture);  // the error image stands in
  // The stage with id 1 runs first.
  EXPECT_EQ(p.stages[0].output, 2);
  EXPECT_EQ(p.stages[0].inputs[0], 1);
  EXPECT_EQ(p.stages[0].inputs[1], -1);
  EXPECT_EQ(p.stages[1].output, 0);
  EXPECT_EQ(p.stages[1].inputs[1], 4);

  EXPECT_EQ(Count("CopyTarget"), 1);
  EXPECT_EQ(Quads(), 2);
  float data[4];
  ASSERT_TRUE(p.effect->GetVector("data", data));
  EXPECT_FLOAT_EQ(data[0], 64);  // the last stage draws into the screen
  EXPECT_FLOAT_EQ(data[1], 32);
  EXPECT_FLOAT_EQ(data[2], 2.5f);
  EXPECT_EQ(p.effect->GetTextureSource("tex1").texture, p.registers[4].texture.Get());
  EXPECT_EQ(p.effect->GetTextureSource("tex0").target, p.registers[2].target);
  // The quad covers clip space exactly (pixel and texel centres meet without a shift) and draws
  // with the program of the stage's pass.
  const auto& last = null->GetDraws().back();
  const auto& quad = last.vertices;
  ASSERT_EQ(quad.size(), 4u);
  EXPECT_FLOAT_EQ(quad[0].x, -1);
  EXPECT_FLOAT_EQ(quad[0].y, 1);
  EXPECT_FLOAT_EQ(quad[3].x, 1);
  EXPECT_FLOAT_EQ(quad[3].y, -1);
  EXPECT_EQ(last.program, p.effect->programs[1]);
  EXPECT_EQ(null->GetProgram(), 0);
}

TEST_F(PostprocTest, WhatDisablesTheChain) {
  struct Case {
    const char* name;
    const char* path;  // empty: no file
    const char* config;
    bool loaded;
  } cases[] = {
      {"other card class", "<renderpath id='GPU_DX81'><fx file='post.fx'/><stage id='0'><output reg='#screen'/></stage></renderpath>", "", true},
      {"wireframe", kTwoStages, "Wireframe=1\n", false},
      {"switched off", kTwoStages, "EnablePostprocess=0\n", false},
      {"missing file", "", "", true},
  };
  for (const Case& c : cases) {
    engine.reset();
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    fs->Put("shaders/post.fx", kEffect);
    Start(c.path, c.config);
    Frame();
    Frame();
    EXPECT_EQ(GetRenderPath().loaded, c.loaded) << c.name;
    EXPECT_TRUE(GetRenderPath().stages.empty()) << c.name;
    EXPECT_EQ(Count("CopyTarget"), 0) << c.name;
    EXPECT_EQ(Quads(), 0) << c.name;
  }
}

TEST_F(PostprocTest, AMissingFileIsLoggedOnce) {
  Start("");
  Frame();
  RenderConfig::Get().ReloadPostprocess = true;
  Frame();
  int n = 0;
  for (auto& l : g_Lines) n += l.find("path.xml") != std::string::npos;
  EXPECT_EQ(n, 1);
}

TEST_F(PostprocTest, LimitsUnknownRegistersAndBrokenFiles) {
  std::string path = "<renderpath id='GPU_DX9'><fx file='post.fx'/><input idx='0' reg='#scene'/>";
  for (int i = 0; i < 12; ++i) path += "<register id='r" + std::to_string(i) + "' size='0.5'/>";
  for (int i = 0; i < 9; ++i) path += "<stage id='" + std::to_string(i) + "'><output reg='#screen'/></stage>";
  path += "<input idx='7' reg='#scene'/><input idx='-1' reg='#scene'/><input idx='3' reg='nope'/>";
  path += "</renderpath>";
  Start(path);
  Frame();
  const RenderPath& p = GetRenderPath();
  EXPECT_EQ(p.registers.size(), 10u);
  ASSERT_EQ(p.stages.size(), 8u);
  // The ninth stage was dropped, so its inputs went nowhere; the eighth keeps none.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p.stages[7].inputs[k], -1);
  EXPECT_EQ(Quads(), 2);  // the effect has two passes; further stages draw nothing

  // Broken in the middle: what was read before the error is used.
  Start("<renderpath id='GPU_DX9'><fx file='post.fx'/><stage id='0'><input idx='0' reg='nope'/>"
        "<output reg='#screen'/></stage><stage");
  Frame();
  EXPECT_TRUE(Logged("Error parsing xml file: path.xml"));
  EXPECT_TRUE(Logged("Unknown register nope in stage 0"));
  ASSERT_EQ(GetRenderPath().stages.size(), 1u);
  EXPECT_EQ(GetRenderPath().stages[0].inputs[0], -1);

  // Sizes that are not numbers, negative or huge make no target, and no undefined conversion.
  for (const char* size : {"nan", "-1", "1e30", "inf"}) {
    Start(std::string("<renderpath id='GPU_DX9'><fx file='post.fx'/><register id='r' size='") + size +
          "'/><stage id='0'><input idx='0' reg='r'/><output reg='#screen'/></stage></renderpath>");
    Frame();
    ASSERT_FALSE(GetRenderPath().registers.empty()) << size;
    EXPECT_EQ(GetRenderPath().registers.back().kind, 0) << size;
    EXPECT_EQ(GetRenderPath().registers.back().target, -1) << size;
  }
}

}  // namespace

namespace {

// Stage 0 turns the scene's colours over into a half-size target; stage 1 copies that target to
// the screen. Targets are read with v turned over as "inputFlip" says.
const char* const kInvertEffect =
    "//! pass cull=1 zenable=0 zwrite=0 blend=0\n"
    "//! pass cull=1 zenable=0 zwrite=0 blend=0\n"
    "//! sampler tex0 filter=linear address=clamp mip=0\n"
    "uniform vec4 params;\nuniform vec4 data;\nuniform vec4 inputFlip;\nuniform sampler2D tex0;\n"
    "#ifdef VERTEX\n"
    "layout(location = 0) in vec3 inPosition;\nlayout(location = 2) in vec2 inUV;\nout vec2 uv;\n"
    "void main() { gl_Position = vec4(inPosition, 1.0); uv = inUV; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec2 uv;\nout vec4 color;\n"
    "void main() {\n"
    "  vec4 c = texture(tex0, vec2(uv.x, inputFlip.x > 0.5 ? 1.0 - uv.y : uv.y));\n"
    "#if PASS == 0\n  color = vec4(1.0 - c.rgb, 1.0);\n#else\n  color = c;\n#endif\n"
    "}\n"
    "#endif\n";

const char* const kInvertPath =
    "<renderpath id='GPU_DX9'><fx file='invert.fx'/>"
    "<register id='half' size='0.5' format='a8r8g8b8'/>"
    "<stage id='0'><input idx='0' reg='#scene'/><output reg='half'/></stage>"
    "<stage id='1'><input idx='0' reg='half'/><output reg='#screen'/></stage>"
    "</renderpath>";

}  // namespace

// The chain on OpenGL: the scene copy and an intermediate target are sampled by the effect's own
// programs, upright.
TEST(PostprocGL, TargetsAreSampledByTheEffect) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  if (!Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  KOB::FS::SetRoot(fs.Get());
  fs->Put("shaders/invert.fx", kInvertEffect);
  fs->Put("path.xml", kInvertPath);
  Engine::SetOpenWindow(false);
  RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& err) {
    return Gfx::CreateOffscreenDevice(w, h, err);
  });
  VideoSettings video;
  video.width = 32;
  video.height = 16;
  const std::string text = "[RenderConfig]\nEnablePostprocess=1\nPostprocess=path.xml\nRenderPath=GPU_DX9\n";
  KOB::RCPtr<KOB::IIni> ini;
  KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
  Camera camera;
  KOBTest::Picture picture;
  {
    Engine engine;
    ASSERT_TRUE(engine.Init(video, ini.Get()));
    engine.SetCamera(&camera);
    engine.PrepareFrame(0);
    RenderDevice& dev = *engine.GetDevice();
    for (int t = 0; t < 3; ++t) dev.SetTransform(Gfx::Transform(t), Matrix::Identity());
    dev.SetRenderState(Gfx::ST_CULL, Gfx::CULL_NONE);
    // Clip space: red over the top half, blue over the bottom half.
    const Gfx::Vertex top[4] = {{-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000},
                                {-1, 0, 0.5f, 0xFFFF0000}, {1, 0, 0.5f, 0xFFFF0000}};
    const Gfx::Vertex bottom[4] = {{-1, 0, 0.5f, 0xFF0000FF}, {1, 0, 0.5f, 0xFF0000FF},
                                   {-1, -1, 0.5f, 0xFF0000FF}, {1, -1, 0.5f, 0xFF0000FF}};
    dev.Draw(Gfx::PRIM_TRIANGLESTRIP, 2, top);
    dev.Draw(Gfx::PRIM_TRIANGLESTRIP, 2, bottom);
    engine.RenderScene();
    engine.FinishFrame();
    EXPECT_EQ(dev.GetGfx()->TakeError(), 0u);
    Image img;
    ASSERT_TRUE(dev.ReadRenderTarget(0, img));
    picture = {img.width, img.height, img.bgra};
    engine.EndFrame();
  }
  RenderDevice::SetDeviceFactory(nullptr);
  Engine::SetOpenWindow(true);
  KOB::FS::ClearRoot();
  // Red turned over is cyan, blue is yellow; the top stays on top.
  EXPECT_EQ(picture.At(2, 2) & 0xFFFFFF, 0x00FFFFu);
  EXPECT_EQ(picture.At(29, 13) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_TRUE(KOBTest::MatchesGolden("postprocess-invert-32x16.png", picture, 8, 0.02));
}
