// The Rome approval window: the four parts of Rome's approval of the player as the approval
// script computed them, their total, the rank title the total earns and a level bar. The in-game
// interface owns it and its approval parts.
#pragma once
#include <vector>

#include "DOKA/uiSDialog.h"

namespace DOKA {

class CRomeApprovalDlg : public CUIKOBDialog {
  DOKA_CLASS(CRomeApprovalDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/romeapproval.ini";
  static constexpr const char* kNumberFormat = "[[6][%d1][]]";
  enum : s32 {
    kClose = 4097,
    kFirstPart = 8192,
    kTotal = 8196,
    kRank = 8197,
    kLevelBar = 12288,
  };

  // parts: the interface's approval parts (not owned; may be null).
  CRomeApprovalDlg(CWindow* parent, const std::vector<s32>* parts);

  Result Show() override;
  // The close button closes the window through the interface.
  MessageResult HandleMessage(CMessage* message) override;
  // Refills the texts and the level bar from the parts.
  void Update();

  bool IsReady() const { return m_Ready; }

  // The sum of the parts (all of them, or the first count), limited to 0 .. 100.
  static s32 Approval(const std::vector<s32>* parts, s32 count = -1);
  // The rank title, untranslated, that an approval earns.
  static const char* RankTitle(s32 approval);
  // The level an approval reaches on a scale of levels steps: trunc(approval * levels / 101.0).
  static s32 Level(s32 approval, s32 levels);

  // Whether a game session exists (the meter runs only then); tests put their own answer, null
  // puts the game's back.
  static bool HasSession();
  static void SetSessionTest(bool (*test)());

 private:
  const std::vector<s32>* m_Parts;
  bool m_Ready = false;
};

}  // namespace DOKA
