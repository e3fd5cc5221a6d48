// The full-screen loading screen over the start of the game: one button whose image rows turn
// as an animation and one tip from "Data/tips.xml". At most one exists; opening another replaces
// it. Main thread only.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CLoadingDlg : public CUIKOBDialog {
  DOKA_CLASS(CLoadingDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/Loading.ini";
  static constexpr const char* kTips = "Data/tips.xml";
  static constexpr s32 kIdTip = 4097;
  static constexpr s32 kIdAnimation = 4098;
  // The animation tick the screen posts to itself.
  static constexpr u32 kMsgTick = 0x1674ed81;
  static constexpr u32 kTickMs = 100;

  // Deletes the open loading screen, then makes a new one on the game's main layer window over
  // the whole screen (nothing without that window). Without its layout it stays hidden.
  static void Open();
  // Deletes the open loading screen, if any.
  static void Close();
  static bool IsOpen();
  // The open loading screen, or null.
  static CLoadingDlg* Get();

  ~CLoadingDlg() override;

  // After the layout's Show: the tip (when [Misc] "ShowTips" of the options file allows one),
  // then the animation starts.
  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;

 private:
  explicit CLoadingDlg(CWindow* parent);
  void ShowTip();
  void Advance();
};

}  // namespace DOKA
