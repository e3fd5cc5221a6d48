// The main menu: the front end's central screen over the main-menu world. It continues the newest
// save of each kind, starts the worlds of the ways to play, and quits the program. At most one
// menu exists.
#pragma once
#include <string>
#include <vector>

#include "DOKA/uiSDialog.h"
#include "ZUN/screens/BackgroundList.h"

namespace DOKA {

class CBitmap;
class CConfirmDlg;
class CCreditsDlg;
class COptionsDlg;
class CResolutionConfirmDlg;

class CMainMenuDlg : public CUIKOBDialog {
  DOKA_CLASS(CMainMenuDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/mainmenu_zv.ini";
  static constexpr const char* kBackgroundFolder = "ui/doka/assets/mainmenu/background";
  // The update-notice poll, re-posted every kUpdatePollMs.
  static constexpr u32 kMsgUpdatePoll = 0x1934f937;
  static constexpr u32 kUpdatePollMs = 3000;
  // Looks again, once the messages in hand are delivered, whether a dialog covers the menu.
  static constexpr u32 kMsgCoverCheck = 0x1934f938;

  // Controls.
  static constexpr s32 kBackground = 4097;     // dark frame holding the background picture
  static constexpr s32 kContinueCampaign = 4110;
  static constexpr s32 kStartCampaign = 4111;
  static constexpr s32 kFreeBuild = 4112;      // free-build map choice
  static constexpr s32 kLoadFreeBuild = 4113;
  static constexpr s32 kGallery = 4114;
  static constexpr s32 kUpdateNotice = 4115;
  static constexpr s32 kOptions = 4116;
  static constexpr s32 kCredits = 4117;
  static constexpr s32 kQuit = 4118;
  static constexpr s32 kLoadCampaign = 4119;
  static constexpr s32 kLoadChallenge = 4120;
  static constexpr s32 kGallery2 = 4121;
  static constexpr s32 kTutorial = 4122;
  static constexpr s32 kCollection = 4123;
  static constexpr s32 kCampaignScreen = 4124;
  static constexpr s32 kLogoText = 4125;
  static constexpr s32 kLogoImage = 4126;
  static constexpr s32 kVersion = 4144;
  static constexpr s32 kVersion2 = 4145;
  static constexpr s32 kChallenges = 4160;
  static constexpr s32 kBack = 4228;
  static constexpr s32 kChallengeMap = 4224;
  static constexpr s32 kContinueChallenge = 4225;
  static constexpr s32 kPlayerName = 4353;
  static constexpr s32 kPlayerChoice = 4354;
  static constexpr s32 kContinueFreeBuild = 4377;
  static constexpr s32 kContinueTutorial = 4378;
  static constexpr s32 kMessageAnchor = 8738;

  // The worlds the menu starts.
  static constexpr const char* kCampaignWorld = "Missions/Campaign";
  static constexpr const char* kTutorialWorld = "Missions/Tutorial/";
  static constexpr const char* kCollectionWorld = "Missions/Collection";
  static constexpr const char* kCampaignScreenWorld = "Missions/CampaignMap";
  // The question before a start replaces an autosave that holds won missions.
  static constexpr const char* kReplaceWinsLayout = "data/doka/ConfirmReplaceWins.ini";
  // Its question as the tutorial asks it; the layout words it for a campaign.
  static constexpr const char* kReplaceWinsTutorialText =
      "[[9995][The tutorial you have played holds missions you have won. Starting it anew "
      "replaces its autosave, and Continue tutorial then goes on from the new start. Start "
      "anew?][]]";
  // Words the shown question for the start of world.
  static void WordReplaceWins(CConfirmDlg* question, const std::string& world);

  // The two pages of the menu (each list ends with 0).
  static const s32 kPageA[];
  static const s32 kPageB[];

  // Opens the menu on the desktop unless it exists or there is no desktop; a ready menu goes to
  // the bottom of the desktop's children, one that is not ready is deleted.
  static void Open();
  static bool IsOpen();
  // The open menu, or null.
  static CMainMenuDlg* Get();
  // Closes the open menu with result 0.
  static void CloseMenu();
  static void SetVisible(bool visible);
  // The button update of the open menu.
  static void UpdateButtons();
  static void UpdatePlayerName();
  // A message box over the open menu (title, text, layout or null); nothing without a menu.
  static void ShowMessage(const char* title, const char* text, const char* layout);
  // Closes what the menu opened over itself as another desktop child and shows the menu again.
  static void CloseSubDialog();
  // The credits on the desktop while the menu hides; nothing when they are open.
  static void OpenCredits();
  // The next menu that opens opens the credits at once (after the campaign's last mission);
  // TakeCreditsRequest takes the request instead (true once after RequestCredits).
  static void RequestCredits();
  static bool TakeCreditsRequest();
  static CCreditsDlg* GetCredits();
  // Puts the menu's background picture into another dialog's frame, sized to the picture and
  // centred on the frame's parent; false when the menu is not open.
  static bool SetBackgroundOf(CWindow* frame);
  // The options opened over the open menu: deleted; committed without a change of video mode.
  static void CloseOptions();
  static void ApplyOptions();
  // The confirmation of a new video mode over the open menu.
  static void OpenResolutionConfirm();
  static void CloseResolutionConfirm();

  ~CMainMenuDlg() override;

  Result Show() override;
  // The whole rectangle, then the background for the new size.
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  MessageResult HandleMessage(CMessage* message) override;
  // Offers the key to its own game dialogs, topmost first; the menu itself uses every key.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  bool IsReady() const { return m_Ready; }
  // True while a dialog that takes every click stands over the menu and its buttons are hidden.
  bool IsCovered() const { return m_Covered; }
  const std::string& GetBackgroundName() const { return m_BackgroundName; }
  const std::string& GetTutorialSave() const { return m_TutorialSave; }
  const std::string& GetCampaignSave() const { return m_CampaignSave; }
  const std::string& GetChallengeSave() const { return m_ChallengeSave; }
  const std::string& GetFreeBuildSave() const { return m_FreeBuildSave; }
  COptionsDlg* GetOptions() const { return m_Options; }
  // The question open over the menu before a start replaces won missions; null when none is.
  CConfirmDlg* GetReplaceQuestion() const { return m_ReplaceQuestion; }
  CResolutionConfirmDlg* GetResolutionConfirm() const { return m_ResolutionConfirm; }

 private:
  explicit CMainMenuDlg(CWindow* parent);

  void UpdateOwnButtons();
  void UpdateOwnPlayerName();
  void PickBackground();
  void PlaceLogo(bool choose);
  // Enables the button exactly when on is true and its screen exists.
  void Enable(s32 id, bool on);
  void ShowList(const s32* ids, bool show);
  // Requests the load of a continue button's save when the file exists; true when it did.
  bool Continue(const std::string& path);
  // Starts the world and closes the menu; when that would replace an autosave holding won
  // missions, asks first (yes starts, no leaves the menu as it was).
  void StartWorld(const char* world);
  void ReleaseBackground();
  void OpenOptions();
  // While a dialog over the menu takes every click, the menu's buttons, which could not be
  // pressed, are not shown; they come back as they were when no such dialog is left.
  void UpdateCover();
  void PostCoverCheck();

  std::string m_TutorialSave, m_CampaignSave, m_ChallengeSave, m_FreeBuildSave;
  ZUN::BackgroundList m_Backgrounds;
  std::string m_BackgroundName;
  CBitmap* m_BackgroundPicture = nullptr;
  COptionsDlg* m_Options = nullptr;
  CResolutionConfirmDlg* m_ResolutionConfirm = nullptr;
  CConfirmDlg* m_ReplaceQuestion = nullptr;
  std::string m_AskedWorld;  // the world the open question would start
  bool m_Ready = false;
  bool m_Covered = false;
  std::vector<s32> m_CoveredButtons;  // the buttons the cover hid
};

}  // namespace DOKA

namespace ZUN {
// The script function "void MainMenuOpen()": opens the main menu unless it is open.
void RegisterMainMenuNatives();
}  // namespace ZUN
