// Game dialogs as every screen builds them, over the memory desktop: a dialog made from its
// layout file with a ready flag, its controls fetched by id (missing ones skipped), button
// commands handled alone or passed on to the layout's "Script", the terminal keys, and the open
// policies single, replace and detached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiSDialog.h"
#include "DOKA/uiTextW.h"
#include "KOB/crTerminal.h"
#include "MemDesktop.h"
#include "support/MemFS.h"

using namespace DokaTest;

namespace {

constexpr s32 kAlone = 4097;     // handled by the dialog alone
constexpr s32 kPassed = 4098;    // handled, then passed on
constexpr s32 kScripted = 4099;  // not handled: only its script runs
constexpr s32 kOptional = 4100;  // left out of the short layout
constexpr s32 kCancel = 4101;    // the Esc button

std::vector<std::string> g_Log;

std::string Button(const std::string& name, s32 id, const std::string& rect,
                   const std::string& script) {
  std::string s = "[" + name + "]\nType=Button\nId=" + std::to_string(id) + "\nRect=" + rect +
                  "\nImageType=AAAA\n";
  if (!script.empty()) s += "Script=" + script + "\n";
  return s;
}

// The whole layout, or without the optional button.
std::string Layout(bool withOptional) {
  std::string s =
      "[Pattern]\nType=Dialog\nRectWH=0,0,100,60\nEsc=Cancel\n"
      "[Pattern Objects]\nAlone=\nPassed=\nScripted=\nCancel=\n";
  if (withOptional) s += "Optional=\n";
  s += Button("Alone", kAlone, "0,0,9,9", "alone script") +
       Button("Passed", kPassed, "10,0,19,9", "passed script") +
       Button("Scripted", kScripted, "20,0,29,9", "scripted script") +
       Button("Cancel", kCancel, "30,0,39,9", "");
  if (withOptional) s += Button("Optional", kOptional, "40,0,49,9", "");
  return s;
}

// A screen as the game builds them: layout, Show that fills its controls, ready flag, one global
// pointer.
class CPatternDlg : public CUIKOBDialog {
 public:
  static inline CPatternDlg* s_Open = nullptr;

  CPatternDlg(CWindow* parent, const char* layout) : CUIKOBDialog(parent) {
    s_Open = this;
    if (Load(layout) == nullptr && Show() == nullptr) m_Ready = true;
  }
  ~CPatternDlg() override {
    if (s_Open == this) s_Open = nullptr;
    g_Log.push_back("deleted");
  }
  Result Show() override {
    if (Result r = CUISDialog::Show()) return r;
    // The optional button may be missing; a button asked for as a text is not one.
    if (CUIButton* b = GetControl<CUIButton>(kOptional)) b->ModifyStyle(kStyleDisabled, 0, false);
    if (CUITextW* t = GetControl<CUITextW>(kAlone)) t->SetText("never", false);
    ModifyChildStyle(kOptional, 0, kStyleVisible, false);
    return nullptr;
  }
  MessageResult HandleMessage(CMessage* m) override {
    if (m->code == kMsgCommand) {
      const s32 id = s32(u32(m->param1));
      if (id == kAlone) {
        g_Log.push_back("alone");
        return 0;
      }
      if (id == kPassed) g_Log.push_back("passed");
      if (id == kCancel) g_Log.push_back("cancel");
    }
    return CUIKOBDialog::HandleMessage(m);
  }
  bool IsReady() const { return m_Ready; }

 private:
  bool m_Ready = false;
};

struct GameDialogTest : ::testing::Test {
  void SetUp() override {
    fs = new KOBTest::MemFS;
    fs->Put("data/doka/Pattern.ini", Layout(true));
    fs->Put("short/Pattern.ini", Layout(false));
    KOB::FS::SetRoot(fs);
    g_Log.clear();
    RunButtonScript = [](CUIKOBDialog*, CUIButton*, const char* script) {
      g_Log.push_back(script);
    };
  }
  void TearDown() override {
    delete CPatternDlg::s_Open;
    RunButtonScript = nullptr;
    KOB::FS::ClearRoot();
  }
  CPatternDlg* Open(const char* layout) {
    return OpenSingle(CPatternDlg::s_Open,
                      [&] { return new CPatternDlg(md.desktop, layout); });
  }
  void Click(s16 x, s16 y) {
    md.os->FeedMouse(kMsgMouseMove, x, y);
    md.os->FeedMouse(kMsgLeftDown, x, y);
    md.os->FeedMouse(kMsgLeftUp, x, y);
    md.Pass();
    md.Pass();
  }
  int Dialogs() {
    int n = 0;
    for (CWindow* c = md.desktop->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
    return n;
  }

  KOB::RCPtr<KOBTest::MemFS> fs;
  MemDesktop md{200, 100};
};

TEST_F(GameDialogTest, MissingLayoutIsNeverShownAndDeletedByItsOpener) {
  for (const char* layout : {"data/doka/Missing.ini", ""}) {
    SCOPED_TRACE(layout);
    g_Log.clear();
    EXPECT_EQ(Open(layout), nullptr);
    EXPECT_EQ(CPatternDlg::s_Open, nullptr);
    EXPECT_EQ(Dialogs(), 0);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"deleted"}));
  }
  // A layout that does not parse as one either.
  fs->Put("data/doka/Broken.ini", "[Broken]\nType=NoSuchType\n");
  EXPECT_EQ(Open("data/doka/Broken.ini"), nullptr);
  EXPECT_EQ(Dialogs(), 0);
}

