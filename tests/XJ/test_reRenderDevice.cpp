// The render device on the null back end: the render-target table, resets and their restorers,
// captures, and screenshot files written through the file system and decoded back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "XJ/xjEngine.h"
#include "support/Golden.h"
#include "support/MemFS.h"

using namespace XJ;
using Platform::Gfx::NullDevice;

namespace {

// Tests the render device through its public calls and watches the effect on a null back end that
// logs what it is told. A factory hands that back end to the device and keeps a raw pointer to it,
// so a test can read the log, provoke failures or clear to a known colour. Files go to a file
// system in memory, from which pictures are decoded and compared. The derived fixture lets a whole
// engine create the device in the same way, because capture requests made there wait for the end
// of a game frame. Factory, file system root and window switch are process-wide, so the teardown
// puts them back.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(64, 48); }
  // The device goes first, then the factory: its lambda holds the address of this fixture and must
  // not be called once the fixture is gone.
  void TearDown() override {
    device.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    KOB::FS::ClearRoot();
  }
  // May be called again within a test to get another size. That also replaces the file system, so
  // files written earlier are no longer found.
  void Make(int w, int h) {
    device.reset();
    RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<NullDevice>(w, h);
      // Not owned: the pointer is good for as long as the render device keeps the back end, and
      // the next Make sets it anew.
      null = d.get();
      return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
    });
    device = std::make_unique<RenderDevice>();
    ASSERT_TRUE(device->Init(w, h, 0, 0));
    // The root gets its own counted pointer to the same object, which is how a test can look into
    // the files that the device wrote.
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  }
  // Uses EXPECT because it returns a value. If the file is missing or can't be decoded the test
  // goes on with the picture as it stands, and the caller's size checks follow.
  KOBTest::Picture FilePicture(const std::string& path) {
    KOBTest::Picture p;
    const std::string text = fs->Text(path);
    EXPECT_FALSE(text.empty()) << path;
    EXPECT_TRUE(KOBTest::DecodePicture(std::vector<std::uint8_t>(text.begin(), text.end()), p)) << path;
    return p;
  }

  std::unique_ptr<RenderDevice> device;
  NullDevice* null = nullptr;
  KOB::RCPtr<KOBTest::MemFS> fs;
};

TEST_F(DeviceTest, SecondInitFailsAndKeepsTheDevice) {
  Platform::Gfx::IDevice* first = device->GetGfx();
  EXPECT_FALSE(device->Init(10, 10, 0, 0));
  EXPECT_EQ(device->GetGfx(), first);
}

