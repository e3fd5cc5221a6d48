// Effects: header parsing, variant names and defines, includes, the cache's loading rules and
// reloads on the null device, and every sample effect variant compiled by OpenGL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "support/MemFS.h"
#include "XJ/xjShader.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// Log lines caught during the current test. They live at file scope because the echo hook is a
// plain function with nowhere to carry a fixture pointer.
std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }

// Include text with at least one parameter of several kinds. Its declaration order fixes the
// texture units: DiffuseMap gets 0 and NormalMap 1.
const char* const kBody =
    "uniform mat4 WorldViewProjection;\n"
    "uniform float FogStart;\n"
    "uniform vec4 SunDirModel;\n"
    "uniform sampler2D DiffuseMap;\n"
    "uniform sampler2D NormalMap;\n"
    "uniform vec4 Skeleton[12];\n"
    "uniform int FogEnd;\n";  // a known name with the wrong kind

class ShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    ShaderContext c;
    c.device = &device;
    c.shadowKind = 1;
    SetShaderContext(c);
    g_Lines.clear();
    // The channel flags are global, so the old value is kept for TearDown and one bit is added for
    // the length of the test.
    saved = g_CatShader.flags;
    g_CatShader.flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    g_CatShader.flags = saved;
    SetShaderContext(ShaderContext());
    KOB::FS::ClearRoot();
  }
  // Looks for the text within one captured entry at a time. Messages with a line break inside are
  // found because such a message arrives as a single entry.
  bool Logged(const std::string& text) {
    for (auto& l : g_Lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  Gfx::NullDevice device{16, 16};
  KOB::RCPtr<KOBTest::MemFS> fs;
  KOB::s32 saved = 0;
};

}  // namespace

TEST(EffectHeader, Lines) {
  EffectHeader h = ParseEffectHeader(
      "//! pass cull=1 blend=1 srcblend=5\n"
      "//! pass zwrite=0\n"
      "//! sampler DiffuseMap filter=point address=clamp mip=0\n"
      "//! InstancesSupported 12\n"
      "//! ShadowmapShader \"Static.fx\"\n"
      "//! FallbackShader \"Basic.fx\"\n"
      "// ordinary comment: the header has ended\n"
      "//! pass cull=3\n");
  // Two passes, not three: the ordinary comment closes the header, so the later pass line is never
  // read.
  ASSERT_EQ(h.passes.size(), 2u);
  // Settings keep the order in which they were written, so index 2 is srcblend.
  EXPECT_EQ(h.passes[0].size(), 3u);
  EXPECT_EQ(h.passes[0][2].first, Gfx::ST_SRCBLEND);
  EXPECT_EQ(h.passes[0][2].second, 5u);
  ASSERT_EQ(h.samplers.size(), 1u);
  EXPECT_FALSE(h.samplers[0].linear);
  EXPECT_TRUE(h.samplers[0].clamp);
  EXPECT_EQ(h.instancesSupported, 8);  // clamped
  EXPECT_EQ(h.shadowmapShader, "Static.fx");
  EXPECT_EQ(h.fallbackShader, "Basic.fx");
  // The instance count is clamped at both ends: 12 became 8 above, and -3 becomes 0.
  EXPECT_EQ(ParseEffectHeader("//! InstancesSupported -3\n").instancesSupported, 0);
  // Without any pass line a header still describes one pass, so a plain source can be drawn.
  EXPECT_EQ(ParseEffectHeader("void main() {}\n").passes.size(), 1u);

  // One malformed line each: bad or missing values, unknown keys, trailing characters, an unquoted
  // name, and a number too large for 32 bits.
  const char* bad[] = {
      "//! pass cull=x\n", "//! pass nothing=1\n", "//! pass cull\n", "//! sampler\n",
      "//! sampler A filter=cubic\n", "//! InstancesSupported\n", "//! InstancesSupported 3x\n",
      "//! ShadowmapShader Static.fx\n", "//! Colour red\n", "//! pass cull=99999999999\n",
  };
  for (const char* text : bad) EXPECT_THROW(ParseEffectHeader(text), ExBadEffect) << text;
}

