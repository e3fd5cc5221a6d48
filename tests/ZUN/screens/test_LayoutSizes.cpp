// Every dialog layout of the sample on screens of the sizes a player may have (800 x 600,
// 1024 x 600, 1024 x 768 and 1280 x 720), placed as the game places a layout: one drawn for the
// whole screen (its rectangle from the corner, 800 x 600 or larger) takes the screen's rectangle
// and its controls follow their weights, any other is centred on the screen. Each control it
// shows lies on the screen. The screens whose code places them further (the challenge and free
// build screens, the in-game interface, the campaign screen and the main menu) have tables of
// their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DOKA/uiConsole.h"
#include "DOKA/uiSDialog.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiXJTerminal.h"
#include "TAZ/geGameSession.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/GalleryDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InGameMenuDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/OptionsDlg.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/InGameUI.h"
#include "FrontEndFolder.h"
#include "KOB/loc.h"

namespace {

namespace fsys = std::filesystem;
using DOKA::CWindow;
using DOKA::Rect;

class LayoutSizes : public ZUNTest::FrontEndTest {
 protected:
  // Copies the sample's layouts and the pictures their art files draw into the program folder;
  // returns the layouts' names, sorted (the style sheets hold no dialog).
  std::vector<std::string> CopyLayouts() {
    const fsys::path doka = fsys::path(ZUN_SAMPLE_DATA) / "Data" / "doka";
    std::vector<std::string> layouts;
    for (const auto& entry : fsys::directory_iterator(doka)) {
      if (entry.path().extension() != ".ini") continue;
      const std::string name = entry.path().filename().string();
      fsys::copy_file(entry.path(), program / "Data" / "doka" / name,
                      fsys::copy_options::overwrite_existing);
      if (name != "GalleryStyles.ini" && name != "MessageStyles.ini") layouts.push_back(name);
    }
    std::sort(layouts.begin(), layouts.end());
    for (const char* art : {"economy.art", "help.art", "loading.art"}) {
      const std::string command = std::string(ZUN_UIART) + " " + (doka / "art" / art).string() +
                                  " " + (program / "Data/doka/Images").string() + " >/dev/null";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return layouts;
  }
};

std::string Describe(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

TEST_F(LayoutSizes, EveryLayoutsControlsLieOnTheScreenAtEachSize) {
  const std::vector<std::string> layouts = CopyLayouts();
  ASSERT_FALSE(HasFailure());
  const struct { int w, h; } sizes[] = {{800, 600}, {1024, 600}, {1024, 768}, {1280, 720}};
  for (const auto& size : sizes) {
    ui.reset();  // the old interface goes before the new one is made
    StartInterface(size.w, size.h);
    const Rect screen = ZUN::GetDesktop()->Bounds();
    for (const std::string& layout : layouts) {
      SCOPED_TRACE(layout + " at " + std::to_string(size.w) + "x" + std::to_string(size.h));
      auto* d = new DOKA::CUIKOBDialog(ZUN::GetDesktop());
      ASSERT_EQ(d->Load(("data/doka/" + layout).c_str()), nullptr);
      d->Show();
      const Rect laid = d->Bounds();
      if (laid.left == 0 && laid.top == 0 && laid.Width() >= 800 && laid.Height() >= 600) {
        d->SetRect(screen, true, true);
      } else {
        Rect r = laid;
        Rect::CenterOn(r, screen);
        d->SetRect(r, true, true);
      }
      EXPECT_TRUE(Rect::IsInside(d->Bounds(), screen)) << Describe(d->Bounds());
      for (CWindow* c = d->GetFirstChild(); c; c = c->GetNextSibling()) {
        // The campaign screen's map picture is larger than a small screen; its code centres it and
        // keeps the towns on the screen.
        if (layout == "Campaign.ini" && c->GetId() == 4096) continue;
        if (c->HasStyle(DOKA::kStyleVisible)) {
          EXPECT_TRUE(Rect::IsInside(c->Bounds(), screen))
              << c->GetId() << " " << Describe(c->Bounds());
        }
      }
      delete d;
    }
  }
}

// A dialog that is not transparent paints the whole of its rectangle: the desktop then repaints
// nothing under it and trims what lies below from its dirty areas, so a part it left unpainted
// would keep whatever was drawn there before (another dialog's text, say). A layout that leaves a
// part for the renderer to show through (the minimap's square) is transparent.
TEST_F(LayoutSizes, EveryOpaqueLayoutPaintsItsWholeRectangle) {
  const std::vector<std::string> layouts = CopyLayouts();
  ASSERT_FALSE(HasFailure());
  StartInterface(1024, 768);
  DOKA::XJTerminal* terminal = ZUN::GetTerminal();
  ASSERT_NE(terminal, nullptr);
  DOKA::CBitmap* picture = terminal->GetXJOSWindow()->GetBackBuffer();
  ASSERT_NE(picture, nullptr);
  // The dialogs whose code makes them transparent (the interfaces over the game, the console and
  // its log, the minimap over the renderer's map) or paints them black under their controls (the
  // screens of their own).
  const std::set<std::string> kByCode = {
      "InGameInterface.ini", "EditorInterface.ini", "ScreenInterface.ini", "Console.ini",
      "ConsoleLog.ini", "minimap.ini", "mainmenu_zv.ini", "ChallengeMapNew.ini",
      "ChallengeMapScoreNew.ini", "Credits.ini", "freebuild.ini", "Loading.ini", "Campaign.ini"};
  for (const std::string& layout : layouts) {
    if (kByCode.count(layout)) continue;
    SCOPED_TRACE(layout);
    auto* d = new DOKA::CUIKOBDialog(ZUN::GetDesktop());
    ASSERT_EQ(d->Load(("data/doka/" + layout).c_str()), nullptr);
    d->Show();
    Rect r = d->Bounds();
    Rect::CenterOn(r, ZUN::GetDesktop()->Bounds());
    d->SetRect(r, true, true);
    Deliver();
    if (d->HasStyle(DOKA::kStyleVisible) && !d->HasStyle(DOKA::kStyleTransparent)) {
      const Rect shown = DOKA::IntersectRects(d->Bounds(), ZUN::GetDesktop()->Bounds());
      int bare = 0;
      for (int y = shown.top; y <= shown.bottom; ++y)
        for (int x = shown.left; x <= shown.right; ++x) {
          std::uint32_t p = 0;
          std::memcpy(&p, picture->GetPixelAddress(x, y), 4);
          bare += p >> 24 != 0xFF;
        }
      EXPECT_EQ(bare, 0) << "pixels left unpainted in " << Describe(shown);
    }
    delete d;
    Deliver();
  }
}

// Every dialog with a title band centres its title on the band, as the sample's style sheet's
// caption does: the title's text (the layout's "Title" object) is centred and its box lies in the
// middle of the dialog.
TEST_F(LayoutSizes, EveryTitleOnABandIsCentred) {
  const std::vector<std::string> layouts = CopyLayouts();
  ASSERT_FALSE(HasFailure());
  int titles = 0;
  StartInterface(800, 600);
  for (const std::string& name : layouts) {
    // The layout's title band and the text of its title, from the file.
    std::ifstream in(fsys::path(ZUN_SAMPLE_DATA) / "Data" / "doka" / name);
    std::string line, section, title;
    bool band = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '[') section = line;
      if (section == "[TitleBand]") band = true;
      if (section == "[Title]" && line.rfind("Text=", 0) == 0) title = line.substr(5);
    }
    if (!band || title.empty()) continue;
    SCOPED_TRACE(name);
    std::string shown;
    KOB::Translate(shown, title.c_str());
    auto* d = new DOKA::CUIKOBDialog(ZUN::GetDesktop());
    ASSERT_EQ(d->Load(("data/doka/" + name).c_str()), nullptr);
    d->Show();
    DOKA::CUITextW* text = nullptr;
    for (CWindow* c = d->GetFirstChild(); c && !text; c = c->GetNextSibling())
      if (auto* t = DOKA::QueryClass<DOKA::CUITextW>(c)) {
        char buffer[256] = {};
        t->GetText(buffer, sizeof buffer);
        if (buffer == shown) text = t;
      }
    ASSERT_NE(text, nullptr) << "no title " << shown;
    ++titles;
    EXPECT_EQ(text->GetStyle() & DOKA::kTextAlignMask, DOKA::kTextAlignCenter) << shown;
    const Rect& r = text->Bounds();
    const Rect& dialog = d->Bounds();
    EXPECT_LE(std::abs((r.left - dialog.left) - (dialog.right - r.right)), 1)
        << Describe(r) << " in " << Describe(dialog);
    delete d;
  }
  EXPECT_GE(titles, 15);
}

// The topmost shown game dialog of the in-game interface that takes every click: the window a
// case opened last.
DOKA::CUIKOBDialog* TopWindowOverTheGame() {
  for (CWindow* c = ZUN::InGameUI::GetInGameInterface()->GetFirstChild(); c;
       c = c->GetNextSibling())
    if (auto* d = DOKA::QueryClass<DOKA::CUIKOBDialog>(c);
        d && d->GetCatchAll() && d->HasStyle(DOKA::kStyleVisible))
      return d;
  return nullptr;
}

// Whether the log is painted before the window: it lies beneath the window's layer on the main
// layer, or beneath the window itself there.
bool LogBeneath(const CWindow* log, const CWindow* window) {
  const CWindow* layer = window;
  while (layer->GetParent() && layer->GetParent() != log->GetParent()) layer = layer->GetParent();
  for (const CWindow* c = layer->GetNextSibling(); c; c = c->GetNextSibling())
    if (c == log) return true;
  return false;
}

// The pixels of the part of r on the picture.
std::vector<std::uint32_t> PixelsOf(DOKA::CBitmap* picture, const Rect& r) {
  std::vector<std::uint32_t> pixels;
  const Rect shown = DOKA::IntersectRects(
      r, Rect{0, 0, KOB::s16(picture->GetWidth() - 1), KOB::s16(picture->GetHeight() - 1)});
  for (int y = shown.top; y <= shown.bottom; ++y)
    for (int x = shown.left; x <= shown.right; ++x) {
      std::uint32_t p = 0;
      std::memcpy(&p, picture->GetPixelAddress(x, y), 4);
      pixels.push_back(p);
    }
  return pixels;
}

// Over a game at every size a player may have, with the console's log left shown by a line run
// from the console and filled with output, in developer mode (which keeps the log up) and out of
// it: every window that stands over the game and takes every click (the game menu, its question,
// load list, options and key setup, "Game saved", the refused save's box, a question that takes
// the clicks once shown, a mission's end box, game over) lies over the log and shows whole, its
// pixels as they are without the log, and none of the world shows through the log's band, which
// is hidden while the window stands and comes back when it goes.
TEST_F(LayoutSizes, NoWindowOverTheGameLiesUnderTheConsoleLog) {
  CopyLayouts();
  ASSERT_FALSE(HasFailure());
  ZUN::ZUNGameSession session;
  TAZ::SetCurrentSession(&session);
  namespace UI = ZUN::InGameUI;
  using Menu = DOKA::CInGameMainMenuDlg;
  const auto menuCommand = [](KOB::s32 id) {
    UI::ShowInGameMainMenu(true);
    auto* menu = DOKA::QueryClass<Menu>(
        UI::GetInGameInterface()->GetPanel(DOKA::CInGameInterfaceDlg::kMainMenu));
    ASSERT_NE(menu, nullptr);
    if (id) Command(menu, id);
  };
  const struct {
    const char* name;
    std::function<void()> open;
  } kWindows[] = {
      {"the game menu", [&] { menuCommand(0); }},
      {"its quit question", [&] { menuCommand(Menu::kIdQuit); }},
      {"its load list", [&] { menuCommand(Menu::kIdLoad); }},
      {"its options", [&] { menuCommand(Menu::kIdOptions); }},
      {"the key setup",
       [&] {
         menuCommand(Menu::kIdOptions);
         CWindow* options = UI::GetInGameInterface()->GetPanel(DOKA::CInGameInterfaceDlg::kOptions);
         ASSERT_NE(options, nullptr);
         Command(options, DOKA::COptionsDlg::kIdKeySetup);
       }},
      {"Game saved", [] { UI::ShowGameSaved("AppData/CurrentUser/save0000.sav"); }},
      {"the refused save's box",
       [] {
         ZUN::GameRun::ShowSaveFailure("AppData/CurrentUser/save0000.sav", "the disk is full",
                                       false);
       }},
      {"a question that takes the clicks once shown",
       [] {
         auto* question = new DOKA::CConfirmDlg(UI::GetInGameInterface(),
                                                DOKA::CMainMenuDlg::kReplaceWinsLayout, nullptr);
         ASSERT_EQ(question->Show(), nullptr);
         question->SetCatchAll(true);
       }},
      {"a mission's end box",
       [] {
         ZUN::MessageBoxRequest box;
         box.kind = 2;
         box.text = "Won";
         UI::ShowMessageBox(box);
       }},
      {"game over", [] { UI::ShowGameOver(true); }},
  };
  const struct {
    int w, h;
  } kSizes[] = {{800, 600}, {1024, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
  for (const bool developer : {true, false}) {
    ZUN::SetDeveloperMode(developer);
    for (const auto& size : kSizes) {
      for (const auto& window : kWindows) {
        SCOPED_TRACE(std::string(window.name) + " at " + std::to_string(size.w) + "x" +
                     std::to_string(size.h) + (developer ? " in developer mode" : ""));
        ui.reset();
        StartInterface(size.w, size.h);
        session.SetPaused(false);
        ASSERT_TRUE(ZUN::GameConsole::Start());
        UI::Show(true);
        // A line run from the console leaves the log shown; its output fills it.
        ZUN::GameConsole::Show(true);
        DOKA::ShowConsoleInput("print(\"hi\")");
        DOKA::GetConsole()->GetInput()->OnKey(DOKA::kMsgKeyDown, 13, 0);
        for (int i = 0; i < 40; ++i)
          ZUN::GameConsole::Print(("output line " + std::to_string(i)).c_str());
        Deliver();
        DOKA::CUIConsoleLog* log = DOKA::GetConsoleLog();
        CWindow* band = log->FindChild(DOKA::kIdConsoleBackdrop);
        ASSERT_NE(band, nullptr);
        ASSERT_TRUE(log->HasStyle(DOKA::kStyleVisible));
        ASSERT_TRUE(band->HasStyle(DOKA::kStyleVisible));

        window.open();
        DOKA::CUIKOBDialog* top = TopWindowOverTheGame();
        ASSERT_NE(top, nullptr);
        // Only the game menu hides the log, and developer mode keeps it.
        const bool logShown = log->HasStyle(DOKA::kStyleVisible);
        if (developer) {
          EXPECT_TRUE(logShown);
        }
        EXPECT_FALSE(logShown && band->HasStyle(DOKA::kStyleVisible)) << "the log's band";
        EXPECT_TRUE(LogBeneath(log, top)) << "the log over the window";
        DOKA::CBitmap* picture = ZUN::GetTerminal()->GetXJOSWindow()->GetBackBuffer();
        ASSERT_NE(picture, nullptr);
        ZUN::GetDesktop()->GetDesktop()->AddDirtyRect(ZUN::GetDesktop()->GetDesktop()->Bounds(),
                                                      nullptr, false);
        Deliver();
        const std::vector<std::uint32_t> shown = PixelsOf(picture, top->Bounds());
        const std::size_t seeThrough = std::size_t(std::count_if(
            shown.begin(), shown.end(), [](std::uint32_t p) { return p >> 24 != 0xFF; }));
        EXPECT_EQ(seeThrough, 0u) << "see-through pixels in " << Describe(top->Bounds());
        // The window as it is without the log: every button whole.
        DOKA::ShowConsoleLog(false);
        Deliver();
        EXPECT_TRUE(PixelsOf(picture, top->Bounds()) == shown)
            << "the log over " << Describe(top->Bounds()) << ", the log at "
            << Describe(log->Bounds());
        DOKA::ShowConsoleLog(logShown);

        // Everything over the game closed: the band is back under the shown log.
        UI::ShowOptions(false);
        UI::ShowInGameMainMenu(false);
        UI::ShowGameOver(false);
        UI::CloseMessageBox();
        for (CWindow* w = TopWindowOverTheGame(); w; w = TopWindowOverTheGame()) delete w;
        Deliver();
        if (logShown) {
          EXPECT_TRUE(band->HasStyle(DOKA::kStyleVisible)) << "the band after the window";
        }
        ZUN::GameConsole::Stop();
      }
    }
  }
  ZUN::SetDeveloperMode(false);
  TAZ::SetCurrentSession(nullptr);
}

}  // namespace
