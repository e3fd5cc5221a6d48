// Dialogs on the memory desktop: control lookup by class, Esc and Enter buttons, first focus,
// frame dragging through the input feed, modal display and runs, closing through the parent.
#include <gtest/gtest.h>

#include <string>

#include "DOKA/uiButton.h"
#include "DOKA/uiControl.h"
#include "DOKA/uiDialog.h"
#include "MemDesktop.h"

using namespace DokaTest;

namespace {

// Records what reaches it; the frame is the outermost pixel ring, the top 4 rows move it.
class TestDialog : public CUIDialog {
 public:
  using CUIDialog::CUIDialog;
  MessageResult HandleMessage(CMessage* m) override {
    messages.push_back(*m);
    return CUIDialog::HandleMessage(m);
  }
  s32 HitTestFrame(Point p) override {
    const Rect& r = Bounds();
    if (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) return 0;
    s32 mode = 0;
    if (p.x == r.left) mode |= kFrameLeft;
    if (p.x == r.right) mode |= kFrameRight;
    if (p.y == r.top) mode |= kFrameTop;
    if (p.y == r.bottom) mode |= kFrameBottom;
    if (!mode && p.y < r.top + 4) mode = kFrameMove;
    return mode;
  }
  std::vector<CMessage> messages;
  std::vector<u32> Commands() const {
    std::vector<u32> ids;
    for (const CMessage& m : messages)
      if (m.code == kMsgCommand) ids.push_back(u32(m.param1));
    return ids;
  }
};

struct DialogTest : ::testing::Test {
  std::vector<Event> log;  // outlives the desktop, whose probes log their deletion
  MemDesktop md;
  TestDialog* Make(CWindow* parent, Rect r, u32 style = kStyleVisible) {
    return new TestDialog(parent, &r, style);
  }
};

TEST_F(DialogTest, StartsHiddenAndShowSetsTheShownBit) {
  TestDialog* d = Make(md.desktop, R(0, 0, 9, 9), kStyleVisible | kStyleShown);
  EXPECT_FALSE(d->HasStyle(kStyleShown));
  EXPECT_EQ(d->Show(), nullptr);
  EXPECT_TRUE(d->HasStyle(kStyleShown));
}

// A dialog whose background child covers it, repainted whole (by Invalidate of its own area or by
// Show), paints the controls over the background again: their new look reaches the screen.
TEST_F(DialogTest, RepaintingADialogCoveredByItsBackgroundRepaintsItsControls) {
  for (const char* how : {"invalidate", "show"}) {
    SCOPED_TRACE(how);
    TestDialog* d = Make(md.desktop, R(10, 10, 49, 49));
    new Probe(d, R(10, 10, 49, 49), 0x111111);  // the background
    auto* control = new Probe(d, R(20, 20, 29, 29), 0x222222);
    md.desktop->AddDirtyRect(md.desktop->Bounds(), nullptr, false);
    md.Pass();
    ASSERT_EQ(md.os->GetScreen()->GetPixel(25, 25) & 0xFFFFFF, 0x222222u);
    control->m_Pixel = 0x333333;  // changed without a repaint of its own
    if (std::string(how) == "show")
      d->Show();
    else
      d->Invalidate(nullptr, true);
    md.Pass();
    EXPECT_EQ(md.os->GetScreen()->GetPixel(25, 25) & 0xFFFFFF, 0x333333u);
    EXPECT_EQ(md.os->GetScreen()->GetPixel(12, 12) & 0xFFFFFF, 0x111111u);
    delete d;
    md.Pass();
  }
}

TEST_F(DialogTest, GetControlByIdAndClass) {
  TestDialog* d = Make(md.desktop, R(0, 0, 39, 29));
  CUIButton* button = new CUIButton(d, nullptr, kStyleVisible, 1, 0);
  CUIControl* plain = new CUIControl(d, nullptr, kStyleVisible, 2, 0, nullptr);
  CUIControl* inner = new CUIButton(plain, nullptr, kStyleVisible, 3, 0);
  (void)inner;
  EXPECT_EQ(d->GetControl<CUIButton>(1), button);
  EXPECT_EQ(d->GetControl<CUIControl>(1), static_cast<CUIControl*>(button));
  EXPECT_EQ(d->GetControl<CUIControl>(2), plain);
  EXPECT_EQ(d->GetControl<CUIButton>(2), nullptr);  // wrong class
  EXPECT_EQ(d->GetControl<CUIButton>(3), nullptr);  // not a direct child
  EXPECT_EQ(d->GetControl<CUIButton>(9), nullptr);
  d->ModifyChildStyle(2, kStyleDisabled, kStyleVisible, false);
  EXPECT_EQ(plain->GetStyle(), u32(kStyleDisabled));
  d->ModifyChildStyle(9, kStyleDisabled, 0, false);  // no such child: nothing
}

TEST_F(DialogTest, EscAndEnterPressTheirButtons) {
  TestDialog* d = Make(md.desktop, R(0, 0, 39, 29));
  new CUIButton(d, nullptr, kStyleVisible, 10, 0);
  new CUIButton(d, nullptr, kStyleVisible, 11, 0);
  CUIControl* field = new CUIControl(d, nullptr, kStyleVisible, 12, 0, nullptr);
  d->Show();
  md.desktop->SetFocus(d);

  // No buttons named yet: nothing.
  md.os->FeedKey(kMsgKeyUp, 27, 0);
  md.Pass();
  EXPECT_TRUE(d->Commands().empty());

  d->SetEscId(10);
  d->SetEnterId(11);
  md.os->FeedKey(kMsgKeyDown, 27, 0);  // only key up presses
  md.os->FeedKey(kMsgKeyUp, 27, 0);
  md.os->FeedKey(kMsgKeyUp, 13, 13);
  md.Pass();
  EXPECT_EQ(d->Commands(), (std::vector<u32>{10, 11}));

  // From a focused field the key arrives raised and still presses the button.
  d->messages.clear();
  md.desktop->SetFocus(field);
  md.os->FeedKey(kMsgKeyUp, 27, 0);
  md.Pass();
  EXPECT_EQ(d->Commands(), (std::vector<u32>{10}));

  // Return in an edit field.
  d->messages.clear();
  field->Notify(0, kMsgTextEnter, 0, 0, kNotifySend);
  md.Pass();
  EXPECT_EQ(d->Commands(), (std::vector<u32>{11}));

  // An id naming a control that is no button does nothing.
  d->messages.clear();
  d->SetEscId(12);
  md.os->FeedKey(kMsgKeyUp, 27, 0);
  md.Pass();
  EXPECT_TRUE(d->Commands().empty());
}

TEST_F(DialogTest, FirstFocusAndModal) {
  struct Case {
    u32 style;
    s32 focusId;
    int expectFocus;  // 0 none, 1 dialog, 2 the child with id 4
    bool modal;
  };
  const Case cases[] = {
      {kStyleVisible, 0, 0, false},
      {kStyleVisible, 4, 2, false},
      {kStyleVisible, 8, 0, false},  // no such child
      {kStyleVisible | kStyleModal, 0, 1, true},
      {kStyleVisible | kStyleModal, 4, 2, true},
  };
  for (const Case& k : cases) {
    md.desktop->SetFocus(nullptr);
    TestDialog* d = Make(md.desktop, R(0, 0, 39, 29), k.style);
    CUIControl* child = new CUIControl(d, nullptr, kStyleVisible, 4, 0, nullptr);
    d->SetFocusId(k.focusId);
    d->Show();
    CWindow* expect = k.expectFocus == 0 ? nullptr : k.expectFocus == 1 ? static_cast<CWindow*>(d) : child;
    EXPECT_EQ(md.desktop->GetFocus(), expect) << k.focusId;
    EXPECT_EQ(md.desktop->GetModal(), k.modal ? d : nullptr);
    delete d;
  }
}

TEST_F(DialogTest, ModalDialogKeepsClicksFromOtherWindows) {
  Probe* other = new Probe(md.desktop, R(40, 0, 63, 47), 1, &log, "other");
  (void)other;
  TestDialog* d = Make(md.desktop, R(0, 0, 29, 29), kStyleVisible | kStyleModal);
  Probe* inside = new Probe(d, R(5, 10, 20, 20), 2, &log, "inside");
  (void)inside;
  d->Show();
  md.os->FeedMouse(kMsgLeftDown, 50, 10);
  md.os->FeedMouse(kMsgLeftUp, 50, 10);
  md.os->FeedMouse(kMsgLeftDown, 8, 12);
  md.Pass();
  for (const Event& e : log) EXPECT_NE(e.who, "other");
  EXPECT_NE(std::find(log.begin(), log.end(), Event{"inside", kMsgLeftDown, 8, 12}), log.end());
}

struct DragCase {
  Point press, move;
  Point minSize, maxSize;
  Rect expect;
};

TEST_F(DialogTest, FrameDragMovesAndResizesWithinLimits) {
  const Point none{0, 0}, big{32000, 32000};
  const DragCase cases[] = {
      {{15, 12}, {20, 15}, none, big, R(15, 13, 34, 32)},      // title: moves
      {{20, 29}, {20, 35}, none, big, R(10, 10, 29, 35)},      // bottom edge
      {{10, 20}, {4, 20}, none, big, R(4, 10, 29, 29)},        // left edge
      {{29, 29}, {33, 31}, none, big, R(10, 10, 33, 31)},      // bottom-right corner
      {{20, 29}, {20, 12}, {5, 10}, big, R(10, 10, 29, 19)},   // stops at the minimum height
      {{29, 20}, {60, 20}, none, {25, 25}, R(10, 10, 34, 29)}, // stops at the maximum width
      {{20, 10}, {20, 40}, none, big, R(10, 29, 29, 29)},      // top past bottom: 1 row stays
      {{20, 29}, {20, 2}, {0, -5}, big, R(10, 10, 29, 10)},    // bad minimum: still 1 row
      {{20, 29}, {20, 40}, {0, 30}, {0, 4}, R(10, 10, 29, 39)},  // crossed limits: minimum wins
  };
  for (const DragCase& k : cases) {
    TestDialog* d = Make(md.desktop, R(10, 10, 29, 29));
    d->SetMinSize(k.minSize);
    d->SetMaxSize(k.maxSize);
    d->Show();
    md.os->FeedMouse(kMsgMouseMove, k.press.x, k.press.y);
    md.os->FeedMouse(kMsgLeftDown, k.press.x, k.press.y);
    md.os->FeedMouse(kMsgMouseMove, k.move.x, k.move.y);
    md.Pass();
    EXPECT_NE(d->GetDragMode(), 0);
    EXPECT_EQ(md.desktop->GetCapture(), d);
    EXPECT_EQ(d->Bounds(), k.expect) << k.press.x << "," << k.press.y;
    md.os->FeedMouse(kMsgLeftUp, k.move.x, k.move.y);
    md.Pass();
    EXPECT_EQ(d->GetDragMode(), 0);
    EXPECT_EQ(md.desktop->GetCapture(), nullptr);
    delete d;
  }
}

TEST_F(DialogTest, PointerReturnsFromTheLimitEdge) {
  TestDialog* d = Make(md.desktop, R(10, 10, 29, 29));
  d->SetMinSize(Point{5, 10});
  d->Show();
  md.os->FeedMouse(kMsgMouseMove, 20, 29);
  md.os->FeedMouse(kMsgLeftDown, 20, 29);
  md.os->FeedMouse(kMsgMouseMove, 20, 5);   // held at height 10: bottom 19
  md.os->FeedMouse(kMsgMouseMove, 20, 22);  // from the edge, not from 5: +3
  md.Pass();
  EXPECT_EQ(d->Bounds(), R(10, 10, 29, 22));
}

TEST_F(DialogTest, PressRaisesDialogAlsoFromChild) {
  TestDialog* lower = Make(md.desktop, R(0, 0, 29, 29));
  new CUIControl(lower, nullptr, kStyleVisible, 1, 0, nullptr);
  lower->GetFirstChild()->SetRect(R(2, 10, 8, 16), false, false);
  TestDialog* upper = Make(md.desktop, R(20, 0, 49, 29));
  lower->Show();
  upper->Show();
  ASSERT_EQ(md.desktop->GetFirstChild(), upper);
  md.os->FeedMouse(kMsgLeftDown, 4, 12);  // on the control
  md.Pass();
  EXPECT_EQ(md.desktop->GetFirstChild(), lower);
  md.os->FeedMouse(kMsgLeftDown, 40, 12);  // on the dialog itself
  md.Pass();
  EXPECT_EQ(md.desktop->GetFirstChild(), upper);
  EXPECT_EQ(md.desktop->GetFocus(), upper);
}

TEST_F(DialogTest, CloseAsksTheParent) {
  Probe* parent = new Probe(md.desktop, R(0, 0, 63, 47), 1);
  CWindow* slot = nullptr;
  TestDialog* d = Make(parent, R(0, 0, 9, 9));
  d->SetOwnerSlot(&slot);
  slot = d;
  parent->m_Answer = 5;
  EXPECT_EQ(d->Close(7), 5);
  EXPECT_EQ(slot, d);  // stays open
  ASSERT_EQ(parent->messages.size(), 1u);
  EXPECT_EQ(parent->messages[0].code, kMsgCloseRequest);
  EXPECT_EQ(parent->messages[0].param1, 7u);
  parent->m_Answer = 0;
  EXPECT_EQ(d->Close(8), 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(parent->GetFirstChild(), nullptr);
}

TEST_F(DialogTest, ClosingHandsModalToTopmostShownModalDialog) {
  TestDialog* older = Make(md.desktop, R(0, 0, 9, 9), kStyleVisible | kStyleModal);
  older->Show();
  TestDialog* hidden = Make(md.desktop, R(0, 0, 9, 9), kStyleVisible | kStyleModal);
  CUIControl* tabStop = new CUIControl(md.desktop, nullptr, kStyleVisible | kStyleTabStop, 3, 0,
                                       nullptr);
  TestDialog* newest = Make(md.desktop, R(0, 0, 9, 9), kStyleVisible | kStyleModal);
  newest->Show();
  ASSERT_EQ(md.desktop->GetModal(), newest);
  // A tab-stop control and a dialog not yet shown lie above the older dialog.
  ASSERT_EQ(md.desktop->GetFirstChild()->GetNextSibling(), tabStop);
  EXPECT_EQ(newest->Close(0), 0);
  EXPECT_EQ(md.desktop->GetModal(), older);
  (void)hidden;
}

TEST_F(DialogTest, DestroyClearsOnlyItsOwnModalRecord) {
  TestDialog* a = Make(md.desktop, R(0, 0, 9, 9));
  TestDialog* b = Make(md.desktop, R(0, 0, 9, 9));
  md.os->SetModalDialog(a);
  delete b;
  EXPECT_EQ(md.os->GetModalDialog(), a);
  delete a;
  EXPECT_EQ(md.os->GetModalDialog(), nullptr);
}

TEST_F(DialogTest, ModalRunOnItsOwnDesktop) {
  Probe* other = new Probe(md.desktop, R(0, 0, 63, 47), 1, &log, "other");
  (void)other;
  TestDialog* d = Make(md.desktop, R(5, 5, 20, 20));
  d->SetMinSize(Point{8, 6});
  CWindow* slot = d;
  d->SetOwnerSlot(&slot);
  Probe* inside = new Probe(d, R(6, 6, 10, 10), 2, &log, "inside");
  (void)inside;

  EXPECT_EQ(d->RunModal(nullptr), BADPARAMS);
  EXPECT_EQ(d->GetParent(), md.desktop);

  auto* os2 = static_cast<CMemOSWindow*>(md.terminal->CreateOSWindow());
  ASSERT_NE(os2, nullptr);
  EXPECT_EQ(d->RunModal(os2), nullptr);
  CDesktop* runDesktop = d->GetDesktop();
  ASSERT_NE(runDesktop, md.desktop);
  EXPECT_EQ(d->GetParent(), runDesktop);
  EXPECT_EQ(md.desktop->FindChild(0), other);  // gone from the main desktop
  EXPECT_EQ(other->GetNextSibling(), nullptr);
  EXPECT_EQ(d->Bounds(), runDesktop->Bounds());
  EXPECT_TRUE(d->HasStyle(kStyleOwnOSWindow));
  EXPECT_EQ(os2->GetModalDialog(), d);
  EXPECT_EQ(os2->GetMinSize().x, 8);
  EXPECT_EQ(os2->GetMinSize().y, 6);
  ASSERT_NE(os2->GetHitTestHook(), nullptr);
  EXPECT_EQ(os2->GetHitTestHook()(d, Point{d->Bounds().left, 20}), kFrameLeft);

  // A resized OS window resizes the dialog; its anchored control stretches.
  CUIControl* stretch = new CUIControl(d, nullptr, kStyleVisible, 9, 0, nullptr);
  stretch->SetRect(R(30, 30, 40, 40), false, false);
  stretch->SetHAlign(0, 1, 0);
  d->StoreLayout();
  ASSERT_EQ(os2->SetRect(R(0, 0, 73, 47), 1), nullptr);
  EXPECT_EQ(d->Bounds(), R(0, 0, 73, 47));
  EXPECT_EQ(stretch->Bounds(), R(30, 30, 50, 40));

  // Clicks on its OS window reach it.
  os2->FeedMouse(kMsgLeftDown, 7, 7);
  md.Pass();
  EXPECT_NE(std::find(log.begin(), log.end(), Event{"inside", kMsgLeftDown, 7, 7}), log.end());

  // Ending the run deletes its OS window, its desktop and the dialog; nothing is asked.
  EXPECT_EQ(d->Close(3), 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(md.terminal->GetFirstOSWindow(), md.os);
  EXPECT_NE(std::find(log.begin(), log.end(), Event{"inside", 0xDEAD, 0, 0}), log.end());
  for (const Event& e : log) EXPECT_FALSE(e.who == "other" && e.code == kMsgLeftDown);
  md.Pass();
}

}  // namespace
