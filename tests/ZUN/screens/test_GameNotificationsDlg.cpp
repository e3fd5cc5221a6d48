// The notifications panel and message window over a desktop in memory, with a list and a sound
// system of the test's own and the terminal's clock set by hand: the buttons' layout and
// squeezing, blinking, clicks and right clicks, the voiceover's delay and fade, and the message
// window's buttons, picture and growing text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/fs.h"
#include "ZUN/screens/GameNotificationsDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InGameMenuDlg.h"
#include "../../DOKA/MemDesktop.h"
#include "NotificationFixture.h"

namespace {

using DOKA::CInGameInterfaceDlg;
using DOKA::CNotificationMessageDlg;
using DOKA::CNotificationsDlg;
using DOKA::Rect;
using Dlg = CInGameInterfaceDlg;
using NotifyTest::FakeHost;

std::string TextOf(DOKA::CUITextW* text) {
  char buffer[256] = {};
  text->GetText(buffer, sizeof buffer);
  return buffer;
}

struct Files {
  Files() {
    mem = new KOBTest::MemFS;
    NotifyTest::PutLayouts(*mem);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
  }
  ~Files() {
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;
};

// The interface at 1024 x 768 with its notifications panel, on the clock from 1000 ms.
struct Screen {
  Files files;
  FakeHost host;
  DokaTest::MemDesktop screen{1024, 768};
  Dlg* dlg = nullptr;

