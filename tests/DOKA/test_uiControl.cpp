// Controls: input passed to the parent, Notify's targets and timing, anchoring on resize, the
// tooltip and release hooks at destruction.
#include <gtest/gtest.h>

#include "DOKA/uiControl.h"
#include "DOKA/uiDialog.h"
#include "KOB/crTerminal.h"
#include "MemDesktop.h"

using namespace DokaTest;

namespace {

struct Fixture : ::testing::Test {
  std::vector<Event> log;  // outlives the desktop, whose probes log their deletion
  MemDesktop md;
};

using ControlTest = Fixture;

TEST_F(ControlTest, PassesKeysMouseAndUnhandledMessagesToParentRaised) {
  Probe* parent = new Probe(md.desktop, R(0, 0, 40, 30), 1, &log, "parent");
  CUIControl* c = new CUIControl(parent, nullptr, kStyleVisible, 5, 0, nullptr);
  Rect r = R(2, 2, 9, 9);
  c->SetRect(r, false, false);
  md.desktop->SetFocus(c);
  log.clear();
  md.os->FeedKey(kMsgKeyUp, 27, 0);
  md.os->FeedMouse(kMsgLeftDown, 4, 4);
  md.Pass();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], (Event{"parent", kMsgKeyUp + kMsgFromChild, 27, 0}));
  EXPECT_NE(std::find(log.begin(), log.end(), Event{"parent", kMsgLeftDown + 0x8000, 4, 4}),
            log.end());

  CMessage m;
  m.code = 0x777;
  m.param1 = 3;
  EXPECT_EQ(c->HandleMessage(&m), 0);
  EXPECT_EQ(m.code, 0x777u + 0x8000u);
  ASSERT_FALSE(parent->messages.empty());
  EXPECT_EQ(parent->messages.back().code, 0x8777u);
  EXPECT_EQ(parent->messages.back().param1, 3u);

  m.code = kMsgControlQuery;
  EXPECT_EQ(c->HandleMessage(&m), reinterpret_cast<MessageResult>(c));
}

TEST_F(ControlTest, InactiveControlIsNotHit) {
  CUIControl* c = new CUIControl(md.desktop, nullptr, kStyleVisible, 5, 0, nullptr);
  c->SetRect(R(2, 2, 9, 9), false, false);
  EXPECT_TRUE(c->HitTest(Point{3, 3}));
  c->ModifyStyle(kStyleInactive, 0, false);
  EXPECT_FALSE(c->HitTest(Point{3, 3}));
}

TEST_F(ControlTest, NotifyFindsTargetAndSendsOrPosts) {
  Probe* parent = new Probe(md.desktop, R(0, 0, 40, 30), 1, nullptr, "parent");
  CUIControl* c = new CUIControl(parent, nullptr, kStyleVisible, 5, 0, nullptr);
  CUIControl* siblingCtl = new CUIControl(parent, nullptr, kStyleVisible, 7, 0, nullptr);
  CUIControl* ownCtl = new CUIControl(c, nullptr, kStyleVisible, 7, 0, nullptr);
  parent->m_Answer = 42;

  // Sent: the parent answers at once; a control's own child wins over a sibling of that id.
  EXPECT_EQ(c->Notify(0, 0x500001, 1, 2, kNotifySend), 42);
  ASSERT_EQ(parent->messages.size(), 1u);
  EXPECT_EQ(parent->messages[0].code, 0x500001u);
  EXPECT_EQ(parent->messages[0].param2, 2u);
  EXPECT_EQ(c->Notify(5, kMsgControlQuery, 0, 0, kNotifySend),
            reinterpret_cast<MessageResult>(c));
  EXPECT_EQ(c->Notify(7, kMsgControlQuery, 0, 0, kNotifySend),
            reinterpret_cast<MessageResult>(ownCtl));
  delete ownCtl;
  EXPECT_EQ(c->Notify(7, kMsgControlQuery, 0, 0, kNotifySend),
            reinterpret_cast<MessageResult>(siblingCtl));
  // A missing id falls back to the parent.
  EXPECT_EQ(c->Notify(99, 0x500002, 0, 0, kNotifySend), 42);
  EXPECT_EQ(parent->messages.back().code, 0x500002u);

  // Posted: nothing before the queue is served; delay 0 arrives at the next pass, delay 50 once
  // the clock has advanced that far.
  parent->messages.clear();
  EXPECT_EQ(c->Notify(0, 0x500003, 0, 0, 0), 0);
  EXPECT_EQ(c->Notify(99, 0x500004, 0, 0, 50), 0);
  EXPECT_TRUE(parent->messages.empty());
  md.Pass();
  ASSERT_EQ(parent->messages.size(), 1u);
  EXPECT_EQ(parent->messages[0].code, 0x500003u);
  md.terminal->AdvanceTime(49);
  md.Pass();
  EXPECT_EQ(parent->messages.size(), 1u);
  md.terminal->AdvanceTime(1);
  md.Pass();
  ASSERT_EQ(parent->messages.size(), 2u);
  EXPECT_EQ(parent->messages[1].code, 0x500004u);
}

