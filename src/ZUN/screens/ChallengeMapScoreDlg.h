// The score dialog that ends a challenge: it counts the finished challenge's score up line by
// line, shows the realm's best online score and its local high scores, submits the score and
// returns to the main menu. The dialog is detached: it deletes itself when it closes.
#pragma once
#include <string>
#include <vector>

#include "DOKA/uiSDialog.h"
#include "KOB/crRefCount.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/modes/HighScore.h"
#include "ZUN/screens/BackgroundList.h"
#include "ZUN/screens/ChallengeMapDlg.h"

namespace DOKA {

class CBitmap;

class CChallengeMapScoreDlgNew : public CUIKOBDialog {
  DOKA_CLASS(CChallengeMapScoreDlgNew, CUIKOBDialog)
 public:
  using ChallengePtr = KOB::RCPtr<ZUN::ChallengeMode::ChallengeZV>;

  static constexpr const char* kLayout = "data/doka/ChallengeMapScoreNew.ini";
  static constexpr const char* kBackgroundFolder = "ui/doka/assets/MainMenu/background";
  static constexpr const char* kSoundCycle = "Sounds/UI/UI_DigitCycleSound.wav";
  static constexpr const char* kSoundMax = "Sounds/UI/UI_DigitMaxReached.wav";

  // Messages the dialog posts to itself.
  static constexpr u32 kMsgTick = 0x198C95BA;
  static constexpr u32 kMsgNextStep = 0x198C95BB;
  static constexpr u32 kMsgSubmitPoll = 0x198C95BD;
  static constexpr u32 kTickMs = 50;
  static constexpr u32 kLastLinesMs = 1000;
  static constexpr u32 kSubmitPollMs = 500;

  // Controls.
  static constexpr s32 kClose = 4097;
  static constexpr s32 kBackground = 4098;
  static constexpr s32 kRealmName = 8192;
  static constexpr s32 kDescription = 8193;
  static constexpr s32 kGoal = 8194;
  static constexpr s32 kFirstProperty = 8195;  // text, check button; four pairs
  static constexpr s32 kSubmitMessage = 8647;
  static constexpr s32 kOnlineValue = 8688;    // value, name, rank title, rank icon
  static constexpr s32 kLocalValue = 8704;     // + 16 k for k = 0 to 4
  static constexpr s32 kLineValue = 12288;     // + 16 s; the label is one above
  static constexpr s32 kTimeValue = 12448;
  static constexpr s32 kTimeBonusValue = 12464;
  static constexpr s32 kTotal = 12480;
  static constexpr s32 kLocalRows = 5;
  static constexpr s32 kScoreLines = 10;
  static constexpr s32 kLastStep = 12;

  // Records the challenge once (local high score, new seed for the realm), then shows the dialog
  // on parent. A dialog that does not show is deleted, and the game goes back to the main menu
  // as the close button would. Null without a challenge or parent, or when Show failed.
  static CChallengeMapScoreDlgNew* Open(CWindow* parent, const ChallengePtr& challenge);
  // Adds the challenge to its realm's local high scores and renews the current profile's seed for
  // the realm, once per challenge: false when it had been recorded before.
  static bool Record(const ChallengePtr& challenge);

  ~CChallengeMapScoreDlgNew() override;

  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  void ShowOnlineBest(const ZUN::HighScore::OnlineEntry& entry);

  s32 GetStep() const { return m_Step; }
  bool IsReady() const { return m_Ready; }

 private:
  CChallengeMapScoreDlgNew(CWindow* parent, const ChallengePtr& challenge);

  Result PlaceBackground();
  Result FillProperty(s32 textId, const KOB::Atom* property, bool chosen, bool bonus);
  void FillLocalScores();
  void Submit();
  void OnSubmitPoll();
  void NextStep();
  void Tick();
  void CloseToMainMenu();
  void SetText(s32 id, const std::string& text);
  void SetNumber(s32 id, KOB::s64 value);
  // Loads a picture into a frame control and shows it; false when it does not load.
  bool SetPicture(s32 id, const std::string& name) { return m_Pictures.Set(this, id, name); }
  void PlaySound(const char* file);

  ZUN::BackgroundList m_Backgrounds;
  ChallengePtr m_Challenge;
  // The count-up, in 64 bits so no sum of large lines wraps.
  s32 m_Step = 0;
  KOB::s64 m_Target = 0;
  KOB::s64 m_Current = 0;
  KOB::s64 m_Increment = 0;
  KOB::s64 m_Sum = 0;
  KOB::s64 m_RunningSum = 0;
  KOB::s32 m_BestOnline = 0;
  bool m_Ready = false;
  DialogPictures m_Pictures;  // loaded by the dialog, released with it
};

}  // namespace DOKA

namespace ZUN {
// Leaves a finished game for the front end: closes the consoles, hides the in-game interface and
// opens the main menu.
void ReturnToMainMenu();
}  // namespace ZUN
