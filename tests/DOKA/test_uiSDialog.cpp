// Layout dialogs on the memory desktop: loading from layout files, pages and their tabs, radio
// groups, close buttons, Tab order and frame parts; the game dialog base: the keys and the right
// button that press the Esc and Enter buttons, button scripts, blinking over the fake clock, the
// menu animation, catch-all and raise flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiSDialog.h"
#include "DOKA/uiMemTerminal.h"
#include "DOKA/uiTextW.h"
#include "KOB/crTerminal.h"
#include "MemDesktop.h"
#include "OnePixelFont.h"
#include "KOB/sndSystem.h"
#include "support/MemFS.h"
#include "support/SilentSoundLib.h"

using namespace DokaTest;

namespace {

std::string Str(Result r) { return r ? r : "null"; }

// A button object of the layout: no image, four state letters, two rows.
std::string ButtonSection(const std::string& name, const std::string& id, const std::string& rect,
                          const std::string& extra = "") {
  return "[" + name + "]\nType=Button\nId=" + id + "\nRect=" + rect +
         "\nImageType=AAAA\nRows=2\n" + extra;
}

// The layout most tests use: two page tabs, a control on each page and one on page 2 that the
// layout hides, a radio group of two, a close button, a plain tab stop and a frame part.
std::string PagesLayout() {
  return "[Pages Params]\nW=200\n"
         "[Pages]\nType=Dialog\nRectWH=0,0,%W%,100\nFocus=First\n"
         "[Pages Objects]\nFirst=\nTab1=\nTab2=\nP1=\nP2=\nP2Hidden=\nR1=\nR2=\nClose1=\n"
         "Plain=\nLast=\nFrame=\n" +
         ButtonSection("First", "0x11", "0,60,9,69", "Style=TABSTOP\n") +
         ButtonSection("Tab1", "0x30001", "0,0,9,9") +  //
         ButtonSection("Tab2", "0x30002", "10,0,19,9") +
         ButtonSection("P1", "0x1000021", "0,40,9,49", "Style=TABSTOP\n") +
         ButtonSection("P2", "0x2000022", "10,40,19,49", "Style=TABSTOP\n") +
         ButtonSection("P2Hidden", "0x2000023", "20,40,29,49", "Style=HIDDEN\n") +
         ButtonSection("R1", "0x20101", "0,20,9,29") +
         ButtonSection("R2", "0x20102", "10,20,19,29") +
         ButtonSection("Close1", "0x10081", "30,20,39,29") +
         ButtonSection("Plain", "0x12", "40,20,49,29") +
         ButtonSection("Last", "0x13", "50,20,59,29", "Style=TABSTOP\n") +
         "[Frame]\nType=Control\nId=0x10005\nRect=100,0,109,9\n";
}

struct SDialogTest : ::testing::Test {
  void SetUp() override {
    fs = new KOBTest::MemFS;
    fs->Put("doka/Pages.ini", PagesLayout());
    KOB::FS::SetRoot(fs);
  }
  void TearDown() override { KOB::FS::ClearRoot(); }

  template <class D = CUISDialog>
  D* LoadPages(CWindow* parent = nullptr) {
    D* d = new D(parent ? parent : md.desktop);
    EXPECT_EQ(Str(d->Load("doka/Pages.ini")), "null");
    return d;
  }
  void Click(s16 x, s16 y, u32 down = kMsgLeftDown) {
    md.os->FeedMouse(kMsgMouseMove, x, y);
    md.os->FeedMouse(down, x, y);
    md.os->FeedMouse(down + 1, x, y);
    md.Pass();
    md.Pass();
  }
  void Key(u32 code, u32 vk) {
    md.os->FeedKey(code, vk, 0);
    md.Pass();
  }
  s32 FocusId() {
    CWindow* f = md.desktop->GetFocus();
    return f ? f->GetId() : -1;
  }

