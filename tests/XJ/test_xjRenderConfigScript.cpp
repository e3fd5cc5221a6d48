// The render configuration's script mirror over the sample class "XJ": values written into its
// members and read back, the percent modifiers, the GPU class rule on RenderPath, Wireframe left
// to ToggleWireframe, a changed TextureSet asking for a texture reload, and a mirror lacking
// members leaving those values alone.
#include <gtest/gtest.h>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObject.h"
#include "TAZSC/scInit.h"
#include "XJ/xjRenderConfig.h"
#include "support/MemFS.h"

namespace {

using KOB::Atom;
using XJ::RenderConfig;

std::string SampleClass() {
  KOB::RCPtr<KOB::IFileSystem> fs;
  std::string text;
  KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/../../data/");
  KOB::FS::SetRoot(fs);
  EXPECT_TRUE(KOB::FS::ReadTextFile("Data/classes/XJ.sc.xml", text));
  KOB::FS::ClearRoot();
  return text;
}

struct MirrorTest : ::testing::Test {
  void SetUp() override {
    TAZ::CreateHandleManager(4096, 2048);
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    mem = new KOBTest::MemFS;
    mem->Put("classes/XJ.sc.xml", SampleClass());
    mem->Put("classes/Thin.sc.xml", "<class><member_int id=\"Shadowmap\"/></class>");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    TAZ::LoadClasses("classes", nullptr);
    const std::string text = "[RenderConfig]\nShadowmap=1\nTextureSet=high\nRenderPath=GPU_DX7\n"
                             "FadeDistanceModifier=150\nMaxInstanceCap=16\n";
    KOB::RCPtr<KOB::IIni> ini;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
    RenderConfig::Create(ini.Get());
  }
  void TearDown() override {
    RenderConfig::DestroyScriptObject();
    RenderConfig::Destroy();
    KOB::FS::ClearRoot();
    TAZ::DestroyClassManager();
    TAZ::DestroyHandleManager();
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
};

TEST_F(MirrorTest, ValuesGoOutAndComeBack) {
  TAZ::GameObject* mirror = RenderConfig::CreateScriptObject();
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(RenderConfig::CreateScriptObject(), mirror);
  RenderConfig::TransferToScript(mirror);
  TAZ::ClassInstance& m = mirror->GetClassInstance();
  EXPECT_EQ(m.GetMemberInt(Atom("Shadowmap")), 1);
  EXPECT_EQ(m.GetMemberInt(Atom("FadeDistanceModifier")), 150);
  EXPECT_EQ(m.GetMemberInt(Atom("MaxInstanceCap")), 16);
  EXPECT_STREQ(m.GetMemberString(Atom("TextureSet")), "high");
  EXPECT_STREQ(m.GetMemberString(Atom("RenderPath")), "GPU_DX7");

  m.SetMemberInt(Atom("Shadowmap"), 0);
  m.SetMemberInt(Atom("DistanceModifier"), 50);
  m.SetMemberInt(Atom("Wireframe"), 1);
  m.SetMemberString(Atom("TextureSet"), "low");
  m.SetMemberString(Atom("RenderPath"), "anything");
  RenderConfig::TransferFromScript(mirror);
  const RenderConfig& c = RenderConfig::Get();
  EXPECT_FALSE(c.Shadowmap);
  EXPECT_FLOAT_EQ(c.DistanceModifier, 0.5f);
  EXPECT_FLOAT_EQ(c.FadeDistanceModifier, 1.5f);
  EXPECT_FALSE(c.Wireframe) << "Wireframe changes only through ToggleWireframe";
  EXPECT_STREQ(c.TextureSet.GetText(), "low");
  // Without a device the best class the adapter supports is the lowest.
  EXPECT_STREQ(c.RenderPath.GetText(), RenderConfig::ResolveGpuClass("anything").GetText());
  // Applied: the new texture set is asked for.
  EXPECT_TRUE(c.ReloadTextures);
  EXPECT_STREQ(RenderConfig::GetPrevious().TextureSet.GetText(), "low");
}

// Values a script cannot be trusted with are bounded; members the class lacks change nothing.
TEST_F(MirrorTest, OutOfRangeValuesAreBoundedAndMissingMembersKeepTheirValues) {
  TAZ::GameObject* mirror = RenderConfig::CreateScriptObject();
  ASSERT_NE(mirror, nullptr);
  RenderConfig::TransferToScript(mirror);
  mirror->GetClassInstance().SetMemberInt(Atom("MaxInstanceCap"), 100000);
  mirror->GetClassInstance().SetMemberString(Atom("TextureSet"), "../secret");
  RenderConfig::TransferFromScript(mirror);
  EXPECT_EQ(RenderConfig::Get().MaxInstanceCap, 256);
  EXPECT_STREQ(RenderConfig::Get().TextureSet.GetText(), "");

  TAZ::GameObject thin;
  thin.GetClassInstance().Init(Atom("Thin"));
  thin.GetClassInstance().SetMemberInt(Atom("Shadowmap"), 0);
  RenderConfig::Get().MaxParticles = 77;
  RenderConfig::TransferFromScript(&thin);
  EXPECT_FALSE(RenderConfig::Get().Shadowmap);
  EXPECT_EQ(RenderConfig::Get().MaxParticles, 77);
}

}  // namespace
