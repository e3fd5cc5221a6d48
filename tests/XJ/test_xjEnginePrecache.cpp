// Precaching: the lists read from an INI document, one item per step in the order shaders,
// entities, textures, and what ends in the caches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DdsFile.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "TAZ/geEntity.h"
#include "TAZSC/ScriptFixture.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEnginePrecache.h"
#include "XJ/xjImage.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjShader.h"
#include "XJ/xjTexture.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// The echo and precacher hooks are plain function pointers that carry no state, so what they
// record goes into these globals. Each SetUp must clear what its tests read.
std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }
std::vector<std::string> g_Built;
// Stands in for the engine's entity step: it records each name it is asked for and reports success
// for Villa alone, so one list covers both outcomes.
bool Known(const char* name) {
  g_Built.push_back(name);
  return std::string(name) == "Villa";
}

std::string Pixel() { return XJTest::DdsFile(1, 1, {1, 2, 3, 255}); }

// Tests the job without an engine: the fixture supplies the two caches and points the global
// shader context at its own null device. The hooks and the context are global too, so TearDown
// puts them back before the members they refer to are destroyed.
class PrecacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    ShaderContext c;
    c.device = &device;
    SetShaderContext(c);
    g_Lines.clear();
    g_Built.clear();
    saved = KOB::Debug::g_CatDebug.flags;
    KOB::Debug::g_CatDebug.flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    ProgressivePrecache::SetEntityPrecacher(nullptr);
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    KOB::Debug::g_CatDebug.flags = saved;
    SetShaderContext(ShaderContext());
    KOB::FS::ClearRoot();
  }
  KOB::RCPtr<KOB::IIni> Doc(const char* text) {
    fs->Put("precache.ini", text);
    KOB::RCPtr<KOB::IIni> doc;
    KOB::LoadIni(doc, "precache.ini");
    return doc;
  }
  // Members are destroyed in reverse order, so the caches declared below go before this device and
  // the file system.
  Gfx::NullDevice device{16, 16};
  KOB::RCPtr<KOBTest::MemFS> fs;
  ShaderCache shaders;
  TextureCache textures;
  KOB::s32 saved = 0;
};

