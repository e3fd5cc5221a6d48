// Dialogs built from layout files (CUISDialog) and the game's dialog base (CUIKOBDialog).
//
// Layout dialogs give meaning to control ids: the top byte names the page a control belongs to,
// the third byte marks radio buttons (2) and page tabs (3), and a few fixed ids are frame parts,
// the title text and close buttons. The game dialog adds button scripts and sounds, the Escape
// and Return keys and the right button pressing the Esc and Enter buttons, blinking buttons and
// the opening and closing animation of a run of menu buttons.
#pragma once
#include "DOKA/uiDialog.h"

namespace KOB::Terminal {
struct KeyEvent;
}

namespace DOKA {

class CUIButton;
class CUIKOBDialog;
class UIControlLoader;
struct UITypeEntry;

// Fixed ids of layout dialogs.
constexpr s32 kIdFramePartFirst = 0x10001;  // frame parts: drag mode id - 0x10000
constexpr s32 kIdFramePartLast = 0x10015;
constexpr s32 kIdTitleText = 0x1007F;     // a CUITextW with the dialog's title
constexpr s32 kIdCloseFirst = 0x10080;    // 0x10080 + n closes the dialog with result n
constexpr s32 kIdCloseLast = 0x100FF;

// The page of a control id (0: on every page).
constexpr s32 PageOfId(s32 id) { return s32(u32(id) >> 24); }
constexpr bool IsRadioId(s32 id) { return ((u32(id) >> 16) & 0xFF) == 2; }
constexpr bool IsPageTabId(s32 id) { return ((u32(id) >> 16) & 0xFF) == 3; }
// A radio button's group: its id without the low 8 bits.
constexpr s32 RadioGroupOf(s32 id) { return s32(u32(id) & ~0xFFu); }

// Game dialog messages to the dialog itself.
constexpr u32 kMsgBlinkTick = 0x67a5d769;     // parameter 1 button id, 2 end time (0: endless)
constexpr u32 kMsgMenuAnimStep = 0x67a5d76a;  // parameter 1 serial, 2 tag
constexpr u32 kMsgMenuAnimStart = 0x67a5d76b;  // parameter 2 tag
constexpr u32 kMsgMenuAnimDone = 0x67a5d76c;  // parameter 1 opening flag
constexpr u32 kMsgMenuAnimEnd = 0x67a5d76d;   // parameter 1 opening flag

class CUISDialog;
// Called after a layout file has built a dialog (CUISDialog::Load succeeded), so that the
// application can check the layout for the controls its code expects.
using LayoutLoadedHook = void (*)(CUISDialog* dialog, const char* path);
// Null: no check.
void SetLayoutLoadedHook(LayoutLoadedHook hook);

class CUISDialog : public CUIDialog {
  DOKA_CLASS(CUISDialog, CUIDialog)
 public:
  // Empty rectangle, style visible (not yet shown), page 0; the layout gives the rectangle.
  explicit CUISDialog(CWindow* parent);

  // Configures the dialog from the loader's section and creates its children. types null: the
  // standard table.
  virtual Result CreateControls(UIControlLoader& loader, const UITypeEntry* types);
  // Builds the dialog from a layout file. Without section, the file name up to its first '.';
  // without parameter section, the section name followed by " Params". BADPARAMS without path;
  // NOTFOUND when the file cannot be opened; LAYOUTUNDECODABLE or LAYOUTNOSECTION
  // (uiLayoutDamage.h) when its compressed data cannot be decoded or it has no section of that
  // name; otherwise the loader's result. Objects the file lists without a section of their own
  // are left out: one log line names the file and them, and GetMissingObjectCount counts them.
  virtual Result Load(const char* path, const char* section = nullptr,
                      const char* paramsSection = nullptr, const UITypeEntry* types = nullptr);
  // Shows the children of the page (and those of no page), hides those of other pages, sets the
  // tab buttons' rows (0 for the page's tab, 1 for the others) and raises the page's tab.
  virtual void SelectPage(s32 page);

  // Selects page 1, shows the dialog and, in its own OS window, takes the title text as title.
  Result Show() override;
  s32 HitTestFrame(Point p) override;
  void OnKey(u32 code, u32 virtualKey, u32 character) override;
  MessageResult HandleMessage(CMessage* message) override;

  // item not 0 replaces the id's low 8 bits. The group's button with the id gets row 1, the
  // others row 0.
  void SetRadioGroup(s32 id, s32 item);
  // The low 8 bits of the first button of the id's group whose row is not 0; -1 when none.
  s32 GetRadioGroupSelection(s32 id);
  // The visual state of the child button with the id; -1 when there is none.
  s32 GetButtonState(s32 id);
  // Moves the focus to the next tab stop after the focus window, in creation order, wrapping.
  void NextTabStop();

