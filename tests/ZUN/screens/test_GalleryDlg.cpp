// The gallery and its album choice over the null interface and native album folders: the shot
// buttons by the number of shots, stepping with wrap-around, the interval's bounds, the slide show
// on an injected clock and its end by a mouse move, deleting shots and albums through the
// confirmation box (the last shot takes its folder, a refused deletion shows the error box), the
// startup album remembered on closing, and the menus that open it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiConsole.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crTerminal.h"
#include "TAZ/geGameSession.h"
#include "ZUN/screens/GalleryDlg.h"
#include "ZUN/screens/InGameMenuDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/UITextureLayer.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "../NullInterface.h"
#include "AlbumFolders.h"
#include "ChallengeScreens.h"

namespace {

namespace afs = std::filesystem;

using DOKA::CAlbumChooseDlg;
using DOKA::CConfirmDlg;
using DOKA::CGalleryDlg;
namespace Albums = ZUN::Albums;

KOB::u32 g_Now = 0;
KOB::u32 FakeClock() { return g_Now; }

class Gallery : public ZUNTest::AlbumFolders {
 protected:
  void SetUp() override {
    AlbumFolders::SetUp();
    ui = std::make_unique<ZUNTest::NullInterface>(800, 600);
    g_Now = 0;
    CGalleryDlg::SetClock(FakeClock);
  }
  void TearDown() override {
    Albums::CloseGallery();
    DOKA::CMainMenuDlg::CloseMenu();
    ZUN::GameConsole::Stop();
    ZUN::SetDeveloperMode(false);
    CGalleryDlg::SetClock(nullptr);
    ui.reset();
    AlbumFolders::TearDown();
  }

  CGalleryDlg* Open() {
    CGalleryDlg* g = Albums::OpenGallery(ZUN::GetDesktop());
    EXPECT_NE(g, nullptr);
    return g;
  }
  static std::string Text(DOKA::CWindow* w, KOB::s32 id) {
    auto* t = DOKA::QueryClass<DOKA::CUITextW>(w ? w->FindChild(id) : nullptr);
    if (!t) return "<none>";
    char buf[512];
    if (t->GetText(buf, sizeof buf)) return "<overflow>";
    return buf;
  }
  static bool Enabled(DOKA::CWindow* w, KOB::s32 id) {
    DOKA::CWindow* c = w ? w->FindChild(id) : nullptr;
    return c && !c->HasStyle(DOKA::kStyleDisabled);
  }
  static bool Visible(DOKA::CWindow* w, KOB::s32 id) {
    DOKA::CWindow* c = w ? w->FindChild(id) : nullptr;
    return c && c->HasStyle(DOKA::kStyleVisible);
  }
  static void Send(DOKA::CWindow* w, KOB::u32 code, KOB::s32 param = 0) {
    DOKA::CMessage m;
    m.code = code;
    m.param1 = DOKA::MessageParam(KOB::u32(param));
    w->HandleMessage(&m);
  }
  static void Press(DOKA::CWindow* w, KOB::s32 id) { Send(w, DOKA::kMsgCommand, id); }
  static void Pump() { ZUN::InGameUI::ProcessMessages(); }
  static std::string Leaf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

