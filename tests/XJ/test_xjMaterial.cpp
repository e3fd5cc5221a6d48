// Material files: shaders with their suffixes, maps relative to the file's folder, properties and
// the failures that leave no material.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DdsFile.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "support/MemFS.h"
#include "XJ/xjImage.h"
#include "XJ/xjLog.h"
#include "XJ/xjMaterial.h"

using namespace XJ;

namespace {

// Capture is a free function without access to the fixture, so the lines are kept in a global that
// SetUp empties for each test.
std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }

std::string Pixel() { return XJTest::DdsFile(1, 1, {1, 2, 3, 255}); }

// Runs the material cache on an in-memory file system and a null device, with log output captured
// so that tests can check the messages as well as the results.
class MaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    ShaderContext c;
    c.device = &device;
    SetShaderContext(c);
    SetMaterialCaches(&textures, &shaders);
    fs->Put("shaders/S.fx", "void main() {}\n");
    fs->Put("shaders/N.fx", "void main() {}\n");
    g_Lines.clear();
    saved = g_CatXJ.flags;
    // Bit 0 of the category's flags is needed for the messages under test; the saved value goes
    // back in TearDown because the category outlives the fixture.
    g_CatXJ.flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  // The globals are detached here because they point at members that are destroyed right after.
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    g_CatXJ.flags = saved;
    SetMaterialCaches(nullptr, nullptr);
    SetShaderContext(ShaderContext());
    KOB::FS::ClearRoot();
  }
  bool Logged(const std::string& text) {
    for (auto& l : g_Lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Members are destroyed in reverse order, so the materials go before the shader and texture
  // caches, and those before the device.
  Platform::Gfx::NullDevice device{8, 8};
  KOB::RCPtr<KOBTest::MemFS> fs;
  TextureCache textures;
  ShaderCache shaders;
  MaterialCache materials;
  KOB::s32 saved = 0;
};

TEST_F(MaterialTest, ShadersAndHighlightVariants) {
  fs->Put("m/only.mtl.xml", "<Material><ShaderShadow Name='S.fx'/></Material>");
  fs->Put("m/both.mtl.xml", "<Material><ShaderShadow Name='S.fx'/><ShaderNoShadow Name='N.fx'/></Material>");
  KOB::RCPtr<Material> a = materials.GetMaterial("m/only.mtl.xml");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->shadowShader->name, "shaders/S.fx|INSHADOWRANGE");
  // Without a ShaderNoShadow tag the shadow shader serves both cases as the same object, suffix
  // included.
  EXPECT_EQ(a->noShadowShader.Get(), a->shadowShader.Get());
  EXPECT_EQ(a->highlightShader->name, "shaders/S.fx|INSHADOWRANGE|RED");
  EXPECT_EQ(a->baseShadowShader.Get(), a->shadowShader.Get());
  EXPECT_EQ(a->opacity, 100);
  KOB::RCPtr<Material> b = materials.GetMaterial("m/both.mtl.xml");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->noShadowShader->name, "shaders/N.fx");
  // The highlight variant adds RED to the no-shadow shader's name, so here it comes from N.fx, and
  // above from S.fx with its shadow suffix.
  EXPECT_EQ(b->highlightShader->name, "shaders/N.fx|RED");
  // While a is held, a second request returns the same object.
  EXPECT_EQ(materials.GetMaterial("m/only.mtl.xml").Get(), a.Get());
}

TEST_F(MaterialTest, MapsAndProperties) {
  // The same file name exists in both folders, so the name of the loaded map shows which folder
  // was searched.
  fs->Put("f/b.dds", Pixel());
  fs->Put("b.dds", Pixel());
  fs->Put("f/m.mtl.xml",
          "<Material><ShaderShadow Name='S.fx'/><DiffuseMap Name='b.dds'/><NormalMap/>"
          "<Property Opacity='50' TwoSided='1'/><Property Water='1'/></Material>");
  // A name without a folder: its maps are named as they stand.
  fs->Put("root.mtl.xml", "<Material><ShaderShadow Name='S.fx'/><AmbientOcclusionMap Name='b.dds'/></Material>");
  KOB::RCPtr<Material> m = materials.GetMaterial("f/m.mtl.xml");
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->diffuseMap);
  EXPECT_EQ(m->diffuseMap->name, "f/b.dds");
  // A map tag without a name doesn't fail the material. The error image's name is requested
  // instead, and although that file is absent here too, the map is still not null.
  ASSERT_TRUE(m->normalMap);  // the error image
  EXPECT_EQ(m->normalMap->name, "--gimme-the-error-texture-here--");
  EXPECT_TRUE(Logged("Missing 'Name' attribute in the <'NormalMap'> tag!"));
  EXPECT_TRUE(Logged("Unable to load texture '--gimme-the-error-texture-here--'"));
  // Property tags add up: opacity and twoSided come from the first, water from the second. Opacity
  // is 100 when no tag sets it, as the test above shows.
  EXPECT_EQ(m->opacity, 50);
  EXPECT_EQ(m->twoSided, 1);
  EXPECT_EQ(m->water, 1);
  KOB::RCPtr<Material> r = materials.GetMaterial("root.mtl.xml");
  ASSERT_TRUE(r && r->aoMap);
  EXPECT_EQ(r->aoMap->name, "b.dds");
}

TEST_F(MaterialTest, FailuresLeaveNoMaterial) {
  struct Case {
    const char* file;
    const char* text;
  } cases[] = {
      {"none.mtl.xml", nullptr},
      {"noshadow.mtl.xml", "<Material><ShaderNoShadow Name='N.fx'/></Material>"},
      {"broken.mtl.xml", "<Material><ShaderShadow Name='S.fx'/>"},
      {"missing-shader.mtl.xml", "<Material><ShaderShadow Name='Gone.fx'/></Material>"},
      {"nameless.mtl.xml", "<Material><ShaderShadow/></Material>"},
  };
  for (const Case& c : cases) {
    // A null text leaves the file out, which makes the first case a missing file.
    if (c.text) fs->Put(c.file, c.text);
    EXPECT_FALSE(materials.GetMaterial(c.file)) << c.file;
  }
  EXPECT_TRUE(Logged("Missing 'Name' attribute in the <'ShaderShadow'> tag!"));
  // Failed materials aren't kept in the cache. The shader cache doesn't hold on to the failure
  // either, so the request below succeeds once Gone.fx exists.
  EXPECT_EQ(materials.GetCount(), 0u);
  // A later request tries again.
  fs->Put("shaders/Gone.fx", "void main() {}\n");
  EXPECT_TRUE(materials.GetMaterial("missing-shader.mtl.xml"));
}

}  // namespace
