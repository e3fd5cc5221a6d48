// The credits: the text of "CurrentLanguage/credits.txt" rolls from the bottom of its window to
// the top over the main menu's background picture and starts again once it has gone. A left click
// pauses and resumes; a right or middle click or Escape ends the credits. The main menu opens
// them on the desktop and hides itself until they close.
#pragma once
#include <functional>

#include "DOKA/uiSDialog.h"

namespace DOKA {

class CUITextW;

// The viewport of the roll: the text is drawn only inside it. A left button down on it or on the
// text goes to the parent as a child's left button down; other mouse input is dropped.
class CKQUICreditTextHolderWindow : public CWindow {
  DOKA_CLASS(CKQUICreditTextHolderWindow, CWindow)
 public:
  CKQUICreditTextHolderWindow(CWindow* parent, const Rect& rect);
  void OnMouse(u32 code, Point p) override;
};

class CCreditsDlg : public CUIKOBDialog {
  DOKA_CLASS(CCreditsDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/Credits.ini";
  static constexpr const char* kText = "CurrentLanguage/credits.txt";
  static constexpr const char* kSpeedConstant = "CreditsScrollSpeed";
  static constexpr s32 kDefaultSpeed = 100;  // pixels per second
  // The roll's tick, every millisecond; parameter 1 not 0 starts the roll from the bottom.
  static constexpr u32 kMsgTick = 0x8010001;
  enum : s32 { kIdBackground = 4097, kIdText = 4099 };

  // The clock of the roll in milliseconds; an empty function restores the interface clock.
  static void SetClock(std::function<u32()> clock);

  // Loads and shows the layout; then the background is the main menu's, the dialog holds the
  // desktop's mouse capture and is ready.
  explicit CCreditsDlg(CWindow* parent);
  ~CCreditsDlg() override;

  // The parent's rectangle, the text built and placed below the viewport, the tick started.
  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnMouse(u32 code, Point p) override;
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  // The holder over the text control's rectangle with the text control inside, the text of the
  // file, the control as high as its text just below the viewport. An error text when the layout
  // has no text control or the file cannot be read.
  Result BuildText();
  // The text's top edge elapsed x speed / 1000 pixels above the viewport's bottom edge.
  void PlaceText(s32 elapsed);

  bool IsReady() const { return m_Ready; }
  bool IsPaused() const { return m_Paused; }
  s32 GetSpeed() const { return m_Speed; }
  CUITextW* GetTextControl() const { return m_Text; }
  CKQUICreditTextHolderWindow* GetHolder() const { return m_Holder; }

 private:
  u32 Clock() const;

  bool m_Ready = false;
  u32 m_Start = 0;
  s32 m_Total = 0;
  s32 m_Speed = 1;
  bool m_Paused = false;
  CUITextW* m_Text = nullptr;
  CKQUICreditTextHolderWindow* m_Holder = nullptr;
};

}  // namespace DOKA
