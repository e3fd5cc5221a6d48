// Combo boxes driven by injected events: opening and closing the drop-down, tracking and picking
// items by mouse and keys, the selection's text, automatic drop height and the parts' lifetime.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiCombo.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTextW.h"
#include "GridFont.h"
#include "MemDesktop.h"

namespace {

using namespace DOKA;
using DokaTest::GridFont;
using DokaTest::MemDesktop;
using DokaTest::R;

// A dialog that records the notifications it receives.
class RecordingDialog : public CUIDialog {
 public:
  RecordingDialog(CWindow* parent, const Rect& r) : CUIDialog(parent, &r, kStyleVisible) {}
  // Each message is recorded first and then handed on to CUIDialog, so the dialog still behaves
  // normally while the tests watch it.
  MessageResult HandleMessage(CMessage* m) override {
    // The text field's changes are relayed too (kMsgComboTextChanged); these tests follow the
    // selection.
    if (m->code == kMsgComboSelChanged || m->code == kMsgComboTextEnter)
      notes.push_back({m->code, s32(m->param1)});
    if (m->code == kMsgComboTextChanged) ++textChanges;
    if (m->code == kMsgComboFocusLeft) notes.push_back({m->code, 0});
    // Key releases passed up by a child carry the kMsgFromChild bit. The key code sits in the
    // upper half of param1, so a relayed Tab is stored as 9.
    if (m->code == (kMsgKeyUp | kMsgFromChild)) keys.push_back({m->code, s32(m->param1 >> 16)});
    return CUIDialog::HandleMessage(m);
  }
  // Pairs of message code and selection, with 0 stored for kMsgComboFocusLeft.
  // ComboOnDesktop::Notes() empties it.
  std::vector<std::pair<u32, s32>> notes;
  std::vector<std::pair<u32, s32>> keys;
  int textChanges = 0;
};

// Returns a solid grey bitmap that the caller owns. Pixels are written as whole u32 values, which
// fits only because the format takes four bytes a pixel.
CBitmap* Picture(s32 width, s32 height) {
  CBitmap* b = new CBitmap;
  b->Create(width, height, X8R8G8B8, nullptr, 1, 0);
  for (s32 y = 0; y < height; ++y)
    for (s32 x = 0; x < width; ++x) *reinterpret_cast<u32*>(b->GetPixelAddress(x, y)) = 0x404040;
  return b;
}

// The font and bitmaps are declared before the screen on purpose: members are destroyed in reverse
// order, so the desktop goes first and no window outlives the pictures that ComboLook points to.
// The dialog and combo are plain pointers that the fixture never deletes, which lets a test delete
// the combo itself.
struct ComboOnDesktop {
  GridFont font;
  std::unique_ptr<CBitmap> button{Picture(48, 16)}, up{Picture(48, 12)}, down{Picture(48, 12)},
      track{Picture(16, 12)}, thumb{Picture(48, 10)};
  MemDesktop screen{300, 200};
  RecordingDialog* dialog;
  CUIComboBox* combo;

  // The default rectangle has inclusive edges, so 20 to 119 by 20 to 99 is 100 pixels wide and 80
  // high. Build returns nullptr on success, and the list is fetched and filled only after that.
  explicit ComboOnDesktop(s32 items, u32 style = 0, Rect rect = R(20, 20, 119, 99)) {
    dialog = new RecordingDialog(screen.desktop, R(0, 0, 299, 199));
    combo = new CUIComboBox(dialog);
    combo->SetId(0x50);
    combo->SetStyle(kStyleVisible | style, false);
    combo->SetRect(rect, false, false);
    ComboLook look;
    look.font = &font;
    look.button = button.get();
    look.scrollUp = up.get();
    look.scrollDown = down.get();
    look.track = track.get();
    look.thumb = thumb.get();
    EXPECT_EQ(combo->Build(look), nullptr);
    CUISList* list = combo->GetList();
    // The item texts are heap copies, because the string they come from lives for one loop turn.
    // The procedure for freeing them is set before the first item is added.
    list->SetFreeProc(FreeItemText);
    for (s32 i = 0; i < items; ++i) {
      const std::string text = "item" + std::to_string(i);
      list->AddItem(StrDup(text.c_str()), nullptr, 0, 0, -1, true);
    }
    dialog->Show();
    screen.Pass();
  }

