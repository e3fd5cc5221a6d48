// The options over the main menu on the interface host, with the sample layouts and a video-mode
// switch of the test's: a custom preset saved without a mode change, a new mode kept or reverted
// by the 15-second countdown on the test's clock or by Escape, a switch that fails (the dialog
// stays with the player's choices and nothing is saved), the volumes the bars change live and
// Cancel takes back, the confirmation in the game, and the dialog's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiCombo.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTextW.h"
#include "KOB/sndSystem.h"
#include "ZUN/screens/ChangePlayerDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InGameMenuDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/OptionsDlg.h"
#include "FrontEndFolder.h"
#include "support/SilentSoundLib.h"

namespace {

namespace fsys = std::filesystem;

using DOKA::CMainMenuDlg;
using DOKA::COptionsDlg;
using DOKA::CResolutionConfirmDlg;
namespace S = ZUN::Settings;

class OptionsTest : public ZUNTest::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    COptionsDlg::SetModeSwitcher([this](const COptionsDlg::ModeChange& c) {
      switches.push_back(c);
      const bool ok = failing.empty() || !(failing.front() == c);
      if (ok) KOB::Terminal::SetSize(c.width, c.height, c.fullscreen);
      return ok;
    });
    StartInterface();
    CMainMenuDlg::Open();
    ASSERT_TRUE(CMainMenuDlg::IsOpen());
  }
  void TearDown() override {
    CMainMenuDlg::CloseMenu();
    COptionsDlg::SetModeSwitcher({});
    if (KOB::Sound::IsInitialized()) KOB::Sound::Shutdown();
    FrontEndTest::TearDown();
  }

  COptionsDlg* OpenOptions() {
    Command(CMainMenuDlg::Get(), CMainMenuDlg::kOptions);
    return CMainMenuDlg::Get()->GetOptions();
  }
  static DOKA::CUIComboBox* Combo(COptionsDlg* d, KOB::s32 id) {
    return d->GetControl<DOKA::CUIComboBox>(id);
  }
  // A choice of the player's: the entry selected with its notification delivered.
  void Choose(COptionsDlg* d, KOB::s32 id, KOB::s32 entry) {
    ASSERT_NE(Combo(d, id), nullptr) << id;
    Combo(d, id)->SetCurSel(entry, true);
    Deliver();
  }
  // The entry of the mode in the resolution combo.
  static KOB::s32 ModeEntry(int w, int h) {
    for (size_t i = 0; i < S::VideoModes.size(); ++i)
      if (S::VideoModes[i].width == w && S::VideoModes[i].height == h) return KOB::s32(i);
    return -1;
  }
  std::string Stored(const char* section, const char* key) {
    const KOB::RCPtr<KOB::IIni> options = UserOptions();
    const char* v = options->GetString(section, key);
    return v ? v : "(none)";
  }
  static std::string Text(DOKA::CWindow* d, KOB::s32 id) {
    auto* t = static_cast<DOKA::CUIDialog*>(d)->GetControl<DOKA::CUITextW>(id);
    if (!t) return "(none)";
    char buffer[256] = {};
    t->GetText(buffer, sizeof buffer);
    return buffer;
  }

  std::vector<COptionsDlg::ModeChange> switches;
  std::vector<COptionsDlg::ModeChange> failing;
};

TEST_F(OptionsTest, OpensOnceOverTheMenuShowingTheCurrentSettings) {
  COptionsDlg* d = OpenOptions();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsReady());
  EXPECT_EQ(OpenOptions(), d) << "a second press keeps the one dialog";
  EXPECT_EQ(d->GetParent(), CMainMenuDlg::Get());
  // Centred on the menu.
  const DOKA::Rect& r = d->Bounds();
  EXPECT_EQ(r.left + r.right, 1023);
  EXPECT_EQ(r.top + r.bottom, 767);
  // The modes of the table (at least 1024 x 768), the window's size selected; in a window the
  // refresh rate stays disabled.
  ASSERT_EQ(S::VideoModes.size(), 3u);
  EXPECT_EQ(Combo(d, COptionsDlg::kIdResolution)->GetCount(), 3);
  EXPECT_EQ(Combo(d, COptionsDlg::kIdResolution)->GetCurSel(), ModeEntry(1024, 768));
  EXPECT_EQ(Combo(d, COptionsDlg::kIdRefreshRate)->GetCount(), 2);
  EXPECT_TRUE(Combo(d, COptionsDlg::kIdRefreshRate)->HasStyle(DOKA::kStyleDisabled));
  EXPECT_EQ(Combo(d, COptionsDlg::kIdPreset)->GetCurSel(), S::GetDetailLevel());
  EXPECT_EQ(d->GetSelectedPreset(), S::GetDetailLevel());
  // Without a sound back end that has reverb its button is disabled; the key button opens the
  // key setup.
  EXPECT_TRUE(d->FindChild(COptionsDlg::kIdReverb)->HasStyle(DOKA::kStyleDisabled));
  EXPECT_FALSE(d->FindChild(COptionsDlg::kIdKeySetup)->HasStyle(DOKA::kStyleDisabled));
  Command(d, COptionsDlg::kIdCancel);
  EXPECT_EQ(CMainMenuDlg::Get()->GetOptions(), nullptr);
}

