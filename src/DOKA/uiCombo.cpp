/*
 * Implements a combo box whose visible parts live in a separate dialog, a sibling of the box under
 * the same parent. Build creates the parts once from a ComboLook; after that SetDropped opens and
 * closes the list, and PositionDropDown fits the dialog to the header alone or to header plus
 * list. While open, the dialog hangs under the desktop as its modal window, and the earlier modal
 * and focus windows are saved until it closes. The dialog's OnMouse and OnKey turn input into
 * TrackItem, which only highlights, or SetCurSel, which chooses and can notify the target. Box and
 * dialog point at each other, and whichever is destroyed first clears the link.
 */
#include "DOKA/uiCombo.h"

#include <algorithm>
#include <initializer_list>

#include "DOKA/uiButton.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiFrame.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTerminal.h"
#include "DOKA/uiTextW.h"

namespace DOKA {

namespace {

// One column for normal and hot, a second for both pressed states, a third for disabled. This is
// why Build divides the button strips' widths by 3.
constexpr const char* kLetters = "AABBC";
// These are the Windows virtual-key values.
constexpr u32 kKeyTab = 9;
constexpr u32 kKeyReturn = 13;
constexpr u32 kKeyCtrl = 17;
constexpr u32 kKeyEscape = 27;
constexpr u32 kKeySpace = 32;
constexpr u32 kKeyUp = 38;
constexpr u32 kKeyDown = 40;

// Whether w is still a window of the desktop's tree (a saved window may have been destroyed).
bool InTree(CWindow* root, CWindow* w) {
  // w is only compared, never dereferenced, so a pointer to a destroyed window can be passed.
  if (!root || !w) return false;
  if (root == w) return true;
  for (CWindow* c = root->GetFirstChild(); c; c = c->GetNextSibling())
    if (InTree(c, w)) return true;
  return false;
}

// Equal deltas move the rectangle; a dTop of 0 stretches it downwards instead. ApplyDropHeight
// uses both forms.
Rect Shifted(const Rect& r, s32 dTop, s32 dBottom) {
  return Rect{r.left, s16(r.top + dTop), r.right, s16(r.bottom + dBottom)};
}

}  // namespace

// ---- Drop-down dialog

CUIComboBox::CUIComboDlg::CUIComboDlg(CWindow* parent, CUIComboBox* owner)
    : CUISDialog(parent), m_Owner(owner) {
  ModifyStyle(kStyleVisible | kStyleTransparent, 0, false);
  SetTabOwner(owner);
}

// Covers the case where the dialog goes before the box, for example along with its parent window.
// The box's own destructor clears m_Owner first, so this call is then skipped.
CUIComboBox::CUIComboDlg::~CUIComboDlg() {
  if (m_Owner) m_Owner->ForgetParts();
}

// The rectangle passed in is ignored; PositionDropDown derives the right one from the owner and
// applies it with Place.
void CUIComboBox::CUIComboDlg::SetRect(const Rect&, bool, bool moveChildren) {
  // Re-layouts of the parent must not tear the drop-down away from its combo box.
  if (m_Owner) m_Owner->PositionDropDown(moveChildren);
}

MessageResult CUIComboBox::CUIComboDlg::HandleMessage(CMessage* message) {
  const u32 code = message->code;
  CUIComboBox* owner = m_Owner;
  if (owner && code == kMsgStoreLayoutOnShow && owner->m_List)
    owner->m_List->ModifyStyle(kListNoFocus, 0, false);
  // Losing the text focus is not yet leaving the box, since the focus may have gone to the list;
  // CheckFocusLeft decides.
  if (owner && (code == kMsgTextFocusLost ||
                (code == kMsgListFocus && s32(message->param1) == -1)))
    owner->CheckFocusLeft();
  if (owner && !Blocked()) {
    // The parts report to this dialog, so the text events are passed on here to the box's own
    // target under the box's message codes.
    if (code == kMsgTextChanged) owner->Notify(owner->m_TargetId, kMsgComboTextChanged, 0, 0, 0);
    if (code == kMsgTextEnter) owner->Notify(owner->m_TargetId, kMsgComboTextEnter, 0, 0, 0);
    if (code == kMsgRelayout) return 1;
  }
  return CUISDialog::HandleMessage(message);
}

void CUIComboBox::CUIComboDlg::OnMouse(u32 code, Point p) {
  CUIComboBox* owner = m_Owner;
  if (!owner) {
    CUISDialog::OnMouse(code, p);
    return;
  }
  if (HasStyle(kStyleInactive)) return;
  // The child under the pointer decides what a click means, whether the message came to the dialog
  // itself or from a child with the kMsgFromChild bit.
  CWindow* child = ChildFromPoint(p);
  const bool onText = child && child == owner->m_TextField;
  const bool onList = child && child == owner->m_List;
  const bool onScroll =
      child && (child == owner->m_Scroll || child == owner->m_Up || child == owner->m_Down);
  const bool onDrop = child && child == owner->m_Drop;
  const u32 base = code & ~kMsgFromChild;
  switch (base) {
    case kMsgMouseMove:
      // Hovering moves the highlight only. It is suspended during a scroll drag, so a pointer that
      // strays over the list does not change the highlighted item.
      if (code == (kMsgMouseMove | kMsgFromChild) && owner->m_Dropped && onList && !m_ScrollDrag) {
        const s32 item = owner->m_List->ItemFromPoint(p, nullptr);
        if (item >= 0 && item != owner->m_List->GetFocusItem()) {
          owner->TrackItem(item);
          // The pointer has reached another item, so the coming release is a choice and no longer
          // just the end of the opening click.
          m_OpeningClick = false;
        }
      }
      break;
    case kMsgLeftDown:
      m_OpeningClick = m_ScrollDrag = false;
      // A text field that cannot be edited acts as part of the drop button.
      if (onDrop || (onText && !owner->m_TextField->HasStyle(kTextEdit))) {
        if (!owner->HasStyle(kComboNoFocus) && m_Desktop) m_Desktop->SetFocus(owner->m_TextField);
        if (owner->m_Dropped) {
          owner->SetDropped(false);
        } else {
          // Hovering may have left the highlight elsewhere the last time. Restoring it before
          // opening matters because SetDropped scrolls to the list's focus item.
          if (owner->GetCurSel() >= 0) owner->TrackItem(owner->GetCurSel());
          owner->SetDropped(true);
          // SetDropped can refuse, so the flag copies the outcome. It keeps the release of this
          // same click from closing the list at once.
          m_OpeningClick = owner->m_Dropped;
        }
      } else if (onScroll) {
        m_ScrollDrag = true;
      } else if (!onList) {
        owner->SetDropped(false);
      }
      break;
    case kMsgLeftUp:
      // The release that ends a scroll drag neither chooses an item nor closes the list.
      if (m_ScrollDrag) {
        m_ScrollDrag = false;
        break;
      }
      if (owner->m_Dropped) {
        if (onList) {
          // The choice is the highlighted item set by tracking, not one computed from p.
          const s32 item = owner->m_List->GetFocusItem();
          if (item >= 0) owner->SetCurSel(item, true);
          owner->SetDropped(false);
        } else if (!m_OpeningClick) {
          owner->SetDropped(false);
        }
      }
      m_OpeningClick = false;
      break;
    case kMsgLeftDoubleClick:
      // The second press of a quick double click on the scroll parts arrives under this code;
      // without the flag its release would close the list.
      if (onScroll) m_ScrollDrag = true;
      break;
    default:
      break;
  }
}

void CUIComboBox::CUIComboDlg::OnKey(u32 code, u32 virtualKey, u32 character) {
  CUIComboBox* owner = m_Owner;
  if (!owner || !owner->m_List) {
    CUISDialog::OnKey(code, virtualKey, character);
    return;
  }
  const u32 base = code & ~kMsgFromChild;
  if (base == kMsgKeyDown && owner->m_Dropped) {
    const s32 item = owner->m_List->GetFocusItem();
    if (virtualKey == kKeyReturn || virtualKey == kKeySpace) {
      // Confirming the item that is already current closes the list without notifying the target
      // again.
      if (item >= 0 && item != owner->GetCurSel()) owner->SetCurSel(item, true);
      m_OpeningClick = m_ScrollDrag = false;
      owner->SetDropped(false);
    } else if ((virtualKey == kKeyUp || virtualKey == kKeyDown) && item >= 0) {
      // The arrow keys choose straight away: the item with the list focus becomes the selection,
      // the text follows and the target is notified while the list stays open.
      owner->SetCurSel(item, true);
    }
  } else if (base == kMsgKeyUp) {
    if (virtualKey == kKeyTab) {
      CTerminal* terminal = m_Desktop ? m_Desktop->GetTerminal() : nullptr;
      const bool ctrl = terminal && terminal->IsKeyDown(kKeyCtrl);
      // An enclosing layout dialog moves the focus to its next tab stop.
      if (!ctrl && m_Parent)
        SendMessage(m_Parent, kMsgKeyUp | kMsgFromChild, MessageParam(kKeyTab << 16), 0, 0);
    } else if (virtualKey == kKeyEscape && owner->m_Dropped) {
      owner->SetDropped(false);
      m_OpeningClick = m_ScrollDrag = false;
    } else if (virtualKey == kKeyEscape && m_Parent) {
      // A closed combo box that kept the focus leaves Escape to the enclosing dialog's Esc
      // button. (Return stays here: its key-down may just have chosen an item of the list.)
      m_Parent->OnKey(kMsgKeyUp | kMsgFromChild, virtualKey, character);
    }
  }
}

// ---- Combo box

CUIComboBox::CUIComboBox(CWindow* parent)
    : CUIControl(parent, nullptr, kStyleVisible, 0, 0, nullptr) {}

CUIComboBox::~CUIComboBox() {
  // Closed whatever the style: the desktop must not keep the drop-down as its modal window.
  m_Style &= ~kStyleDisabled;
  SetDropped(false);
  // The parts go with the combo box: they show its font and images, which its release function
  // gives back once this destructor is done.
  if (CUIComboDlg* dlg = m_Dlg) {
    // With m_Owner cleared, the dialog's destructor does not call back into this object.
    // ForgetParts also nulls m_Dlg, which is why the local pointer is needed for the delete.
    dlg->m_Owner = nullptr;
    ForgetParts();
    delete dlg;
  }
}

// Destroys nothing and only drops the pointers. Afterwards the box acts as empty: GetCount gives 0
// and GetCurSel gives -1.
void CUIComboBox::ForgetParts() {
  m_TextField = nullptr;
  m_List = nullptr;
  m_Drop = m_Up = m_Down = nullptr;
  m_TextBack = m_ListBack = nullptr;
  m_Scroll = nullptr;
  m_Track = nullptr;
  m_Dlg = nullptr;
  m_Dropped = false;
  m_SavedModal = m_SavedFocus = nullptr;
}

s32 CUIComboBox::GetCount() const { return m_List ? m_List->GetCount() : 0; }

// Checked against the present count, so an index left over from a longer list reads as no
// selection.
s32 CUIComboBox::GetCurSel() const { return m_CurSel >= 0 && m_CurSel < GetCount() ? m_CurSel : -1; }

// Makes index the selection in list, text field and m_CurSel together. An index out of range
// clears all three, and the target is then told -1.
void CUIComboBox::SetCurSel(s32 index, bool notify) {
  if (m_List) {
    const s32 old = m_List->GetFirstSelected();
    if (old >= 0) m_List->SetSelected(old, false, false, true);
  }
  // GetCount is 0 without a list, so passing this test also proves that m_List is set.
  if (index >= 0 && index < GetCount()) {
    m_CurSel = index;
    m_List->SetSelected(index, true, false, true);
    m_List->SetFocusItem(index, false, true);
    m_List->ScrollTo(index, false, true);
    const ListItem* item = m_List->GetItem(index);
    if (m_TextField) m_TextField->SetText(item && item->text ? item->text : "", true);
  } else {
    m_CurSel = -1;
    if (m_List) m_List->SetFocusItem(-1, false, true);
    if (m_TextField) m_TextField->SetText("", true);
  }
  const char* help = GetHelpText(Point{m_Rect.left, m_Rect.top});
  if (m_TextField && help && *help) m_TextField->SetHelpText(help);
  if (notify) Notify(m_TargetId, kMsgComboSelChanged, MessageParam(m_CurSel), 0, 0);
}

// Moves highlight, list focus and scroll position but leaves m_CurSel and the text alone and
// notifies nobody, so closing the list without a choice keeps the old selection.
void CUIComboBox::TrackItem(s32 index) {
  if (!m_List) return;
  const s32 old = m_List->GetFirstSelected();
  if (old >= 0) m_List->SetSelected(old, false, false, true);
  if (index < 0 || index >= m_List->GetCount()) {
    m_List->SetFocusItem(-1, false, true);
    return;
  }
  m_List->SetSelected(index, true, false, true);
  m_List->SetFocusItem(index, false, true);
  m_List->ScrollTo(index, false, true);
}

void CUIComboBox::SetPartRect(CWindow* part, const Rect& r) {
  if (part) part->SetRect(r, true, true);
}

// The caller must have checked m_List. One line is measured from item 0 and used for all items,
// and it is kept at 1 or more because it divides below.
void CUIComboBox::ComputeAutoHeight() {
  ItemSize first;
  m_List->GetItemSize(0, first);
  const s32 line = std::max(m_List->GetVGap() + first.height + 1, 1);
  s32 height = line * m_List->GetCount();
  AbcFontMetrics metrics;
  if (m_Font) {
    m_Font->GetMetrics(metrics);
    height = std::max(height, s32(metrics.metric[0]) + 8);
  }
  // Too tall for the space below the box, the list is cut to whole lines, but at least two. With
  // lines of 16, ten items, box bottom 500 and desktop bottom 599, the 160 becomes 99 / 16 = 6
  // lines, or 96.
  if (m_Desktop && m_Rect.bottom + height > m_Desktop->Bounds().bottom) {
    const s32 lines = (m_Desktop->Bounds().bottom - m_Rect.bottom) / line;
    height = line * std::max(lines, 2);
  }
  // m_DropHeight includes the header, so a header of 20 makes that example 116.
  m_DropHeight = height + m_Rect.Height();
}

// List and background get their height outright, while the scroll parts are adjusted by the
// difference. oldHeight must therefore be the height those parts were last laid out for.
void CUIComboBox::ApplyDropHeight(s32 oldHeight) {
  const s32 delta = m_DropHeight - oldHeight;
  const s32 listHeight = m_DropHeight - m_Rect.Height();
  for (CWindow* part : {static_cast<CWindow*>(m_List), static_cast<CWindow*>(m_ListBack)}) {
    if (!part) continue;
    Rect r = part->Bounds();
    r.bottom = s16(r.top + listHeight - 1);
    SetPartRect(part, r);
  }
  if (delta == 0) return;
  // The down button moves with the lower edge, bar and track stretch to follow it, and the up
  // button stays in place.
  if (m_Down) SetPartRect(m_Down, Shifted(m_Down->Bounds(), delta, delta));
  if (m_Scroll) SetPartRect(m_Scroll, Shifted(m_Scroll->Bounds(), 0, delta));
  if (m_Track) SetPartRect(m_Track, Shifted(m_Track->Bounds(), 0, delta));
  if (m_List) m_List->Layout(0, false, true, true);
}

void CUIComboBox::SetDropped(bool open) {
  // A repeated call in the same state does nothing, so the saved windows are not overwritten by a
  // second open.
  if (HasStyle(kStyleDisabled) || open == m_Dropped || !m_Dlg || !m_List) return;
  // Without a drop button there is no list to open.
  if (open && HasStyle(kComboNoList)) return;
  CDesktop* desktop = m_Desktop;
  const bool keepFocus = HasStyle(kComboNoFocus);
  if (open) {
    if (HasStyle(kComboAutoSize)) {
      const s32 old = m_DropHeight;
      ComputeAutoHeight();
      ApplyDropHeight(old);
    }
    if (desktop) {
      // Both are saved before SetModal and SetFocus replace them.
      m_SavedModal = desktop->GetModal();
      m_SavedFocus = desktop->GetFocus();
      desktop->SetModal(m_Dlg);
      if (!keepFocus) desktop->SetFocus(m_List);
      m_Dlg->SetParent(desktop, true);
    }
    // Set before PositionDropDown, which picks the tall or the short rectangle by this flag.
    m_Dropped = true;
    m_List->ScrollTo(m_List->GetFocusItem(), false, true);
    PositionDropDown(false);
    return;
  }
  if (desktop) {
    // Either saved window may be gone by now; InTree checks that it still hangs under the desktop,
    // and null takes its place otherwise.
    if (!keepFocus) desktop->SetFocus(InTree(desktop, m_SavedFocus) ? m_SavedFocus : nullptr);
    desktop->SetModal(InTree(desktop, m_SavedModal) ? m_SavedModal : nullptr);
  }
  m_SavedModal = m_SavedFocus = nullptr;
  if (m_Parent) m_Dlg->SetParent(m_Parent, true);
  m_Dropped = false;
  PositionDropDown(false);
}

void CUIComboBox::PositionDropDown(bool moveChildren) {
  if (!m_Dlg) return;
  Rect r = m_Rect;
  // The bottom edge is inclusive and limited to what s16 can hold: top 100 and height 116 give
  // 215.
  if (m_Dropped) r.bottom = s16(std::min<s32>(r.top + m_DropHeight - 1, 0x7FFF));
  m_Dlg->Place(r, moveChildren);
  if (CWindow* parent = m_Dlg->GetParent()) parent->MoveChildToTop(m_Dlg, false);
  m_Dlg->Invalidate(nullptr, true);
}

void CUIComboBox::CheckFocusLeft() {
  CWindow* focus = m_Desktop ? m_Desktop->GetFocus() : nullptr;
  // Moving between the text field and the list stays inside the box. No focus window at all counts
  // as having left.
  if (focus && (focus == m_TextField || focus == m_List)) return;
  Notify(m_TargetId, kMsgComboFocusLeft, 0, 0, 0);
}

void CUIComboBox::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  CUIControl::SetRect(rect, redraw, moveChildren);
  // The dialog is not a child of this box, so it has to be moved along explicitly, together with
  // its parts.
  PositionDropDown(true);
}