  std::string Text() {
    char out[64];
    combo->GetTextField()->GetText(out, sizeof out);
    return out;
  }
  Point DropPoint() {
    const Rect& r = combo->GetDropButton()->Bounds();
    return Point{s16((r.left + r.right) / 2), s16((r.top + r.bottom) / 2)};
  }
  Point ItemPoint(s32 i) {
    Rect r;
    EXPECT_EQ(combo->GetList()->GetItemRect(i, r), nullptr) << i;
    return Point{s16((r.left + r.right) / 2), s16((r.top + r.bottom) / 2)};
  }
  // Fed events wait in the queue until a pass handles them, so every helper that feeds one also
  // runs a pass before the test looks at the result.
  void Mouse(u32 code, Point p) {
    screen.os->FeedMouse(code, p.x, p.y);
    screen.Pass();
  }
  void Key(u32 code, u32 key, u32 character = 0) {
    screen.os->FeedKey(code, key, character);
    screen.Pass();
  }
  // A complete click on the drop button: the press opens the list and the release over the button
  // leaves it open. With the list already open, the same click closes it.
  void Open() {
    Mouse(kMsgLeftDown, DropPoint());
    Mouse(kMsgLeftUp, DropPoint());
  }
  // Takes the notes and clears them, so a check sees only what came since the previous call. Tests
  // also call it just to discard notes from their preparations.
  std::vector<std::pair<u32, s32>> Notes() {
    auto out = dialog->notes;
    dialog->notes.clear();
    return out;
  }
};

TEST(Combo, BuildShrinksTheBoxToItsHeader) {
  ComboOnDesktop t(3);
  // Header: the larger of the 16-pixel button and the 10-pixel font, plus 4.
  EXPECT_EQ(t.combo->Bounds(), R(20, 20, 119, 39));
  // The full height given, 99 - 20 + 1 = 80, becomes the drop height. The header takes 16 + 4 = 20
  // of it, which leaves rows 40 to 99 for the list.
  EXPECT_EQ(t.combo->GetDropHeight(), 80);
  EXPECT_EQ(t.combo->GetList()->Bounds(), R(20, 40, 119, 99));
  EXPECT_EQ(t.combo->GetDropDown()->Bounds(), R(20, 20, 119, 39));
  EXPECT_EQ(t.combo->GetDropDown()->GetParent(), t.dialog);
}

TEST(Combo, SetCurSelTable) {
  struct Case {
    s32 index;
    s32 selection;
    const char* text;
  } cases[] = {{1, 1, "item1"}, {-1, -1, ""}, {3, -1, ""}, {2, 2, "item2"}, {100, -1, ""}};
  ComboOnDesktop t(3);
  // The cases share one combo, so each starts from the selection the previous one left. Index 3 is
  // the first one past the end of three items.
  for (const Case& c : cases) {
    t.combo->SetCurSel(c.index, true);
    t.screen.Pass();
    EXPECT_EQ(t.combo->GetCurSel(), c.selection) << c.index;
    EXPECT_EQ(t.Text(), c.text) << c.index;
    // The note carries the resulting selection, not the index asked for: 100 arrives as -1. It is
    // sent even when nothing changes, as when 3 follows -1.
    EXPECT_EQ(t.Notes(), (std::vector<std::pair<u32, s32>>{{kMsgComboSelChanged, c.selection}}));
  }
}

TEST(Combo, SelectionGoneFromTheListReadsAsNone) {
  ComboOnDesktop t(3);
  t.combo->SetCurSel(2, false);
  // This removes the selected item 2 along with item 1, leaving only index 0.
  t.combo->GetList()->DeleteItems(1, 2, true);
  EXPECT_EQ(t.combo->GetCurSel(), -1);
}

TEST(Combo, PressOpensReleaseKeepsOpenDragTracksReleasePicks) {
  ComboOnDesktop t(5);
  t.Mouse(kMsgLeftDown, t.DropPoint());
  ASSERT_TRUE(t.combo->IsDropped());
  // While open, the drop-down is a modal child of the desktop and has grown from the header to the
  // full 80 pixels. Closing must undo all of this, which the end of the test checks.
  EXPECT_EQ(t.combo->GetDropDown()->GetParent(), t.screen.desktop);
  EXPECT_EQ(t.screen.desktop->GetModal(), t.combo->GetDropDown());
  EXPECT_EQ(t.combo->GetDropDown()->Bounds(), R(20, 20, 119, 99));
  // Dragging over the list highlights without selecting.
  t.Mouse(kMsgMouseMove, t.ItemPoint(3));
  EXPECT_EQ(t.combo->GetList()->GetFocusItem(), 3);
  EXPECT_EQ(t.combo->GetCurSel(), -1);
  t.Mouse(kMsgLeftUp, t.ItemPoint(3));
  EXPECT_FALSE(t.combo->IsDropped());
  EXPECT_EQ(t.combo->GetCurSel(), 3);
  EXPECT_EQ(t.Text(), "item3");
  EXPECT_EQ(t.Notes(), (std::vector<std::pair<u32, s32>>{{kMsgComboSelChanged, 3}}));
  EXPECT_EQ(t.combo->GetDropDown()->GetParent(), t.dialog);
  EXPECT_EQ(t.screen.desktop->GetModal(), nullptr);
}

TEST(Combo, ReleaseAtOnceKeepsTheListOpenThenAClickPicks) {
  ComboOnDesktop t(5);
  t.Open();
  ASSERT_TRUE(t.combo->IsDropped());
  t.Mouse(kMsgMouseMove, t.ItemPoint(1));
  t.Mouse(kMsgLeftDown, t.ItemPoint(1));
  t.Mouse(kMsgLeftUp, t.ItemPoint(1));
  EXPECT_FALSE(t.combo->IsDropped());
  EXPECT_EQ(t.combo->GetCurSel(), 1);
}

TEST(Combo, ClickOutsideClosesWithoutChangingTheSelection) {
  ComboOnDesktop t(5);
  t.combo->SetCurSel(2, false);
  t.Open();
  // Highlighting another item first shows that closing by a click outside drops the highlight
  // instead of picking it.
  t.Mouse(kMsgMouseMove, t.ItemPoint(3));
  t.Mouse(kMsgLeftDown, Point{250, 150});
  t.Mouse(kMsgLeftUp, Point{250, 150});
  EXPECT_FALSE(t.combo->IsDropped());
  EXPECT_EQ(t.combo->GetCurSel(), 2);
  EXPECT_TRUE(t.Notes().empty());
}

TEST(Combo, SecondPressOnTheDropButtonCloses) {
  ComboOnDesktop t(5);
  t.Open();
  t.Open();
  EXPECT_FALSE(t.combo->IsDropped());
}

TEST(Combo, EscapeClosesReturnPicks) {
  ComboOnDesktop t(5);
  t.combo->SetCurSel(0, false);
  t.Open();
  EXPECT_EQ(t.screen.desktop->GetFocus(), t.combo->GetList());
  t.Key(kMsgKeyDown, 40);  // the list moves its focus item; the combo takes it
  EXPECT_EQ(t.combo->GetCurSel(), 1);
  t.Notes();
  // TrackItem moves the highlight but not the selection, so Escape has a pending choice to throw
  // away.
  t.combo->TrackItem(3);
  t.Key(kMsgKeyDown, 27);
  // Escape closes the list on its release, whereas Return below picks on the press.
  t.Key(kMsgKeyUp, 27);
  EXPECT_FALSE(t.combo->IsDropped());
  EXPECT_EQ(t.combo->GetCurSel(), 1);
  EXPECT_TRUE(t.Notes().empty());
  t.Open();
  t.combo->TrackItem(4);
  t.Key(kMsgKeyDown, 13);
  EXPECT_FALSE(t.combo->IsDropped());
  EXPECT_EQ(t.combo->GetCurSel(), 4);
  EXPECT_EQ(t.Notes(), (std::vector<std::pair<u32, s32>>{{kMsgComboSelChanged, 4}}));
  // The focus went back where it was before the list opened.
  EXPECT_EQ(t.screen.desktop->GetFocus(), t.combo->GetTextField());
}

TEST(Combo, TabGoesToTheEnclosingDialogUnlessCtrlIsHeld) {
  ComboOnDesktop t(3);
  t.screen.desktop->SetFocus(t.combo->GetTextField());
  t.dialog->keys.clear();
  t.Key(kMsgKeyUp, 9);
  ASSERT_FALSE(t.dialog->keys.empty());
  EXPECT_EQ(t.dialog->keys.back(), (std::pair<u32, s32>{kMsgKeyUp | kMsgFromChild, 9}));
  t.dialog->keys.clear();
  // Key 17 is Ctrl. It goes down before the Tab release and comes up after it, and neither release
  // may reach the dialog.
  t.Key(kMsgKeyDown, 17);
  t.Key(kMsgKeyUp, 9);
  t.Key(kMsgKeyUp, 17);
  EXPECT_TRUE(t.dialog->keys.empty());
}

TEST(Combo, AutoSizeNearTheBottomShowsTheLinesThatFit) {
  // 30 items of 10 + 2 + 1 = 13 pixels a line; the header ends at y 179 of a 200-high desktop:
  // 20 pixels below it hold one whole line, and the list keeps two.
  ComboOnDesktop t(30, kComboAutoSize, R(20, 160, 119, 199));
  ItemSize first;
  t.combo->GetList()->GetItemSize(0, first);
  const s32 line = 2 + first.height + 1;
  t.Open();
  ASSERT_TRUE(t.combo->IsDropped());
  // With 13 pixels a line this is 2 * 13 + 20 = 46, reaching past the bottom of the desktop
  // because two lines are the minimum here.
  EXPECT_EQ(t.combo->GetDropHeight(), 2 * line + 20);
  // Away from the bottom every item is shown.
  ComboOnDesktop u(3, kComboAutoSize, R(20, 20, 119, 39));
  u.Open();
  // 3 * 13 + 20 = 59, so the list spans rows 40 to 78. The height passed in covers only the header
  // and does not limit it.
  EXPECT_EQ(u.combo->GetDropHeight(), 3 * line + 20);
  EXPECT_EQ(u.combo->GetList()->Bounds().bottom, 40 + 3 * line - 1);
}

TEST(Combo, DisabledComboDoesNotOpen) {
  ComboOnDesktop t(3);
  t.combo->ModifyStyle(kStyleDisabled, 0, false);
  t.combo->SetDropped(true);
  EXPECT_FALSE(t.combo->IsDropped());
  // The drop button takes over the disabled style from the combo.
  EXPECT_TRUE(t.combo->GetDropButton()->HasStyle(kStyleDisabled));
}

TEST(Combo, NoListHidesTheButtonAndClosesTheList) {
  ComboOnDesktop t(3);
  // The list is opened first so that the style change itself has to close it. The later SetDropped
  // must then have no effect.
  t.combo->SetDropped(true);
  t.combo->ModifyStyle(kComboNoList, 0, false);
  EXPECT_FALSE(t.combo->IsDropped());
  EXPECT_FALSE(t.combo->GetDropButton()->HasStyle(kStyleVisible));
  t.combo->SetDropped(true);
  EXPECT_FALSE(t.combo->IsDropped());
}

TEST(Combo, DestroyedWhileOpenLeavesNoModalWindowOrParts) {
  ComboOnDesktop t(3);
  t.Open();
  ASSERT_TRUE(t.combo->IsDropped());
  // The open drop-down is a child of the desktop at this moment, so deleting the combo has to take
  // it along explicitly.
  delete t.combo;
  EXPECT_EQ(t.screen.desktop->GetModal(), nullptr);
  // The drop-down went with the combo box: only the dialog's own children remain.
  EXPECT_EQ(t.dialog->GetFirstChild(), nullptr);
  EXPECT_EQ(t.screen.desktop->GetFirstChild(), t.dialog);
  // Drawing walks the remaining windows and would run into a part left behind.
  t.screen.desktop->Redraw();
}

TEST(Combo, DropDownDestroyedFirstLeavesASafeComboBox) {
  ComboOnDesktop t(3);
  // The combo must forget its parts when the drop-down goes before it: later calls find no list,
  // select nothing and open nothing.
  delete t.combo->GetDropDown();
  EXPECT_EQ(t.combo->GetList(), nullptr);
  t.combo->SetCurSel(1, true);
  t.combo->SetDropped(true);
  EXPECT_EQ(t.combo->GetCurSel(), -1);
  EXPECT_FALSE(t.combo->IsDropped());
}

TEST(Combo, WindowFocusedBeforeOpeningDestroyedWhileOpen) {
  ComboOnDesktop t(3);
  DokaTest::Probe* other = new DokaTest::Probe(t.dialog, R(200, 150, 220, 170), 0);
  t.screen.desktop->SetFocus(other);
  t.combo->SetDropped(true);
  ASSERT_TRUE(t.combo->IsDropped());
  // Closing normally returns the focus to the window that had it before opening. That window is
  // gone here, so the focus must end up nowhere instead of on a dead pointer.
  delete other;
  t.Key(kMsgKeyUp, 27);
  EXPECT_FALSE(t.combo->IsDropped());
  EXPECT_EQ(t.screen.desktop->GetFocus(), nullptr);
  EXPECT_EQ(t.screen.desktop->GetModal(), nullptr);
}

TEST(Combo, FocusLeavingThePartsIsReported) {
  ComboOnDesktop t(3);
  DokaTest::Probe* other = new DokaTest::Probe(t.dialog, R(200, 150, 220, 170), 0);
  CUITextW* field = t.combo->GetTextField();
  // The text field reports losing the focus: told only when the focus is on neither part.
  struct Case {
    CWindow* focus;
    bool told;
  } cases[] = {{other, true}, {field, false}, {t.combo->GetList(), false}, {nullptr, true}};
  for (const Case& c : cases) {
    t.screen.desktop->SetFocus(c.focus);
    t.screen.Pass();
    // Moving the focus may itself cause notes, so they are thrown away before the notice under
    // test is sent.
    t.Notes();
    // The notice is sent by hand, so the focus can stand on any window, even on the field itself,
    // when the combo decides whether to report.
    field->Notify(field->GetTargetId(), kMsgTextFocusLost, 0, 0, 0);
    t.screen.Pass();
    EXPECT_EQ(t.Notes().size(), c.told ? 1u : 0u);
  }
  // The list's focus item becoming none counts the same.
  t.combo->SetCurSel(1, false);
  t.combo->SetDropped(true);
  t.screen.Pass();
  t.Notes();
  t.combo->SetDropped(false);
  t.screen.desktop->SetFocus(other);
  t.combo->GetList()->SetFocusItem(-1, true, false);
  t.screen.Pass();
  EXPECT_EQ(t.Notes(), (std::vector<std::pair<u32, s32>>{{kMsgComboFocusLeft, 0}}));
}

}  // namespace
