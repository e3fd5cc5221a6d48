// Effect parameter uploads on the null device: globals, per-draw values, material maps and the
// diffuse override modes, instance arrays and skeletons, as the open pass's program receives them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DdsFile.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "XJ/xjEngine.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTexture.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// Arrays of 8 hold one element per instance, and the 12 Skeleton rows make four bones of three
// rows. Projection and FogEnd are left out on purpose: the tests use them to see that an
// undeclared global reaches no program.
const char* const kEffect =
    "//! InstancesSupported 8\n"
    "//! sampler DiffuseMap filter=point address=clamp mip=0\n"
    "uniform mat4 View;\nuniform mat4 WorldViewProjection[8];\nuniform float FogStart;\n"
    "uniform float UniformScale;\nuniform vec4 SunColor;\nuniform vec4 SunDirModel[8];\n"
    "uniform vec4 ColorModifier[8];\nuniform float Opacity[8];\nuniform vec4 Skeleton[12];\n"
    "uniform sampler2D DiffuseMap;\nuniform vec4 DiffuseRemap;\nuniform sampler2D AOMap;\n"
    "void main() {}\n";

// Builds a 1 x 1 texture. The pixels are the same for every name, so the tests tell textures apart
// by pointer and not by colour.
KOB::RCPtr<Texture> MakeTexture(const char* name) {
  KOB::RCPtr<Texture> t(new Texture);
  TexData d;
  d.width = d.height = d.levels = 1;
  d.images.push_back(ImageLevel{1, 1, {1, 2, 3, 255}});
  KOB::RCPtr<TexImage> image(new TexImage(d));
  t->Set(name, image.Get());
  return t;
}

// Loads the effect above from a memory file system onto a null device, which records uniforms,
// units and states for the tests to read back. The members are destroyed in reverse order, so the
// device, declared first, outlives the shader, the cache and the textures.
class ParamsTest : public ::testing::Test {
 protected:
  // The order matters: the file and the root must be in place, and the context must carry the
  // device, before the cache is asked for the effect.
  void SetUp() override {
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    fs->Put("shaders/P.fx", kEffect);
    ShaderContext c;
    c.device = &device;
    c.globals = &globals;
    white = MakeTexture("white");
    red = MakeTexture("red");
    green = MakeTexture("green");
    // The index is the position the override modes pick from: 0 white, 1 red, 2 green.
    c.overrideMaps[0] = white.Get();
    c.overrideMaps[1] = red.Get();
    c.overrideMaps[2] = green.Get();
    SetShaderContext(c);
    shader = cache.GetShader("P.fx");
    // A fatal failure here makes the test framework skip the test body, so the tests can use the
    // shader without checking it.
    ASSERT_TRUE(shader);
  }
  void TearDown() override {
    // Device copies go while the device still exists. The configuration, the context and the file
    // root are shared by the whole process, so they are put back or the next test would see this
    // one's values and pointers to dead members.
    ReleaseDeviceTextures(&device);
    RenderConfig::Get().DisableDiffuseMaps = false;
    SetShaderContext(ShaderContext());
    KOB::FS::ClearRoot();
  }
  // Opens pass 0 and commits: what the program then holds.
  const std::vector<float>* Upload(const char* name) {
    shader->BeginShader();
    shader->BeginPass(0);
    shader->CommitChanges();
    // The program is read while the pass is open. The result is null when that program was never
    // sent a value under the name, which the tests use to prove that something was skipped.
    const int program = shader->GetCurrentProgram();
    shader->EndPass();
    shader->EndShader();
    return device.GetUniform(program, name);
  }
  Gfx::NullDevice device{16, 16};
  KOB::RCPtr<KOBTest::MemFS> fs;
  ShaderGlobals globals;
  KOB::RCPtr<Texture> white, red, green;
  ShaderCache cache;
  KOB::RCPtr<Shader> shader;
};

TEST_F(ParamsTest, GlobalsOnlyWhereDeclared) {
  Matrix view = Matrix::Identity();
  view.m[3][0] = 5;
  globals.SetMatrix(ShaderGlobals::View, view);
  globals.SetFloat(ShaderGlobals::FogStart, 12);
  globals.SetVector(ShaderGlobals::SunColor, {0.5f, 0.25f, 0, 1});
  shader->SetGlobalParams();
  const std::vector<float>* v = Upload("View");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 16u);
  // Matrices are sent in memory order, so row 3, column 0 is float 3 * 4 + 0 = 12.
  EXPECT_EQ((*v)[12], 5.0f);
  EXPECT_EQ((*Upload("FogStart"))[0], 12.0f);
  EXPECT_EQ((*Upload("SunColor"))[1], 0.25f);
  EXPECT_EQ(Upload("Projection"), nullptr);
  EXPECT_EQ(Upload("FogEnd"), nullptr);
  // A value of another kind than the effect declares is not kept.
  shader->SetVector("FogStart", view.m[0]);
  // FogStart is declared as a float. Had the four floats of the vector been accepted, the size
  // would be 4.
  EXPECT_EQ(Upload("FogStart")->size(), 1u);
}