// While the options are open the menu's buttons beneath them take no pointer, also where the
// options do not cover them; once closed, they do again.
TEST_F(OptionsTest, TheMenuBeneathTakesNoPointer) {
  COptionsDlg* d = OpenOptions();
  ASSERT_NE(d, nullptr);
  CMainMenuDlg* menu = CMainMenuDlg::Get();
  DOKA::CWindow* desktop = menu->GetDesktop();
  const KOB::s32 ids[] = {CMainMenuDlg::kChallengeMap, CMainMenuDlg::kQuit,
                          CMainMenuDlg::kContinueCampaign};
  auto centre = [&](KOB::s32 id) {
    const DOKA::Rect& r = menu->FindChild(id)->Bounds();
    return DOKA::Point{KOB::s16((r.left + r.right) / 2), KOB::s16((r.top + r.bottom) / 2)};
  };
  for (KOB::s32 id : ids) {
    SCOPED_TRACE(id);
    ASSERT_NE(menu->FindChild(id), nullptr);
    DOKA::CWindow* hit = desktop->WindowFromPoint(centre(id));
    while (hit && hit != d) hit = hit->GetParent();
    EXPECT_EQ(hit, d);
  }
  Command(d, COptionsDlg::kIdCancel);
  for (KOB::s32 id : ids) EXPECT_EQ(desktop->WindowFromPoint(centre(id)), menu->FindChild(id)) << id;
}

// No button of the menu shows beside a dialog over it that takes every click (the options, the
// resolution confirmation), at any size: such a button could not be pressed.
// Once the dialog is gone, the menu's buttons show as before.
TEST_F(OptionsTest, NoButtonOfTheMenuShowsBesideADialogThatTakesEveryClick) {
  const auto childDialog = [](CMainMenuDlg* menu) -> DOKA::CUIKOBDialog* {
    for (DOKA::CWindow* c = menu->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* d = DOKA::QueryClass<DOKA::CUIKOBDialog>(c)) return d;
    return nullptr;
  };
  const struct {
    const char* name;
    void (*open)();
    void (*close)(DOKA::CUIKOBDialog*);
  } kOver[] = {
      {"options", [] { Command(CMainMenuDlg::Get(), CMainMenuDlg::kOptions); },
       [](DOKA::CUIKOBDialog* d) { Command(d, COptionsDlg::kIdCancel); }},
      {"resolution confirmation", [] { CMainMenuDlg::OpenResolutionConfirm(); },
       [](DOKA::CUIKOBDialog*) { CMainMenuDlg::CloseResolutionConfirm(); }},
  };
  const struct { int w, h; } kSizes[] = {{800, 600}, {1024, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
  for (const auto& size : kSizes) {
    ui.reset();
    StartInterface(size.w, size.h);
    CMainMenuDlg::Open();
    CMainMenuDlg* menu = CMainMenuDlg::Get();
    ASSERT_NE(menu, nullptr);
    std::vector<KOB::s32> shown;
    for (DOKA::CWindow* c = menu->GetFirstChild(); c; c = c->GetNextSibling())
      if (DOKA::QueryClass<DOKA::CUIButton>(c) && c->HasStyle(DOKA::kStyleVisible))
        shown.push_back(c->GetId());
    ASSERT_FALSE(shown.empty());
    for (const auto& over : kOver) {
      SCOPED_TRACE(std::string(over.name) + " at " + std::to_string(size.w) + "x" + std::to_string(size.h));
      over.open();
      Deliver();
      DOKA::CUIKOBDialog* d = childDialog(menu);
      ASSERT_NE(d, nullptr);
      ASSERT_TRUE(d->GetCatchAll());
      for (DOKA::CWindow* c = menu->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c != d && DOKA::QueryClass<DOKA::CUIButton>(c) && c->HasStyle(DOKA::kStyleVisible)) {
          EXPECT_TRUE(DOKA::Rect::IsInside(c->Bounds(), d->Bounds())) << "button " << c->GetId();
        }
      }
      over.close(d);
      Deliver();
      EXPECT_EQ(childDialog(menu), nullptr);
      for (KOB::s32 id : shown)
        EXPECT_TRUE(menu->FindChild(id)->HasStyle(DOKA::kStyleVisible)) << "button " << id;
    }
  }
}

// In a window the resolution shown is the window's size, also when the display does not list
// it (its modes are full-screen ones): that size joins the list in its order.
TEST_F(OptionsTest, TheResolutionShownIsTheWindowsSize) {
  struct Case {
    int width, height;
    size_t modes;
    const char* shown;
  } cases[] = {
      {1024, 768, 3, "1024 x 768 (32 bits)"},
      {1280, 1024, 3, "1280 x 1024 (32 bits)"},
      {1100, 700, 4, "1100 x 700 (32 bits)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    KOB::Terminal::SetSize(c.width, c.height, false);
    COptionsDlg* d = OpenOptions();
    ASSERT_NE(d, nullptr);
    DOKA::CUIComboBox* resolution = Combo(d, COptionsDlg::kIdResolution);
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(S::VideoModes.size(), c.modes);
    EXPECT_EQ(resolution->GetCount(), KOB::s32(c.modes));
    EXPECT_EQ(resolution->GetCurSel(), ModeEntry(c.width, c.height));
    for (size_t i = 1; i < S::VideoModes.size(); ++i)
      EXPECT_LT(S::VideoModes[i - 1].width, S::VideoModes[i].width);
    ASSERT_NE(resolution->GetTextField(), nullptr);
    char text[64] = {};
    resolution->GetTextField()->GetText(text, sizeof text);
    EXPECT_STREQ(text, c.shown);
    Command(d, COptionsDlg::kIdCancel);
  }
  KOB::Terminal::SetSize(1024, 768, false);
}

// Without a key setup the key button is disabled; with one it opens it over the options' parent.
TEST_F(OptionsTest, KeyButtonFollowsTheKeySetupOpener) {
  static DOKA::CWindow* opened_over = nullptr;
  COptionsDlg::SetKeySetupOpener(nullptr);
  COptionsDlg* d = OpenOptions();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->FindChild(COptionsDlg::kIdKeySetup)->HasStyle(DOKA::kStyleDisabled));
  Command(d, COptionsDlg::kIdCancel);
  COptionsDlg::SetKeySetupOpener([](DOKA::CWindow* parent) -> DOKA::CWindow* {
    opened_over = parent;
    return nullptr;
  });
  d = OpenOptions();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->FindChild(COptionsDlg::kIdKeySetup)->HasStyle(DOKA::kStyleDisabled));
  Command(d, COptionsDlg::kIdKeySetup);
  EXPECT_EQ(opened_over, CMainMenuDlg::Get());
  Command(d, COptionsDlg::kIdCancel);
  COptionsDlg::SetKeySetupOpener(COptionsDlg::DefaultKeySetupOpener);
}