TEST(EffectHeader, VariantNamesAndDefines) {
  // Names split at each bar, with empty parts skipped. Then comes the define for the shadow kind
  // (0 SHADOWPROJ, 1 SHADOWNV, 2 SHADOWFP, none for -1) and last the one for the render path. The
  // order counts because whole vectors are compared. Skybox.fx gets no shadow define even with
  // kind 1.
  struct Case {
    const char* name;
    int shadow;
    const char* path;
    std::vector<std::string> defines;
  } cases[] = {
      {"shaders/Static.fx|DIFFUSEMAP||SHADOW", 0, "GPU_DX9", {"DIFFUSEMAP", "SHADOW", "SHADOWPROJ", "GPU_HIGH"}},
      {"shaders/Static.fx|A", 1, "GPU_DX81", {"A", "SHADOWNV", "GPU_MID"}},
      {"shaders/Static.fx|A|", 2, "GPU_DX7", {"A", "SHADOWFP", "GPU_LOW"}},
      {"shaders/Skybox.fx", 1, "GPU_DX9", {"GPU_HIGH"}},
      {"shaders/Static.fx|A", -1, "GPU_DX9", {"A", "GPU_HIGH"}},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildShaderDefines(c.name, c.shadow, c.path), c.defines) << c.name;
  // The lookup ignores case, and a name it does not know comes back unchanged.
  EXPECT_EQ(MapOldShaderName("shaders/staticdiffuseao.fx"), "shaders/Static.fx|DIFFUSEMAP|AO");
  EXPECT_EQ(MapOldShaderName("shaders/SkinnedDiffuse.fx"), "shaders/Skinned.fx|BONES2|DIFFUSEMAP|SHADOW");
  EXPECT_EQ(MapOldShaderName("shaders/Other.fx"), "shaders/Other.fx");
}

TEST_F(ShaderTest, ParametersAndInstanceIndices) {
  fs->Put("shaders/inc.fxh", kBody);
  // The header line has to come before the include to be read as header. The include name has no
  // folder and is found under shaders/.
  fs->Put("shaders/A.fx", "//! InstancesSupported 4\n#include \"inc.fxh\"\nvoid main() {}\n");
  ShaderCache cache;
  KOB::RCPtr<Shader> s = cache.GetShader("A.fx");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "shaders/A.fx");
  EXPECT_EQ(s->instanceCount, 4);
  EXPECT_EQ(s->passCount, 1);
  EXPECT_TRUE(s->HasParam("WorldViewProjection", PK_MATRIX));
  EXPECT_FALSE(s->HasParam("WorldViewProjection", PK_VECTOR));
  // Every known name owns a fixed bit in the mask of its kind. The masks are compared exactly, so
  // an extra bit fails too: Skeleton is a vec4 array yet adds none to vectorMask.
  EXPECT_EQ(s->matrixMask, 1u << 7);
  EXPECT_EQ(s->floatMask, 1u << 2);  // FogEnd is an int: absent
  EXPECT_EQ(s->vectorMask, 1u << 11);
  EXPECT_EQ(s->mapMask, 0x3u);
  // Twelve vec4 entries make four bones, three vectors per bone.
  EXPECT_EQ(s->boneCount, 4);
  EXPECT_EQ(s->GetTextureUnit("NormalMap"), 1);
  // Keyed by name and kind: asking again with another kind gets its own answer.
  EXPECT_EQ(s->GetInstanceParamIndex("FogStart", PK_FLOAT), 0);
  EXPECT_EQ(s->GetInstanceParamIndex("FogStart", PK_VECTOR), -1);
  // Indices are handed out on the first successful request. FogStart took 0 and the failed vector
  // request used none up, so this one gets 1, and asking for FogStart again returns its 0.
  EXPECT_EQ(s->GetInstanceParamIndex("SunDirModel", PK_VECTOR), 1);
  EXPECT_EQ(s->GetInstanceParamIndex("FogStart", PK_FLOAT), 0);
  // The sampler exists, as the unit check above shows, but textures get no instance index.
  EXPECT_EQ(s->GetInstanceParamIndex("DiffuseMap", PK_TEXTURE), -1);
  // Old names keep their key but load their variant.
  fs->Put("shaders/Static.fx", "void main() {}\n");
  KOB::RCPtr<Shader> old = cache.GetShader("StaticDiffuseAO.fx");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->name, "shaders/Static.fx|DIFFUSEMAP|AO");
  // The second shader this cache loaded, after A.fx with 0.
  EXPECT_EQ(old->binIndex, 1);
  // A second request under the old name must find the same object, not load another.
  EXPECT_EQ(cache.GetShader("StaticDiffuseAO.fx").Get(), old.Get());
}