  std::unique_ptr<ZUNTest::NullInterface> ui;
};

TEST_F(Gallery, ButtonsFollowTheNumberOfShots) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // empty: no album at all
    const char* name;
    bool shotButtons, arrows, noShots;
  } const cases[] = {
      {"no album", {}, "No album", false, false, true},
      {"an empty album", {"notes.txt"}, "2026 1 1 Empty", false, false, true},
      {"one shot", {"shot0000.jpg"}, "2026 1 1 One", true, false, false},
      {"two shots", {"shot0000.jpg", "shot0001.jpg"}, "2026 1 1 Two", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mounted folder stays; its contents go.
    for (const auto& e : afs::directory_iterator(pictures)) afs::remove_all(e.path());
    if (!c.files.empty()) Album(c.name, c.files);
    CGalleryDlg* g = Open();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Text(g, CGalleryDlg::kIdAlbumName), c.name);
    for (KOB::s32 id : {CGalleryDlg::kIdDelete, CGalleryDlg::kIdSlideShow, CGalleryDlg::kIdLonger,
                        CGalleryDlg::kIdShorter})
      EXPECT_EQ(Enabled(g, id), c.shotButtons) << id;
    EXPECT_EQ(Enabled(g, CGalleryDlg::kIdPrevious), c.arrows);
    EXPECT_EQ(Enabled(g, CGalleryDlg::kIdNext), c.arrows);
    EXPECT_EQ(Visible(g, CGalleryDlg::kIdNoShots), c.noShots);
    EXPECT_EQ(g->GetLayer()->IsShown(), !c.noShots);
    EXPECT_EQ(Text(g, CGalleryDlg::kIdInterval), "3 sec");
    if (!c.noShots) {
      EXPECT_EQ(g->GetPictureFile(), (pictures / c.name / "shot0000.jpg").string());
    }
    Albums::CloseGallery();
    EXPECT_EQ(Albums::GetGallery(), nullptr);
  }
}

TEST_F(Gallery, ArrowsWrapAndTheIntervalStaysWithinItsBounds) {
  Album("2026 1 1 Three", {"shot0000.jpg", "shot0001.jpg", "shot0002.jpg"});
  CGalleryDlg* g = Open();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->GetShots().size(), 3u);
  struct Step {
    KOB::s32 button;
    KOB::s32 current;
  } const steps[] = {
      {CGalleryDlg::kIdPrevious, 2}, {CGalleryDlg::kIdPrevious, 1}, {CGalleryDlg::kIdNext, 2},
      {CGalleryDlg::kIdNext, 0},     {CGalleryDlg::kIdNext, 1},
  };
  for (const Step& s : steps) {
    Press(g, s.button);
    EXPECT_EQ(g->GetCurrent(), s.current);
    EXPECT_EQ(Leaf(g->GetPictureFile()), Leaf(g->GetShots()[std::size_t(s.current)]));
  }
  struct Interval {
    KOB::s32 button;
    int presses;
    KOB::u32 ms;
    const char* text;
  } const intervals[] = {
      {CGalleryDlg::kIdShorter, 1, 2000, "2 sec"}, {CGalleryDlg::kIdShorter, 1, 1000, "1 sec"},
      {CGalleryDlg::kIdShorter, 3, 1000, "1 sec"}, {CGalleryDlg::kIdLonger, 8, 9000, "9 sec"},
      {CGalleryDlg::kIdLonger, 1, 10000, "10 sec"}, {CGalleryDlg::kIdLonger, 4, 10000, "10 sec"},
  };
  for (const Interval& i : intervals) {
    for (int n = 0; n < i.presses; ++n) Press(g, i.button);
    EXPECT_EQ(g->GetInterval(), i.ms);
    EXPECT_EQ(Text(g, CGalleryDlg::kIdInterval), i.text);
  }
}