  KOB::RCPtr<KOBTest::MemFS> fs;
  MemDesktop md{200, 100};
};

// ---- Loading

TEST_F(SDialogTest, LoadNamesSectionsAfterTheFile) {
  fs->Put("a/b/Options.ini",
          "[Options Params]\nW=30\n[Options]\nType=Dialog\nRectWH=0,0,%W%,20\n"
          "[Other Params]\nW=40\n[Other]\nType=Dialog\nRectWH=0,0,%W%,20\n"
          "[Mine]\nW=50\n");
  // A name longer than the section limit: cut to 39 characters, parameters to 32 + " Params".
  const std::string longName(45, 'L');
  std::string longText = "[";
  longText.append(longName, 0, 32).append(" Params]\nW=60\n[");
  longText.append(longName, 0, 39).append("]\nType=Dialog\nRectWH=0,0,%W%,20\n");
  const std::string longPath = "x/" + longName + ".ini";
  fs->Put(longPath, longText);
  struct Case {
    std::string path;
    const char* section;
    const char* params;
    int width;
  };
  const Case cases[] = {
      {"a/b/Options.ini", nullptr, nullptr, 30},
      {"a/b/Options.ini", "Other", nullptr, 40},
      {"a/b/Options.ini", "Other", "Mine", 50},
      {longPath, nullptr, nullptr, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + (c.section ? c.section : "-"));
    CUISDialog d(md.desktop);
    ASSERT_EQ(Str(d.Load(c.path.c_str(), c.section, c.params)), "null");
    EXPECT_EQ(d.Bounds().Width(), c.width);
  }
}

TEST_F(SDialogTest, LoadFailuresAreResultTexts) {
  struct Case {
    const char* path;
    const char* section;
    const char* result;
  };
  const char* noSection = "the file has no section for the dialog (is it empty or cut short?)";
  const Case cases[] = {
      {nullptr, nullptr, "BADPARAMS"},
      {"", nullptr, "BADPARAMS"},
      {"doka/Missing.ini", nullptr, "NOTFOUND"},  // no such file: never an exception
      {"nofolder/Pages.ini", nullptr, "NOTFOUND"},
      {"doka/Pages.ini", "NoSuchSection", noSection},  // the loader finds no section
      {"doka/Empty.ini", nullptr, noSection},          // an emptied layout
  };
  fs->Put("doka/Empty.ini", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    CUISDialog d(md.desktop);
    d.Show();
    EXPECT_EQ(Str(d.Load(c.path, c.section)), c.result);
    EXPECT_FALSE(d.HasStyle(kStyleShown));  // loading hides the dialog first
    EXPECT_EQ(d.GetFirstChild(), nullptr);
  }
  // Without any file system the file is just as missing.
  KOB::FS::ClearRoot();
  CUISDialog d(md.desktop);
  EXPECT_EQ(Str(d.Load("doka/Pages.ini")), "NOTFOUND");
}

// ---- Pages

TEST_F(SDialogTest, ShowSelectsPageOneAndPagesSwapTheirControls) {
  CUISDialog* d = LoadPages();
  EXPECT_EQ(d->GetPage(), 0);
  EXPECT_EQ(Str(d->Show()), "null");
  EXPECT_EQ(d->GetPage(), 1);
  auto visible = [d](s32 id) { return d->FindChild(id)->HasStyle(kStyleVisible); };
  auto marked = [d](s32 id) { return d->FindChild(id)->HasStyle(kStyleHiddenByPage); };
  auto row = [d](s32 id) { return d->GetControl<CUIButton>(id)->GetRow(); };

  struct Expect {
    s32 id;
    bool visibleOn1, visibleOn2;
  };
  const Expect expects[] = {
      {0x1000021, true, false}, {0x2000022, false, true}, {0x2000023, false, false},
      {0x11, true, true},       {0x30001, true, true},
  };
  for (const Expect& e : expects) EXPECT_EQ(visible(e.id), e.visibleOn1) << std::hex << e.id;
  EXPECT_TRUE(marked(0x2000022));
  EXPECT_FALSE(marked(0x2000023));  // hidden by the layout, not by the page
  EXPECT_EQ(row(0x30001), 0);
  EXPECT_EQ(row(0x30002), 1);
  EXPECT_EQ(d->GetFirstChild()->GetId(), 0x30001);  // the selected tab on top

  // Pressing the second tab selects page 2.
  Click(15, 5);
  EXPECT_EQ(d->GetPage(), 2);
  for (const Expect& e : expects) EXPECT_EQ(visible(e.id), e.visibleOn2) << std::hex << e.id;
  EXPECT_TRUE(marked(0x1000021));
  EXPECT_FALSE(marked(0x2000022));
  EXPECT_EQ(row(0x30001), 1);
  EXPECT_EQ(row(0x30002), 0);
  EXPECT_EQ(d->GetFirstChild()->GetId(), 0x30002);

  // A control the game hid while its page was shown stays hidden and unmarked.
  d->SelectPage(1);
  d->FindChild(0x1000021)->ModifyStyle(0, kStyleVisible, false);
  d->SelectPage(2);
  d->SelectPage(1);
  EXPECT_FALSE(visible(0x1000021));
  EXPECT_FALSE(marked(0x1000021));
}

// ---- Radio groups, buttons, close buttons, frame parts

TEST_F(SDialogTest, RadioGroupsFollowPresses) {
  CUISDialog* d = LoadPages();
  d->Show();
  EXPECT_EQ(d->GetRadioGroupSelection(0x20100), -1);
  Click(5, 25);
  EXPECT_EQ(d->GetControl<CUIButton>(0x20101)->GetRow(), 1);
  EXPECT_EQ(d->GetControl<CUIButton>(0x20102)->GetRow(), 0);
  EXPECT_EQ(d->GetRadioGroupSelection(0x20155), 1);  // any id of the group
  Click(15, 25);
  EXPECT_EQ(d->GetControl<CUIButton>(0x20101)->GetRow(), 0);
  EXPECT_EQ(d->GetControl<CUIButton>(0x20102)->GetRow(), 1);
  EXPECT_EQ(d->GetRadioGroupSelection(0x20101), 2);
  // An item replaces the low 8 bits; an item of no button clears the group.
  d->SetRadioGroup(0x20100, 1);
  EXPECT_EQ(d->GetRadioGroupSelection(0x20100), 1);
  d->SetRadioGroup(0x20100, 9);
  EXPECT_EQ(d->GetRadioGroupSelection(0x20100), -1);
  // Button states by id; none for a missing button or another class.
  EXPECT_EQ(d->GetButtonState(0x20101), kButtonNormal);
  EXPECT_EQ(d->GetButtonState(0x10005), -1);
  EXPECT_EQ(d->GetButtonState(0x999), -1);
}

TEST_F(SDialogTest, CloseButtonClosesWithItsNumber) {
  Probe* parent = new Probe(md.desktop, R(0, 0, 199, 99), 0);
  CWindow* slot = nullptr;
  CUISDialog* d = LoadPages(parent);
  d->SetOwnerSlot(&slot);
  slot = d;
  d->Show();
  Click(35, 25);
  EXPECT_EQ(slot, nullptr);  // deleted
  ASSERT_FALSE(parent->messages.empty());
  bool asked = false;
  for (const CMessage& m : parent->messages)
    if (m.code == kMsgCloseRequest) {
      asked = true;
      EXPECT_EQ(m.param1, 1u);
    }
  EXPECT_TRUE(asked);
}

TEST_F(SDialogTest, FramePartsGiveDragModes) {
  CUISDialog* d = LoadPages();
  d->Show();
  EXPECT_EQ(d->HitTestFrame(Point{105, 5}), 5);
  EXPECT_EQ(d->HitTestFrame(Point{5, 25}), 0);   // a radio button
  EXPECT_EQ(d->HitTestFrame(Point{150, 80}), 0);  // no child
}

// ---- Title

// Records the title it is given.
class TitleOS : public CMemOSWindow {
 public:
  using CMemOSWindow::CMemOSWindow;
  s32 SetTitle(const char* text) override {
    title = text;
    return 1;
  }
  std::string title;
};

TEST_F(SDialogTest, OwnOSWindowTakesTheTitleText) {
  TitleOS* os = new TitleOS(md.terminal, 80, 60);  // owned by the terminal
  CDesktop* desktop = new CDesktop(os);
  CUISDialog* d = new CUISDialog(desktop);
  static char16_t buffer[64];
  Rect r = R(0, 0, 50, 10);
  CUITextW* title = new CUITextW(d, &r, kStyleVisible, kIdTitleText, 0);
  static DokaTest::OnePixelFont font;
  ASSERT_EQ(title->Init(buffer, 64, &font, 0), nullptr);
  title->SetText("Hello", false);
  md.Pass();
  d->Show();
  EXPECT_EQ(os->title, "");  // not in an OS window of its own
  d->ModifyStyle(kStyleOwnOSWindow, 0, false);
  d->Show();
  EXPECT_EQ(os->title, "Hello");
  title->SetText("Bye", false);  // the change notification renames the OS window
  md.Pass();
  EXPECT_EQ(os->title, "Bye");
}

// ---- Tab order

TEST_F(SDialogTest, TabVisitsTabStopsOfThePageInCreationOrder) {
  CUISDialog* d = LoadPages();
  d->Show();
  ASSERT_EQ(FocusId(), 0x11);
  // First, P1 (page 1), Last; P2 is on another page; wrapping back to First.
  const s32 page1[] = {0x1000021, 0x13, 0x11, 0x1000021};
  for (s32 id : page1) {
    Key(kMsgKeyUp, 9);
    EXPECT_EQ(FocusId(), id);
  }
  d->SelectPage(2);
  md.desktop->SetFocus(d->FindChild(0x11));
  const s32 page2[] = {0x2000022, 0x13, 0x11};
  for (s32 id : page2) {
    Key(kMsgKeyUp, 9);
    EXPECT_EQ(FocusId(), id);
  }
  // With Ctrl held Tab does nothing; key downs and other keys do nothing either.
  Key(kMsgKeyDown, 17);
  Key(kMsgKeyUp, 9);
  EXPECT_EQ(FocusId(), 0x11);
  Key(kMsgKeyUp, 17);
  Key(kMsgKeyDown, 9);
  Key(kMsgKeyUp, 8);
  EXPECT_EQ(FocusId(), 0x11);
  // A child's key-up message carries the key in parameter 1's high half.
  CMessage m;
  m.code = kMsgKeyUp + kMsgFromChild;
  m.param1 = 9u << 16;
  d->HandleMessage(&m);
  EXPECT_EQ(FocusId(), 0x2000022);
}

TEST_F(SDialogTest, TabFromADropDownContinuesAfterItsControl) {
  CUISDialog* d = LoadPages();
  d->Show();
  // A drop-down dialog lifted onto the desktop that stands for the control First.
  CUISDialog* drop = new CUISDialog(md.desktop);
  drop->SetTabOwner(d->FindChild(0x11));
  Rect r = R(150, 50, 190, 90);
  CUIButton* inDrop = new CUIButton(drop, &r, kStyleVisible, 1, 0);
  md.desktop->SetFocus(inDrop);
  d->NextTabStop();
  EXPECT_EQ(FocusId(), 0x1000021);
  // A focus window elsewhere moves nothing.
  CUISDialog* other = new CUISDialog(md.desktop);
  CUIButton* stray = new CUIButton(other, &r, kStyleVisible, 2, 0);
  md.desktop->SetFocus(stray);
  d->NextTabStop();
  EXPECT_EQ(FocusId(), 2);
  delete drop;
  delete other;
}

// ---- The game dialog base

// Records the files the sound system plays.
class RecordingLib : public KOBTest::SilentSoundLib {
 public:
  int Play(int, const char* path, int, KOB::u32) override {
    plays.push_back(path);
    return KOB::SOUND_OK;
  }
  std::vector<std::string> plays;
};

// Records the commands and mouse codes that reach it.
class RecDialog : public CUIKOBDialog {
 public:
  using CUIKOBDialog::CUIKOBDialog;
  MessageResult HandleMessage(CMessage* m) override {
    if (m->code == kMsgCommand) commands.push_back(s32(u32(m->param1)));
    return CUIKOBDialog::HandleMessage(m);
  }
  void OnMouse(u32 code, Point p) override {
    if (code != kMsgMouseMove) mouse.push_back(code);
    CUIKOBDialog::OnMouse(code, p);
  }
  std::vector<s32> commands;
  std::vector<u32> mouse;
};

struct KOBDialogTest : ::testing::Test {
  void SetUp() override {
    KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
    fs->Put("sound.xml",
            "<sound-conf max_channels='4' enable='1'><type id='ui' channels='4' enable='1'/>"
            "<sounds path='defs'/></sound-conf>");
    for (const char* name : {"esc", "enter", "UI_MainMenuOpen", "UI_MainMenuClose"})
      fs->Put(std::string("defs/") + name + ".xml",
              std::string("<sound type='ui'><sample file='") + name +
                  ".wav' frequency='1'/></sound>");
    KOB::FS::SetRoot(fs);
    auto owned = std::make_unique<RecordingLib>();
    lib = owned.get();
    KOB::Sound::Init(std::move(owned), "sound.xml", nullptr);
    md.terminal->SetTime(1000);
    d = new RecDialog(md.desktop);
    d->SetOwnerSlot(&slot);
    slot = d;
    d->SetRect(R(10, 10, 109, 79), false, false);
    esc = AddButton(1, R(10, 10, 19, 19), "esc");
    enter = AddButton(2, R(20, 10, 29, 19), "enter");
    d->SetEscId(1);
    d->SetEnterId(2);
    d->Show();
  }
  void TearDown() override {
    RunButtonScript = nullptr;
    LookupDialogConst = nullptr;
    IsLoadingScreenOpen = nullptr;
    KOB::Sound::Shutdown();
    KOB::FS::ClearRoot();
  }
  CUIButton* AddButton(s32 id, Rect r, const char* sound = nullptr, s32 rows = 2) {
    CUIButton* b = new CUIButton(d, &r, kStyleVisible, id, 0);
    b->SetImage(nullptr, -1, -1, "AAAA", rows);
    b->SetSound(sound);
    return b;
  }
  void Click(s16 x, s16 y, u32 down = kMsgLeftDown) {
    md.os->FeedMouse(kMsgMouseMove, x, y);
    md.os->FeedMouse(down, x, y);
    md.os->FeedMouse(down + 1, x, y);
    md.Pass();
    md.Pass();
  }
  // Advances the clock by ms one millisecond a pass.
  void Run(u32 ms) {
    for (u32 i = 0; i < ms; ++i) {
      md.terminal->AdvanceTime(1);
      md.Pass();
    }
  }
  std::vector<std::string> TakePlays() {
    std::vector<std::string> p;
    p.swap(lib->plays);
    return p;
  }

