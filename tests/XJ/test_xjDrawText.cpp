// Screen text: atlas sizes, batches, measuring, and the picture drawn by OpenGL.
#include <gtest/gtest.h>

#include <string>

#include "support/Golden.h"
#include "XJ/xjDrawText.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

TEST(DrawText, AtlasSizesBatchesAndWidths) {
  Gfx::NullDevice device(128, 64);
  struct Case {
    int points, size;
  } cases[] = {{10, 256}, {21, 512}, {41, 1024}};
  for (const Case& c : cases) {
    auto text = CreateDrawText(&device, c.points, true);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetTextureSize(), c.size);
  }
  auto text = CreateDrawText(&device, 10, true);
  text->SetText(std::string(50, 'x'));
  device.ClearLog();
  text->Draw();
  EXPECT_EQ(text->GetLastBatches(), 2);  // shadow and text: one batch each
  ASSERT_EQ(device.GetDraws().size(), 2u);
  EXPECT_EQ(device.GetDraws()[0].vertices.size(), 300u);
  EXPECT_EQ(device.GetDraws()[0].vertices[0].color, 0x9F000000u);
  EXPECT_NE(device.GetDraws()[0].texture, 0);
  text->SetText(std::string(51, 'x'));
  text->Draw();
  EXPECT_EQ(text->GetLastBatches(), 4);
  // States and texture come back as they were.
  EXPECT_EQ(device.GetState(Gfx::ST_BLEND), Gfx::DefaultStates().values[Gfx::ST_BLEND]);
  EXPECT_EQ(device.GetTexture(), 0);

  const float cell = (text->GetCell('x').tu2 - text->GetCell('x').tu1) * 256;
  text->SetText("ab\nabcd\x01\xff");
  EXPECT_EQ(text->GetTextWidth(), int(cell * 4));
  text->SetText(" \t ");  // spaces move the pen, other control characters do not; nothing drawn
  device.ClearLog();
  text->Draw();
  EXPECT_EQ(text->GetLastBatches(), 0);
  text->visible = false;
  text->SetText("x");
  text->Draw();
  EXPECT_EQ(text->GetLastBatches(), 0);
}

TEST(DrawText, DrawsOnOpenGL) {
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(96, 32, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  auto text = CreateDrawText(device.get(), 10, true);
  ASSERT_TRUE(text);
  device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF336699u, 1.0f);
  text->SetPosition(4, 6);
  text->SetText("Ave 123");
  text->Draw();
  KOBTest::Picture picture;
  ASSERT_TRUE(device->ReadPixels(0, picture.bgra, picture.width, picture.height));
  // White somewhere inside the text, the background outside it.
  int white = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) white += picture.At(x, y) == 0xFFFFFFFFu;
  EXPECT_GT(white, 20);
  EXPECT_EQ(picture.At(95, 31), 0xFF336699u);
  EXPECT_TRUE(KOBTest::MatchesGolden("text-ave-96x32.png", picture, 24, 0.02));
}