TEST_F(ControlTest, NotifyWithoutParentOrTargetDoesNothing) {
  CUIControl c(nullptr, nullptr, 0, 1, 0, nullptr);
  EXPECT_EQ(c.Notify(0, 0x500001, 0, 0, kNotifySend), 0);
  EXPECT_EQ(c.Notify(3, 0x500001, 0, 0, 0), 0);
}

// Dialog (10, 10, 49, 39) resized to (5, 12, 65, 51): dW = 21, dH = 10, top-left moved by
// (-5, 2). The control starts at (20, 20, 29, 24).
struct AnchorCase {
  s16 h[3], v[3];
  Rect expect;
};

TEST_F(ControlTest, AnchoringFollowsWeightsWhenDialogResizes) {
  const AnchorCase cases[] = {
      {{0, 0, 1}, {0, 0, 1}, R(15, 22, 24, 26)},   // keeps offset and size
      {{1, 0, 0}, {1, 0, 0}, R(36, 32, 45, 36)},   // keeps offset from right and bottom
      {{0, 1, 0}, {0, 1, 0}, R(15, 22, 45, 36)},   // grows with the dialog
      {{1, 1, 0}, {1, 1, 0}, R(25, 27, 44, 36)},   // half each, truncated: 10 and 5
      {{0, 0, 0}, {0, 0, 0}, R(15, 22, 24, 26)},   // no weights: no division, moves only
      {{-1, 0, 1}, {0, 0, 1}, R(15, 22, 24, 26)},  // sum 0 as well
  };
  for (const AnchorCase& k : cases) {
    CUIDialog* d = new CUIDialog(md.desktop, nullptr, kStyleVisible);
    d->SetRect(R(10, 10, 49, 39), false, false);
    CUIControl* c = new CUIControl(d, nullptr, kStyleVisible, 1, 0, nullptr);
    c->SetRect(R(20, 20, 29, 24), false, false);
    c->SetHAlign(k.h[0], k.h[1], k.h[2]);
    c->SetVAlign(k.v[0], k.v[1], k.v[2]);
    Probe* plain = new Probe(d, R(12, 12, 13, 13), 0);
    d->Show();
    d->SetRect(R(5, 12, 65, 51), false, true);
    EXPECT_EQ(c->Bounds(), k.expect) << k.h[0] << k.h[1] << k.h[2];
    // A window that is not a control follows the top-left corner.
    EXPECT_EQ(plain->Bounds(), R(7, 14, 8, 15));
    delete d;
  }
}