TEST_F(ParamsTest, ObjectValuesAndInstanceParameters) {
  // The parameters point at the fields of this object, so it has to stay alive until
  // SetObjectParams has read them.
  struct Obj {
    float colour[4] = {1, 0.5f, 0.25f, 1};
    float opacity = 0.75f;
    InstanceShaderParam params[3];
  } o;
  o.params[0].name = KOB::Atom("ColorModifier");
  // A slot packs the value's kind into the top byte and the index in the shader's parameter table
  // into the lower 24 bits. The shift binds tighter than the bitwise or, so no brackets are
  // needed.
  o.params[0].slot = InstanceShaderParam::kVector << 24 | std::uint32_t(shader->GetInstanceParamIndex("ColorModifier", PK_VECTOR));
  o.params[0].value = o.colour;
  o.params[1].name = KOB::Atom("Opacity");
  o.params[1].slot = InstanceShaderParam::kFloat << 24 | InstanceShaderParam::kUnresolved;  // absent: skipped
  o.params[1].value = &o.opacity;
  // The name is one the effect declares, yet the entry is still skipped: the slot decides, not the
  // name.
  o.params[2].name = KOB::Atom("Opacity");
  o.params[2].slot = InstanceShaderParam::kFloat << 24 | 77;  // beyond the table: skipped
  o.params[2].value = &o.opacity;
  Matrix world = Matrix::Identity();
  world.m[3][1] = 3;
  shader->SetObjectParams(world, 2.0f, nullptr, o.params, 3, 0);
  EXPECT_EQ((*Upload("UniformScale"))[0], 2.0f);
  EXPECT_EQ((*Upload("ColorModifier"))[2], 0.25f);
  // Both Opacity entries were skipped, so the uniform was not sent at all, rather than sent as 0
  // or 0.75.
  EXPECT_EQ(Upload("Opacity"), nullptr);
  // WorldViewProjection with identity view and projection is the world matrix.
  EXPECT_EQ((*Upload("WorldViewProjection"))[13], 3.0f);
}

TEST_F(ParamsTest, DiffuseOverrideModes) {
  KOB::RCPtr<Material> m(new Material);
  KOB::RCPtr<Texture> own = MakeTexture("own");
  m->diffuseMap = own;
  // The last two columns are the maps expected after SetObjectParams and after SetMaterialParams.
  // They differ for mode 2 on GPU_DX9, where the object call keeps the material's own map and the
  // material call puts in red; on GPU_DX81 both give red. Mode 4 | 3 = 7 picks the same map as
  // mode 3, so the extra bit does not disturb the choice.
  struct Case {
    int mode;
    bool disable;
    const char* renderPath;
    const Texture* object;
    const Texture* material;
  } cases[] = {
      {0, false, "GPU_DX9", own.Get(), own.Get()},
      {1, false, "GPU_DX9", white.Get(), white.Get()},
      {2, false, "GPU_DX9", own.Get(), red.Get()},
      {2, false, "GPU_DX81", red.Get(), red.Get()},
      {3, false, "GPU_DX9", green.Get(), green.Get()},
      {4 | 3, false, "GPU_DX9", green.Get(), green.Get()},
      {0, true, "GPU_DX9", white.Get(), white.Get()},
  };
  const Matrix world = Matrix::Identity();
  for (const Case& c : cases) {
    // The switch and the render path are read when parameters are set, so both must be in place
    // before the two calls below.
    RenderConfig::Get().DisableDiffuseMaps = c.disable;
    GetShaderContext().renderPath = c.renderPath;
    // One shader serves all the cases, so this call has to replace what the last case left. After
    // mode 1 left white, mode 2 must bring the material's own map back.
    shader->SetObjectParams(world, 1, m.Get(), nullptr, 0, c.mode);
    EXPECT_EQ(shader->GetTextureSource("DiffuseMap").texture, c.object) << c.mode << " " << c.renderPath;
    shader->SetMaterialParams(m.Get(), c.mode);
    EXPECT_EQ(shader->GetTextureSource("DiffuseMap").texture, c.material) << c.mode << " " << c.renderPath;
  }
  // The map reaches the sampler's unit as a device texture.
  Upload("DiffuseMap");
  // The last case left the white map as the source. Unit texture 0 would mean that nothing was
  // bound.
  EXPECT_NE(device.GetUnitTexture(shader->GetTextureUnit("DiffuseMap")), 0);
  // With the header's sampler states; a sampler the header does not name keeps the texture's.
  const Gfx::SamplerStates* states = device.GetUnitSampler(shader->GetTextureUnit("DiffuseMap"));
  ASSERT_NE(states, nullptr);
  // These flags answer to the header line of the effect: point filter, clamp addressing, mip=0.
  EXPECT_EQ(*states, (Gfx::SamplerStates{false, true, false}));
  Shader::TextureSource ao;
  ao.texture = white.Get();
  shader->SetTextureSource("AOMap", ao);
  // Puts foreign states on the unit first. Otherwise the null below could just mean that nobody
  // had touched it, not that the commit cleared it.
  device.SetUnitSampler(shader->GetTextureUnit("AOMap"), states);
  Upload("AOMap");
  EXPECT_EQ(device.GetUnitSampler(shader->GetTextureUnit("AOMap")), nullptr);
  // Two-sided materials turn culling off.
  m->twoSided = 1;
  // Culling is switched on beforehand, so CULL_NONE can only come from the material call.
  device.SetState(Gfx::ST_CULL, Gfx::CULL_CCW);
  shader->SetMaterialParams(m.Get(), 0);
  EXPECT_EQ(device.GetState(Gfx::ST_CULL), Gfx::u32(Gfx::CULL_NONE));
}

