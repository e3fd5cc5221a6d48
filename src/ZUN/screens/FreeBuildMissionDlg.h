// The goals window of the running game: in a challenge the realm's name, the challenge's
// description, the goal with its points and progress, and the chosen bonuses and restrictions;
// in free building the title and message the map's scripts set. The in-game interface owns it.
#pragma once
#include <string>

#include "DOKA/uiSDialog.h"

namespace DOKA {

// The abstract step between the game dialog and the goals window.
class FreeBuildMissionDlg : public CUIKOBDialog {
 public:
  explicit FreeBuildMissionDlg(CWindow* parent) : CUIKOBDialog(parent) {}
};

class CFreeBuildMissionDlg : public FreeBuildMissionDlg {
 public:
  static constexpr const char* kChallengeLayout = "data/doka/ChallengeMission.ini";
  static constexpr const char* kFreeBuildLayout = "data/doka/FreeBuildMission.ini";
  static constexpr const char* kProgressScript = "data/Scripts/Functions/Challenge/ReadGoalProgress.vqs";
  static constexpr u32 kMsgRepaint = 0x12FEDE;
  static constexpr u32 kRepaintMs = 10000;
  enum : s32 {
    kClose = 4096,
    kTitle = 5376,
    kDescription = 5377,
    kGoal = 5378,
    kProgress = 5379,
    kBonus1 = 5392,
    kBonus2 = 5393,
    kRestriction1 = 5394,
    kRestriction2 = 5395,
  };

  // The window over the parent (the in-game interface); the caller shows and places it.
  static CFreeBuildMissionDlg* Create(CWindow* parent);
  // Loads the challenge layout while a challenge is played, else the free-build one.
  explicit CFreeBuildMissionDlg(CWindow* parent);

  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  // The challenge's texts, and the window's bottom edge moved up by the description's spare room.
  void Fill();
  // The result of the progress script; empty without it.
  static std::string ReadGoalProgress();
  Result GetLoadResult() const { return m_LoadResult; }

 private:
  void SetText(s32 id, const std::string& text);
  Result m_LoadResult = nullptr;
};

}  // namespace DOKA