// Mirrors the box's style onto the parts, which do not inherit it because they belong to the
// dialog. The base class gets the new style last, so the SetDropped calls here still test the old
// one, and a box made inactive and disabled at once can close its list.
void CUIComboBox::SetStyle(u32 style, bool redraw) {
  const bool noList = style & kComboNoList;
  if (m_Drop) {
    if (noList)
      m_Drop->ModifyStyle(0, kStyleVisible | kStyleInactive, redraw);
    else
      m_Drop->ModifyStyle(kStyleVisible | kStyleInactive, 0, redraw);
  }
  if (noList) SetDropped(false);
  if (m_TextField) {
    if (style & kComboEdit)
      m_TextField->ModifyStyle(kTextEdit, 0, redraw);
    else
      m_TextField->ModifyStyle(0, kTextEdit, redraw);
  }
  if (m_Dlg) {
    if (style & kStyleVisible)
      m_Dlg->ModifyStyle(kStyleVisible, 0, redraw);
    else
      m_Dlg->ModifyStyle(0, kStyleVisible, redraw);
  }
  CWindow* parts[] = {m_TextField, m_List, m_Dlg};
  if (style & kStyleInactive) {
    // The noList test leaves a button that was hidden above as it is; the same test below keeps it
    // from being shown again.
    if (m_Drop && !noList) m_Drop->ModifyStyle(kStyleInactive, kStyleVisible, redraw);
    for (CWindow* part : parts)
      if (part) part->ModifyStyle(kStyleInactive, 0, redraw);
    SetDropped(false);
  } else {
    if (m_Drop && !noList) m_Drop->ModifyStyle(kStyleVisible, kStyleInactive, redraw);
    for (CWindow* part : parts)
      if (part) part->ModifyStyle(0, kStyleInactive, redraw);
  }
  if (m_Drop) {
    if (style & kStyleDisabled)
      m_Drop->ModifyStyle(kStyleDisabled, 0, redraw);
    else
      m_Drop->ModifyStyle(0, kStyleDisabled, redraw);
  }
  CUIControl::SetStyle(style, redraw);
}