TEST_F(ControlTest, StoreLayoutMakesTheCurrentRectangleTheReference) {
  CUIDialog* d = new CUIDialog(md.desktop, nullptr, kStyleVisible);
  d->SetRect(R(0, 0, 39, 29), false, false);
  CUIControl* c = new CUIControl(d, nullptr, kStyleVisible, 1, 0, nullptr);
  c->SetRect(R(10, 10, 19, 19), false, false);
  c->SetHAlign(0, 1, 0);
  d->Show();
  c->SetRect(R(10, 10, 29, 19), false, false);
  d->StoreLayout();
  EXPECT_EQ(c->GetStoredRect(), R(10, 10, 29, 19));
  d->SetRect(R(0, 0, 49, 29), false, true);
  EXPECT_EQ(c->Bounds(), R(10, 10, 39, 19));
}

struct Hooks {
  static inline std::vector<std::string> calls;
  static inline CUIControl* owner = nullptr;
  static void Show(const char* text, Point p, const Rect&, CUIControl*) {
    calls.push_back(std::string("show ") + text + " " + std::to_string(p.x) + "," +
                    std::to_string(p.y));
  }
  static void Hide() { calls.push_back("hide"); }
  static CUIControl* Owner() { return owner; }
  static void Release(CUIControl*) { calls.push_back("release"); }
};

TEST_F(ControlTest, TooltipHooksOnTextChangeAndDestruction) {
  Hooks::calls.clear();
  RolloverShow = &Hooks::Show;
  RolloverHide = &Hooks::Hide;
  RolloverOwner = &Hooks::Owner;
  CUIControl* c = new CUIControl(md.desktop, nullptr, kStyleVisible, 1, 0, &Hooks::Release);
  c->SetRect(R(3, 4, 10, 10), false, false);
  c->SetHelpText("a");
  EXPECT_TRUE(Hooks::calls.empty());  // not this control's tooltip
  Hooks::owner = c;
  c->SetHelpText("a");
  EXPECT_TRUE(Hooks::calls.empty());  // unchanged
  c->SetHelpText("b");
  EXPECT_STREQ(c->GetHelpText(Point{0, 0}), "b");
  delete c;
  EXPECT_EQ(Hooks::calls, (std::vector<std::string>{"show b 3,4", "hide", "release"}));

  // Missing hooks are skipped.
  RolloverShow = nullptr;
  RolloverHide = nullptr;
  c = new CUIControl(md.desktop, nullptr, kStyleVisible, 1, 0, nullptr);
  Hooks::owner = c;
  c->SetHelpText("x");
  delete c;
  RolloverOwner = nullptr;
  Hooks::owner = nullptr;
}

TEST_F(ControlTest, TooltipShownOnEnterHiddenOnLeaveOrWhileInactive) {
  Hooks::calls.clear();
  RolloverShow = &Hooks::Show;
  RolloverHide = &Hooks::Hide;
  Probe* parent = new Probe(md.desktop, R(0, 0, 40, 30), 1, &log, "parent");
  CUIControl* c = new CUIControl(parent, nullptr, kStyleVisible, 1, 0, nullptr);
  c->SetRect(R(2, 2, 9, 9), false, false);
  c->SetHelpText("tip");
  KOB::Terminal::SetActive(true);
  md.os->FeedMouse(kMsgMouseMove, 4, 5);
  md.os->FeedMouse(kMsgMouseMove, 20, 20);
  md.Pass();
  KOB::Terminal::SetActive(false);
  md.os->FeedMouse(kMsgMouseMove, 4, 5);
  md.Pass();
  RolloverShow = nullptr;
  RolloverHide = nullptr;
  // Inactive: the entry and the move each only hide.
  EXPECT_EQ(Hooks::calls,
            (std::vector<std::string>{"show tip 4,5", "hide", "hide", "hide"}));
  // The parent heard every step, raised.
  EXPECT_NE(std::find(log.begin(), log.end(), Event{"parent", kMsgMouseEnter + 0x8000, 4, 5}),
            log.end());
}

}  // namespace