TEST_F(OptionsTest, LoweringOneLevelOfAPresetSavesItAsCustomWithoutAModeChange) {
  COptionsDlg* d = OpenOptions();
  ASSERT_NE(d, nullptr);
  Choose(d, COptionsDlg::kIdPreset, 3);  // High
  EXPECT_EQ(d->GetSelectedPreset(), 3);
  EXPECT_EQ(Combo(d, COptionsDlg::kIdShadows)->GetCurSel(), 2);  // High
  Choose(d, COptionsDlg::kIdShadows, 1);                        // Low
  EXPECT_EQ(Combo(d, COptionsDlg::kIdPreset)->GetCurSel(), 5);
  const int custom = S::FindDetailLevel("Custom");
  EXPECT_EQ(d->GetSelectedPreset(), custom);
  EXPECT_EQ(d->GetNamedPreset(), 3);
  Command(d, COptionsDlg::kIdOk);
  EXPECT_TRUE(switches.empty()) << "the mode and the antialiasing level stay";
  EXPECT_EQ(CMainMenuDlg::Get()->GetOptions(), nullptr);
  EXPECT_EQ(CMainMenuDlg::Get()->GetResolutionConfirm(), nullptr);
  EXPECT_EQ(S::GetDetailLevel(), custom);
  const S::Preset& p = S::DetailPresets[size_t(custom)];
  EXPECT_EQ(p.at("Details"), "Custom");
  EXPECT_EQ(p.at("Shadows"), "Low");
  EXPECT_EQ(p.at("Textures"), "High");
  EXPECT_EQ(p.at("Anisotropic"), "Low");
  EXPECT_EQ(Stored("Options", "Details"), "Custom");
  EXPECT_EQ(Stored("Detail.Custom", "Shadows"), "Low");
  EXPECT_EQ(Stored("Detail.Custom", "Textures"), "High");
  EXPECT_EQ(Stored("RenderConfig", "ShadowmapSize"), "512");
  EXPECT_EQ(Stored("Engine", "Width"), "1024");
}

TEST_F(OptionsTest, ANewModeKeptIsSaved) {
  COptionsDlg* d = OpenOptions();
  ASSERT_NE(d, nullptr);
  Choose(d, COptionsDlg::kIdResolution, ModeEntry(1280, 1024));
  Command(d, COptionsDlg::kIdOk);
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0], (COptionsDlg::ModeChange{1280, 1024, 32, 60, 0, false}));
  // The options wait hidden under the confirmation; nothing is saved yet, and the preset does
  // not take the mode before it is kept.
  ASSERT_EQ(CMainMenuDlg::Get()->GetOptions(), d);
  EXPECT_FALSE(d->HasStyle(DOKA::kStyleVisible));
  CResolutionConfirmDlg* confirm = CMainMenuDlg::Get()->GetResolutionConfirm();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(Text(confirm, CResolutionConfirmDlg::kIdText), "Reverting in 15 seconds");
  EXPECT_EQ(Stored("Engine", "Width"), "1024");
  EXPECT_EQ(S::DetailPresets[size_t(S::GetDetailLevel())].count("ResolutionX"), 0u);
  Advance(3000);
  EXPECT_EQ(Text(confirm, CResolutionConfirmDlg::kIdText), "Reverting in 12 seconds");
  Command(confirm, CResolutionConfirmDlg::kIdKeep);
  EXPECT_EQ(switches.size(), 1u);
  EXPECT_EQ(CMainMenuDlg::Get()->GetResolutionConfirm(), nullptr);
  EXPECT_EQ(CMainMenuDlg::Get()->GetOptions(), nullptr);
  EXPECT_EQ(Stored("Engine", "Width"), "1280");
  EXPECT_EQ(Stored("Engine", "Height"), "1024");
  EXPECT_EQ(S::DetailPresets[size_t(S::GetDetailLevel())].at("ResolutionX"), "1280");
  // The countdown went with the confirmation.
  Advance(20000);
  EXPECT_EQ(switches.size(), 1u);
}

