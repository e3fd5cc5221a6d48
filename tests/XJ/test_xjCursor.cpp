// Cursors: the 32-bit check of the system cursor, the fall-back to the device cursor, the device
// cursor drawn with the 2D layer, and the engine's cursor chosen by the settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "support/MemFS.h"
#include "XJ/xjCursor.h"
#include "XJ/xjEngine.h"
#include "XJ/xjImm.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjSpriteBatch.h"
#include "XJ/xjTexture.h"

using namespace XJ;

namespace {

std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }

std::string Tga(int bpp) {
  std::string t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, char(bpp), 0x28};
  t.append(std::size_t(4 * bpp / 8), '\x7f');
  return t;
}

}  // namespace

TEST(Cursor, SystemCursorNeedsA32BitImageAndFallsBack) {
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  fs->Put("ui/cursor.tga", Tga(32));
  fs->Put("ui/flat.tga", Tga(24));
  KOB::FS::SetRoot(fs.Get());
  RenderConfig::Create(nullptr);
  Platform::Gfx::NullDevice device(64, 32);
  TextureCache textures;
  Imm::SetDevice(&device);
  SpriteBatch::Init(&device, &textures, nullptr);
  g_Lines.clear();
  const KOB::s32 saved = KOB::Debug::g_CatDebug.flags;
  KOB::Debug::g_CatDebug.flags |= 1;
  KOB::Debug::SetEchoFunctions(Capture, Capture);

  EXPECT_EQ(CreateCursorFromFile("ui/flat.tga"), nullptr);
  EXPECT_EQ(CreateCursorFromFile("ui/none.tga"), nullptr);
  bool flat = false, none = false;
  for (auto& l : g_Lines) {
    flat |= l.find("only 32bit bitmaps supported: ui/flat.tga") != std::string::npos;
    none |= l.find("Can't load cursor image: ui/none.tga") != std::string::npos;
  }
  EXPECT_TRUE(flat);
  EXPECT_TRUE(none);
  // Without a video system no system cursor can be made: the device cursor is chosen.
  Cursor& c = SelectCursor(0);
  ASSERT_EQ(&c, static_cast<Cursor*>(&DXCursor::Instance()));
  ASSERT_TRUE(DXCursor::Instance().GetImage());
  EXPECT_EQ(DXCursor::Instance().GetImage()->width, 2);
  SpriteBatch::Clear();
  c.Show();
  // Without an active window the pointer counts as hidden and nothing is queued.
  EXPECT_EQ(SpriteBatch::GetQuadCount(), KOB::Terminal::IsCursorHidden() ? 0 : 1);
  SpriteBatch::AddTexture(0, 0, DXCursor::Instance().GetImage(), 0);
  RenderConfig::Get().DisableUILayer = true;  // the layer hides it
  device.ClearLog();
  SpriteBatch::Flush();
  EXPECT_TRUE(device.GetDraws().empty());

  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  KOB::Debug::g_CatDebug.flags = saved;
  DXCursor::Instance().Release();
  SpriteBatch::Shutdown();
  Imm::SetDevice(nullptr);
  RenderConfig::Destroy();
  KOB::FS::ClearRoot();
}

// The engine takes the cursor the settings choose, with the default image; the game's requests
// change its image; shutting down lets the texture go.
TEST(Cursor, TheEngineTakesTheCursorOfItsSettings) {
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  fs->Put("ui/cursor.tga", Tga(32));
  std::string wait = Tga(32);
  wait[12] = 4;  // 4 x 2
  wait.append(16, '\x7f');
  fs->Put("ui/waitcursor.tga", wait);
  KOB::FS::SetRoot(fs.Get());
  Engine::SetOpenWindow(false);
  RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string&) {
    return std::unique_ptr<Platform::Gfx::IDevice>(new Platform::Gfx::NullDevice(w, h));
  });
  const std::string text = "[InGameInterface]\nUseDXCursor=1\n";
  KOB::RCPtr<KOB::IIni> ini;
  KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
  {
    Engine engine;
    VideoSettings video;
    video.width = 64;
    video.height = 32;
    ASSERT_TRUE(engine.Init(video, ini.Get()));
    EXPECT_EQ(engine.GetCursor(), nullptr);
    engine.SelectCursor();
    ASSERT_EQ(engine.GetCursor(), static_cast<Cursor*>(&DXCursor::Instance()));
    ASSERT_TRUE(DXCursor::Instance().GetImage());
    EXPECT_EQ(DXCursor::Instance().GetImage()->name, kDefaultCursor);
    engine.SetCursorImage("ui/waitcursor.tga");
    EXPECT_EQ(DXCursor::Instance().GetImage()->width, 4);
    // The end of the scene shows it (queued unless the pointer counts as hidden).
    Camera camera;
    engine.SetCamera(&camera);
    engine.PrepareFrame(0);
    engine.RenderScene();
    EXPECT_EQ(SpriteBatch::GetQuadCount(), KOB::Terminal::IsCursorHidden() ? 0 : 1);
    engine.FinishFrame();
    engine.EndFrame();
  }
  EXPECT_FALSE(DXCursor::Instance().GetImage());
  RenderDevice::SetDeviceFactory(nullptr);
  Engine::SetOpenWindow(true);
  KOB::FS::ClearRoot();
}

// The default cursor of the sample data lies where the game's root (the program folder) finds it.
TEST(Cursor, TheSampleDefaultCursorResolvesAtTheDataRoot) {
  KOB::RCPtr<KOB::IFileSystem> root;
  const std::string data = std::string(ZUN_TEST_DATA) + "/../../data";
  KOB::CreateNativeFS(root, data.c_str());
  KOB::FS::SetRoot(root);
  EXPECT_TRUE(KOB::FS::Exists(kDefaultCursor));
  KOB::RCPtr<TexImage> image = LoadTextureFile(kDefaultCursor);
  ASSERT_TRUE(image);
  EXPECT_GT(image->image.width, 0);
  KOB::FS::ClearRoot();
}