  s32 GetPage() const { return m_Page; }
  // How many objects the file of the last Load listed without a section of their own.
  u32 GetMissingObjectCount() const { return m_MissingObjects; }
  // A dialog that stands for a control of another dialog (a combo box's drop-down): Tab moves
  // from it continue after that control.
  void SetTabOwner(CWindow* control) { m_TabOwner = control; }
  CWindow* GetTabOwner() const { return m_TabOwner; }

 protected:
  // The OS window's title from the title text, when the dialog runs in its own OS window.
  void TakeTitle();

  s32 m_Page = 0;
  CWindow* m_TabOwner = nullptr;
  u32 m_MissingObjects = 0;
};

// Hooks the game sets; each may be null.
// Runs a button's script (a script path or inline source) to completion; its result is unused.
using ButtonScriptFunc = void (*)(CUIKOBDialog* dialog, CUIButton* button, const char* script);
// A script constant; false when it does not exist.
using DialogConstFunc = bool (*)(const char* name, s32& out);
// Whether the loading screen is open (the menu animation waits for it).
using LoadingOpenFunc = bool (*)();
// Runs each time a screen of its own (a game dialog with a backdrop) has shown: what must not
// stand over such a screen (the console) goes.
using ScreenShownFunc = void (*)();
extern ButtonScriptFunc RunButtonScript;
extern DialogConstFunc LookupDialogConst;
extern LoadingOpenFunc IsLoadingScreenOpen;
extern ScreenShownFunc OnScreenShown;

class CUIKOBDialog : public CUISDialog {
  DOKA_CLASS(CUIKOBDialog, CUISDialog)
 public:
  // Defaults without the "BlinkButtonFrameTime" and "AnimateButtonFrameTime" constants.
  static constexpr u32 kBlinkFrameTime = 1000;
  static constexpr s32 kAnimateFrameTime = 20;

  explicit CUIKOBDialog(CWindow* parent);
  // Invalidates the dialog's area first.
  ~CUIKOBDialog() override;

  bool HitTest(Point p) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnMouse(u32 code, Point p) override;
  // A key down of the main window while shown: Return and Escape press the Enter and Esc buttons
  // (0: consumed). 1 for everything else.
  virtual s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event);

  // Starts (run set) or stops a blink of the button through its rows. duration 0 or negative
  // blinks until stopped, otherwise for that many ms.
  void AnimateButton(s32 id, bool run, s32 duration);
  // Whether a blink tick for the button is queued; endlessOnly counts only ticks without end.
  bool IsButtonAnimating(s32 id, bool endlessOnly);
  // Opens or closes the run of count buttons from firstId; tag travels with the messages.
  void StartMenuAnimation(bool opening, s32 firstId, s32 count, MessageParam tag);

  // Plays the button's "Sound"; nothing without one.
  static void PlayButtonSound(CUIButton* button);

  bool GetKeyboardClaim() const { return m_KeyboardClaim; }
  void SetKeyboardClaim(bool on) { m_KeyboardClaim = on; }
  bool GetRaiseOnClick() const { return m_Raise; }
  void SetRaiseOnClick(bool on) { m_Raise = on; }
  bool GetCatchAll() const { return m_CatchAll; }
  // A shown dialog that takes every click covers the game: the console's log is laid out again.
  void SetCatchAll(bool on);
  // A screen of its own paints its whole rectangle black under its controls, so that no part of
  // the window shows what was there before it, whatever the size of its pictures.
  bool GetBackdrop() const { return m_Backdrop; }
  void SetBackdrop(bool on) { m_Backdrop = on; }
  void OnPaint(CDC* dc, const Rect& clip) override;
  u32 GetAnimSerial() const { return m_AnimSerial; }

 protected:
  // Rows of the menu buttons for a step; the step, lowered to the last one when past it.
  u32 SetMenuRows(u32 step);
  // Presses the button with the id as Esc/Enter/right button do; false when it is missing or
  // disabled.
  bool PressKeyButton(s32 id);
  u32 Now() const;
  CMessageHeap* Queue() const;
  // Calls f(button, index in the run) for each animated button that exists.
  template <class F>
  void ForEachAnimated(F&& f);

  bool m_KeyboardClaim = false;
  bool m_Raise = true;
  bool m_CatchAll = false;
  bool m_Backdrop = false;
  s32 m_AnimFirst = 0;
  s32 m_AnimCount = 0;
  u32 m_AnimStart = 0;
  s32 m_AnimStepTime = 1;
  u32 m_AnimSerial = 0;
  bool m_Opening = false;

 private:
  // Set by the destructor, so a handler learns that a script deleted the dialog.
  bool* m_Deleted = nullptr;
};

}  // namespace DOKA