TEST_F(OptionsTest, ANewModeIsRevertedAfterFifteenSecondsOrOnEscape) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "countdown");
    switches.clear();
    COptionsDlg* d = OpenOptions();
    ASSERT_NE(d, nullptr);
    Choose(d, COptionsDlg::kIdResolution, ModeEntry(1600, 1200));
    Command(d, COptionsDlg::kIdApply);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_TRUE(d->HasStyle(DOKA::kStyleVisible)) << "Apply leaves the options in sight";
    CResolutionConfirmDlg* confirm = CMainMenuDlg::Get()->GetResolutionConfirm();
    ASSERT_NE(confirm, nullptr);
    if (escape) {
      EXPECT_EQ(Key(CMainMenuDlg::Get(), 27), 0);
      Deliver();
    } else {
      Advance(14000);
      EXPECT_EQ(Text(confirm, CResolutionConfirmDlg::kIdText), "Reverting in 1 seconds");
      EXPECT_EQ(switches.size(), 1u);
      // Keys never pass the confirmation; only Escape does anything.
      EXPECT_EQ(Key(confirm, 'A'), 0);
      Advance(1000);
    }
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[1], (COptionsDlg::ModeChange{1024, 768, 32, 60, 0, false}))
        << "the saved mode comes back";
    EXPECT_EQ(CMainMenuDlg::Get()->GetResolutionConfirm(), nullptr);
    EXPECT_EQ(CMainMenuDlg::Get()->GetOptions(), nullptr);
    EXPECT_EQ(Stored("Engine", "Width"), "1024");
    EXPECT_EQ(S::DetailPresets[size_t(S::GetDetailLevel())].count("ResolutionX"), 0u)
        << "the preset never took the mode that was not kept";
  }
}

TEST_F(OptionsTest, AFailedSwitchKeepsTheDialogAndSavesNothing) {
  const std::string before = Stored("Options", "Details");
  COptionsDlg* d = OpenOptions();
  ASSERT_NE(d, nullptr);
  Choose(d, COptionsDlg::kIdPreset, 4);  // Ultra: its antialiasing differs as well
  Choose(d, COptionsDlg::kIdResolution, ModeEntry(1280, 1024));
  failing = {{1280, 1024, 32, 60, 1, false}};
  Command(d, COptionsDlg::kIdOk);
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_EQ(switches[0], failing[0]);
  EXPECT_EQ(switches[1], (COptionsDlg::ModeChange{1024, 768, 32, 60, 0, false}))
      << "back to the mode that ran";
  ASSERT_EQ(CMainMenuDlg::Get()->GetOptions(), d) << "the dialog stays";
  EXPECT_TRUE(d->HasStyle(DOKA::kStyleVisible));
  EXPECT_EQ(CMainMenuDlg::Get()->GetResolutionConfirm(), nullptr);
  EXPECT_EQ(Text(d, COptionsDlg::kIdStatus), "This display mode could not be set.");
  EXPECT_EQ(Combo(d, COptionsDlg::kIdPreset)->GetCurSel(), 4) << "the choices stay";
  EXPECT_EQ(d->GetSelectedPreset(), 4);
  EXPECT_EQ(Stored("Options", "Details"), before);
  EXPECT_NE(S::GetDetailLevel(), 4);
  // The player goes back to the old resolution: OK now switches only the antialiasing.
  failing.clear();
  Choose(d, COptionsDlg::kIdResolution, ModeEntry(1024, 768));
  Command(d, COptionsDlg::kIdOk);
  ASSERT_EQ(switches.size(), 3u);
  EXPECT_EQ(switches[2], (COptionsDlg::ModeChange{1024, 768, 32, 60, 1, false}));
  ASSERT_NE(CMainMenuDlg::Get()->GetResolutionConfirm(), nullptr);
  EXPECT_EQ(Text(d, COptionsDlg::kIdStatus), "");
  Command(CMainMenuDlg::Get()->GetResolutionConfirm(), CResolutionConfirmDlg::kIdKeep);
  EXPECT_EQ(S::GetDetailLevel(), 4);
  EXPECT_EQ(Stored("Options", "Details"), "Ultra");
  EXPECT_EQ(Stored("RenderConfig", "Antialiasing"), "1");
}

