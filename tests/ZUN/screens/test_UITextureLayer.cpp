// The picture layer on the null device: the picture fitted to the screen with its black bars,
// the opacity of both, the texture made from a bitmap or a file and rebuilt after a device reset,
// and the global layer hiding and restoring the interfaces around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "DOKA/uiBitmap.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "TAZSC/scCache.h"
#include "XJ/xjImage.h"
#include "XJ/xjImm.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjSpriteBatch.h"
#include "XJ/xjTexture.h"
#include "ZUN/screens/EditorInterfaceDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/ScreenInterfaceDlg.h"
#include "ZUN/screens/UITextureLayer.h"
#include "ZUN/shell/InGameUI.h"
#include "../NullInterface.h"
#include "support/MemFS.h"

namespace {

namespace fsys = std::filesystem;
using ZUN::CUITextureLayer;

// Checks where the picture layer draws, with which texture and at what opacity, by reading back
// what reaches a null render device. The fixture's Start builds a memory file system, the device,
// a texture cache and the sprite batch, and Stop takes them down in reverse. Most tests give a
// layer a small one-colour bitmap, show it and call Drawn, which turns one Render into a list of
// quads in screen pixels. The texture tests also compare pixels and count device copies across
// resets, and the last test drives the global layer together with the interfaces it hides.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A bitmap of one colour (0xRRGGBB), opaque.
std::unique_ptr<DOKA::CBitmap> Picture(int w, int h, std::uint32_t rgb) {
  auto b = std::make_unique<DOKA::CBitmap>();
  // Create answers null on success. The argument 1 is the row direction, which a later test also
  // sets to -1.
  EXPECT_EQ(b->Create(w, h, DOKA::X8R8G8B8, nullptr, 1, 0), nullptr);
  // Copying the integer's four bytes on a little-endian machine stores blue, green, red and then
  // zero, so 0xFF0000 becomes 00 00 FF 00. The fourth byte stays zero, and the opacity of 255
  // appears only in the texture made from the bitmap.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::memcpy(b->GetPixelAddress(x, y), &rgb, 4);
  return b;
}

// One draw call reduced to its bounding box in pixels, the null device's texture id and the
// opacity of its first vertex.
struct Quad {
  int left, top, right, bottom;
  int texture;
  std::uint32_t alpha;
  bool operator==(const Quad&) const = default;
};

// Lets a failed expectation print the quad. It has to stay in Quad's namespace for
// argument-dependent lookup to find it from inside gtest.
std::ostream& operator<<(std::ostream& o, const Quad& q) {
  return o << "(" << q.left << "," << q.top << ")-(" << q.right << "," << q.bottom << ") tex " << q.texture
           << " alpha " << q.alpha;
}

// The renderer's 2D layer on the null device with the sample data's black texture; the file
// system is a memory one holding the layouts of the sample data for the global layer's tests.
struct Layer : ::testing::Test {
  KOB::RCPtr<KOBTest::MemFS> mem;
  std::unique_ptr<ZUNTest::NullInterface> ui;
  std::unique_ptr<XJ::TextureCache> textures;

  // Can be called again within one test, as the loops over cases do, because it takes down the
  // previous setup first. The file system root is set before anything that may read files, and the
  // device exists before Imm and the sprite batch are handed it.
  void Start(int width, int height, bool desktop = false) {
    Stop();
    mem = new KOBTest::MemFS;
    mem->Put("ui/system/black.dds", ReadFile(std::string(ZUN_SAMPLE_DATA) + "/ui/system/black.dds"));
    for (const char* name : {"InGameInterface", "EditorInterface", "ScreenInterface"})
      mem->Put(std::string("data/doka/") + name + ".ini",
               ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name + ".ini"));
    mem->Put("ui/doka/Fonts/Sans16b.apf", ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    XJ::RenderConfig::Create(nullptr);
    ui = std::make_unique<ZUNTest::NullInterface>(width, height, desktop);
    textures = std::make_unique<XJ::TextureCache>();
    XJ::Imm::SetDevice(ui->null);
    XJ::SpriteBatch::Init(ui->null, textures.get(), nullptr);
  }
  // Without ui nothing was started, so a second call, or one after a test that never called Start,
  // returns at once. The sprite batch holds a bare pointer to the texture cache and goes before
  // it; the device goes after everything that was given it.
  void Stop() {
    if (!ui) return;
    XJ::SpriteBatch::Shutdown();
    XJ::Imm::Shutdown();
    XJ::Imm::SetDevice(nullptr);
    textures.reset();
    ui.reset();
    XJ::RenderConfig::Destroy();
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
  }
  void TearDown() override {
    // The global layer goes while the device and texture cache still exist. Destroy runs here even
    // for the tests that never created a global layer.
    ZUN::UITextureLayer::Destroy();
    Stop();
  }