TEST_F(GameDialogTest, MissingControlsAreSkippedAndTheRestWork) {
  for (const char* layout : {"data/doka/Pattern.ini", "short/Pattern.ini"}) {
    SCOPED_TRACE(layout);
    CPatternDlg* d = Open(layout);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsReady());
    EXPECT_TRUE(d->HasStyle(kStyleShown));
    CWindow* optional = d->FindChild(kOptional);
    EXPECT_EQ(optional != nullptr, std::string(layout) == "data/doka/Pattern.ini");
    if (optional) {
      EXPECT_TRUE(optional->HasStyle(kStyleDisabled));
    }
    g_Log.clear();
    Click(25, 5);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"scripted script"}));
    delete d;
  }
}

TEST_F(GameDialogTest, HandledAloneSkipsTheScriptPassedOnRunsItAfterTheAction) {
  ASSERT_NE(Open("data/doka/Pattern.ini"), nullptr);
  Click(5, 5);
  Click(15, 5);
  Click(25, 5);
  EXPECT_EQ(g_Log, (std::vector<std::string>{"alone", "passed", "passed script",
                                             "scripted script"}));
}

TEST_F(GameDialogTest, EscapeActsOnlyOnAShownDialogWithAnEnabledEscButton) {
  CPatternDlg* d = Open("data/doka/Pattern.ini");
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* what;
    bool hidden, disabled;
    s32 answer;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"shown", false, false, 0, {"cancel"}},
      {"hidden", true, false, 1, {}},
      {"disabled", false, true, 1, {}},
      {"hidden and disabled", true, true, 1, {}},
  };
  CWindow* cancel = d->FindChild(kCancel);
  ASSERT_NE(cancel, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d->ModifyStyle(c.hidden ? 0 : kStyleShown, c.hidden ? kStyleShown : 0, false);
    cancel->ModifyStyle(c.disabled ? kStyleDisabled : 0, c.disabled ? 0 : kStyleDisabled, false);
    g_Log.clear();
    EXPECT_EQ(d->OnTerminalKey(KOB::Terminal::KeyEvent{2, 27, 0}), c.answer);
    md.Pass();
    EXPECT_EQ(g_Log, c.log);
  }
}

TEST_F(GameDialogTest, OpenPolicies) {
  // single: a second open leaves the first.
  CPatternDlg* first = Open("data/doka/Pattern.ini");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Open("data/doka/Pattern.ini"), first);
  EXPECT_EQ(Dialogs(), 1);
  // replace: the open one goes, the new one is kept.
  g_Log.clear();
  CPatternDlg* second = OpenReplace(CPatternDlg::s_Open, [&] {
    return new CPatternDlg(md.desktop, "data/doka/Pattern.ini");
  });
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(CPatternDlg::s_Open, second);
  EXPECT_EQ(Dialogs(), 1);
  EXPECT_EQ(g_Log, (std::vector<std::string>{"deleted"}));
  // replace with a layout that fails leaves none.
  EXPECT_EQ(OpenReplace(CPatternDlg::s_Open,
                        [&] { return new CPatternDlg(md.desktop, "data/doka/Missing.ini"); }),
            nullptr);
  EXPECT_EQ(CPatternDlg::s_Open, nullptr);
  EXPECT_EQ(Dialogs(), 0);
  // detached: nothing holds it; a failed one is deleted at once.
  CPatternDlg* loose = OpenDetached<CPatternDlg>(
      [&] { return new CPatternDlg(md.desktop, "short/Pattern.ini"); });
  ASSERT_NE(loose, nullptr);
  CPatternDlg::s_Open = nullptr;
  EXPECT_EQ(OpenDetached<CPatternDlg>(
                [&] { return new CPatternDlg(md.desktop, "data/doka/Missing.ini"); }),
            nullptr);
  EXPECT_EQ(Dialogs(), 1);
  delete loose;
}

}  // namespace