TEST_F(ParamsTest, InstancesGatherAtMostEightAndCommitEmpties) {
  float colour[4] = {0, 0, 1, 1};
  InstanceShaderParam p;
  p.name = KOB::Atom("ColorModifier");
  p.slot = InstanceShaderParam::kVector << 24 | std::uint32_t(shader->GetInstanceParamIndex("ColorModifier", PK_VECTOR));
  p.value = colour;
  // Nine instances go in, numbered 0 to 8, and the effect takes eight. The ninth must be dropped
  // and must not overwrite slot 7.
  for (int i = 0; i < 9; ++i) {
    Matrix world = Matrix::Identity();
    world.m[3][0] = float(i);
    // The same buffer is reused for each instance, so AddInstance has to copy the value. Slot 7
    // still reads 7 further down, although the buffer ends at 8.
    colour[0] = float(i);
    shader->AddInstance(world, 1, &p, 1);
  }
  EXPECT_EQ(shader->GetInstanceCount(), 8);
  shader->CommitInstances();
  EXPECT_EQ(shader->GetInstanceCount(), 0);
  const std::vector<float>* m = Upload("WorldViewProjection");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 8u * 16u);
  // Instance 7 starts at float 7 * 16 = 112, and its x translation is 12 floats further on.
  EXPECT_EQ((*m)[7 * 16 + 12], 7.0f);
  const std::vector<float>* c = Upload("ColorModifier");
  ASSERT_EQ(c->size(), 8u * 4u);
  EXPECT_EQ((*c)[7 * 4], 7.0f);
  // No parameter names SunDirModel. It is worked out per instance from the globals and the world
  // matrix, and fills all eight elements.
  EXPECT_EQ(Upload("SunDirModel")->size(), 8u * 4u);
}

TEST_F(ParamsTest, SkeletonRows) {
  Vec4 rows[6];
  for (int i = 0; i < 6; ++i) rows[i] = {float(i), 0, 0, 1};
  // Two bones of three rows are six vectors, or 24 floats, although the array has room for 12
  // rows. Float 20 is the x of row 5.
  shader->SetSkeleton(rows, 2);
  const std::vector<float>* s = Upload("Skeleton");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->size(), 24u);
  EXPECT_EQ((*s)[20], 5.0f);
  shader->SetSkeleton(nullptr, 3);  // nothing to send
  // The earlier upload stays as it was. Three bones would have made 36 floats.
  EXPECT_EQ(Upload("Skeleton")->size(), 24u);
}

}  // namespace

