// The quest window of a campaign mission (the realm's name, the mission's long description, the
// active bonuses and the button that restarts or resigns the mission) and the confirmation asked
// before the mission starts anew. Both belong to the in-game interface, which creates and deletes
// them. Main thread only.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

// The quest window as its owner sees it.
class MissionDescrDlg : public CUIKOBDialog {
  DOKA_CLASS(MissionDescrDlg, CUIKOBDialog)
 public:
  explicit MissionDescrDlg(CWindow* parent) : CUIKOBDialog(parent) {}
  Result Show() override = 0;
  // Fills the window again from the game state, the campaign and the bonuses.
  virtual void Refresh() = 0;
};

class CMissionDescrDlg : public MissionDescrDlg {
  DOKA_CLASS(CMissionDescrDlg, MissionDescrDlg)
 public:
  enum : s32 {
    kIdTitle = 4096,
    kIdText = 4097,
    kIdClose = 4098,
    kIdRestart = 4099,
    kIdRestartLabel = 4100,
  };
  static constexpr const char* kLayout = "data/doka/MissionDescr.ini";
  static constexpr const char* kResignText = "[[97][Resign and choose new mission][]]";
  static constexpr const char* kRestartText = "[[98][Restart mission][]]";
  static constexpr const char* kBonusesText = "[[3][Current Bonuses:][]]";

  // Constructs the window and loads its layout; the caller shows and places it.
  static CMissionDescrDlg* Create(CWindow* parent);

  explicit CMissionDescrDlg(CWindow* parent);
  // Shrinks around a short text, evenly from top and bottom.
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  MessageResult HandleMessage(CMessage* message) override;
  Result Show() override;
  void Refresh() override;

  Result GetLoadResult() const { return m_LoadResult; }

 private:
  Result m_LoadResult = nullptr;
};

// Asks before the current mission starts anew.
class CMissionSwitchConfirm : public CUIKOBDialog {
  DOKA_CLASS(CMissionSwitchConfirm, CUIKOBDialog)
 public:
  enum : s32 { kIdYes = 4098, kIdNo = 4099 };
  static constexpr const char* kLayout = "Data/doka/ConfirmMissionChange.ini";

  // Loads and shows the confirmation; null when its layout does not load or show.
  static CMissionSwitchConfirm* Create(CWindow* parent);

  explicit CMissionSwitchConfirm(CWindow* parent) : CUIKOBDialog(parent) {}
  MessageResult HandleMessage(CMessage* message) override;
};

}  // namespace DOKA
