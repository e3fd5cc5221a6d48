// Cursors: the 32-bit check of the system cursor, the fall-back to the device cursor, and the
// device cursor drawn with the 2D layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "support/MemFS.h"
#include "XJ/xjCursor.h"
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