  explicit Screen(int notifications = 0) {
    host.AddMany(notifications);
    screen.terminal->SetTime(1000);
    dlg = new Dlg(screen.desktop);
    dlg->SetRect(Rect{0, 0, 1023, 767}, true, true);
    dlg->ShowNotifications(true);
  }
  CNotificationsDlg* Panel() { return dynamic_cast<CNotificationsDlg*>(dlg->GetPanel(Dlg::kNotifications)); }
  CNotificationMessageDlg* Message() {
    return dynamic_cast<CNotificationMessageDlg*>(dlg->GetPanel(Dlg::kNotificationMessage));
  }
  DOKA::CUIButton* Button(int slot) { return Panel()->GetControl<DOKA::CUIButton>(4097 + slot); }
  // Time since the start, then one pass of the main loop.
  void At(unsigned ms) {
    screen.terminal->SetTime(1000 + ms);
    screen.Pass();
  }
  void Command(DOKA::CWindow* window, int id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(id);
    window->HandleMessage(&m);
  }
  // The pressed state of the first slots.
  std::vector<int> Rows(int slots) {
    std::vector<int> rows;
    for (int i = 0; i < slots; ++i) rows.push_back(Button(i)->GetRow());
    return rows;
  }
};

TEST(NotificationsPanel, ButtonsShowTheFirstTwentyAndSpreadOverTheWidth) {
  // Panel 360 wide, buttons 36 wide 40 apart in the layout: they keep that spacing while they
  // fit and squeeze evenly (integer division toward zero) when they do not.
  const struct {
    int count;
    int shown;
    std::vector<int> lefts;  // of slots 0, 1, 2 and the last shown, relative to the panel
  } cases[] = {
      {0, 0, {}},
      {1, 1, {0}},
      {2, 2, {0, 40}},
      {5, 5, {0, 40, 80, 160}},
      {9, 9, {0, 40, 80, 320}},
      {10, 10, {0, 36, 72, 324}},  // 360 - 10 x 36 = 0: the buttons touch
      {20, 20, {0, 18, 35, 324}},  // 36 - 18.9, 72 - 37.9: truncated toward zero
      {25, 20, {0, 18, 35, 324}},
  };
  for (const auto& c : cases) {
    Screen s(c.count);
    CNotificationsDlg* panel = s.Panel();
    ASSERT_NE(panel, nullptr);
    panel->SetRect(Rect{100, 50, 459, 85}, true, true);
    int shown = 0;
    for (int i = 0; i < CNotificationsDlg::kSlots; ++i) shown += s.Button(i)->HasStyle(DOKA::kStyleVisible);
    EXPECT_EQ(shown, c.shown) << c.count;
    std::vector<int> lefts;
    for (int i : {0, 1, 2, c.shown - 1})
      if (i >= 0 && i < c.shown && lefts.size() < std::size_t(std::min(c.shown, 4)))
        lefts.push_back(s.Button(i)->Bounds().left - 100);
    EXPECT_EQ(lefts, c.lefts) << c.count;
    for (int i = 0; i < c.shown; ++i) {
      EXPECT_EQ(s.Button(i)->Bounds().top, 50) << c.count << " " << i;
      EXPECT_EQ(s.Button(i)->Bounds().right - s.Button(i)->Bounds().left, 35) << c.count << " " << i;
    }
  }
}

TEST(NotificationsPanel, IconsFallBackToTheDefaultAndEmptyIconsHideTheButton) {
  Files files;
  FakeHost host;
  host.Add(1);
  host.Add(2, "icons/missing.tga");
  host.Add(3, "");
  DokaTest::MemDesktop screen{1024, 768};
  Dlg* dlg = new Dlg(screen.desktop);
  dlg->SetRect(Rect{0, 0, 1023, 767}, true, true);
  dlg->ShowNotifications(true);
  auto* panel = dynamic_cast<CNotificationsDlg*>(dlg->GetPanel(Dlg::kNotifications));
  ASSERT_NE(panel, nullptr);
  auto b = [&](int slot) { return panel->GetControl<DOKA::CUIButton>(4097 + slot); };
  EXPECT_TRUE(b(0)->HasStyle(DOKA::kStyleVisible));
  EXPECT_TRUE(b(1)->HasStyle(DOKA::kStyleVisible));
  EXPECT_FALSE(b(2)->HasStyle(DOKA::kStyleVisible));
  ASSERT_NE(b(0)->GetImage(), nullptr);
  ASSERT_NE(b(1)->GetImage(), nullptr);
  EXPECT_NE(b(0)->GetImage(), b(1)->GetImage());
  // Three cells across, two rows.
  EXPECT_EQ(b(1)->GetCellWidth(), 36);
  EXPECT_EQ(b(1)->GetRowCount(), 2);
  // The panel fills its placeholder; clicks between the buttons reach the world.
  EXPECT_EQ(panel->Bounds(), dlg->GetControl<DOKA::CUIControl>(Dlg::kIdPlaceNotifications)->Bounds());
  const Rect first = b(0)->Bounds();
  EXPECT_TRUE(panel->HitTest(DOKA::Point{first.left, first.top}));
  EXPECT_FALSE(panel->HitTest(DOKA::Point{DOKA::s16(panel->Bounds().right - 1), first.top}));
  panel->ModifyStyle(DOKA::kStyleInactive, 0, false);
  EXPECT_FALSE(panel->HitTest(DOKA::Point{first.left, first.top}));
  // A notification gone from the list hides its button at the next refresh.
  host.list.erase(host.list.begin());
  dlg->Update();
  EXPECT_TRUE(b(0)->HasStyle(DOKA::kStyleVisible));
  EXPECT_FALSE(b(1)->HasStyle(DOKA::kStyleVisible));
}

TEST(NotificationsPanel, UnseenButtonsBlinkOnTheClockFrom600ms) {
  Screen s;
  s.host.Add(1);
  s.host.Add(2).seen = true;
  s.host.Add(3);
  s.host.Add(4);
  s.dlg->Update();
  s.dlg->OpenNotificationMessage(4);
  // Unseen 1 and 3 blink: 400 ms pressed, 600 ms released; seen 2 stays released, the open 4
  // stays pressed.
  const struct {
    unsigned at;
    int row;
  } steps[] = {{0, 0}, {599, 0}, {600, 1}, {999, 1}, {1000, 0}, {1599, 0}, {1600, 1}, {2000, 0}, {2600, 1}};
  for (const auto& step : steps) {
    s.At(step.at);
    EXPECT_EQ(s.Rows(4), (std::vector<int>{step.row, 0, step.row, 1})) << step.at;
  }
}

TEST(NotificationsPanel, ClicksOpenOrCloseAndRightClicksDismissWhatDisappearsOnRead) {
  Screen s;
  s.host.Add(1).disappearOnRead = true;
  s.host.Add(2);
  s.dlg->Update();
  // A click runs the notification's OnOpen (whose script opens its message).
  s.Command(s.Panel(), 4097);
  EXPECT_EQ(s.host.log, (std::vector<std::string>{"OnOpen 1"}));
  s.dlg->OpenNotificationMessage(1);
  EXPECT_EQ(s.Rows(2), (std::vector<int>{1, 0}));
  // A click on the open one only closes its window: seen, OnClose, deleted as it disappears on
  // read.
  s.host.log.clear();
  s.Command(s.Panel(), 4097);
  EXPECT_FALSE(s.dlg->IsNotificationMessageOpen());
  EXPECT_EQ(s.host.log, (std::vector<std::string>{"seen 1", "OnClose 1", "delete 1"}));
  s.dlg->Update();
  ASSERT_EQ(s.host.Count(), 1);
  // A right click on one that stays does nothing.
  s.host.log.clear();
  const Rect b = s.Button(0)->Bounds();
  s.Panel()->OnMouse(DOKA::kMsgRightDown + DOKA::kMsgFromChild, DOKA::Point{b.left, b.top});
  EXPECT_TRUE(s.host.log.empty());
  // One that disappears on read is dismissed unopened.
  s.host.Find(2)->info.disappearOnRead = true;
  s.Panel()->OnMouse(DOKA::kMsgRightDown, DOKA::Point{b.left, b.top});
  EXPECT_EQ(s.host.log, (std::vector<std::string>{"seen 2", "OnClose 2", "delete 2"}));
  EXPECT_EQ(s.host.Count(), 0);
  // Opening another notification closes the first through its window.
  s.host.Add(3);
  s.host.Add(4);
  s.dlg->Update();
  s.host.log.clear();
  s.dlg->OpenNotificationMessage(3);
  s.Command(s.Panel(), 4098);
  EXPECT_EQ(s.host.log, (std::vector<std::string>{"seen 3", "OnClose 3", "OnOpen 4"}));
  EXPECT_FALSE(s.dlg->IsNotificationMessageOf(3));
}

TEST(NotificationsPanel, VoiceoverStarts800msLaterAndTheFirstFadesOutOver500ms) {
  Screen s;
  s.host.Add(1).voiceover = KOB::Atom("vo_one");
  s.host.Add(2).voiceover = KOB::Atom("vo_two");
  s.host.Add(3).voiceover = KOB::Atom("vo_none");
  s.host.sounds = {"vo_one", "vo_two"};
  s.dlg->Update();
  s.At(0);
  s.dlg->OpenNotificationMessage(1);
  s.At(799);
  EXPECT_EQ(s.Panel()->GetVoiceChannel(), -1);
  s.At(800);
  EXPECT_EQ(s.host.log, (std::vector<std::string>{"stop mission voice", "play vo_one on 5"}));
  EXPECT_EQ(s.Panel()->GetVoiceChannel(), 5);
  // The second opens at 1000: the first fades from 90 to silence by 1500, the second starts at
  // 1800.
  s.host.log.clear();
  s.At(1000);
  s.dlg->OpenNotificationMessage(2);
  const struct {
    unsigned at;
    int volume;  // of channel 5
    bool playing;
  } fade[] = {{1000, 90, true}, {1100, 72, true}, {1250, 45, true}, {1450, 9, true}, {1499, 9, false}};
  for (const auto& f : fade) {
    s.At(f.at);
    EXPECT_EQ(s.host.volume[5], f.volume) << f.at;
    EXPECT_EQ(s.host.IsPlaying(5), f.playing) << f.at;
  }
  // 1499: 1 ms left gives 90 x 0 / 100 = 0: the channel stops at the last volume it had.
  EXPECT_EQ(s.Panel()->GetVoiceChannel(), -1);
  s.At(1799);
  EXPECT_EQ(s.host.log, (std::vector<std::string>{"seen 1", "OnClose 1", "stop 5"}));
  s.At(1800);
  EXPECT_EQ(s.host.log.back(), "play vo_two on 6");
  // A notification without a sound lets the playing one fade and schedules nothing.
  s.dlg->OpenNotificationMessage(3);
  s.At(1900);
  EXPECT_EQ(s.host.volume[6], 72);
  s.At(2700);
  EXPECT_FALSE(s.host.IsPlaying(6));
  EXPECT_EQ(s.host.log.back(), "stop 6");
  // Closing the window at once during a pending start cancels it; the mode change stops at once.
  s.dlg->OpenNotificationMessage(2);
  s.At(2800);
  s.dlg->CloseNotificationMessage();
  s.At(3700);
  EXPECT_EQ(s.Panel()->GetVoiceChannel(), -1);
  s.host.Add(4).voiceover = KOB::Atom("vo_one");
  s.dlg->OpenNotificationMessage(4);
  s.At(4500);
  ASSERT_EQ(s.Panel()->GetVoiceChannel(), 7);
  s.dlg->StopNotificationSound();
  EXPECT_FALSE(s.host.IsPlaying(7));
  EXPECT_EQ(s.Panel()->GetFadeStart(), 0u);
}

TEST(NotificationMessage, EyeAndHelpButtonsFollowTheEyeFlagAndTheHelpPage) {
  const struct {
    bool eye;
    const char* help;
    bool eyeWithHelp, helpButton, eyeAlone;
  } cases[] = {
      {true, "building", true, true, false},
      {true, "", false, false, true},
      {false, "building", false, true, false},
      {false, "", false, false, false},
  };
  for (const auto& c : cases) {
    Screen s;
    ZUN::NotificationInfo& info = s.host.Add(1);
    info.showEye = c.eye;
    info.help = c.help;
    s.dlg->OpenNotificationMessage(1);
    CNotificationMessageDlg* m = s.Message();
    ASSERT_NE(m, nullptr);
    auto shown = [&](int id) {
      auto* b = m->GetControl<DOKA::CUIControl>(id);
      return b->HasStyle(DOKA::kStyleVisible) && !b->HasStyle(DOKA::kStyleDisabled);
    };
    EXPECT_EQ(shown(4114), c.eyeWithHelp) << c.eye << c.help;
    EXPECT_EQ(shown(4115), c.helpButton) << c.eye << c.help;
    EXPECT_EQ(shown(4116), c.eyeAlone) << c.eye << c.help;
    // The eye runs OnSee.
    if (c.eye) {
      s.Command(m, c.eyeWithHelp ? 4114 : 4116);
      EXPECT_EQ(s.host.log, (std::vector<std::string>{"OnSee 1"}));
    }
    // A notification that died meanwhile disables the three buttons at the next press refresh.
    s.host.live.clear();
    s.Panel()->RefreshPressed();
    for (int id : {4114, 4115, 4116}) EXPECT_TRUE(m->GetControl<DOKA::CUIControl>(id)->HasStyle(DOKA::kStyleDisabled));
    // Closing a dead notification's window does nothing to it.
    s.host.log.clear();
    s.Command(m, 4113);
    EXPECT_FALSE(s.dlg->IsNotificationMessageOpen());
    EXPECT_TRUE(s.host.log.empty());
  }
}

TEST(NotificationMessage, TextsPictureAndALineBreakThatGrowsTheWindow) {
  EXPECT_EQ(CNotificationMessageDlg::ExpandNewlines("a\\nb\\\\n\\"), "a\nb\\\n\\");
  Screen s;
  ZUN::NotificationInfo& one = s.host.Add(1);
  one.title = "[[9670][A letter][]]";
  one.text = "[[1][Greetings][]]";
  ZUN::NotificationInfo& two = s.host.Add(2);
  two.text = "[[2][Greetings\\nfrom Rome][]]";
  two.image = "pictures/well.tga";
  s.dlg->OpenNotificationMessage(1);
  CNotificationMessageDlg* m = s.Message();
  ASSERT_NE(m, nullptr);
  auto* text = m->GetControl<DOKA::CUITextW>(CNotificationMessageDlg::kText);
  auto* beside = m->GetControl<DOKA::CUITextW>(CNotificationMessageDlg::kPictureText);
  auto* picture = m->GetControl<DOKA::CUIButton>(CNotificationMessageDlg::kPicture);
  auto* title = m->GetControl<DOKA::CUITextW>(CNotificationMessageDlg::kTitle);
  EXPECT_EQ(TextOf(title), "A letter");
  EXPECT_FALSE(picture->HasStyle(DOKA::kStyleVisible));
  EXPECT_EQ(text->GetLineCount(), 1);
  EXPECT_EQ(TextOf(beside), "");
  EXPECT_EQ(TextOf(text), "Greetings");
  const int oneLine = text->GetLineHeight();
  const int base = m->Bounds().bottom - m->Bounds().top;
  const int textHeight = text->Bounds().bottom - text->Bounds().top + 1;
  const int closeToBottom = m->Bounds().bottom - m->GetControl<DOKA::CUIControl>(4113)->Bounds().bottom;
  // The second replaces the first (closed: seen, OnClose) and brings its picture; its text
  // beside the picture has two lines.
  s.dlg->OpenNotificationMessage(2);
  EXPECT_EQ(s.host.log, (std::vector<std::string>{"seen 1", "OnClose 1"}));
  EXPECT_TRUE(picture->HasStyle(DOKA::kStyleVisible));
  EXPECT_NE(picture->GetImage(), nullptr);
  EXPECT_EQ(TextOf(text), "");
  EXPECT_EQ(TextOf(beside), "Greetings\nfrom Rome");
  EXPECT_EQ(beside->GetLineCount(), 2);
  const int besideHeight = beside->Bounds().bottom - beside->Bounds().top + 1;
  // Both texts stretch with the window to the lines they hold.
  EXPECT_EQ(textHeight, oneLine);
  EXPECT_EQ(besideHeight, 2 * oneLine);
  EXPECT_EQ(m->Bounds().bottom - m->Bounds().top, base + oneLine);
  // The buttons keep their distance to the bottom.
  EXPECT_EQ(m->Bounds().bottom - m->GetControl<DOKA::CUIControl>(4113)->Bounds().bottom, closeToBottom);
  // Shown again and again, the window keeps the size its text needs.
  s.dlg->OpenNotificationMessage(2);
  s.dlg->OpenNotificationMessage(2);
  EXPECT_EQ(m->Bounds().bottom - m->Bounds().top, base + oneLine);
  s.dlg->OpenNotificationMessage(1);
  s.dlg->OpenNotificationMessage(1);
  EXPECT_EQ(m->Bounds().bottom - m->Bounds().top, base);
}

// A message shown comes over the other windows of the interface, but never over one that waits
// for the player's answer: opened fresh or showing the next notification, it stays beneath.
TEST(NotificationMessage, RisesOverTheWindowsButNeverOverAQuestion) {
  const struct {
    const char* name;
    std::function<DOKA::CWindow*(Dlg*)> open;
  } questions[] = {
      {"the game menu",
       [](Dlg* d) {
         d->ShowInGameMainMenu(true);
         return d->GetPanel(Dlg::kMainMenu);
       }},
      {"the quit question", [](Dlg* d) -> DOKA::CWindow* { return new DOKA::CQuitConfirmDlg(d); }},
      {"the mission-switch question",
       [](Dlg* d) {
         d->ShowMissionSwitchConfirm(true);
         return d->GetPanel(Dlg::kMissionSwitch);
       }},
      {"the game-over window",
       [](Dlg* d) {
         d->ShowGameOver(true);
         return d->GetPanel(Dlg::kGameOver);
       }},
      {"a script's message box",
       [](Dlg* d) {
         ZUN::MessageBoxRequest box;
         box.kind = 1;
         d->ShowMessageBox(box);
         return d->GetMessageBoxWindow();
       }},
      {"a lost mission's box",
       [](Dlg* d) {
         ZUN::MessageBoxRequest box;
         box.kind = 3;
         d->ShowMessageBox(box);
         return d->GetMessageBoxWindow();
       }},
  };
  // Whether a lies over b among their parent's children.
  const auto above = [](DOKA::CWindow* a, DOKA::CWindow* b) {
    for (DOKA::CWindow* c = a->GetParent()->GetFirstChild(); c; c = c->GetNextSibling()) {
      if (c == a) return true;
      if (c == b) return false;
    }
    return false;
  };
  for (const auto& q : questions) {
    SCOPED_TRACE(q.name);
    Screen s;
    const std::string doka = std::string(ZUN_SAMPLE_DATA) + "/Data/doka/";
    for (const char* name : {"ingamemainmenu_freebuild.ini", "QuitConfirm.ini", "GameOver.ini",
                             "ConfirmMissionChange.ini", "MessageStyles.ini", "MessageOk.ini",
                             "EndMissionLose.ini"})
      for (const char* folder : {"data/doka/", "Data/doka/"})
        s.files.mem->Put(std::string(folder) + name, NotifyTest::ReadFile(doka + name));
    s.host.AddMany(3, 1);
    s.dlg->Update();
    // Opened before the question, it rises over a window opened after it.
    s.dlg->OpenNotificationMessage(1);
    DOKA::CWindow* question = q.open(s.dlg);
    ASSERT_NE(question, nullptr);
    s.dlg->ShowRomeApproval(true);
    DOKA::CWindow* other = s.dlg->GetPanel(Dlg::kRomeApproval);
    ASSERT_NE(other, nullptr);
    s.dlg->OpenNotificationMessage(2);
    ASSERT_NE(s.Message(), nullptr);
    EXPECT_TRUE(above(s.Message(), other));
    EXPECT_TRUE(above(question, s.Message()));
    // Opened fresh under the question.
    s.dlg->CloseNotificationMessage();
    s.dlg->OpenNotificationMessage(3);
    ASSERT_NE(s.Message(), nullptr);
    EXPECT_TRUE(above(s.Message(), other));
    EXPECT_TRUE(above(question, s.Message()));
    // A press on it raises it as far.
    s.dlg->MoveChildToTop(other, true);
    s.Message()->OnMouse(DOKA::kMsgLeftDown, DOKA::Point{s.Message()->Bounds().left, s.Message()->Bounds().top});
    EXPECT_TRUE(above(s.Message(), other));
    EXPECT_TRUE(above(question, s.Message()));
    s.dlg->ShowRomeApproval(false);
    s.dlg->ShowGameOver(false);
    s.dlg->ShowMissionSwitchConfirm(false);
    s.dlg->ShowInGameMainMenu(false);
    s.dlg->CloseMessageBox();
    for (DOKA::CWindow* c = s.dlg->GetFirstChild(); c;) {
      DOKA::CWindow* next = c->GetNextSibling();
      if (DOKA::QueryClass<DOKA::CQuitConfirmDlg>(c)) delete c;
      c = next;
    }
  }
}

TEST(NotificationsPanel, WithoutAListOrLayoutNothingIsShownAndNothingBreaks) {
  {
    Screen s(3);
    s.host.hasList = false;
    s.dlg->Update();
    s.At(600);
    s.Command(s.Panel(), 4097);
    EXPECT_TRUE(s.host.log.empty());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.Button(i)->HasStyle(DOKA::kStyleVisible));
  }
  // Without their layouts neither window is kept.
  Files files;
  files.mem->Put("data/doka/GameNotifications.ini", "; nothing\n");
  files.mem->Put("data/doka/NotificationMessage.ini", "; nothing\n");
  FakeHost host;
  host.AddMany(2);
  DokaTest::MemDesktop screen{1024, 768};
  Dlg* dlg = new Dlg(screen.desktop);
  dlg->ShowNotifications(true);
  EXPECT_FALSE(dlg->AreNotificationsShown());
  dlg->OpenNotificationMessage(100);
  EXPECT_FALSE(dlg->IsNotificationMessageOpen());
  EXPECT_FALSE(dlg->IsNotificationMessageOf(100));
  dlg->Update();
}

}  // namespace