// A size stored for a larger screen opens a window cut to the desktop, and the options show the
// window as it is. A commit that leaves the resolution as shown keeps the stored size (the
// player's choice), switching nothing; a size the player picks is stored as picked.
TEST_F(OptionsTest, ACommitWithTheResolutionAsShownKeepsTheStoredSize) {
  KOB::RCPtr<KOB::IIni> file = UserOptions();
  file->SetInt("Engine", "Width", 1600);
  file->SetInt("Engine", "Height", 1200);
  ASSERT_TRUE(S::WriteUserFile(*file));
  S::Done();
  S::Load();  // a start on the 1024 x 768 desktop
  ASSERT_TRUE(ZUN::Config);
  EXPECT_EQ(ZUN::Config->GetInt("Engine", "Width"), 1024);
  EXPECT_EQ(ZUN::Config->GetInt("Engine", "Height"), 768);
  KOB::Terminal::SetSize(1024, 768, false);

  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Apply");
    COptionsDlg* d = OpenOptions();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Combo(d, COptionsDlg::kIdResolution)->GetCurSel(), ModeEntry(1024, 768));
    Choose(d, COptionsDlg::kIdPreset, ok ? 2 : 3);  // Medium, then High: no antialiasing either
    Command(d, ok ? COptionsDlg::kIdOk : COptionsDlg::kIdApply);
    EXPECT_TRUE(switches.empty());
    EXPECT_EQ(Stored("Options", "Details"), ok ? "Medium" : "High");
    EXPECT_EQ(Stored("Engine", "Width"), "1600");
    EXPECT_EQ(Stored("Engine", "Height"), "1200");
    EXPECT_EQ(ZUN::Config->GetInt("Engine", "Width"), 1024);
    if (!ok) {
      // Apply again, and then a size picked: stored as picked.
      Command(d, COptionsDlg::kIdApply);
      EXPECT_EQ(Stored("Engine", "Width"), "1600");
      Choose(d, COptionsDlg::kIdResolution, ModeEntry(1280, 1024));
      Command(d, COptionsDlg::kIdApply);
      ASSERT_EQ(switches.size(), 1u);
      Command(CMainMenuDlg::Get()->GetResolutionConfirm(), CResolutionConfirmDlg::kIdKeep);
      EXPECT_EQ(Stored("Engine", "Width"), "1280");
      EXPECT_EQ(Stored("Engine", "Height"), "1024");
      EXPECT_EQ(S::DetailPresets[size_t(S::GetDetailLevel())].at("ResolutionX"), "1280");
    }
    if (CMainMenuDlg::Get()->GetOptions()) Command(d, COptionsDlg::kIdCancel);
  }

  // A start on a desktop under 1024 x 768, whose display lists no mode: the window's size is
  // shown all the same, and OK keeps the stored size.
  modes = {{800, 600, 24, 60}, {800, 600, 24, 60}};
  S::Done();
  S::Load();
  EXPECT_EQ(ZUN::Config->GetInt("Engine", "Width"), 800);
  EXPECT_EQ(ZUN::Config->GetInt("Engine", "Height"), 600);
  KOB::Terminal::SetSize(800, 600, false);
  COptionsDlg* d = OpenOptions();
  ASSERT_NE(d, nullptr);
  DOKA::CUIComboBox* resolution = Combo(d, COptionsDlg::kIdResolution);
  ASSERT_EQ(resolution->GetCount(), 1);
  EXPECT_EQ(resolution->GetCurSel(), 0);
  char text[64] = {};
  ASSERT_NE(resolution->GetTextField(), nullptr);
  resolution->GetTextField()->GetText(text, sizeof text);
  EXPECT_STREQ(text, "800 x 600 (24 bits)");
  Command(d, COptionsDlg::kIdOk);
  EXPECT_EQ(switches.size(), 1u);
  EXPECT_EQ(Stored("Engine", "Width"), "1280");
  EXPECT_EQ(Stored("Engine", "Height"), "1024");
  KOB::Terminal::SetSize(1024, 768, false);
}

// The windows as they stand: every window of the interface in the order of the tree, with its
// rectangle and whether it shows, and the picture the interface gives the renderer.
struct Layout {
  std::vector<std::pair<DOKA::Rect, bool>> windows;
  std::vector<KOB::u8> picture;
  int width = 0, height = 0;
};

