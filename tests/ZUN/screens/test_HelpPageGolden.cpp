// The help viewer on the sample layout and document, drawn through the renderer bridge off screen
// as the game draws it: the building page with its title and both paragraphs of its body.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "DOKA/kqHelpDlg.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "XJ/reRenderDevice.h"
#include "ZUN/shell/InGameUI.h"
#include "platform/plGfx.h"
#include "PageFonts.h"
#include "ScrollBarPictures.h"
#include "support/Golden.h"
#include "support/MemFS.h"

namespace {

namespace hfs = std::filesystem;

// A file that cannot be opened records a failure without stopping the test, and the result is then
// an empty string. Binary mode keeps the bytes as they are on disk.
std::string HelpFileBytes(const hfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(HelpPageGolden, TheBuildingPageShowsEveryEntry) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // A driver already named in the environment is kept, except "dummy", which is replaced like a
  // missing one. This has to happen before the device is initialised below.
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_FALSE(ZUNTest::ScrollBarPictures().empty());
  KOB::RCPtr<KOBTest::MemFS> mem = new KOBTest::MemFS;
  const hfs::path data = hfs::path(ZUN_SAMPLE_DATA) / "Data";
  mem->Put("data/doka/help.ini", HelpFileBytes(data / "doka" / "help.ini"));
  mem->Put("data/doka/GalleryStyles.ini", HelpFileBytes(data / "doka" / "GalleryStyles.ini"));
  mem->Put("Data/help.xml", HelpFileBytes(data / "help.xml"));
  for (const auto& [path, bytes] : ZUNTest::ScrollBarPictures()) mem->Put(path, bytes);
  // The page's own picture, drawn by the art tool as the data build does.
  const hfs::path art = hfs::temp_directory_path() / ("zun-help-art-" + std::to_string(::getpid()));
  // The process id in the directory name keeps test processes running at the same time out of each
  // other's pictures.
  hfs::create_directories(art);
  const std::string command = std::string(ZUN_UIART) + " " + (data / "doka/art/help.art").string() +
                              " " + art.string() + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Each picture is copied into the memory file system under its bare file name, so the directory
  // can go before the page is drawn.
  for (const auto& e : hfs::directory_iterator(art))
    mem->Put("Data/doka/Images/" + e.path().filename().string(), HelpFileBytes(e.path()));
  hfs::remove_all(art);
  ZUNTest::PutSampleFonts(*mem);
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  // The factory must be in place before Init, which would otherwise not get the off-screen device.
  XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
    return Platform::Gfx::CreateOffscreenDevice(w, h, error);
  });
  {
    // The inner scope destroys the device before the factory and the file system root are reset.
    XJ::RenderDevice device;
    // GTEST_SKIP returns from the test at once, so this branch undoes both global settings itself.
    if (!device.Init(460, 320, 0, 0)) {
      XJ::RenderDevice::SetDeviceFactory(nullptr);
      KOB::FS::ClearRoot();
      GTEST_SKIP() << "no OpenGL 3.3 context";
    }
    KOB::Terminal::SetSize(460, 320, false);
    ZUN::InGameUI::CreateDesktop(&device);
    DOKA::ClearHelpHistory();
    ASSERT_EQ(DOKA::ShowHelp(ZUN::GetDesktop(), "/building", nullptr), nullptr);
    DOKA::CKqHelpDlg* help = DOKA::GetHelpDialog();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetPageList()->GetVisibleCount(), 2);
    for (int i = 0; i < 3; ++i) ZUN::GetTerminal()->ProcessMessages();
    Platform::Gfx::IDevice* gfx = device.GetGfx();
    // A fixed background gives pixels the page leaves uncovered the same colour in every run.
    gfx->Clear(Platform::Gfx::CLEAR_COLOR | Platform::Gfx::CLEAR_DEPTH, 0xFF203040, 1.0f);
    ZUN::GetTerminal()->DrawTexture();
    KOBTest::Picture shown;
    ASSERT_TRUE(gfx->ReadPixels(0, shown.bgra, shown.width, shown.height));
    ASSERT_EQ(shown.width, 460);
    EXPECT_TRUE(KOBTest::MatchesGolden("help-building-llvmpipe-460x320.png", shown, 16, 0.002));
    DOKA::CloseHelp();
    DOKA::ClearHelpHistory();
    // The desktop was created on this device, so it goes first, while the device still exists.
    ZUN::InGameUI::DestroyDesktop();
  }
  XJ::RenderDevice::SetDeviceFactory(nullptr);
  KOB::FS::ClearRoot();
}

}  // namespace