  RecordingLib* lib = nullptr;
  MemDesktop md{200, 100};
  CWindow* slot = nullptr;
  RecDialog* d = nullptr;
  CUIButton* esc = nullptr;
  CUIButton* enter = nullptr;
};

KOB::Terminal::KeyEvent KeyOf(s32 kind, s32 vk) { return KOB::Terminal::KeyEvent{kind, vk, 0}; }

TEST_F(KOBDialogTest, TerminalKeysPressEscAndEnter) {
  struct Case {
    const char* what;
    s32 kind, vk;
    bool shown, escDisabled, escId;
    s32 result;
    std::vector<s32> commands;
    std::vector<std::string> plays;
  };
  const Case cases[] = {
      {"return", 2, 13, true, false, true, 0, {2}, {"enter.wav"}},
      {"escape", 2, 27, true, false, true, 0, {1}, {"esc.wav"}},
      {"key up", 1, 27, true, false, true, 1, {}, {}},
      {"character", 0, 27, true, false, true, 1, {}, {}},
      {"other key", 2, 65, true, false, true, 1, {}, {}},
      {"not shown", 2, 27, false, false, true, 1, {}, {}},
      {"disabled", 2, 27, true, true, true, 1, {}, {}},
      {"no esc id", 2, 27, true, false, false, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d->ModifyStyle(c.shown ? kStyleShown : 0, c.shown ? 0 : kStyleShown, false);
    esc->ModifyStyle(c.escDisabled ? kStyleDisabled : 0, c.escDisabled ? 0 : kStyleDisabled,
                     false);
    d->SetEscId(c.escId ? 1 : 0);
    d->commands.clear();
    TakePlays();
    EXPECT_EQ(d->OnTerminalKey(KeyOf(c.kind, c.vk)), c.result);
    md.Pass();
    EXPECT_EQ(d->commands, c.commands);
    EXPECT_EQ(TakePlays(), c.plays);
  }
}

TEST_F(KOBDialogTest, RightButtonPressesEscUnlessItIsDisabled) {
  Click(60, 40, kMsgRightDown);  // on the dialog
  Click(25, 15, kMsgRightDown);  // in the Enter button: passed on as a child's press
  EXPECT_EQ(d->commands, (std::vector<s32>{1, 1}));
  EXPECT_EQ(TakePlays(), (std::vector<std::string>{"esc.wav", "esc.wav"}));
  // Disabled: the plain dialog handling, no command.
  esc->ModifyStyle(kStyleDisabled, 0, false);
  d->mouse.clear();
  Click(60, 40, kMsgRightDown);
  EXPECT_TRUE(d->commands.size() == 2);
  EXPECT_TRUE(TakePlays().empty());
  EXPECT_EQ(std::count(d->mouse.begin(), d->mouse.end(), kMsgRightDown), 1);
}

TEST_F(KOBDialogTest, LeftPressRaisesWithoutTakingTheFocus) {
  RecDialog* over = new RecDialog(md.desktop);
  over->SetRect(R(100, 50, 150, 90), false, false);
  over->Show();
  ASSERT_EQ(md.desktop->GetFirstChild(), over);
  md.desktop->SetFocus(over);
  Click(60, 40);
  EXPECT_EQ(md.desktop->GetFirstChild(), d);
  EXPECT_EQ(md.desktop->GetFocus(), over);
  // Without the raise flag the dialog stays below, also for presses in a child.
  over->SetRaiseOnClick(false);
  Click(120, 60);
  EXPECT_EQ(md.desktop->GetFirstChild(), d);
  over->SetRaiseOnClick(true);
  Click(120, 60);
  EXPECT_EQ(md.desktop->GetFirstChild(), over);
  d->SetRaiseOnClick(false);
  Click(25, 15);  // the Enter button
  EXPECT_EQ(md.desktop->GetFirstChild(), over);
}

TEST_F(KOBDialogTest, CatchAllTakesEveryPointAndInactiveNone) {
  struct Case {
    bool catchAll, inactive;
    Point p;
    bool hit;
  };
  const Case cases[] = {
      {false, false, {50, 50}, true},  {false, false, {150, 90}, false},
      {true, false, {150, 90}, true},  {true, false, {-5, -5}, true},
      {true, true, {50, 50}, false},   {false, true, {50, 50}, false},
  };
  for (const Case& c : cases) {
    d->SetCatchAll(c.catchAll);
    d->ModifyStyle(c.inactive ? kStyleInactive : 0, c.inactive ? 0 : kStyleInactive, false);
    EXPECT_EQ(d->HitTest(c.p), c.hit) << c.catchAll << c.inactive << " " << c.p.x;
  }
  d->ModifyStyle(0, kStyleInactive, false);
  d->SetCatchAll(true);
  d->mouse.clear();
  Click(180, 90);  // far outside the dialog
  EXPECT_EQ(d->mouse, (std::vector<u32>{kMsgMouseEnter, kMsgLeftDown, kMsgLeftUp}));
}

// ---- Scripts

TEST_F(KOBDialogTest, ButtonScriptsRunThroughTheHook) {
  static std::vector<std::string> ran;
  ran.clear();
  RunButtonScript = [](CUIKOBDialog*, CUIButton* button, const char* script) {
    ran.push_back(std::to_string(button->GetId()) + ":" + script);
  };
  CUIButton* radio = AddButton(0x20101, R(40, 40, 49, 49));
  radio->SetScript("pick()");
  Click(45, 45);
  EXPECT_EQ(ran, (std::vector<std::string>{std::to_string(0x20101) + ":pick()"}));
  // The press still goes on to the layout dialog: the radio button is selected.
  EXPECT_EQ(d->GetRadioGroupSelection(0x20100), 1);
  // Without script, or without hook, nothing runs.
  Click(15, 15);
  RunButtonScript = nullptr;
  Click(45, 45);
  EXPECT_EQ(ran.size(), 1u);
}

TEST_F(KOBDialogTest, ScriptThatClosesTheDialogEndsTheHandling) {
  RunButtonScript = [](CUIKOBDialog* dialog, CUIButton*, const char*) { dialog->Close(0); };
  // A radio button, so that the layout dialog's handling would touch the deleted dialog.
  CUIButton* radio = AddButton(0x20101, R(40, 40, 49, 49));
  radio->SetScript("close()");
  Click(45, 45);
  EXPECT_EQ(slot, nullptr);
}

// ---- Blinking

TEST_F(KOBDialogTest, EndlessBlinkRunsUntilPressedOrStopped) {
  d->AnimateButton(2, true, 0);
  EXPECT_TRUE(d->IsButtonAnimating(2, true));
  std::vector<s32> rows;
  md.Pass();
  rows.push_back(enter->GetRow());
  Run(999);
  rows.push_back(enter->GetRow());
  Run(1);
  rows.push_back(enter->GetRow());
  Run(1000);
  rows.push_back(enter->GetRow());
  EXPECT_EQ(rows, (std::vector<s32>{1, 1, 0, 1}));
  d->AnimateButton(2, true, 0);  // already blinking: nothing changes
  Run(1000);
  EXPECT_EQ(enter->GetRow(), 0);
  // A press stops it and leaves row 0.
  Run(1000);
  EXPECT_EQ(enter->GetRow(), 1);
  Click(25, 15);
  EXPECT_FALSE(d->IsButtonAnimating(2, false));
  EXPECT_EQ(enter->GetRow(), 0);
  Run(3000);
  EXPECT_EQ(enter->GetRow(), 0);
  // Stopped by code.
  d->AnimateButton(2, true, 0);
  md.Pass();
  d->AnimateButton(2, false, 0);
  EXPECT_FALSE(d->IsButtonAnimating(2, false));
  EXPECT_EQ(enter->GetRow(), 0);
  // No such button: nothing queued.
  d->AnimateButton(77, true, 0);
  EXPECT_FALSE(d->IsButtonAnimating(77, false));
}

TEST_F(KOBDialogTest, TimedBlinkStopsAtItsEndAndNotOnPress) {
  d->AnimateButton(2, true, 3000);
  EXPECT_TRUE(d->IsButtonAnimating(2, false));
  EXPECT_FALSE(d->IsButtonAnimating(2, true));
  Click(25, 15);  // a press does not stop a timed blink
  EXPECT_TRUE(d->IsButtonAnimating(2, false));
  Run(2999);
  EXPECT_TRUE(d->IsButtonAnimating(2, false));
  Run(1);  // the tick at the end time stops it
  EXPECT_FALSE(d->IsButtonAnimating(2, false));
  EXPECT_EQ(enter->GetRow(), 0);
  // A negative duration blinks until stopped, but counts as timed for presses.
  d->AnimateButton(2, true, -1);
  EXPECT_FALSE(d->IsButtonAnimating(2, true));
  Click(25, 15);
  Run(3000);
  EXPECT_TRUE(d->IsButtonAnimating(2, false));
}

TEST_F(KOBDialogTest, BlinkFrameTimeComesFromTheConstantHook) {
  LookupDialogConst = [](const char* name, s32& out) {
    if (std::string(name) != "BlinkButtonFrameTime") return false;
    out = 250;
    return true;
  };
  d->AnimateButton(2, true, 0);
  md.Pass();
  EXPECT_EQ(enter->GetRow(), 1);
  Run(250);
  EXPECT_EQ(enter->GetRow(), 0);
}

TEST_F(KOBDialogTest, TimedBlinkEndingOnTheClockWrapStillEnds) {
  // An end time that wraps to 0 or to all ones would read as endless.
  for (u32 duration : {499u, 498u}) {
    md.terminal->SetTime(0xFFFFFFFFu - 498);
    d->AnimateButton(2, true, s32(duration));
    EXPECT_FALSE(d->IsButtonAnimating(2, true)) << duration;
    Run(1100);
    EXPECT_FALSE(d->IsButtonAnimating(2, false)) << duration;
    d->AnimateButton(2, false, 0);
  }
}

// ---- Menu animation

struct MenuAnimTest : KOBDialogTest {
  void SetUp() override {
    KOBDialogTest::SetUp();
    for (s32 i = 0; i < 3; ++i) menu[i] = AddButton(10 + i, R(40 + 10 * i, 40, 49 + 10 * i, 49),
                                                    nullptr, 3);
  }
  std::vector<s32> Rows() {
    return {menu[0]->GetRow(), menu[1]->GetRow(), menu[2]->GetRow()};
  }
  CUIButton* menu[3] = {};
};

TEST_F(MenuAnimTest, OpeningStepsThroughTheRowsAndHidesTheButtons) {
  for (CUIButton* b : menu) b->ModifyStyle(0, kStyleVisible, false);
  d->StartMenuAnimation(true, 10, 3, 77);
  for (CUIButton* b : menu) EXPECT_TRUE(b->HasStyle(kStyleVisible | kStyleInactive));
  EXPECT_EQ(Rows(), (std::vector<s32>{0, 0, 0}));
  md.Pass();  // the start: sound and first step
  EXPECT_EQ(d->GetAnimSerial(), 1u);
  EXPECT_EQ(TakePlays(), (std::vector<std::string>{"UI_MainMenuOpen.wav"}));
  Run(40);  // step 2 of 20 ms each
  EXPECT_EQ(Rows(), (std::vector<s32>{2, 1, 0}));
  Run(20);
  EXPECT_EQ(Rows(), (std::vector<s32>{2, 2, 1}));
  Run(20);
  EXPECT_EQ(Rows(), (std::vector<s32>{2, 2, 2}));
  for (CUIButton* b : menu) EXPECT_TRUE(b->HasStyle(kStyleVisible));
  Run(40);  // past the last step: done, then the end
  for (CUIButton* b : menu) EXPECT_FALSE(b->HasStyle(kStyleVisible));
  EXPECT_NE(slot, nullptr);
}

TEST_F(MenuAnimTest, ClosingEndsByClosingTheDialog) {
  LookupDialogConst = [](const char* name, s32& out) {
    if (std::string(name) != "AnimateButtonFrameTime") return false;
    out = 10;
    return true;
  };
  for (CUIButton* b : menu) b->ModifyStyle(kStyleInactive, 0, false);
  d->StartMenuAnimation(false, 10, 3, 0);
  for (CUIButton* b : menu) EXPECT_FALSE(b->HasStyle(kStyleInactive));
  EXPECT_EQ(Rows(), (std::vector<s32>{2, 2, 2}));
  md.Pass();
  EXPECT_EQ(TakePlays(), (std::vector<std::string>{"UI_MainMenuClose.wav"}));
  Run(20);  // step 2
  EXPECT_EQ(Rows(), (std::vector<s32>{0, 1, 2}));
  Run(100);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(MenuAnimTest, WaitsForTheLoadingScreen) {
  static bool loading = true;
  loading = true;
  IsLoadingScreenOpen = [] { return loading; };
  d->StartMenuAnimation(true, 10, 3, 0);
  Run(50);
  EXPECT_EQ(d->GetAnimSerial(), 0u);
  EXPECT_EQ(Rows(), (std::vector<s32>{0, 0, 0}));
  loading = false;
  Run(41);
  EXPECT_EQ(d->GetAnimSerial(), 1u);
  EXPECT_EQ(Rows(), (std::vector<s32>{2, 1, 0}));
}

TEST_F(MenuAnimTest, AHugeRunVisitsOnlyTheButtonsThatExist) {
  // Counts up to the largest: the run is found among the children, not id by id.
  d->StartMenuAnimation(true, 10, 0x7FFFFFFF, 0);
  for (CUIButton* b : menu) EXPECT_TRUE(b->HasStyle(kStyleInactive));
  md.Pass();
  Run(40);
  EXPECT_EQ(Rows(), (std::vector<s32>{2, 1, 0}));
  // A run that reaches no button: a closing animation ends at once and closes the dialog.
  d->StartMenuAnimation(false, -0x7FFFFFFF, 0x7FFFFFFF, 0);
  Run(10);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(MenuAnimTest, ARunWithoutButtonsEnds) {
  d->StartMenuAnimation(true, 50, 3, 0);
  Run(10);
  const MessageParam serial = d->GetAnimSerial();
  CMessage* pending = md.queue.FindMessage(d, kMsgMenuAnimStep, &serial, nullptr);
  EXPECT_EQ(pending, nullptr);
  // A new animation's steps make the old serial's steps stale.
  d->StartMenuAnimation(true, 10, 3, 0);
  Run(41);
  EXPECT_EQ(d->GetAnimSerial(), 2u);
  EXPECT_EQ(Rows(), (std::vector<s32>{2, 1, 0}));
}

}  // namespace