TEST_F(PrecacheTest, OneItemPerStepShadersFirst) {
  fs->Put("shaders/A.fx", "void main() {}\n");
  fs->Put("shaders/B.fx", "void main() {}\n");
  fs->Put("ui/t.dds", Pixel());
  ProgressivePrecache::SetEntityPrecacher(Known);
  // The sections stand in the reverse of the order in which they are worked through, which shows
  // that the job sets the order and not the document.
  auto doc = Doc(
      "[Textures]\nt=ui/t.dds\n"
      "[Entity]\ne1=Villa\ne2=Nowhere\n"
      "[Shaders]\n1=A.fx\n2=B.fx|DIFFUSEMAP\n3=A.fx\n");
  ProgressivePrecache job(doc.Get(), &shaders, &textures);
  EXPECT_FALSE(job.IsDone());
  // Three shader lines, two entities and one texture make 6. The repeated A.fx counts as an item
  // of its own.
  EXPECT_EQ(job.GetRemaining(), 6u);
  // Start takes no item itself: after the three steps that follow, the shaders are done and no
  // entity has been asked for.
  job.Start();
  job.Step();
  job.Step();
  // The text after the bar is not part of the file name: B.fx|DIFFUSEMAP loads shaders/B.fx.
  EXPECT_EQ(shaders.GetCount(), 2u);
  job.Step();  // the same name again: stepped, loaded once
  EXPECT_EQ(shaders.GetCount(), 2u);
  EXPECT_TRUE(g_Built.empty());
  job.Step();
  job.Step();
  const std::vector<std::string> built = {"Villa", "Nowhere"};
  EXPECT_EQ(g_Built, built);
  // Nowhere was refused, yet the job carries on to the texture. An entity that fails is logged and
  // does not stop the list.
  EXPECT_EQ(textures.GetCount(), 0u);
  EXPECT_FALSE(job.IsDone());
  job.Step();
  EXPECT_EQ(textures.GetCount(), 1u);
  EXPECT_TRUE(job.IsDone());
  job.Step();  // nothing left: nothing happens
  job.Finish();
  auto logged = [](const std::string& t) {
    for (auto& l : g_Lines)
      if (l.find(t) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("Precaching entity Villa..."));
  EXPECT_TRUE(logged("Unable to precache entity Nowhere!"));
}

// A listed shader that is not there ends the program: the player's text names the shader and
// the list, and the shader loader's own log line ends as a line.
TEST_F(PrecacheTest, AListedShaderThatCannotLoadIsNamedWithItsList) {
  fs->Put("shaders/A.fx", "void main() {}\n");
  auto doc = Doc("[Shaders]\n1=A.fx\n2=Gone.fx|DIFFUSEMAP\n3=A.fx\n");
  ProgressivePrecache job(doc.Get(), &shaders, &textures, "Data/MainMenuPrecache.ini");
  job.Step();
  try {
    job.Step();
    ADD_FAILURE() << "a missing shader was stepped over";
  } catch (const KOB::ExCritical& e) {
    // The exception carries bracketed text, not the final sentence, so it has to go through
    // TranslateString before the wording can be compared.
    ASSERT_TRUE(KOB::IsBracketedText(e.GetMessage())) << e.GetMessage();
    std::string text;
    KOB::TranslateString(text, e.GetMessage());
    EXPECT_EQ(text, "The shader 'Gone.fx|DIFFUSEMAP' listed in Data/MainMenuPrecache.ini cannot be "
                    "loaded. Game will now close.");
  }
  // The failing item is already taken off when the exception leaves Step: 3 items less A.fx and
  // Gone.fx leaves 1.
  EXPECT_EQ(job.GetRemaining(), 1u);
  // Asking the cache directly shows the loader's own message, which names the file path and knows
  // nothing of a list.
  try {
    shaders.GetShader("Gone.fx");
    ADD_FAILURE() << "a missing shader loaded";
  } catch (const KOB::ExCritical& e) {
    // Shown to the player as it stands.
    EXPECT_EQ(e.GetMessage(), KOB::ShownAsIs("ShaderCache::LoadObject: file not found "
                                             "'shaders/Gone.fx'! Game will now close."));
  }
}

TEST_F(PrecacheTest, MissingFileSectionsAndItems) {
  ProgressivePrecache none(nullptr, &shaders, &textures);
  // A null document is accepted and gives a job with no items, done from the start.
  EXPECT_TRUE(none.IsDone());
  // Missing sections add nothing; unloadable items are stepped over.
  auto doc = Doc("[Other]\nx=1\n[Textures]\na=missing.dds\n");
  ProgressivePrecache job(doc.Get(), &shaders, &textures);
  EXPECT_EQ(job.GetRemaining(), 1u);
  // Unlike a listed shader, a missing texture does not throw; the item is used up and nothing
  // enters the cache.
  job.Step();
  EXPECT_TRUE(job.IsDone());
  EXPECT_EQ(textures.GetCount(), 0u);
}

// An engine over a null device steps through entities with its own entity step: every state's
// material (its own, else the default state's) lands in the material cache once.
struct EnginePrecacheTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the file system root set below
    // replaces whatever root it may have set.
    ScriptFixture::SetUp();
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(fs.Get());
    fs->Put(TAZ::kErrorEntityPath, "<entity path='ui/system'><state id='idle'/></entity>");
    fs->Put("Data/Entities/villa/villa.ent.xml",
            "<entity path='Data/Entities/villa'><material file='stone.mtl.xml'/>"
            "<state id='idle'/><state id='work'><material file='wood.mtl.xml'/></state>"
            "<state id='burn'><material file='stone.mtl.xml'/></state></entity>");
    fs->Put("Data/Entities/villa/stone.mtl.xml", "<Material><ShaderShadow Name='S.fx'/></Material>");
    fs->Put("Data/Entities/villa/wood.mtl.xml", "<Material><ShaderShadow Name='S.fx'/></Material>");
    fs->Put("shaders/S.fx", "void main() {}\n");
    fs->Put("precache.ini", "[Entity]\n1=villa\n2=Nowhere\n");
    // The entity table is global, so it is emptied before the villa is loaded from the files put
    // in above.
    TAZ::DestroyEntities();
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
    g_Lines.clear();
    saved = KOB::Debug::g_CatDebug.flags;
    KOB::Debug::g_CatDebug.flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    KOB::Debug::g_CatDebug.flags = saved;
    TAZ::DestroyEntities();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  KOB::RCPtr<KOBTest::MemFS> fs;
  KOB::s32 saved = 0;
};

}  // namespace

TEST_F(EnginePrecacheTest, EntitiesLoadTheMaterialsOfTheirStates) {
  ASSERT_TRUE(TAZ::FindEntity("villa"));
  Engine::SetOpenWindow(false);
  RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string&) {
    return std::unique_ptr<Gfx::IDevice>(new Gfx::NullDevice(w, h));
  });
  {
    Engine engine;
    ASSERT_TRUE(engine.Init(VideoSettings(), nullptr));
    // Init installs the engine's entity step and Done removes it again, which the last check of
    // this block confirms.
    EXPECT_EQ(ProgressivePrecache::GetEntityPrecacher(), &PrecacheEntityMaterials);
    std::unique_ptr<ProgressivePrecache> job(engine.CreatePrecache("precache.ini"));
    ASSERT_EQ(job->GetRemaining(), 2u);
    job->Step();
    // Three states name two files: idle falls back to the entity's stone, burn names stone itself
    // and work names wood, so the cache holds 2 and not 3.
    EXPECT_EQ(engine.GetMaterialCache()->GetCount(), 2u);  // stone shared by idle and burn, wood
    job->Step();
    EXPECT_TRUE(job->IsDone());
    engine.Done();
    EXPECT_EQ(ProgressivePrecache::GetEntityPrecacher(), nullptr);
  }
  RenderDevice::SetDeviceFactory(nullptr);
  Engine::SetOpenWindow(true);
  auto logged = [](const std::string& t) {
    for (auto& l : g_Lines)
      if (l.find(t) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("Precaching entity villa..."));
  EXPECT_TRUE(logged("Unable to precache entity Nowhere!"));
  // The material count alone would not show whether the step also reported success for the villa;
  // this does.
  EXPECT_FALSE(logged("Unable to precache entity villa!"));
}