TEST_F(ShaderTest, ShadowmapVariantsLinkOnce) {
  // The effect names itself as its shadow-map shader, which would load without end if the
  // variant's own link were followed.
  fs->Put("shaders/S.fx", "//! ShadowmapShader \"S.fx\"\nvoid main() {}\n");
  ShaderCache cache;
  KOB::RCPtr<Shader> s = cache.GetShader("S.fx|DIFFUSEMAP");
  ASSERT_TRUE(s && s->shadowmapShader);
  // The variant keeps the defines of its parent and adds RT_SHADOWMAP, so the shadow pass is built
  // with the same features.
  EXPECT_EQ(s->shadowmapShaderName, "S.fx|DIFFUSEMAP|RT_SHADOWMAP");
  KOB::RCPtr<Shader> v;
  ASSERT_TRUE(s->GetShadowmapShader(v));
  EXPECT_TRUE(v->isShadowmapShader);
  EXPECT_FALSE(v->shadowmapShader);
  EXPECT_TRUE(Logged("Shadowmap shader 'shaders/S.fx|DIFFUSEMAP|RT_SHADOWMAP' referenced another shadowmap shader 'S.fx'!"));
  EXPECT_EQ(cache.GetCount(), 2u);
}

TEST_F(ShaderTest, CriticalErrorsAndReloads) {
  ShaderCache cache;
  // Every case must throw ExCritical with this text somewhere in its message. The Broken and
  // BadHeader cases show that compile and header errors surface as the same exception type.
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"NoExtension", "Missing shader extension (.fx)"},
      {"A.hlsl|X", "Unknown shader extension '.hlsl'"},
      {"Missing.fx", "ShaderCache::LoadObject: file not found 'shaders/Missing.fx'!"},
      {"Broken.fx", "Cannot compile effect:\nshaders/Broken.fx"},
      {"BadHeader.fx", "header line 1: unknown key"},
      {"BadInclude.fx", "cannot open include 'shaders/none.fxh'"},
  };
  fs->Put("shaders/Broken.fx", "#error broken\n");
  fs->Put("shaders/BadHeader.fx", "//! Colour red\n");
  fs->Put("shaders/BadInclude.fx", "#include \"none.fxh\"\n");
  for (const Case& c : cases) {
    try {
      cache.GetShader(c.name);
      ADD_FAILURE() << c.name;
    } catch (const KOB::ExCritical& e) {
      EXPECT_NE(e.GetMessage().find(c.message), std::string::npos) << e.GetMessage();
    }
  }
  // A failed load leaves no entry behind, so a later request would not be answered with a
  // half-built shader.
  EXPECT_EQ(cache.GetCount(), 0u);
  // A source over 64 KiB.
  fs->Put("shaders/Big.fx", std::string(65537, ' '));
  // The source is 65537 bytes, one more than 64 * 1024.
  EXPECT_THROW(cache.GetShader("Big.fx"), KOB::ExCritical);

  // A reload that does not compile keeps the working effect; one that compiles swaps it.
  fs->Put("shaders/R.fx", "uniform float Time;\n");
  KOB::RCPtr<Shader> r = cache.GetShader("R.fx");
  ASSERT_TRUE(r);
  // Remembered to tell a kept program from a replaced one.
  const int program = r->programs.at(0);
  fs->Put("shaders/R.fx", "#error half-edited\n");
  // Unlike a first load, a failed reload does not throw: it is logged, and the program and
  // parameter table stay as they were.
  cache.ReloadAll();
  EXPECT_EQ(r->programs.at(0), program);
  EXPECT_TRUE(r->HasParam("Time", PK_FLOAT));
  EXPECT_TRUE(Logged("Cannot compile effect:\nshaders/R.fx"));
  fs->Put("shaders/R.fx", "//! pass\n//! pass\nuniform vec4 SunColor;\n");
  cache.ReloadAll();
  EXPECT_NE(r->programs.at(0), program);
  EXPECT_EQ(r->passCount, 2);
  EXPECT_FALSE(r->HasParam("Time", PK_FLOAT));
  EXPECT_EQ(r->vectorMask, 1u << 1);
  // The new source has two passes and so two programs. A total of 2 means the old program was
  // released in the swap.
  EXPECT_EQ(device.GetProgramCount(), 2);

  // A fallback named in the header stands in for a failed compile.
  fs->Put("shaders/F.fx", "//! FallbackShader \"Basic.fx\"\n#error no\n");
  fs->Put("shaders/Basic.fx", "uniform float Time;\n");
  KOB::RCPtr<Shader> f = cache.GetShader("F.fx");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->HasParam("Time", PK_FLOAT));
}