// A change of the window's size, in the main menu or in the game, made through the options
// (Apply), then kept or reverted: after each step every window lies as a start at that size
// places it, inside the window, and the picture holds nothing of the size before.
class OptionsSizeChange : public OptionsTest {
 protected:
  struct Size {
    int w, h;
  };
  void SetUp() override {
    // A 1920 x 1080 desktop listing 1024 x 768 as well.
    modes = {{1920, 1080, 32, 60}, {1920, 1080, 32, 60}, {1024, 768, 32, 60}};
    OptionsTest::SetUp();
    CMainMenuDlg::CloseMenu();
    S::Done();
    S::Load();
  }
  // The interface made anew at the size, listening to the main window as the game's does (the
  // interface's window first, then the game dialogs), with what open opens.
  void Start(Size size, const std::function<void()>& open) {
    ui.reset();
    StartInterface(size.w, size.h);
    // The list as a start has it, without the window sizes an earlier start added.
    S::BuildVideoModes({32, 24, 16}, 1024, 768);
    KOB::Terminal::AddTarget(ZUN::GetTerminal()->GetXJOSWindow());
    ZUN::InGameUI::RegisterTerminalTarget();
    open();
    Deliver();
  }
  // The same with the main menu or the game's interface, and the options over it.
  void Start(Size size, bool inGame, bool options) {
    Start(size, [&] {
      if (inGame) {
        ZUN::InGameUI::Show(true);
        if (options) ZUN::InGameUI::ShowOptions(true);
      } else {
        CMainMenuDlg::Open();
        if (options) OpenOptions();
      }
    });
  }
  COptionsDlg* Options(bool inGame) {
    if (!inGame) return CMainMenuDlg::Get() ? CMainMenuDlg::Get()->GetOptions() : nullptr;
    DOKA::CInGameInterfaceDlg* game = ZUN::InGameUI::GetInGameInterface();
    return dynamic_cast<COptionsDlg*>(game->GetPanel(DOKA::CInGameInterfaceDlg::kOptions));
  }
  CResolutionConfirmDlg* Confirmation(bool inGame) {
    if (!inGame) return CMainMenuDlg::Get() ? CMainMenuDlg::Get()->GetResolutionConfirm() : nullptr;
    DOKA::CInGameInterfaceDlg* game = ZUN::InGameUI::GetInGameInterface();
    return dynamic_cast<CResolutionConfirmDlg*>(
        game->GetPanel(DOKA::CInGameInterfaceDlg::kResolutionConfirm));
  }
  Layout Take() {
    Deliver();
    Layout l;
    const DOKA::CWindow* desktop = ZUN::GetDesktop()->GetDesktop();
    const DOKA::Rect screen = desktop->Bounds();
    std::function<void(const DOKA::CWindow*, bool)> walk = [&](const DOKA::CWindow* w, bool shown) {
      for (const DOKA::CWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) {
        const bool visible = shown && c->HasStyle(DOKA::kStyleVisible);
        l.windows.emplace_back(c->Bounds(), visible);
        // A dialog that shows lies inside the window.
        if (visible && DOKA::QueryClass<DOKA::CUIKOBDialog>(c))
          EXPECT_TRUE(DOKA::Rect::IsInside(c->Bounds(), screen))
              << c->Bounds().left << "," << c->Bounds().top << " - " << c->Bounds().right << ","
              << c->Bounds().bottom;
        walk(c, visible);
      }
    };
    walk(desktop, true);
    EXPECT_TRUE(ui->null->ReadTexture(ZUN::GetTerminal()->GetTexture(), 0, 0, l.picture, l.width,
                                      l.height));
    return l;
  }
  // The layout a start at the size gives with the case's windows open (the question over the
  // new mode as well when the options are).
  Layout Fresh(Size size, bool inGame, bool options) {
    Start(size, inGame, options);
    if (options) {
      if (inGame)
        ZUN::InGameUI::ShowResolutionConfirm();
      else
        CMainMenuDlg::OpenResolutionConfirm();
    }
    return Take();
  }
  static void ExpectSame(const Layout& got, const Layout& fresh) {
    ASSERT_EQ(got.windows.size(), fresh.windows.size());
    for (size_t i = 0; i < got.windows.size(); ++i) {
      const DOKA::Rect &a = got.windows[i].first, &b = fresh.windows[i].first;
      EXPECT_TRUE(a == b && got.windows[i].second == fresh.windows[i].second)
          << "window " << i << ": " << a.left << "," << a.top << " - " << a.right << "," << a.bottom
          << " where a start places it at " << b.left << "," << b.top << " - " << b.right << ","
          << b.bottom;
    }
    ASSERT_EQ(got.width, fresh.width);
    ASSERT_EQ(got.height, fresh.height);
    // Where a start leaves the picture clear or paints it whole, so does the change; the
    // translucent shades of dimming frames add up where they are painted again and are not
    // compared.
    ASSERT_EQ(got.picture.size(), fresh.picture.size());
    size_t differing = 0;
    for (size_t i = 0; i + 3 < got.picture.size(); i += 4) {
      const KOB::u8 alpha = fresh.picture[i + 3];
      if (alpha == 0)
        differing += got.picture[i + 3] != 0;
      else if (alpha == 255)
        differing += !std::equal(&got.picture[i], &got.picture[i + 4], &fresh.picture[i]);
    }
    EXPECT_EQ(differing, 0u) << "pixels of the picture differ from a start's";
  }
};

