// The message dialogs: the script message box through which data scripts report a won or lost
// mission, the end of the campaign or any other message and wait for the player's answer, and
// the self-deleting OK box of the front end. The script message box lives inside the in-game
// interface, which owns at most one; the script functions reach it through the interface's
// forwarders. Main thread only.
#pragma once
#include <string>

#include "DOKA/uiSDialog.h"
#include "ZUN/screens/InGameInterfaceDlg.h"

namespace DOKA {

// The script message box as its owner sees it.
class MessageDlg : public CUIKOBDialog {
  DOKA_CLASS(MessageDlg, CUIKOBDialog)
 public:
  explicit MessageDlg(CWindow* parent) : CUIKOBDialog(parent) {}
  Result Show() override = 0;
  // The request the box shows, kind first.
  virtual const ZUN::MessageBoxRequest& GetRequest() const = 0;
  // Sizes the box to its message and places it at the top of the area, centred across it.
  virtual void FitTo(Point leftTop, Point rightBottom) = 0;
};

class CMessageDlg : public MessageDlg {
  DOKA_CLASS(CMessageDlg, MessageDlg)
 public:
  // The kinds of message box.
  enum Kind : s32 {
    kOk = 1,
    kMissionWon = 2,
    kMissionLost = 3,
    kMissionWon2 = 4,
    kMissionLost2 = 5,
    kCampaignEnd = 6,
  };
  // The answers the box writes for the script.
  enum Answer : s32 { kResClosed = 1, kResError = 2, kResYes = 3, kResNo = 4, kResOk = 5 };
  // Controls.
  enum : s32 {
    kIdTitle = 5376,
    kIdMessage = 5377,
    kIdOk = 4096,
    kIdYes = 4097,
    kIdNo = 4098,
    kIdClose = 4099,
  };
  // Messages the box posts to itself.
  static constexpr u32 kMsgCampaignEndSound = 0x197a7b46;
  static constexpr u32 kMsgReleaseButton = 0x197a7b47;
  static constexpr u32 kMsgClose = 0xdf117132;
  static constexpr u32 kCampaignEndSoundDelay = 101;
  // The player can leave the campaign-end box only after this long.
  static constexpr u32 kCampaignEndLock = 5000;
  // A won mission's box stays this long after its button answered.
  static constexpr u32 kWonCloseDelay = 1000;
  static constexpr u32 kSoundFadeMs = 100;
  static constexpr const char* kCampaignEndSound = "EndCampaign";
  static constexpr const char* kMainMenuWorld = "Missions/MainMenu";

  // The layout of a kind; null for a kind outside 1 to 6.
  static const char* LayoutOf(s32 kind);

  // Allocates and constructs a box for the request on the parent; the caller shows and places it.
  static CMessageDlg* Create(CWindow* parent, const ZUN::MessageBoxRequest& request);

  CMessageDlg(CWindow* parent, const ZUN::MessageBoxRequest& request);
  // Resumes the game it paused, and answers "closed" when nothing was answered yet.
  ~CMessageDlg() override;

  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  const ZUN::MessageBoxRequest& GetRequest() const override { return m_Request; }
  void FitTo(Point leftTop, Point rightBottom) override;

  // Writes the answer through the request's result location: nothing for a null handle; a handle
  // whose block is gone is cleared.
  void SetResult(s32 code);
  // The answer written last (0 before any).
  s32 GetResult() const { return m_Answer; }
  // Whether the layout of the kind loaded.
  bool IsLoaded() const { return m_Loaded; }
  bool PausedTheGame() const { return m_GameWasRunning; }
  s32 GetSoundChannel() const { return m_SoundChannel; }

 private:
  // The game session is paused; whether it was running is remembered.
  void PauseGame();
  // Silences the game, locks the camera and keeps the button disabled for a while.
  void PrepareCampaignEnd();
  // Button 4096 of the campaign-end box: the music again, then the next campaign or the main menu
  // with the credits.
  void LeaveCampaign();

  ZUN::MessageBoxRequest m_Request;
  bool m_GameWasRunning = false;
  bool m_Loaded = false;
  s32 m_SoundChannel = -1;
  s32 m_Answer = 0;
};

// A notice with a title, a text and one button, deleting itself when the button closes it.
class COKMsgBoxDlg : public CUIKOBDialog {
  DOKA_CLASS(COKMsgBoxDlg, CUIKOBDialog)
 public:
  enum : s32 { kIdTitle = 4097, kIdText = 4098, kIdOk = 4113 };
  static constexpr const char* kLayout = "data/doka/OkMsgBox.ini";

  // title and text may be null; centreOn: the id of a parent control to centre on (0: none; a
  // parent without that control: the parent's whole area); layout null: kLayout.
  COKMsgBoxDlg(CWindow* parent, const char* title, const char* text, s32 centreOn,
               const char* layout);
  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  bool IsReady() const { return m_Ready; }

 private:
  void FillTexts();
  void Centre();

  std::string m_Title;
  std::string m_Text;
  s32 m_CentreOn = 0;
  bool m_Ready = false;
};

}  // namespace DOKA

namespace ZUN {
// The message functions of scripts ("MessageBoxOk" ...) with the constants "resClosed" ...
// "resOk".
void RegisterMessageBoxNatives();
}  // namespace ZUN