// Every variant the sample data names compiles on OpenGL.
TEST(SampleEffects, EveryVariantCompiles) {
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(16, 16, error);
  // A machine without a suitable context skips the test instead of failing it.
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  KOB::RCPtr<KOB::IFileSystem> root;
  const std::string data = std::string(ZUN_TEST_DATA) + "/../../data";
  KOB::CreateNativeFS(root, data.c_str());
  KOB::FS::SetRoot(root);
  const char* variants[] = {
      "Static.fx", "Static.fx|DIFFUSEMAP", "StaticDiffuseShadowed.fx", "StaticDiffuseAO.fx",
      "StaticDiffuseShadowedAO.fx", "SkinnedDiffuse.fx", "Skinned.fx", "VertexAnimDiffuse.fx",
      "VertexAnim.fx", "Skybox.fx", "Sprite.fx", "Basic.fx", "UI.fx", "terrain.fx",
  };
  // Three paths, four shadow kinds and fourteen names give 168 loads, because the defines depend
  // on all three.
  for (const char* path : {"GPU_DX7", "GPU_DX81", "GPU_DX9"})
    for (int shadow = -1; shadow < 3; ++shadow) {
      ShaderContext c;
      c.device = device.get();
      c.shadowKind = shadow;
      c.renderPath = path;
      SetShaderContext(c);
      // A fresh cache for each combination: one kept from the previous round would return shaders
      // built with the old defines.
      ShaderCache cache;
      for (const char* v : variants) {
        try {
          KOB::RCPtr<Shader> s = cache.GetShader(v);
          ASSERT_TRUE(s) << v;
          EXPECT_FALSE(s->programs.empty()) << v;
          // When a header names a shadow-map variant, that variant must have loaded and been
          // linked as well.
          if (s->shadowmapShaderName.size()) {
            EXPECT_TRUE(s->shadowmapShader) << v;
          }
        } catch (const KOB::ExCritical& e) {
          // Records the failure and carries on, so one run lists every variant that does not
          // compile.
          ADD_FAILURE() << v << " " << path << " " << shadow << ": " << e.GetMessage();
        }
      }
    }
  // The context holds a raw pointer to the local device, so it is reset before the device is
  // destroyed at the end of the test.
  SetShaderContext(ShaderContext());
  KOB::FS::ClearRoot();
}
