// A program folder for the front-end screens under the file-system stack of start-up: the
// screens' sample layouts with the pictures the data build draws (tools/uiart), the tests' page
// font for every layout font, the factory settings, the country table and the credits text, in a
// temporary folder mounted as the root with "AppData" as a folder alias through "write"; an
// interface clock the test moves; a display-mode table of the test's; the settings loaded.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/fsBlockDecompress.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsTrans.h"
#include "KOB/fsWin.h"
#include "TAZ/geRandom.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Settings.h"
#include "ZUN/shell/UserProfiles.h"
#include "../NullInterface.h"
#include "support/Golden.h"

namespace ZUNTest {

namespace fsys = std::filesystem;

// The interface clock of the tests, in ms.
inline KOB::u32 g_FrontEndNow = 0;
inline KOB::u32 FrontEndClock() { return g_FrontEndNow; }

class FrontEndTest : public ::testing::Test {
 protected:
  // The display modes the settings see: number 0 the desktop's, 1 the current one.
  struct Mode {
    int w, h, bits, rate;
  };
  std::vector<Mode> modes = {{1024, 768, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75},
                             {1280, 1024, 32, 60}, {1600, 1200, 32, 60}};
  int currentMode = 1;

  void SetUp() override {
    program = fsys::temp_directory_path() /
              ("zun-frontend-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::remove_all(program);
    const fsys::path data = ZUN_SAMPLE_DATA;
    for (const char* file :
         {"config.ini", "Data/options.ini", "Data/Countries.ini", "CurrentLanguage/credits.txt",
          "Data/doka/Options.ini", "Data/doka/ResolutionConfirm.ini", "Data/doka/ChangePlayer.ini",
          "Data/doka/Credits.ini", "Data/doka/mainmenu_zv.ini", "Data/doka/GalleryStyles.ini",
          "Data/doka/InGameInterface.ini", "Data/doka/EditorInterface.ini",
          "Data/doka/ScreenInterface.ini", "Data/doka/RollOverTextDlg.ini",
          "Data/doka/ingamemainmenu.ini", "Data/doka/ingamemainmenu_freebuild.ini"}) {
      fsys::create_directories((program / file).parent_path());
      fsys::copy_file(data / file, program / file);
    }
    for (const char* name : {"Sans14", "Sans14b", "Sans16b"}) {
      fsys::create_directories(program / "ui/doka/Fonts");
      fsys::copy_file(fsys::path(ZUN_TEST_DATA) / "apf-good.apf",
                      program / "ui/doka/Fonts" / (std::string(name) + ".apf"));
    }
    for (const auto& [art, folder] : {std::pair{"gallery.art", "Data/doka/Images"},
                                      std::pair{"combo.art", "Data/doka/Images"},
                                      std::pair{"flags.art", "ui/flags"}}) {
      const std::string command = std::string(ZUN_UIART) + " " + (data / "Data/doka/art" / art).string() +
                                  " " + (program / folder).string() + " >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    fsys::create_directories(program / "Users");

    KOB::RCPtr<KOB::IFileSystem> native;
    KOB::CreateNativeFS(native, program.c_str());
    KOB::CreateDispatchFS(dispatch);
    dispatch->Mount(native, "");
    dispatch->Mount(native, "write");
    KOB::RCPtr<KOB::IBlockDecompressFS> root;
    KOB::CreateBlockDecompressFS(root, dispatch);
    KOB::RegisterStandardCodecs(*root);
    KOB::FS::SetRoot(root);
    KOB::RCPtr<KOB::IFileSystem> appData;
    KOB::CreateTransFS(appData, "write/", dispatch);
    dispatch->Mount(appData, "AppData");
    TAZ::InitAsyncRandom();

    g_FrontEndNow = 1000;
    DOKA::XJTerminal::SetClock(FrontEndClock);
    ZUN::Settings::Done();
    ZUN::Settings::SetDisplayModeSource(
        {[this](int n, int& w, int& h, int& bits, int& rate) {
           if (n < 0 || size_t(n) >= modes.size()) return false;
           w = modes[size_t(n)].w, h = modes[size_t(n)].h, bits = modes[size_t(n)].bits,
           rate = modes[size_t(n)].rate;
           return true;
         },
         [this] { return currentMode; }, [] { return false; }});
    ZUN::LoadConfig();
    ZUN::Settings::Load();
    // The "Low" preset, whatever the detail detection chose.
    ZUN::Settings::SetDetailLevel(1);
    ZUN::Settings::Save();
  }

  void TearDown() override {
    ui.reset();
    ZUN::Settings::Done();
    ZUN::Settings::SetDisplayModeSource({});
    DOKA::XJTerminal::SetClock(nullptr);
    TAZ::DoneAsyncRandom();
    for (const char* name : {"AppData/CurrentUser", "AppData"}) {
      try {
        dispatch->Unmount(name);
      } catch (const KOB::FS::Exception&) {
      }
    }
    KOB::FS::ClearRoot();
    dispatch = nullptr;
    ZUN::Config = nullptr;
    fsys::remove_all(program);
  }

  // The interface host on the null device at that size (windowed).
  void StartInterface(int width = 1024, int height = 768) {
    ui = std::make_unique<NullInterface>(width, height);
  }

  // Moves the interface clock on in steps of at most a second, delivering what falls due.
  void Advance(KOB::u32 ms) {
    while (ms > 0) {
      const KOB::u32 step = ms < 1000 ? ms : 1000;
      g_FrontEndNow += step;
      ms -= step;
      for (int i = 0; i < 4; ++i) ZUN::InGameUI::ProcessMessages();
    }
  }
  void Deliver() {
    for (int i = 0; i < 4; ++i) ZUN::InGameUI::ProcessMessages();
  }

  static void Command(DOKA::CWindow* dialog, KOB::s32 id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(KOB::u32(id));
    dialog->HandleMessage(&m);
  }
  static int Key(DOKA::CUIKOBDialog* dialog, int vk) {
    KOB::Terminal::KeyEvent e{KOB::Terminal::KEY_DOWN, vk, 0};
    return dialog->OnTerminalKey(e);
  }

  // The player's options file as stored (a new empty document when it cannot be read).
  KOB::RCPtr<KOB::IIni> UserOptions() { return ZUN::Settings::LoadUserFile(); }

  // The interface as it stands, from the host's back buffer: all of it drawn afresh, or (whole
  // false) as the windows' own invalidations left it.
  KOBTest::Picture Screen(bool whole = true) {
    DOKA::CWindow* layer = ZUN::GetDesktop();
    if (whole) layer->GetDesktop()->AddDirtyRect(layer->GetDesktop()->Bounds(), nullptr, false);
    Deliver();
    const DOKA::CBitmap* screen = ZUN::GetTerminal()->GetXJOSWindow()->GetBackBuffer();
    KOBTest::Picture p;
    if (!screen) return p;
    p.width = screen->GetWidth();
    p.height = screen->GetHeight();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const KOB::u32 v = screen->GetPixel(x, y);
        p.bgra.insert(p.bgra.end(), {KOB::u8(v), KOB::u8(v >> 8), KOB::u8(v >> 16), 255});
      }
    return p;
  }

  fsys::path program;
  KOB::RCPtr<KOB::IDispatchFS> dispatch;
  std::unique_ptr<NullInterface> ui;
};

}  // namespace ZUNTest