namespace {

// The sample effects take every kind of upload on OpenGL without an error from the driver.
TEST(ParamsGL, SampleEffectsTakeTheirUploads) {
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(16, 16, error);
  // A machine without a usable driver skips the test and does not fail it.
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  KOB::RCPtr<KOB::IFileSystem> root;
  const std::string data = std::string(ZUN_TEST_DATA) + "/../../data";
  KOB::CreateNativeFS(root, data.c_str());
  KOB::FS::SetRoot(root);
  ShaderGlobals globals;
  ShaderContext c;
  c.device = device.get();
  c.globals = &globals;
  c.shadowKind = 1;
  SetShaderContext(c);
  {
    // The inner scope ends the cache, the material and its texture before the device textures are
    // released and the context is cleared.
    ShaderCache cache;
    KOB::RCPtr<Material> m(new Material);
    m->diffuseMap = MakeTexture("own");
    // Four bones of three rows, matching the count given to SetSkeleton.
    Vec4 rows[3 * 4];
    for (Vec4& r : rows) r = {1, 0, 0, 0};
    for (const char* name : {"Static.fx|DIFFUSEMAP", "Skinned.fx|DIFFUSEMAP", "Sprite.fx"}) {
      KOB::RCPtr<Shader> s = cache.GetShader(name);
      ASSERT_TRUE(s) << name;
      // Drains errors left from loading the effect, so the check at the end of the loop sees those
      // of the uploads and passes alone.
      device->TakeError();
      s->BeginShader();
      s->SetGlobalParams();
      s->SetObjectParams(Matrix::Identity(), 1, m.Get(), nullptr, 0, 0);
      s->SetSkeleton(rows, 4);
      s->AddInstance(Matrix::Identity(), 1, nullptr, 0);
      s->AddInstance(Matrix::Identity(), 2, nullptr, 0);
      s->CommitInstances();
      // The values are committed again in each pass, so every pass's program is tried against the
      // driver.
      for (int p = 0; p < s->passCount; ++p) {
        s->BeginPass(p);
        s->CommitChanges();
        s->EndPass();
      }
      s->EndShader();
      EXPECT_EQ(device->TakeError(), 0u) << name;
    }
  }
  ReleaseDeviceTextures(device.get());
  SetShaderContext(ShaderContext());
  KOB::FS::ClearRoot();
}

}  // namespace

// The engine hands the effects its system maps: the three override diffuse maps and the
// specular environment map, which a declared SpecEnvmap receives as a cube map on its unit.
TEST(SystemMaps, TheEngineHandsThemToTheEffects) {
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  KOB::FS::SetRoot(fs.Get());
  // Pixels are in B, G, R, A order, so the red image is 0, 0, 255, 255.
  fs->Put("ui/system/white.dds", XJTest::DdsFile(1, 1, {255, 255, 255, 255}));
  fs->Put("ui/system/red.dds", XJTest::DdsFile(1, 1, {0, 0, 255, 255}));
  fs->Put("ui/system/green.dds", XJTest::DdsFile(1, 1, {0, 255, 0, 255}));
  fs->Put("ui/system/specular.cube.dds", XJTest::DdsFile(2, 2, std::vector<std::uint8_t>(16, 200), true));
  fs->Put("shaders/E.fx", "uniform samplerCube SpecEnvmap;\nvoid main() {}\n");
  Gfx::NullDevice* null = nullptr;
  Engine::SetOpenWindow(false);
  // The engine owns the device, so the factory leaves a plain pointer for the test to inspect it
  // with. That pointer is good only as long as the engine keeps the device.
  RenderDevice::SetDeviceFactory([&null](int w, int h, std::uint32_t, std::string&) {
    auto d = std::make_unique<Gfx::NullDevice>(w, h);
    null = d.get();
    return std::unique_ptr<Gfx::IDevice>(std::move(d));
  });
  {
    Engine engine;
    VideoSettings video;
    ASSERT_TRUE(engine.Init(video, nullptr));
    const ShaderContext& c = GetShaderContext();
    const char* const names[3] = {"ui/system/white.dds", "ui/system/red.dds", "ui/system/green.dds"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(c.overrideMaps[i]) << i;
      EXPECT_EQ(c.overrideMaps[i]->name, names[i]);
    }
    ASSERT_TRUE(c.specularEnvMap);
    EXPECT_EQ(c.specularEnvMap->width, -1);  // a cube map
    KOB::RCPtr<Shader> fx = engine.GetShaderCache()->GetShader("E.fx");
    ASSERT_TRUE(fx);
    fx->SetGlobalParams();
    // SetGlobalParams alone must supply the map, because the effect declares it and no material is
    // involved.
    EXPECT_EQ(fx->GetTextureSource("SpecEnvmap").texture, c.specularEnvMap);
    fx->BeginShader();
    fx->BeginPass(0);
    fx->CommitChanges();
    const int id = null->GetUnitTexture(fx->GetTextureUnit("SpecEnvmap"));
    Gfx::TextureDesc desc;
    ASSERT_TRUE(null->GetTextureDesc(id, desc));
    EXPECT_TRUE(desc.cube);
    fx->EndPass();
    fx->EndShader();
    // The local reference goes before the engine shuts down, so it cannot keep the effect alive
    // past the engine's device.
    fx = nullptr;
    engine.Done();
    EXPECT_FALSE(GetShaderContext().specularEnvMap);
  }
  // The factory holds a reference to a local variable of this test, so it must not stay installed
  // after the return.
  RenderDevice::SetDeviceFactory(nullptr);
  Engine::SetOpenWindow(true);
  KOB::FS::ClearRoot();
}