TEST_F(OptionsSizeChange, EveryWindowLiesAsAStartAtTheNewSizePlacesIt) {
  const struct Case {
    Size from, to;
    bool inGame, keep;
  } cases[] = {
      {{1024, 768}, {1920, 1080}, false, true}, {{1920, 1080}, {1024, 768}, false, false},
      {{800, 600}, {1024, 768}, false, false},  {{1024, 768}, {1920, 1080}, true, false},
      {{1920, 1080}, {1024, 768}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.w) + "x" + std::to_string(c.from.h) + " to " +
                 std::to_string(c.to.w) + "x" + std::to_string(c.to.h) +
                 (c.inGame ? " in the game" : " in the main menu") +
                 (c.keep ? ", kept" : ", reverted"));
    const Layout changed = Fresh(c.to, c.inGame, true);
    const Layout after = Fresh(c.keep ? c.to : c.from, c.inGame, false);
    // The start the player made: the stored size is the one of the start.
    Start(c.from, c.inGame, true);
    COptionsDlg* d = Options(c.inGame);
    ASSERT_NE(d, nullptr);
    KOB::RCPtr<KOB::IIni> file = UserOptions();
    file->SetInt("Engine", "Width", c.from.w);
    file->SetInt("Engine", "Height", c.from.h);
    ASSERT_TRUE(S::WriteUserFile(*file));
    ZUN::LoadConfig();
    d->Reload();
    switches.clear();
    Choose(d, COptionsDlg::kIdResolution, ModeEntry(c.to.w, c.to.h));
    Command(d, COptionsDlg::kIdApply);
    ASSERT_EQ(switches.size(), 1u);
    ASSERT_NE(Confirmation(c.inGame), nullptr);
    ExpectSame(Take(), changed);
    Command(Confirmation(c.inGame),
            c.keep ? CResolutionConfirmDlg::kIdKeep : CResolutionConfirmDlg::kIdRevert);
    ASSERT_EQ(switches.size(), c.keep ? 1u : 2u);
    EXPECT_EQ(Options(c.inGame), nullptr);
    ExpectSame(Take(), after);
  }
}

// The window sized anew by the desktop rather than through the options (the window manager's
// size, a restore), with a dialog open over the main menu: it lies as a start at the new size
// places it.
TEST_F(OptionsSizeChange, ADialogOverTheMenuFollowsAWindowSizedAnew) {
  const struct {
    const char* name;
    std::function<void()> open;
  } dialogs[] = {
      {"the player choice",
       [] {
         CMainMenuDlg::Open();
         DOKA::CChangePlayerDlg::Open(CMainMenuDlg::Get());
       }},
  };
  const std::pair<Size, Size> changes[] = {{{1024, 768}, {1920, 1080}}, {{1920, 1080}, {800, 600}}};
  for (const auto& d : dialogs)
    for (const auto& [from, to] : changes) {
      SCOPED_TRACE(std::string(d.name) + " from " + std::to_string(from.w) + "x" +
                   std::to_string(from.h) + " to " + std::to_string(to.w) + "x" +
                   std::to_string(to.h));
      Start(to, d.open);
      const Layout fresh = Take();
      Start(from, d.open);
      KOB::Terminal::SetSize(to.w, to.h, false);
      ExpectSame(Take(), fresh);
    }
}

TEST_F(OptionsTest, TheBarsSetTheVolumesLiveAndCancelTakesThemBack) {
  CMainMenuDlg::CloseMenu();
  std::ofstream(program / "sound.xml")
      << "<sound-conf max_channels='8' enable='1'>"
         "<type id='Music' channels='1' volume='80' enable='1'/>"
         "<type id='Voiceover' channels='1' volume='100' enable='1'/>"
         "<type id='ui' channels='2' volume='60' enable='1'/>"
         "</sound-conf>";
  KOB::Sound::Init(std::make_unique<KOBTest::SilentSoundLib>(), "sound.xml", nullptr);
  S::SetMusicVolume(50);
  CMainMenuDlg::Open();
  // A drag of the bar's thumb as the bar reports it.
  const auto drag = [](COptionsDlg* d, KOB::s32 id, KOB::s32 position) {
    auto* bar = d->GetControl<DOKA::CUIScroll>(id);
    ASSERT_NE(bar, nullptr) << id;
    DOKA::CMessage m;
    m.code = DOKA::kMsgScrollDrag;
    m.sourceKind = DOKA::kSourceWindow;
    m.source = bar;
    m.param1 = DOKA::MessageParam(position);
    m.param2 = DOKA::MessageParam(bar->GetPos());
    bar->SetPos(position, true);
    d->HandleMessage(&m);
  };
  const struct {
    const char* what;
    KOB::s32 button;
    KOB::s32 music, sound;              // dragged to
    KOB::s32 musicAfter, soundAfter;    // after the button
    const char* stored;                 // [Listener] MusicVolume afterwards
  } cases[] = {
      {"OK saves what the bars set", COptionsDlg::kIdOk, 20, 70, 20, 70, "20"},
      {"Cancel takes it back", COptionsDlg::kIdCancel, 90, 10, 20, 70, "20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    COptionsDlg* d = OpenOptions();
    ASSERT_NE(d, nullptr);
    drag(d, COptionsDlg::kIdMusicVolume, c.music);
    drag(d, COptionsDlg::kIdSoundVolume, c.sound);
    EXPECT_EQ(S::GetMusicVolume(), c.music) << "at once";
    EXPECT_EQ(S::GetSoundVolume(), c.sound);
    Command(d, c.button);
    EXPECT_EQ(CMainMenuDlg::Get()->GetOptions(), nullptr);
    EXPECT_EQ(S::GetMusicVolume(), c.musicAfter);
    EXPECT_EQ(S::GetSoundVolume(), c.soundAfter);
    EXPECT_EQ(Stored("Listener", "MusicVolume"), c.stored);
  }
  // Bars that did not move leave the volumes alone.
  COptionsDlg* d = OpenOptions();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetControl<DOKA::CUIScroll>(COptionsDlg::kIdMusicVolume)->GetPos(), 20);
  Command(d, COptionsDlg::kIdCancel);
  EXPECT_EQ(S::GetMusicVolume(), 20);
  // A new mode that is not kept saves nothing: the volumes go back with it.
  d = OpenOptions();
  ASSERT_NE(d, nullptr);
  drag(d, COptionsDlg::kIdMusicVolume, 60);
  Choose(d, COptionsDlg::kIdResolution, ModeEntry(1280, 1024));
  Command(d, COptionsDlg::kIdApply);
  ASSERT_NE(CMainMenuDlg::Get()->GetResolutionConfirm(), nullptr);
  Command(CMainMenuDlg::Get()->GetResolutionConfirm(), CResolutionConfirmDlg::kIdRevert);
  EXPECT_EQ(CMainMenuDlg::Get()->GetOptions(), nullptr);
  EXPECT_EQ(S::GetMusicVolume(), 20);
  EXPECT_EQ(Stored("Listener", "MusicVolume"), "20");
}