TEST_F(Gallery, TheSlideShowStepsByTheClockAndStopsOnAFarMouseMove) {
  Album("2026 1 1 Three", {"shot0000.jpg", "shot0001.jpg", "shot0002.jpg"});
  CGalleryDlg* g = Open();
  ASSERT_NE(g, nullptr);
  DOKA::CDesktop* desktop = g->GetDesktop();
  ASSERT_NE(desktop, nullptr);
  const DOKA::Point start = desktop->GetMousePoint();
  g_Now = 5000;
  Press(g, CGalleryDlg::kIdSlideShow);
  ASSERT_TRUE(g->IsSlideShowRunning());
  EXPECT_FALSE(g->HasStyle(DOKA::kStyleVisible)) << "the controls go, the picture stays";
  EXPECT_TRUE(g->GetLayer()->IsShown());
  EXPECT_EQ(desktop->GetCapture(), g);

  const auto tick = [g] { Send(g, CGalleryDlg::kMsgSlideTick); };
  struct Tick {
    KOB::u32 now;
    KOB::s32 current;
  } const ticks[] = {
      {6000, 0}, {8000, 0},   // 3000 ms have not passed: more than the interval is needed
      {8001, 1}, {9000, 1},   // changed at 8001
      {11002, 2}, {14003, 0}, // wraps after the last
  };
  for (const Tick& t : ticks) {
    g_Now = t.now;
    tick();
    EXPECT_EQ(g->GetCurrent(), t.current) << t.now;
  }
  // A move of 50 pixels keeps the show, one farther stops it.
  g->OnMouse(0x101, DOKA::Point{KOB::s16(start.x + 30), KOB::s16(start.y + 40)});
  EXPECT_TRUE(g->IsSlideShowRunning());
  g->OnMouse(0x111, DOKA::Point{KOB::s16(start.x + 300), KOB::s16(start.y)});
  EXPECT_TRUE(g->IsSlideShowRunning()) << "only moves count";
  g->OnMouse(0x101, DOKA::Point{KOB::s16(start.x + 36), KOB::s16(start.y + 36)});
  EXPECT_FALSE(g->IsSlideShowRunning());
  EXPECT_TRUE(g->HasStyle(DOKA::kStyleVisible));
  EXPECT_NE(desktop->GetCapture(), g);
  // A tick after the end changes nothing.
  g_Now = 30000;
  tick();
  EXPECT_EQ(g->GetCurrent(), 0);

  // The button stops it too, and closing during a show gives everything back.
  Press(g, CGalleryDlg::kIdSlideShow);
  Press(g, CGalleryDlg::kIdSlideShow);
  EXPECT_FALSE(g->IsSlideShowRunning());
  Press(g, CGalleryDlg::kIdSlideShow);
  Albums::CloseGallery();
  EXPECT_EQ(desktop->GetCapture(), nullptr);
}

TEST_F(Gallery, DeletingShotsAsksFirstAndTheLastTakesItsFolder) {
  Album("2026 1 1 Old", {"shot0000.jpg"}, 5000);
  Album("2026 1 2 New", {"shot0000.jpg", "shot0001.jpg"}, 100);
  CGalleryDlg* g = Open();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->GetAlbumName(), "2026 1 2 New");
  Press(g, CGalleryDlg::kIdNext);
  ASSERT_EQ(g->GetCurrent(), 1);

  // No keeps the shot.
  Press(g, CGalleryDlg::kIdDelete);
  ASSERT_NE(g->GetConfirm(), nullptr);
  EXPECT_EQ(Text(g->GetConfirm(), CConfirmDlg::kIdText),
            "Do you really want to remove the current screenshot from your disk?");
  Press(g->GetConfirm(), CConfirmDlg::kIdNo);
  Pump();
  EXPECT_EQ(g->GetConfirm(), nullptr);
  EXPECT_EQ(g->GetShots().size(), 2u);

  // Yes deletes the shown one; the index stays within the rest.
  const std::string second = Leaf(g->GetShots()[1]);
  Press(g, CGalleryDlg::kIdDelete);
  Press(g->GetConfirm(), CConfirmDlg::kIdYes);
  Pump();
  EXPECT_EQ(g->GetConfirm(), nullptr);
  EXPECT_FALSE(afs::exists(pictures / "2026 1 2 New" / second));
  ASSERT_EQ(g->GetShots().size(), 1u);
  EXPECT_EQ(g->GetCurrent(), 0);
  EXPECT_FALSE(Enabled(g, CGalleryDlg::kIdNext));

  // The last shot: the question says so, and the folder goes; the newest remaining album shows.
  Press(g, CGalleryDlg::kIdDelete);
  EXPECT_EQ(Text(g->GetConfirm(), CConfirmDlg::kIdText).substr(0, 34), "This is the last screenshot in the");
  Press(g->GetConfirm(), CConfirmDlg::kIdYes);
  Pump();
  EXPECT_FALSE(afs::exists(pictures / "2026 1 2 New"));
  EXPECT_EQ(g->GetAlbumName(), "2026 1 1 Old");
  EXPECT_EQ(Text(g, CGalleryDlg::kIdAlbumName), "2026 1 1 Old");
  EXPECT_EQ(g->GetShots().size(), 1u);

  // A folder that keeps another file: the shot goes, the error box tells that the rest could not.
  std::ofstream(pictures / "2026 1 1 Old" / "Thumbs.db") << "cache";
  Press(g, CGalleryDlg::kIdDelete);
  Press(g->GetConfirm(), CConfirmDlg::kIdYes);
  Pump();
  EXPECT_TRUE(afs::exists(pictures / "2026 1 1 Old"));
  EXPECT_FALSE(afs::exists(pictures / "2026 1 1 Old" / "shot0000.jpg"));
  EXPECT_TRUE(g->GetShots().empty());
  EXPECT_TRUE(Visible(g, CGalleryDlg::kIdNoShots));
  int errors = 0;
  for (DOKA::CWindow* c = g->GetFirstChild(); c; c = c->GetNextSibling())
    if (auto* box = DOKA::QueryClass<CConfirmDlg>(c)) {
      ++errors;
      EXPECT_EQ(Text(box, CConfirmDlg::kIdText),
                "There was error deleting the file. May be it is write-protected.");
      // The error box closes itself.
      Press(box, CConfirmDlg::kIdYes);
      break;
    }
  EXPECT_EQ(errors, 1);
  for (DOKA::CWindow* c = g->GetFirstChild(); c; c = c->GetNextSibling())
    EXPECT_EQ(DOKA::QueryClass<CConfirmDlg>(c), nullptr);
}

