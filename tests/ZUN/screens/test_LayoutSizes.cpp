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
#include <set>
#include <string>
#include <vector>

#include "DOKA/uiSDialog.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiXJTerminal.h"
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

}  // namespace