TEST_F(DeviceTest, TargetTableReusesFreedEntriesAndReportsFailures) {
  RenderTargetDesc d;
  d.width = 16;
  d.height = 16;
  const int a = device->CreateRenderTarget(d), b = device->CreateRenderTarget(d),
            c = device->CreateRenderTarget(d);
  // Index 0 is the back buffer, so created targets start at 1.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  // Frees the middle entry: the next target must fill the gap at 2 and not become 4.
  device->DeleteRenderTarget(2);
  EXPECT_EQ(device->CreateRenderTarget(d), 2);
  // A target the device cannot make is reported, never handed out as an index.
  null->FailTargetCreation(true);
  EXPECT_EQ(device->CreateRenderTarget(d), -1);
  null->FailTargetCreation(false);
  d.width = 0;
  EXPECT_EQ(device->CreateRenderTarget(d), -1);
  // The width is made valid again, so that the next refusal is due to the kind alone.
  d.width = 16;
  d.kind = 7;
  EXPECT_EQ(device->CreateRenderTarget(d), -1);
  // Unknown indices are ignored.
  device->SetRenderTarget(42);
  EXPECT_EQ(device->GetCurrentRenderTarget(), 0);
  // The starting -1 shows that an unknown index leaves the outputs untouched.
  int w = -1, h = -1;
  device->GetRenderTargetSize(42, w, h);
  EXPECT_EQ(w, -1);
  device->GetRenderTargetSize(0, w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(device->GetRenderTargetFormat(42), Platform::Gfx::FMT_UNKNOWN);
}

TEST_F(DeviceTest, SetRenderTargetSkipsTheCurrentAndDeleteRebindsTheBackBuffer) {
  RenderTargetDesc d;
  d.width = d.height = 8;
  const int t = device->CreateRenderTarget(d);
  // Drops the line of the creation, so the log below starts with the first bind.
  null->ClearLog();
  device->SetRenderTarget(t);
  device->SetRenderTarget(t);
  device->DeleteRenderTarget(t);
  device->SetRenderTarget(0);
  // The second bind of the same target leaves no line. The delete and the final switch to 0
  // together leave a single BindTarget 0.
  const std::vector<std::string> expected = {"BindTarget 1", "DestroyTarget 1", "BindTarget 0"};
  EXPECT_EQ(null->GetLog(), expected);
  EXPECT_EQ(null->GetBoundTarget(), 0);
}

TEST_F(DeviceTest, UnrenderableFormatFallsBackToArgb) {
  RenderTargetDesc d;
  d.width = d.height = 8;
  d.format = Platform::Gfx::Format(50);
  const int t = device->CreateRenderTarget(d);
  // Falling back counts as success, so the caller gets a usable index above 0 and not the -1 of a
  // failed creation.
  ASSERT_GT(t, 0);
  // The request is kept; the device made a 32-bit target.
  EXPECT_EQ(device->GetRenderTargetFormat(t), Platform::Gfx::Format(50));
}

// Writes its calls into a log shared with the other restorers, which shows their order across
// objects. Nothing here registers it by hand: the base class does so on construction. The log is
// held by reference and must outlive the object.
class CountingRestorer : public DeviceLostRestorer {
 public:
  explicit CountingRestorer(std::vector<std::string>& log, std::string name)
      : log(log), name(std::move(name)) {}
  void ClearDevResources() override { log.push_back(name + " clear"); }
  void OnResetDevice() override { log.push_back(name + " reset"); }
  std::vector<std::string>& log;
  std::string name;
};

TEST_F(DeviceTest, ResetReleasesThenRestoresEveryRestorerInOrder) {
  std::vector<std::string> log;
  CountingRestorer a(log, "a"), b(log, "b");
  {
    // Destroyed before the reset. Its absence from the log shows that a restorer signs off when it
    // goes.
    CountingRestorer gone(log, "gone");
  }
  RenderTargetDesc d;
  d.width = d.height = 8;
  const int t = device->CreateRenderTarget(d);
  device->SetRenderTargetFilled(t);
  EXPECT_TRUE(device->IsRenderTargetFilled(t));
  EXPECT_TRUE(device->Reset());
  // All restorers release before the first one restores, and both rounds run in order of
  // construction.
  const std::vector<std::string> expected = {"a clear", "b clear", "a reset", "b reset"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(device->GetResetCount(), 1u);
  EXPECT_FALSE(device->IsRenderTargetFilled(t));  // contents are gone after a reset
}

TEST_F(DeviceTest, VideoModeChangeNeedsTheModeChangeBracketAndResizesScreenTargets) {
  RenderTargetDesc screen, small;
  screen.width = 64;
  screen.height = 48;
  small.width = small.height = 16;
  // The first target has the size of the 64 x 48 back buffer and follows it to 128 x 96; the
  // second differs and keeps its 16 x 16.
  const int s = device->CreateRenderTarget(screen), m = device->CreateRenderTarget(small);
  EXPECT_FALSE(device->ChangeVideoMode(128, 96, 32, 60, 0, false));
  device->BeginModeChange();
  EXPECT_TRUE(device->IsChangingMode());
  EXPECT_TRUE(device->ChangeVideoMode(128, 96, 32, 60, 0, false));
  device->EndModeChange();
  int w = 0, h = 0;
  device->GetRenderTargetSize(0, w, h);
  EXPECT_EQ(w, 128);
  device->GetRenderTargetSize(s, w, h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 96);
  device->GetRenderTargetSize(m, w, h);
  EXPECT_EQ(w, 16);
}

TEST_F(DeviceTest, CaptureWithABoxKeepsTheAspect) {
  Make(1024, 768);
  // The back buffer is 4:3, and the width of the box decides: 200 gives 200 * 3 / 4 = 150 whether
  // the box is 200 or 160 high, and 100 gives 75 for a height of 300. A box larger than the back
  // buffer is not cut down to it.
  struct Case {
    KOB::Box box;
    int w, h;
  } cases[] = {
      {KOB::Box({0, 0, 0}, {200, 200, 0}), 200, 150},
      {KOB::Box({0, 0, 0}, {200, 160, 0}), 200, 150},
      {KOB::Box({10, 10, 0}, {110, 310, 0}), 100, 75},
      {KOB::Box({0, 0, 0}, {4000, 3000, 0}), 4000, 3000},
  };
  for (const Case& c : cases) {
    Image img;
    ASSERT_TRUE(device->CaptureBackBuffer(&c.box, img));
    EXPECT_EQ(img.width, c.w);
    EXPECT_EQ(img.height, c.h);
    EXPECT_EQ(img.bgra.size(), std::size_t(c.w) * c.h * 4);
  }
  Image img;
  // No width, although it is 85 high: there is nothing to scale to, so the capture is refused.
  const KOB::Box empty({5, 5, 0}, {5, 90, 0});
  EXPECT_FALSE(device->CaptureBackBuffer(&empty, img));
}

TEST_F(DeviceTest, CaptureScreenCopiesTheBackBufferIntoABlock) {
  null->Clear(1, 0xFF102030, 1);
  device->CaptureScreen();
  int w = 0, h = 0;
  KOB::RCPtr<KOB::IBlock> block;
  ASSERT_TRUE(device->GetCapturedScreen(w, h, block));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  ASSERT_EQ(block->GetSize(), 64u * 48 * 4);
  std::uint8_t px[4];
  // Byte offset 400 is pixel 100, in the second row of a 64 wide picture. Bytes are stored blue
  // first, so 0xFF102030 reads back as 30, 20, 10.
  block->Read(4 * 100, px, 4);
  EXPECT_EQ(px[0], 0x30);
  EXPECT_EQ(px[1], 0x20);
  EXPECT_EQ(px[2], 0x10);
}

TEST_F(DeviceTest, ScreenshotFilesInEveryFormatDecodeBack) {
  null->Clear(1, 0xFF4080C0, 1);
  // The last name checks that the extension is recognised in capitals too.
  for (const char* path : {"Shots/a.png", "Shots/b.tga", "Shots/c.bmp", "Shots/d.jpg", "Shots/E.JPG"}) {
    ASSERT_TRUE(device->SaveScreenshot(path, nullptr)) << path;
    const KOBTest::Picture p = FilePicture(path);
    EXPECT_EQ(p.width, 64) << path;
    EXPECT_EQ(p.height, 48) << path;
    const std::uint32_t c = p.At(10, 10);
    // JPEG loses a little colour, hence the tolerance of 3 for each channel.
    EXPECT_NEAR(int((c >> 16) & 0xFF), 0x40, 3) << path;
    EXPECT_NEAR(int((c >> 8) & 0xFF), 0x80, 3) << path;
    EXPECT_NEAR(int(c & 0xFF), 0xC0, 3) << path;
  }
}

TEST_F(DeviceTest, ScreenshotPathsWithoutAKnownExtensionWriteNothing) {
  // The names cover an unknown extension, an extension without a name, a name without a dot,
  // nothing at all, and a known extension with a letter too many.
  for (const char* path : {"shot.gif", ".png", "png", "", "shot.pngx"}) {
    EXPECT_FALSE(device->SaveScreenshot(path, nullptr)) << path;
  }
  EXPECT_TRUE(fs->files.empty());
  EXPECT_FALSE(device->SaveScreenshot(nullptr, nullptr));
}

TEST(ScreenshotNames, ScriptNamesAreBareFileNamesInTheScreenshotFolder) {
  // Given without a slash at the end; the paths below show that one is put in.
  SetScreenshotFolder("Shots");
  struct Case {
    const char* name;
    const char* path;  // empty: refused
  } cases[] = {
      {"big.tga", "Shots/big.tga"},
      {"My Shot-2.png", "Shots/My Shot-2.png"},
      {"../evil.tga", ""},
      {"/etc/passwd.png", ""},
      {"sub/x.png", ""},
      {"C:\\x.png", ""},
      {"x.exe", ""},
      {"..png", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenshotPathFromScript(c.name), c.path) << c.name;
  EXPECT_EQ(ScreenshotPathFromScript(nullptr), "");
  // The folder is shared by the whole process, so it is set again for the tests that follow.
  SetScreenshotFolder("Screenshots/");
}

TEST_F(DeviceTest, TiledCaptureInterleavesSamplesAndBoundsItsInput) {
  Make(4, 2);
  device->BeginTiledCapture(2);
  ASSERT_EQ(device->GetTileScale(), 2);
  const std::uint32_t colours[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      // Filling the screen with one colour per tile makes it visible in the result which tile a
      // pixel came from.
      null->Clear(1, colours[y][x], 1);
      device->CaptureTile(x, y);
    }
  device->CaptureTile(2, 0);  // outside the 2 x 2 grid: ignored, nothing written past the buffer
  device->CaptureTile(-1, 0);
  ASSERT_TRUE(device->SaveTiledCapture("up.tga"));
  const KOBTest::Picture p = FilePicture("up.tga");
  ASSERT_EQ(p.width, 8);
  ASSERT_EQ(p.height, 4);
  // Pixel (px, py) of tile (x, y) lands at (2 * px + x, 2 * py + y). Tile (1, 0) is green, so
  // green fills the odd columns of the even rows.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(p.At(x, y), colours[y % 2][x % 2]) << x << "," << y;
  // The picture is gone after saving; scales outside 1..8 are refused.
  EXPECT_FALSE(device->SaveTiledCapture("again.tga"));
  // A tile scale of 0 means that no capture is running, which is what a refused scale must leave
  // behind.
  for (int scale : {0, -3, 9, 1000000}) {
    device->BeginTiledCapture(scale);
    EXPECT_EQ(device->GetTileScale(), 0) << scale;
  }
}

TEST_F(DeviceTest, ReportWithoutFramesGivesZeroMilliseconds) {
  char text[512];
  // No frame has been counted yet, so the average has to avoid dividing by zero.
  device->Report(text, text + sizeof text, 1.0f, 0);
  EXPECT_NE(std::strstr(text, "0.0000 ms per frame"), nullptr) << text;
  device->OnFrame();
  // One frame in 2 seconds gives 0.50 fps.
  device->Report(text, text + sizeof text, 2.0f, 1);
  EXPECT_NE(std::strstr(text, "0.50 fps"), nullptr) << text;
}

// The engine carries out capture requests at the end of the next game frame.
class CaptureTest : public DeviceTest {
 protected:
  // Does not call the base version: the engine makes its own device through the factory, and the
  // fixture's device stays null. The window switch has to be off before Init.
  void SetUp() override {
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<NullDevice>(w, h);
      null = d.get();
      return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
    });
    VideoSettings v;
    v.width = 1024;
    v.height = 768;
    engine = std::make_unique<Engine>();
    ASSERT_TRUE(engine->Init(v, nullptr));
    engine->SetCamera(&camera);
    // Set after the engine's Init, so the files found here come from the test itself.
    fs = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  }
  void TearDown() override {
    // The engine goes while the factory and the file system are still in place; the base then
    // clears both.
    engine.reset();
    Engine::SetOpenWindow(true);
    DeviceTest::TearDown();
  }
  void GameFrame() {
    engine->PrepareFrame(0);
    engine->RenderScene();
    engine->FinishFrame();
    engine->EndFrame();
  }
  // Declared before the engine, which holds its address, so that it is destroyed after it.
  Camera camera;
  std::unique_ptr<Engine> engine;
};

TEST_F(CaptureTest, ScreenshotWithASecondBoxedFileIsWrittenByTheNextGameFrame) {
  const KOB::Box box({0, 0, 0}, {200, 160, 0});
  // Merely records the request. The box applies to the second file: the first keeps 1024 x 768,
  // the second becomes 200 x 150 to hold the 4:3 shape.
  engine->RequestScreenshot("Shots/full.png", "MyDocuments/LastShot.bmp", &box);
  EXPECT_TRUE(fs->files.empty());
  engine->BeginMenuFrame();
  engine->EndFrame();
  EXPECT_TRUE(fs->files.empty());  // menu frames carry out no captures
  GameFrame();
  EXPECT_FALSE(engine->IsCapturePending());
  const KOBTest::Picture full = FilePicture("Shots/full.png");
  EXPECT_EQ(full.width, 1024);
  EXPECT_EQ(full.height, 768);
  const KOBTest::Picture small = FilePicture("MyDocuments/LastShot.bmp");
  EXPECT_EQ(small.width, 200);
  EXPECT_EQ(small.height, 150);
}

TEST_F(CaptureTest, ALaterRequestReplacesAPendingOne) {
  engine->RequestScreenshot("Shots/never.png", nullptr, nullptr);
  // There is room for one pending request, so the screenshot is dropped and no file appears; the
  // capture in memory is made instead.
  engine->RequestScreenCapture();
  GameFrame();
  EXPECT_TRUE(fs->files.empty());
  int w = 0, h = 0;
  KOB::RCPtr<KOB::IBlock> block;
  ASSERT_TRUE(engine->GetDevice()->GetCapturedScreen(w, h, block));
  EXPECT_EQ(w, 1024);
}

TEST_F(CaptureTest, UpsampledScreenshotFromScriptNames) {
  SetScreenshotFolder("Screenshots/");
  engine->BeginUpsampledScreenshot(2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      engine->AddUpsampledScreenshotSample(x, y);
      // A sample is taken at the end of a game frame, so every one needs a frame of its own before
      // the next is requested.
      GameFrame();
    }
  // The name is refused, so nothing is written, and a new capture is begun below.
  EXPECT_FALSE(engine->EndUpsampledScreenshot("../../outside.tga"));
  EXPECT_TRUE(fs->files.empty());
  engine->BeginUpsampledScreenshot(2);
  engine->AddUpsampledScreenshotSample(1, 1);
  GameFrame();
  // One sample of four is enough to save: the size follows from the scale, 2 * 1024 by 2 * 768,
  // not from the samples taken.
  EXPECT_TRUE(engine->EndUpsampledScreenshot("big.tga"));
  const KOBTest::Picture p = FilePicture("Screenshots/big.tga");
  EXPECT_EQ(p.width, 2048);
  EXPECT_EQ(p.height, 1536);
}

}  // namespace