MessageResult CUIComboBox::HandleMessage(CMessage* message) {
  // Waits until the main parts exist, so a box that has not been built shows no dialog.
  if (message->code == kMsgStoreLayoutOnShow && m_Dlg && m_ListBack && m_List && m_TextField &&
      m_Drop) {
    m_Dlg->Show();
    PositionDropDown(true);
  }
  return CUIControl::HandleMessage(message);
}

void CUIComboBox::OnKey(u32 code, u32 virtualKey, u32 character) {
  // The box hands the focus on to its text field, where typing takes place.
  if (code == kMsgFocusGained && m_TextField && m_Desktop) m_Desktop->SetFocus(m_TextField);
  CUIControl::OnKey(code, virtualKey, character);
}

// Needs m_Rect, m_Id and the style set beforehand. On entry m_Rect spans header and open list; on
// success it is cut down to the header.
Result CUIComboBox::Build(const ComboLook& look) {
  if (!look.font || !look.button || !look.scrollUp || !look.scrollDown || !look.track ||
      !look.thumb)
    return INVALIDFORMAT;
  if (m_Dlg) return BADPARAMS;
  m_Font = look.font;
  const s32 L = m_Rect.left, T = m_Rect.top, R = m_Rect.right, B = m_Rect.bottom;
  AbcFontMetrics metrics;
  look.font->GetMetrics(metrics);
  const s32 F = s32(metrics.metric[0]);
  // Header height: the taller of button and text plus 4. With a button of 20 and F of 14, H is 24;
  // the text then takes lines T + 5 to T + 18 and the button T + 2 to T + 21.
  const s32 H = std::max(look.button->GetHeight(), F) + 4;
  const s32 buttonThird = look.button->GetWidth() / 3;
  const s32 upThird = look.scrollUp->GetWidth() / 3;
  auto rect = [](s32 l, s32 t, s32 r, s32 b) { return Rect{s16(l), s16(t), s16(r), s16(b)}; };

  const Rect all = rect(L, T, R, B);
  m_Dlg = new CUIComboDlg(m_Parent, this);
  if (!m_Dlg) return NOTENOUGHMEM;
  m_Dlg->ModifyStyle(kStyleTransparent | kStyleVisible, 0, false);
  m_Dlg->Place(all, false);

  const Rect header = rect(L, T, R, T + H - 1);
  m_TextBack = new CUIBkgnd(m_Dlg, &header, 0x32, kComboTextBkId, 0);
  if (!m_TextBack) return NOTENOUGHMEM;
  m_TextBack->SetColors(&look.back, &look.frame[0], &look.frame[1], &look.frame[2],
                        &look.frame[3]);

  const Rect textRect = rect(L + 3, T + (H - F) / 2, R - buttonThird - 3, T + H - 1 - (H - F) / 2);
  m_TextField = new CUITextW(m_Dlg, &textRect, 0x33, kComboTextId, m_Id);
  if (!m_TextField) return NOTENOUGHMEM;
  if (HasStyle(kComboEdit)) m_TextField->ModifyStyle(kTextEdit, 0, false);
  if (Result r = m_TextField->Init(m_Dlg->m_Text, kTextChars, look.font, 2048)) return r;
  m_TextField->SetColors(&look.text, &look.selText, &look.selBack);

  const s32 buttonTop = T + (H - look.button->GetHeight()) / 2;
  const Rect dropRect = rect(R - buttonThird, buttonTop, R, buttonTop + look.button->GetHeight() - 1);
  m_Drop = new CUIButton(m_Dlg, &dropRect, 0x3, kComboDropId, m_Id);
  if (!m_Drop) return NOTENOUGHMEM;
  m_Drop->SetImage(look.button, look.buttonKey.x, look.buttonKey.y, kLetters, 1);

  const Rect listRect = rect(L, T + H, R, B);
  m_ListBack = new CUIBkgnd(m_Dlg, &listRect, 0x132, kComboListBkId, 0);
  if (!m_ListBack) return NOTENOUGHMEM;
  m_ListBack->SetColors(&look.back, &look.frame[0], &look.frame[1], &look.frame[2],
                        &look.frame[3]);

  // List and scroll bar find each other by id, so the list can name kComboScrollId before the bar
  // is created further down.
  m_List = new CUISList(m_Dlg, &listRect, 0x22B0033, kComboListId, m_Id, kComboScrollId,
                        s16(listRect.Width() - CUIList::kDefaultGap), s16(F + 1));
  if (!m_List) return NOTENOUGHMEM;
  m_List->UseIconLeftPainters();
  m_List->SetFont(look.font);
  for (s32 s = 0; s < kItemStates; ++s) {
    // Each state with the selected bit gets the selection colours, whatever other bits it carries.
    const bool selected = s & kItemSelected;
    m_List->SetTextColor(s, selected ? look.selText : look.text);
    m_List->CUISList::SetBkColor(s, selected ? look.selBack : Color{255, 255, 255, 0});
  }

  const s32 scrollLeft = R - upThird;
  const Rect upRect = rect(scrollLeft, T + H + 1, R, T + H + 1 + look.scrollUp->GetHeight());
  m_Up = new CUIButton(m_Dlg, &upRect, 0x2, kComboUpId, kComboScrollId);
  if (!m_Up) return NOTENOUGHMEM;
  m_Up->SetImage(look.scrollUp, look.scrollUpKey.x, look.scrollUpKey.y, kLetters, 1);
  const Rect downRect = rect(scrollLeft, B - look.scrollDown->GetHeight() - 1, R, B - 1);
  m_Down = new CUIButton(m_Dlg, &downRect, 0x2, kComboDownId, kComboScrollId);
  if (!m_Down) return NOTENOUGHMEM;
  m_Down->SetImage(look.scrollDown, look.scrollDownKey.x, look.scrollDownKey.y, kLetters, 1);

  // The track fills the gap between the two scroll buttons, so both of their rectangles must be
  // known first.
  const Rect trackRect = rect(scrollLeft, upRect.bottom + 1, scrollLeft + look.track->GetWidth() - 1,
                              downRect.top - 1);
  m_Track = new CUIFrame(m_Dlg, &trackRect, 0x2, kComboTrackId, 0);
  if (!m_Track) return NOTENOUGHMEM;
  m_Track->SetImage(look.track, look.trackKey.x, look.trackKey.y, 1, 0, look.track->GetWidth() - 1,
                    s32(look.tileY1), s32(look.tileY2));

  const Rect barRect = rect(scrollLeft, upRect.bottom, R, downRect.top);
  m_Scroll = new CUIScroll(m_Dlg, &barRect, 0x190002, kComboScrollId, kComboListId);
  if (!m_Scroll) return NOTENOUGHMEM;
  m_Scroll->SetThumb(kComboUpId, kComboDownId, look.thumb, look.thumbKey.x, look.thumbKey.y,
                     kLetters);
  m_Scroll->SetBackgroundId(kComboTrackId);

  m_Dlg->MoveChildToTop(m_Drop, false);
  if (m_Parent) m_Parent->MoveChildToTop(m_Dlg, false);
  // Taken from the full rectangle before the next line shrinks it: T 100 and B 219 give 120, while
  // a header of 24 leaves the box at 100 to 123.
  m_DropHeight = B - T + 1;
  // The base version is called because the override would reposition the dialog with its children,
  // and the parts already stand at their final places.
  CUIControl::SetRect(header, false, false);
  PositionDropDown(false);
  return nullptr;
}

}  // namespace DOKA