TEST_F(OptionsTest, TheInGameMenuOpensTheOptions) {
  CMainMenuDlg::CloseMenu();
  ZUN::InGameUI::ShowInGameMainMenu(true);
  DOKA::CInGameInterfaceDlg* game = ZUN::InGameUI::GetInGameInterface();
  ASSERT_NE(game, nullptr);
  DOKA::CWindow* menu = game->GetPanel(DOKA::CInGameInterfaceDlg::kMainMenu);
  ASSERT_NE(menu, nullptr);
  DOKA::CWindow* button = menu->FindChild(DOKA::CInGameMainMenuDlg::kIdOptions);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->HasStyle(DOKA::kStyleDisabled));
  Command(menu, DOKA::CInGameMainMenuDlg::kIdOptions);
  EXPECT_TRUE(game->IsOptionsOpen());
  auto* d = dynamic_cast<COptionsDlg*>(game->GetPanel(DOKA::CInGameInterfaceDlg::kOptions));
  ASSERT_NE(d, nullptr);
  Command(d, COptionsDlg::kIdCancel);
  EXPECT_FALSE(game->IsOptionsOpen());
  ZUN::InGameUI::ShowInGameMainMenu(false);
}

TEST_F(OptionsTest, PercentAndBarPosition) {
  const struct {
    KOB::s32 min, max, percent, position;
  } cases[] = {{0, 100, 37, 37}, {0, 255, 50, 127}, {10, 20, 100, 20}, {10, 20, 0, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(COptionsDlg::PercentToPosition(c.percent, c.min, c.max), c.position);
    EXPECT_EQ(COptionsDlg::PositionToPercent(c.position, c.min, c.max), c.percent);
  }
  EXPECT_EQ(COptionsDlg::PositionToPercent(5, 10, 10), 0) << "an empty range";
  EXPECT_EQ(COptionsDlg::PositionToPercent(-50, 0, 100), 0) << "clamped";
  EXPECT_EQ(COptionsDlg::PositionToPercent(500, 0, 100), 100);
}

TEST_F(OptionsTest, InTheGameTheConfirmationIsAPanelOfTheInterface) {
  CMainMenuDlg::CloseMenu();
  ZUN::InGameUI::ShowOptions(true);
  DOKA::CInGameInterfaceDlg* game = ZUN::InGameUI::GetInGameInterface();
  ASSERT_NE(game, nullptr);
  auto* d = dynamic_cast<COptionsDlg*>(game->GetPanel(DOKA::CInGameInterfaceDlg::kOptions));
  ASSERT_NE(d, nullptr);
  Choose(d, COptionsDlg::kIdResolution, ModeEntry(1280, 1024));
  Command(d, COptionsDlg::kIdOk);
  auto* confirm = dynamic_cast<CResolutionConfirmDlg*>(
      game->GetPanel(DOKA::CInGameInterfaceDlg::kResolutionConfirm));
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->HitTest(DOKA::Point{0, 0})) << "no click passes it";
  Command(confirm, CResolutionConfirmDlg::kIdKeep);
  EXPECT_EQ(game->GetPanel(DOKA::CInGameInterfaceDlg::kResolutionConfirm), nullptr);
  EXPECT_FALSE(game->IsOptionsOpen());
  EXPECT_EQ(Stored("Engine", "Width"), "1280");
}

TEST_F(OptionsTest, ALayoutThatDoesNotLoadOpensNothing) {
  fsys::remove(program / "Data/doka/Options.ini");
  EXPECT_EQ(OpenOptions(), nullptr);
  ZUN::InGameUI::ShowOptions(true);
  EXPECT_FALSE(ZUN::InGameUI::GetInGameInterface()->IsOptionsOpen());
}

class OptionsPicture : public ZUNTest::FrontEndTest {};

TEST_F(OptionsPicture, TheDialogMatchesItsGolden) {
  StartInterface(600, 400);
  auto* d = new COptionsDlg(ZUN::GetDesktop());
  ASSERT_TRUE(d->IsReady());
  EXPECT_EQ(d->Bounds(), (DOKA::Rect{0, 0, 599, 399}));
  EXPECT_TRUE(KOBTest::MatchesGolden("options-dialog-600x400.png", Screen(), 8, 0.01));
  delete d;
}

}  // namespace