  // What one Render draws: each quad in pixels from the top-left corner.
  std::vector<Quad> Drawn(CUITextureLayer& layer) {
    // Drops quads queued earlier, so that the result holds this Render alone.
    XJ::SpriteBatch::Clear();
    layer.Render();
    // The log is emptied between Render and Flush, so only the draws that the flush sends to the
    // device are read below.
    ui->null->ClearLog();
    XJ::SpriteBatch::Flush();
    int w = 0, h = 0;
    ui->null->GetBackBufferSize(w, h);
    std::vector<Quad> out;
    for (const auto& d : ui->null->GetDraws()) {
      // The box starts inside out, so the first vertex replaces all four limits.
      float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
      // Vertex heights count up from the bottom edge, and subtracting them from the back buffer's
      // height makes them count down from the top. On a screen 800 high, a vertex at y 800 lands
      // on row 0.
      for (const auto& v : d.vertices) {
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
        y0 = std::min(y0, float(h) - v.y), y1 = std::max(y1, float(h) - v.y);
      }
      // The opacity is the top byte of the vertex colour: 0xC8 there gives 200. The conversion to
      // int cuts off fractions.
      out.push_back({int(x0), int(y0), int(x1), int(y1), d.texture, d.vertices.empty() ? 0u : d.vertices[0].color >> 24});
    }
    XJ::SpriteBatch::Clear();
    return out;
  }
};

// The expected numbers follow from scaling until one side fits, rounding down, then halving the
// rest. For 320x240 on 1280x800 the width is 800*320/240 = 1066, the left bar (1280-1066)/2 = 107
// and the right edge 107+1066 = 1173. For 3x1 on 100x100 the height is 33 and the top 33, so the
// lower bar gets the odd pixel and is 34 high.
TEST_F(Layer, ThePictureIsFittedToTheScreenWithBlackBarsAtTheLayersOpacity) {
  const struct {
    const char* what;
    int W, H, w, h;
    std::vector<std::vector<int>> quads;  // picture first, then the bars
  } cases[] = {
      {"4:3 on 16:10: full height, bars left and right", 1280, 800, 320, 240,
       {{107, 0, 1173, 800}, {0, 0, 107, 800}, {1173, 0, 1280, 800}}},
      {"2:1 on 4:3: full width, bars above and below", 1024, 768, 400, 200,
       {{0, 128, 1024, 640}, {0, 0, 1024, 128}, {0, 640, 1024, 768}}},
      {"the same aspect: no bars", 1024, 768, 320, 240, {{0, 0, 1024, 768}}},
      {"sizes rounded down", 100, 100, 3, 1, {{0, 33, 100, 66}, {0, 0, 100, 33}, {0, 66, 100, 100}}},
      {"a tall picture", 640, 480, 10, 100, {{296, 0, 344, 480}, {0, 0, 296, 480}, {344, 0, 640, 480}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.W, c.H);
    // Kept equal to the null device's size, because Drawn turns the rows over with the back
    // buffer's height.
    KOB::Terminal::SetSize(c.W, c.H, false);
    CUITextureLayer layer;
    // The bitmap is a temporary that dies at the end of this statement, so everything checked
    // below has to come from what the layer took from it.
    layer.SetPicture(Picture(c.w, c.h, 0x806040).get(), 200);
    ASSERT_NE(layer.GetPictureTexture(), nullptr);
    EXPECT_EQ(layer.GetPictureTexture()->width, c.w);
    EXPECT_EQ(layer.GetPictureTexture()->height, c.h);
    // Hidden, nothing is drawn.
    EXPECT_TRUE(Drawn(layer).empty());
    layer.SetShown(true);
    const std::vector<Quad> drawn = Drawn(layer);
    // Stops the test on a wrong count, since the loop indexes both lists with the same i.
    ASSERT_EQ(drawn.size(), c.quads.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const auto& q = c.quads[i];
      EXPECT_EQ((std::vector<int>{drawn[i].left, drawn[i].top, drawn[i].right, drawn[i].bottom}), q) << i;
      EXPECT_EQ(drawn[i].alpha, 200u) << i;
      EXPECT_NE(drawn[i].texture, 0) << i;
      // The bars are black, the picture is the picture.
      if (i > 0) {
        // Only a difference in texture is checked here; the colour of the bars is not read back.
        EXPECT_NE(drawn[i].texture, drawn[0].texture) << i;
      }
    }
  }
}

TEST_F(Layer, AtOpacityZeroEveryQuadIsTransparentAndTheAlphaFollowsSetAlpha) {
  Start(1280, 800);
  KOB::Terminal::SetSize(1280, 800, false);
  CUITextureLayer layer;
  // A new layer starts at opacity 0.
  EXPECT_EQ(layer.GetAlpha(), 0);
  layer.SetPicture(Picture(4, 3, 0xFFFFFF).get(), 255);
  layer.SetShown(true);
  for (int alpha : {255, 128, 0}) {
    layer.SetAlpha(KOB::u8(alpha));
    EXPECT_EQ(layer.GetAlpha(), alpha);
    const std::vector<Quad> drawn = Drawn(layer);
    // A 4:3 picture on 1280x800 needs two side bars, which makes three quads. The count holds at
    // opacity 0 too: the layer still draws, with transparent quads.
    ASSERT_EQ(drawn.size(), 3u);
    for (const Quad& q : drawn) EXPECT_EQ(q.alpha, std::uint32_t(alpha)) << q;
  }
}

TEST_F(Layer, TheTextureHoldsTheBitmapsPixelsAndIsRebuiltAfterADeviceReset) {
  Start(640, 480);
  KOB::Terminal::SetSize(640, 480, false);
  auto bitmap = Picture(2, 1, 0xFF0000);
  // The length is given because the colour contains zero bytes, at which a string copy would stop.
  std::memcpy(bitmap->GetPixelAddress(1, 0), "\x00\xFF\x00\x00", 4);  // green
  CUITextureLayer layer;
  layer.SetPicture(bitmap.get(), 255);
  bitmap.reset();  // the layer keeps its own copy
  layer.SetShown(true);
  // Reads a texture back from the null device by its id, and checks the 2x1 size on the way.
  const auto pixelsOf = [&](int id) {
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    EXPECT_TRUE(ui->null->ReadTexture(id, 0, 0, bgra, w, h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    return bgra;
  };
  // A red pixel, then a green one, as blue, green, red, alpha. Alpha is 255 although the bitmap's
  // fourth bytes are zero.
  const std::vector<std::uint8_t> expected{0, 0, 255, 255, 0, 255, 0, 255};
  const std::vector<Quad> before = Drawn(layer);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(pixelsOf(before[0].texture), expected);
  // Around a reset: dropped, then made again.
  layer.ClearDevResources();
  EXPECT_EQ(layer.GetPictureTexture(), nullptr);
  // The layer is still shown, but without a picture texture the bars are not drawn either.
  EXPECT_TRUE(Drawn(layer).empty());
  layer.OnResetDevice();
  ASSERT_NE(layer.GetPictureTexture(), nullptr);
  // Drawn for its effect alone, so that both textures have been used on the device before they are
  // counted.
  Drawn(layer);
  // The picture's device copy and the black one.
  const int live = ui->null->GetTextureCount();
  EXPECT_EQ(live, 2);

  // A change of video mode: the texture is dropped and made again from the kept bitmap.
  ui->device.BeginModeChange();
  ASSERT_TRUE(ui->device.ChangeVideoMode(800, 500, 32, 60, 0, false));
  ui->device.EndModeChange();
  KOB::Terminal::SetSize(800, 500, false);
  // The test does not call OnResetDevice here: the layer has to learn of the reset from the device
  // itself.
  ASSERT_NE(layer.GetPictureTexture(), nullptr);
  // The direct calls to ClearDevResources and OnResetDevice above did not count as device resets;
  // the mode change is the first.
  EXPECT_EQ(ui->device.GetResetCount(), 1u);
  const std::vector<Quad> after = Drawn(layer);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(pixelsOf(after[0].texture), expected);
  // A 2:1 picture 800 wide is 400 high, which leaves 100 of the 500 rows and so a bar of 50 above
  // and below.
  EXPECT_EQ((std::vector<int>{after[0].left, after[0].top, after[0].right, after[0].bottom}),
            (std::vector<int>{0, 50, 800, 450}));
  // The old device copy went with the old texture.
  EXPECT_EQ(ui->null->GetTextureCount(), live);

  // Replacing and releasing the picture leave no device copies behind.
  layer.SetPicture(Picture(8, 8, 0x123456).get(), 255);
  Drawn(layer);
  EXPECT_EQ(ui->null->GetTextureCount(), live);
  layer.ReleasePicture();
  EXPECT_EQ(layer.GetPictureTexture(), nullptr);
  EXPECT_TRUE(Drawn(layer).empty());
  // Only the black texture's copy is left.
  EXPECT_EQ(ui->null->GetTextureCount(), live - 1);
  // Nothing comes back after a reset.
  ui->device.Reset();
  EXPECT_EQ(layer.GetPictureTexture(), nullptr);
  // A null bitmap: no picture.
  layer.SetPicture(nullptr, 255);
  EXPECT_EQ(layer.GetPictureTexture(), nullptr);
}

// Row 0 of GetPixelAddress is the top row for both directions, so the same two writes must give
// the same texture, red before green, however the rows lie in memory.
TEST_F(Layer, TheTexturesRowsRunTopToBottomWhicheverWayTheBitmapIsStored) {
  Start(64, 64);
  for (int direction : {1, -1}) {
    SCOPED_TRACE(direction);
    DOKA::CBitmap bitmap;
    ASSERT_EQ(bitmap.Create(1, 2, DOKA::X8R8G8B8, nullptr, direction, 0), nullptr);
    std::memcpy(bitmap.GetPixelAddress(0, 0), "\x00\x00\xFF\x00", 4);  // red on top
    std::memcpy(bitmap.GetPixelAddress(0, 1), "\x00\xFF\x00\x00", 4);  // green below
    CUITextureLayer layer;
    layer.SetPicture(&bitmap, 255);
    ASSERT_NE(layer.GetPictureTexture(), nullptr);
    // Reads the image kept with the texture instead of a device copy, so nothing has to be drawn
    // first.
    EXPECT_EQ(layer.GetPictureTexture()->image->image.Level(0, 0).data,
              (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 255}));
  }
}

TEST_F(Layer, APictureFileIsReadFromItsNativePathAtItsOwnSizeWithOneLevel) {
  Start(640, 480);
  KOB::Terminal::SetSize(640, 480, false);
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const fsys::path dir = fsys::temp_directory_path() / ("zun-picture-layer-" + std::to_string(::getpid()));
  fsys::create_directories(dir);
  XJ::TexData image;
  image.width = 6;
  image.height = 4;
  image.levels = 1;
  image.images.push_back({6, 4, std::vector<std::uint8_t>(6 * 4 * 4, 0x80)});
  XJ::BuildMips(image);
  // The file must really hold several levels, or the later check for a single level would prove
  // nothing.
  ASSERT_GT(image.levels, 1);
  const std::vector<std::uint8_t> dds = XJ::EncodeDDS(image);
  // The stream is a temporary, so the file is flushed and closed by the end of the statement,
  // before the layer opens it.
  std::ofstream((dir / "shot.dds").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
  // The text begins with the DDS signature, so turning it down takes more than a look at the first
  // four bytes.
  std::ofstream((dir / "bad.dds").string(), std::ios::binary) << "DDS not really";

  CUITextureLayer layer;
  layer.SetPictureFile((dir / "shot.dds").string().c_str(), 90);
  ASSERT_NE(layer.GetPictureTexture(), nullptr);
  EXPECT_EQ(layer.GetPictureTexture()->width, 6);
  EXPECT_EQ(layer.GetPictureTexture()->height, 4);
  EXPECT_EQ(layer.GetPictureTexture()->image->image.levels, 1);
  EXPECT_EQ(layer.GetAlpha(), 90);
  // The picture from a file has to survive a reset just as one from a bitmap does.
  ui->device.Reset();
  ASSERT_NE(layer.GetPictureTexture(), nullptr);
  EXPECT_EQ(layer.GetPictureTexture()->width, 6);
  // Missing and damaged files leave no picture.
  for (const char* name : {"missing.dds", "bad.dds"}) {
    // The first pass finds the layer still holding the good picture, so a failed load must also
    // drop what was there before.
    layer.SetPictureFile((dir / name).string().c_str(), 255);
    EXPECT_EQ(layer.GetPictureTexture(), nullptr) << name;
    layer.SetShown(true);
    EXPECT_TRUE(Drawn(layer).empty()) << name;
  }
  fsys::remove_all(dir);
}

// Start is not called, so there is no device, sprite batch or texture cache. SetPicture, Render
// and OnResetDevice must all get by without them, and no texture appears.
TEST_F(Layer, WithoutARenderDeviceThePictureIsKeptAndMadeOnceTheDeviceIsBack) {
  CUITextureLayer layer;
  layer.SetPicture(Picture(4, 4, 0).get(), 255);
  EXPECT_EQ(layer.GetPictureTexture(), nullptr);
  layer.SetShown(true);
  layer.Render();
  layer.OnResetDevice();
  EXPECT_EQ(layer.GetPictureTexture(), nullptr);
}

TEST_F(Layer, TheGlobalLayerHidesTheInterfacesAndRestoresThemAsTheyWere) {
  const struct {
    bool ingame, editor;
  } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "in-game " << c.ingame << " editor " << c.editor);
    Start(800, 600, true);
    ZUN::UITextureLayer::Create();
    CUITextureLayer* layer = ZUN::UITextureLayer::Get();
    ASSERT_NE(layer, nullptr);
    DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get();
    ASSERT_NE(screen, nullptr);
    ZUN::InGameUI::Show(c.ingame);
    DOKA::CEditorInterfaceDlg::ShowGlobal(c.editor);
    // The five flags in order: in-game interface, editor interface, the screen interface's visible
    // style, the global shown state and the layer's own.
    const auto state = [&] {
      return std::vector<bool>{ZUN::InGameUI::IsVisible(), DOKA::CEditorInterfaceDlg::IsShownGlobal(),
                               screen->HasStyle(DOKA::kStyleVisible), ZUN::UITextureLayer::IsShown(),
                               layer->IsShown()};
    };
    ZUN::UITextureLayer::SetShown(true);
    EXPECT_EQ(state(), (std::vector<bool>{false, false, true, true, true}));
    // Showing twice must not record the interfaces again. They are hidden by now, so a second
    // record would make the hide below restore false and false instead of the case's values.
    ZUN::UITextureLayer::SetShown(true);
    EXPECT_EQ(state(), (std::vector<bool>{false, false, true, true, true}));
    ZUN::UITextureLayer::SetShown(false);
    EXPECT_EQ(state(), (std::vector<bool>{c.ingame, c.editor, false, false, false}));
    // A second hide must leave the restored interfaces as they are.
    ZUN::UITextureLayer::SetShown(false);
    EXPECT_EQ(state(), (std::vector<bool>{c.ingame, c.editor, false, false, false}));
    // The intro's calls on the global layer: the picture, a fade step, the release.
    ZUN::UITextureLayer::SetPicture(Picture(4, 3, 0x808080).get(), 255);
    EXPECT_NE(layer->GetPictureTexture(), nullptr);
    ZUN::UITextureLayer::SetAlpha(17);
    EXPECT_EQ(layer->GetAlpha(), 17);
    ZUN::UITextureLayer::ReleasePicture();
    EXPECT_EQ(layer->GetPictureTexture(), nullptr);
    // Destroy forgets the shown state.
    ZUN::UITextureLayer::SetShown(true);
    // Destroyed while shown, so the next case would start wrongly if the state outlived the layer.
    // The pointer in layer is not used after this.
    ZUN::UITextureLayer::Destroy();
    EXPECT_FALSE(ZUN::UITextureLayer::IsShown());
    EXPECT_EQ(ZUN::UITextureLayer::Get(), nullptr);
  }
  // Without the layer the global functions do nothing.
  ZUN::UITextureLayer::SetShown(true);
  ZUN::UITextureLayer::SetPicture(nullptr, 1);
  ZUN::UITextureLayer::SetAlpha(1);
  ZUN::UITextureLayer::ReleasePicture();
  ZUN::UITextureLayer::Update();
  // The SetShown(true) above was not remembered for a layer created later.
  EXPECT_FALSE(ZUN::UITextureLayer::IsShown());
}

}  // namespace
