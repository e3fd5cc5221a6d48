// Every dialog layout of the sample on screens of the sizes a player may have (800 x 600,
// 1024 x 600, 1024 x 768 and 1280 x 720), placed as the game places a layout: one drawn for the
// whole screen (its rectangle from the corner, 800 x 600 or larger) takes the screen's rectangle
// and its controls follow their weights, any other is centred on the screen. Each control it
// shows lies on the screen. The screens whose code places them further (the challenge and free
// build screens, the in-game interface, the campaign screen and the main menu) have tables of
// their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DOKA/uiSDialog.h"
#include "DOKA/uiTextW.h"
#include "FrontEndFolder.h"
#include "KOB/loc.h"

namespace {

namespace fsys = std::filesystem;
using DOKA::CWindow;
using DOKA::Rect;

class LayoutSizes : public ZUNTest::FrontEndTest {};

std::string Describe(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

TEST_F(LayoutSizes, EveryLayoutsControlsLieOnTheScreenAtEachSize) {
  const fsys::path doka = fsys::path(ZUN_SAMPLE_DATA) / "Data" / "doka";
  std::vector<std::string> layouts;
  for (const auto& entry : fsys::directory_iterator(doka)) {
    if (entry.path().extension() != ".ini") continue;
    const std::string name = entry.path().filename().string();
    fsys::copy_file(entry.path(), program / "Data" / "doka" / name,
                    fsys::copy_options::overwrite_existing);
    // The style sheets hold no dialog.
    if (name != "GalleryStyles.ini" && name != "MessageStyles.ini") layouts.push_back(name);
  }
  std::sort(layouts.begin(), layouts.end());
  for (const char* art : {"economy.art", "help.art", "loading.art"}) {
    const std::string command = std::string(ZUN_UIART) + " " + (doka / "art" / art).string() + " " +
                                (program / "Data/doka/Images").string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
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

// Every dialog with a title band centres its title on the band, as the sample's style sheet's
// caption does: the title's text (the layout's "Title" object) is centred and its box lies in the
// middle of the dialog.
TEST_F(LayoutSizes, EveryTitleOnABandIsCentred) {
  const fsys::path doka = fsys::path(ZUN_SAMPLE_DATA) / "Data" / "doka";
  int titles = 0;
  for (const auto& entry : fsys::directory_iterator(doka)) {
    if (entry.path().extension() != ".ini") continue;
    fsys::copy_file(entry.path(), program / "Data" / "doka" / entry.path().filename(),
                    fsys::copy_options::overwrite_existing);
  }
  StartInterface(800, 600);
  for (const auto& entry : fsys::directory_iterator(doka)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".ini" || name == "GalleryStyles.ini" ||
        name == "MessageStyles.ini")
      continue;
    // The layout's title band and the text of its title, from the file.
    std::ifstream in(entry.path());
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
