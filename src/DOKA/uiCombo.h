// The combo box: a one-line selection field with a drop-down list. The box draws nothing itself;
// its parts (text field, drop button, list with its scroll bar, backgrounds) live in a companion
// dialog that is the box's sibling while closed and is lifted onto the desktop as its modal
// window while open, so the list can overlap everything else.
#pragma once
#include "DOKA/uiBitmap.h"
#include "DOKA/uiControl.h"
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CAbcFont;
class CBitmap;
class CUIBkgnd;
class CUIButton;
class CUIFrame;
class CUIScroll;
class CUISList;
class CUITextW;

// Combo box styles.
constexpr u32 kComboEdit = 0x400000;      // the text field is editable
constexpr u32 kComboNoList = 0x800000;    // no drop button, the list stays closed
constexpr u32 kComboNoFocus = 0x1000000;  // opening and closing leave the keyboard focus alone
constexpr u32 kComboAutoSize = 0x2000000; // the drop height follows the items at each opening

// Notifications to the target (kMsgComboFirst .. kMsgComboLast in uiMessage.h).
constexpr u32 kMsgComboTextChanged = 0x1a000003;
constexpr u32 kMsgComboSelChanged = 0x1a000004;  // parameter 1: the new selection or -1
constexpr u32 kMsgComboTextEnter = 0x1a000005;
// Sent with kMsgTextFocusLost's code when the focus left the combo box's parts.
constexpr u32 kMsgComboFocusLeft = 0x2babde7;

// Part ids inside the drop-down dialog.
constexpr s32 kComboListId = 1;
constexpr s32 kComboTextId = 2;
constexpr s32 kComboDropId = 2;
constexpr s32 kComboScrollId = 3;
constexpr s32 kComboUpId = 4;
constexpr s32 kComboDownId = 5;
constexpr s32 kComboListBkId = 7;
constexpr s32 kComboTextBkId = 8;
constexpr s32 kComboTrackId = 9;

// What the parts are made of: a font and five images (not owned) with their key pixels, the
// track's two vertical dividers and the colours.
struct ComboLook {
  CAbcFont* font = nullptr;
  CBitmap* button = nullptr;
  Point buttonKey{-1, -1};
  CBitmap* scrollUp = nullptr;
  Point scrollUpKey{-1, -1};
  CBitmap* scrollDown = nullptr;
  Point scrollDownKey{-1, -1};
  CBitmap* track = nullptr;
  Point trackKey{-1, -1};
  u32 tileY1 = 0, tileY2 = 0;
  CBitmap* thumb = nullptr;
  Point thumbKey{-1, -1};
  Color back{255, 255, 255, 255};
  Color text{0, 0, 0, 255};
  Color selText{255, 255, 255, 255};
  Color selBack{0, 0, 0, 255};
  Color frame[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
                    {255, 255, 255, 255}};
};

class CUIComboBox : public CUIControl {
  DOKA_CLASS(CUIComboBox, CUIControl)
 public:
  static constexpr s32 kTextChars = 256;

  // The drop-down: paints nothing of its own and keeps the combo box's closed rectangle.
  class CUIComboDlg : public CUISDialog {
    DOKA_CLASS(CUIComboDlg, CUISDialog)
   public:
    CUIComboDlg(CWindow* parent, CUIComboBox* owner);
    // Tells the combo box that its parts are gone.
    ~CUIComboDlg() override;
    void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
    void OnPaint(CDC*, const Rect&) override {}
    MessageResult HandleMessage(CMessage* message) override;
    void OnKey(u32 code, u32 virtualKey, u32 character) override;
    void OnMouse(u32 code, Point p) override;

    CUIComboBox* GetOwner() const { return m_Owner; }
    bool IsOpeningClick() const { return m_OpeningClick; }
    bool IsScrollDrag() const { return m_ScrollDrag; }

   private:
    friend class CUIComboBox;
    // The base dialog's rectangle operation, which SetRect above refuses to callers.
    void Place(const Rect& rect, bool moveChildren) {
      CUISDialog::SetRect(rect, false, moveChildren);
    }
    bool Blocked() const { return HasStyle(kStyleInactive) || HasStyle(kStyleDisabled); }

    CUIComboBox* m_Owner;
    bool m_OpeningClick = false;
    bool m_ScrollDrag = false;
    // The text field edits this buffer; it lives as long as the field, which the dialog owns.
    char16_t m_Text[kTextChars] = {};
  };

  // Visible, id 0, no parts and no selection; Build (or the layout reader) makes the parts.
  explicit CUIComboBox(CWindow* parent);
  // Closes the list first, then destroys the drop-down dialog with the parts.
  ~CUIComboBox() override;

  // Builds the drop-down dialog and its parts over the box's rectangle, shrinks the box to its
  // header and keeps the rest as the drop height. INVALIDFORMAT without a font or an image;
  // NOTENOUGHMEM when a part cannot be made.
  Result Build(const ComboLook& look);

  // An index at or beyond the item count (or negative) clears the selection.
  void SetCurSel(s32 index, bool notify);
  // -1 when nothing is selected or the selection is no longer in the list.
  s32 GetCurSel() const;
  void SetDropped(bool open);
  void PositionDropDown(bool moveChildren);
  // Highlights an item while the list is open without changing the selection.
  void TrackItem(s32 index);

  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  void SetStyle(u32 style, bool redraw) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnKey(u32 code, u32 virtualKey, u32 character) override;

  bool IsDropped() const { return m_Dropped; }
  s32 GetDropHeight() const { return m_DropHeight; }
  void SetDropHeight(s32 height) { m_DropHeight = height; }
  CAbcFont* GetFont() const { return m_Font; }
  s32 GetCount() const;
  CUISList* GetList() const { return m_List; }
  CUITextW* GetTextField() const { return m_TextField; }
  CUIButton* GetDropButton() const { return m_Drop; }
  CUIScroll* GetScrollBar() const { return m_Scroll; }
  CUIComboDlg* GetDropDown() const { return m_Dlg; }

 private:
  friend class CUIComboDlg;
  // The focus-left rule: tells the target when the desktop's focus is neither part.
  void CheckFocusLeft();
  void ForgetParts();
  // The list and its background end at their tops + the drop height less the header; the
  // scroll-down button, the bar and the track follow the change.
  void ApplyDropHeight(s32 oldHeight);
  void ComputeAutoHeight();
  void SetPartRect(CWindow* part, const Rect& r);

  CWindow* m_SavedModal = nullptr;
  CWindow* m_SavedFocus = nullptr;
  CUITextW* m_TextField = nullptr;
  CUISList* m_List = nullptr;
  CUIButton* m_Drop = nullptr;
  CUIButton* m_Up = nullptr;
  CUIButton* m_Down = nullptr;
  CUIBkgnd* m_TextBack = nullptr;
  CUIBkgnd* m_ListBack = nullptr;
  CUIScroll* m_Scroll = nullptr;
  CAbcFont* m_Font = nullptr;
  CUIComboDlg* m_Dlg = nullptr;
  CUIFrame* m_Track = nullptr;
  s32 m_DropHeight = 0;
  s32 m_CurSel = -1;
  bool m_Dropped = false;
};

}  // namespace DOKA