TEST_F(Gallery, TheAlbumChoiceSwitchesAndDeletesAlbums) {
  Album("2026 1 1 A", {"shot0000.jpg"}, 3000);
  Album("2026 1 2 B", {"shot0000.jpg", "shot0001.jpg"}, 2000);
  Album("2026 1 3 C", {"shot0000.jpg"}, 1000);
  PutOptions("[Gallery]\nStartupAlbum=MyDocuments/2026 1 2 B\n");
  CGalleryDlg* g = Open();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetAlbumName(), "2026 1 2 B") << "the startup album before the newest";

  const auto choose = [g]() -> CAlbumChooseDlg* {
    Press(g, CGalleryDlg::kIdAlbums);
    for (DOKA::CWindow* c = g->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* d = DOKA::QueryClass<CAlbumChooseDlg>(c)) return d;
    return nullptr;
  };
  const auto items = [](CAlbumChooseDlg* d) {
    std::vector<std::string> names;
    auto* list = d->GetControl<DOKA::CUISList>(CAlbumChooseDlg::kIdList);
    for (KOB::s32 i = 0; list && i < list->GetCount(); ++i) names.push_back(list->GetItem(i)->text);
    return names;
  };
  const auto selected = [](CAlbumChooseDlg* d) {
    auto* list = d->GetControl<DOKA::CUISList>(CAlbumChooseDlg::kIdList);
    return list ? list->GetFirstSelected() : -2;
  };

  CAlbumChooseDlg* d = choose();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(items(d), (std::vector<std::string>{"2026 1 3 C", "2026 1 2 B", "2026 1 1 A"}));
  EXPECT_EQ(selected(d), 1) << "the gallery's album";
  // OK takes the selected album.
  d->GetControl<DOKA::CUISList>(CAlbumChooseDlg::kIdList)->SelectOnly(2, false, false);
  Press(d, CAlbumChooseDlg::kIdOk);
  EXPECT_EQ(g->GetAlbumName(), "2026 1 1 A");
  EXPECT_EQ(g->GetShots().size(), 1u);

  // Deleting another album keeps the gallery's; the next item is selected.
  d = choose();
  ASSERT_NE(d, nullptr);
  d->GetControl<DOKA::CUISList>(CAlbumChooseDlg::kIdList)->SelectOnly(0, false, false);
  Press(d, CAlbumChooseDlg::kIdDelete);
  ASSERT_NE(d->GetConfirm(), nullptr);
  EXPECT_EQ(Text(d->GetConfirm(), CConfirmDlg::kIdText),
            "Do you really want to delete the album '2026 1 3 C' and all pictures that it contains "
            "from your disk?");
  Press(d->GetConfirm(), CConfirmDlg::kIdYes);
  Pump();
  EXPECT_FALSE(afs::exists(pictures / "2026 1 3 C"));
  EXPECT_EQ(items(d), (std::vector<std::string>{"2026 1 2 B", "2026 1 1 A"}));
  EXPECT_EQ(selected(d), 0);
  EXPECT_EQ(g->GetAlbumName(), "2026 1 1 A");

  // Deleting the gallery's own album leaves it without shots and with the no-album text.
  d->GetControl<DOKA::CUISList>(CAlbumChooseDlg::kIdList)->SelectOnly(1, false, false);
  Press(d, CAlbumChooseDlg::kIdDelete);
  Press(d->GetConfirm(), CConfirmDlg::kIdYes);
  Pump();
  EXPECT_FALSE(afs::exists(pictures / "2026 1 1 A"));
  EXPECT_EQ(items(d), (std::vector<std::string>{"2026 1 2 B"}));
  EXPECT_EQ(selected(d), 0) << "the last one";
  EXPECT_TRUE(g->GetShots().empty());
  EXPECT_EQ(Text(g, CGalleryDlg::kIdAlbumName), "No Album");
  EXPECT_FALSE(Enabled(g, CGalleryDlg::kIdDelete));

  // A refused deletion shows the error box and keeps the item.
  std::ofstream(pictures / "2026 1 2 B" / "notes.txt") << "keep";
  Press(d, CAlbumChooseDlg::kIdDelete);
  Press(d->GetConfirm(), CConfirmDlg::kIdYes);
  Pump();
  EXPECT_EQ(items(d), (std::vector<std::string>{"2026 1 2 B"}));
  bool error = false;
  for (DOKA::CWindow* c = d->GetFirstChild(); c; c = c->GetNextSibling())
    if (auto* box = DOKA::QueryClass<CConfirmDlg>(c))
      error = error || Text(box, CConfirmDlg::kIdText) == "There was an error deleting the album.";
  EXPECT_TRUE(error);
  Press(d, CAlbumChooseDlg::kIdCancel);
  EXPECT_EQ(g->GetAlbumName(), "2026 1 1 A");
}

TEST_F(Gallery, TheShownAlbumIsRememberedAndAStartupAlbumOutsideIsIgnored) {
  Album("2026 1 1 A", {"shot0000.jpg"}, 3000);
  Album("2026 1 2 B", {"shot0000.jpg"}, 10);
  PutOptions("[Engine]\nWidth=800\n");
  CGalleryDlg* g = Open();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetAlbumName(), "2026 1 2 B") << "the newest without a startup album";
  Albums::CloseGallery();
  EXPECT_EQ(OptionsKey("Gallery", "StartupAlbum"), "MyDocuments/2026 1 2 B");
  EXPECT_EQ(OptionsKey("Engine", "Width"), "800");

  PutOptions("[Gallery]\nStartupAlbum=MyDocuments/2026 1 1 A\n");
  g = Open();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetAlbumName(), "2026 1 1 A");
  Albums::CloseGallery();

  // A folder elsewhere is never shown (nor deleted with its last shot): the newest album is.
  afs::create_directories(user / "Users/1");
  std::ofstream(user / "Users/1/a.jpg") << "not a shot";
  for (const char* value : {"AppData/Users/1", "MyDocuments/../AppData/Users/1"}) {
    PutOptions(std::string("[Gallery]\nStartupAlbum=") + value + "\n");
    g = Open();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetAlbumName(), "2026 1 2 B") << value;
    Albums::CloseGallery();
  }
  EXPECT_TRUE(afs::exists(user / "Users/1/a.jpg"));
}

// Escape over the game goes to the gallery (which lies on the desktop, over the interface) before
// the key bindings: first to its open album choice, then to the gallery itself.
TEST_F(Gallery, EscapeReachesTheGalleryAndItsBoxesFirst) {
  Album("2026 1 1 A", {"shot0000.jpg"});
  ZUN::InGameUI::Show(true);
  CGalleryDlg* g = Open();
  ASSERT_NE(g, nullptr);
  const auto choice = [g]() -> CAlbumChooseDlg* {
    for (DOKA::CWindow* c = g->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* d = DOKA::QueryClass<CAlbumChooseDlg>(c)) return d;
    return nullptr;
  };
  Press(g, CGalleryDlg::kIdAlbums);
  ASSERT_NE(choice(), nullptr);
  const KOB::Terminal::KeyEvent escape{KOB::Terminal::KEY_DOWN, 27, 0};
  DOKA::DOKATerminalTarget target;
  EXPECT_EQ(target.OnKey(escape), 0);
  Pump();
  EXPECT_EQ(choice(), nullptr);
  EXPECT_EQ(Albums::GetGallery(), g);
  EXPECT_EQ(target.OnKey(escape), 0);
  Pump();
  EXPECT_EQ(Albums::GetGallery(), nullptr);
  // Without the gallery the key goes on.
  EXPECT_EQ(target.OnKey(escape), 1);
}

DOKA::Point Centre(const DOKA::Rect& r) {
  return DOKA::Point{KOB::s16((r.left + r.right) / 2), KOB::s16((r.top + r.bottom) / 2)};
}

// A right click anywhere on the gallery presses its Esc button (Close), as Escape does: on the
// picture, on its bar and on its edge.
TEST_F(Gallery, ARightClickAnywhereOnItClosesIt) {
  Album("2026 1 1 A", {"shot0000.jpg"});
  auto* os = ZUN::GetTerminal()->GetXJOSWindow();
  KOB::Terminal::AddTarget(os);
  const struct {
    const char* where;
    DOKA::Point (*at)(CGalleryDlg*);
  } places[] = {
      {"picture", [](CGalleryDlg* g) { return Centre(g->Bounds()); }},
      {"bar", [](CGalleryDlg* g) { return Centre(g->FindChild(CGalleryDlg::kIdInterval)->Bounds()); }},
      {"edge", [](CGalleryDlg* g) {
         return DOKA::Point{KOB::s16(g->Bounds().left + 1), KOB::s16(g->Bounds().bottom - 1)};
       }},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.where);
    CGalleryDlg* g = Open();
    ASSERT_NE(g, nullptr);
    Pump();
    const DOKA::Point p = place.at(g);
    EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_RDOWN, p.x, p.y, 0), 0);
    KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_RUP, p.x, p.y, 0);
    Pump();
    EXPECT_EQ(Albums::GetGallery(), nullptr);
    Albums::CloseGallery();
  }
  KOB::Terminal::RemoveTarget(os);
}

TEST_F(Gallery, OpenedOnceItPausesTheGameAndHidesTheMainMenu) {
  Album("2026 1 1 A", {"shot0000.jpg"});
  ZUN::ZUNGameSession session;
  TAZ::SetCurrentSession(&session);
  CGalleryDlg* g = Open();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(session.IsPaused());
  EXPECT_EQ(Albums::OpenGallery(ZUN::GetDesktop()), g) << "at most one gallery";
  Albums::CloseGallery();
  EXPECT_FALSE(session.IsPaused());

  // A game paused before stays paused.
  session.SetPaused(true);
  ASSERT_NE(Open(), nullptr);
  Albums::CloseGallery();
  EXPECT_TRUE(session.IsPaused());
  TAZ::SetCurrentSession(nullptr);
}

// The gallery is a screen of its own: opened with the console open over its log (a line run left
// the log shown), it hides both; developer mode keeps the log up.
TEST_F(Gallery, ItHidesTheConsoleAndItsLogButDeveloperModeKeepsTheLog) {
  for (const char* layout : {"Console.ini", "ConsoleLog.ini"})
    afs::copy_file(afs::path(ZUN_SAMPLE_DATA) / "Data/doka" / layout, game / "data/doka" / layout);
  Album("2026 1 1 A", {"shot0000.jpg"});
  ASSERT_TRUE(ZUN::GameConsole::Start());
  for (const bool developer : {false, true}) {
    SCOPED_TRACE(developer ? "developer mode" : "");
    ZUN::SetDeveloperMode(developer);
    ZUN::GameConsole::Show(true);
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(ZUN::GameConsole::IsShown());
    EXPECT_EQ(DOKA::GetConsoleLog()->HasStyle(DOKA::kStyleVisible), developer);
    Albums::CloseGallery();
  }
}

TEST_F(Gallery, TheMenusOpenItAndEnableTheirButtonsByTheAlbums) {
  for (const char* layout : {"InGameInterface.ini", "EditorInterface.ini", "ScreenInterface.ini"})
    afs::copy_file(afs::path(ZUN_SAMPLE_DATA) / "Data/doka" / layout, game / "data/doka" / layout);
  afs::create_directories(game / "ui/doka/assets/mainmenu/background");
  std::ofstream(game / "ui/doka/assets/mainmenu/background/back_320x240.tga", std::ios::binary)
      << ZUNTest::Tga(320, 240, 90);

  // The main menu: the gallery button by the albums; the menu hides under the gallery.
  DOKA::CMainMenuDlg::Open();
  DOKA::CMainMenuDlg* menu = DOKA::CMainMenuDlg::Get();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Enabled(menu, DOKA::CMainMenuDlg::kGallery));
  Album("2026 1 1 A", {"shot0000.jpg"});
  DOKA::CMainMenuDlg::UpdateButtons();
  EXPECT_TRUE(Enabled(menu, DOKA::CMainMenuDlg::kGallery));
  Press(menu, DOKA::CMainMenuDlg::kGallery);
  CGalleryDlg* g = Albums::GetGallery();
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(menu->HasStyle(DOKA::kStyleVisible));
  // Deleting the last album's last shot leaves no album: the menu learns it on closing.
  Press(g, CGalleryDlg::kIdDelete);
  Press(g->GetConfirm(), CConfirmDlg::kIdYes);
  Pump();
  EXPECT_EQ(Text(g, CGalleryDlg::kIdAlbumName), "No album");
  Albums::CloseGallery();
  EXPECT_TRUE(menu->HasStyle(DOKA::kStyleVisible));
  EXPECT_FALSE(Enabled(menu, DOKA::CMainMenuDlg::kGallery));
  DOKA::CMainMenuDlg::CloseMenu();

  // The in-game menu: its button by the albums; the gallery replaces the menu, keeps the game
  // paused while it is open and hides the interface.
  ZUN::ZUNGameSession session;
  TAZ::SetCurrentSession(&session);
  ZUN::CKeybindings::Create();
  ZUN::CKeybindings::Enable(true);
  ZUN::InGameUI::Show(true);
  const auto ingameMenu = [] {
    DOKA::CInGameInterfaceDlg* hud = ZUN::InGameUI::GetInGameInterface();
    return hud ? DOKA::QueryClass<DOKA::CInGameMainMenuDlg>(hud->GetPanel(DOKA::CInGameInterfaceDlg::kMainMenu))
               : nullptr;
  };
  ZUN::InGameUI::ShowInGameMainMenu(true);
  ASSERT_NE(ingameMenu(), nullptr);
  EXPECT_FALSE(Enabled(ingameMenu(), DOKA::CInGameMainMenuDlg::kIdGallery));
  ZUN::InGameUI::ShowInGameMainMenu(false);
  Album("2026 1 2 B", {"shot0000.jpg"});
  ZUN::InGameUI::ShowInGameMainMenu(true);
  ASSERT_NE(ingameMenu(), nullptr);
  EXPECT_TRUE(Enabled(ingameMenu(), DOKA::CInGameMainMenuDlg::kIdGallery));
  EXPECT_TRUE(session.IsPaused());
  Press(ingameMenu(), DOKA::CInGameMainMenuDlg::kIdGallery);
  EXPECT_EQ(ingameMenu(), nullptr);
  ASSERT_NE(Albums::GetGallery(), nullptr);
  EXPECT_TRUE(session.IsPaused()) << "the game stays paused under the gallery";
  EXPECT_FALSE(ZUN::InGameUI::IsVisible());
  Albums::CloseGallery();
  EXPECT_FALSE(session.IsPaused());
  EXPECT_TRUE(ZUN::InGameUI::IsVisible());
  ZUN::CKeybindings::Destroy();
  TAZ::SetCurrentSession(nullptr);
}

}  // namespace
