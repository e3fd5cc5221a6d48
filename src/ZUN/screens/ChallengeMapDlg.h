// The way into challenge mode: the challenge map with one town button per challenge realm, the
// rollover with a realm's best local and online score, and the details dialog that shows the
// realm's current challenge, counts its best scores up and starts it. Map and details are
// detached dialogs: each deletes itself when it closes.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DOKA/uiSDialog.h"
#include "KOB/crRefCount.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/screens/BackgroundList.h"

namespace DOKA {

class CBitmap;
class CUIButton;
class CUIControl;

// The pictures a dialog loads for its frame controls, released with it.
class DialogPictures {
 public:
  ~DialogPictures() { ReleaseAll(nullptr); }
  // Loads the picture, puts it into the frame control id of dialog (releasing the one it put
  // there before) and shows the control; false, the control unchanged, when it does not load.
  bool Set(CUIDialog* dialog, s32 id, const std::string& name);
  // Whether the control shows the picture this object put there last.
  bool Holds(CUIDialog* dialog, s32 id) const;
  void ReleaseAll(CUIDialog* dialog);

 private:
  std::vector<std::pair<s32, CBitmap*>> m_Pictures;
};

class CHighscoreRolloverDlg : public CUIKOBDialog {
  DOKA_CLASS(CHighscoreRolloverDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/HighscoreRollover.ini";

  explicit CHighscoreRolloverDlg(CWindow* parent) : CUIKOBDialog(parent) {}
  ~CHighscoreRolloverDlg() override { m_Pictures.ReleaseAll(this); }

  // Loads the layout, runs the base Show and hides itself.
  Result Show() override;
  // The realm's best local and best online score.
  void Fill(s32 realmId);

 private:
  DialogPictures m_Pictures;
};

class CChallengeMapDlgNew : public CUIKOBDialog {
  DOKA_CLASS(CChallengeMapDlgNew, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/ChallengeMapNew.ini";
  static constexpr const char* kBackgroundFolder = "ui/doka/assets/MainMenu/background";
  static constexpr const char* kTownIcons = "ui/doka/assets/Challenge/TownIcons/";
  static constexpr s32 kClose = 4097;
  static constexpr s32 kBackground = 4098;
  static constexpr s32 kWebPage = 4099;
  static constexpr s32 kMapArea = 4100;
  static constexpr s32 kFirstTown = 8192;

  // Opens the map on parent (the main menu); null, nothing kept, when it does not show.
  static CChallengeMapDlgNew* Open(CWindow* parent);
  // The id of the highlighted town button, 0 for none.
  static s32 GetHighlighted();

  ~CChallengeMapDlgNew() override;

  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnMouse(u32 code, Point p) override;
  // The details over the map take their keys first, so that Escape there steps back to the map
  // alone and Return starts; what they leave goes to the map's own buttons.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  CHighscoreRolloverDlg* GetRollover() const { return m_Rollover; }
  bool IsReady() const { return m_Ready; }

 private:
  explicit CChallengeMapDlgNew(CWindow* parent);
  Result MakeTownButtons();
  void DeleteTownButtons();
  void ScalePicture();
  CUIButton* TownButtonAt(Point p);
  void Highlight(CUIButton* button);

  ZUN::BackgroundList m_Backgrounds;
  CHighscoreRolloverDlg* m_Rollover = nullptr;
  DialogPictures m_Pictures;
  std::vector<CBitmap*> m_TownPictures;
  // The map's picture as laid out: the map area (the dialog without one) and the controls laid
  // inside it, which are drawn as parts of the picture.
  Rect m_LaidPicture;
  std::vector<std::pair<CUIControl*, Rect>> m_LaidParts;
  bool m_Ready = false;
};

class CChallengeDetailsDlg : public CUIKOBDialog {
  DOKA_CLASS(CChallengeDetailsDlg, CUIKOBDialog)
 public:
  using ChallengePtr = KOB::RCPtr<ZUN::ChallengeMode::ChallengeZV>;

  static constexpr const char* kLayout = "data/doka/ChallengeDetails.ini";
  static constexpr u32 kMsgAnimate = 0x198C95BA;
  static constexpr s32 kCountUpMs = 1500;
  static constexpr s32 kClose = 4097;
  static constexpr s32 kStart = 4098;
  static constexpr s32 kRealmName = 8192;
  static constexpr s32 kDescription = 8193;
  static constexpr s32 kGoal = 8194;
  static constexpr s32 kFirstProperty = 8195;  // rich text, check button; four pairs
  static constexpr s32 kRowValue = 8688;       // + 16 k: value, name, rank title, rank icon
  static constexpr s32 kRows = 7;              // row 0 the online best, 1 to 6 the local ones

  // Opens the details of a realm over the map; null, nothing kept, when they do not show.
  static CChallengeDetailsDlg* Open(CChallengeMapDlgNew* map, CUIButton* town, s32 realmId);
  // The clock of the count-up in milliseconds (tests); null restores the interface's clock.
  static void SetClock(std::function<u32()> clock);

  ~CChallengeDetailsDlg() override;

  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  // One step of the count-up.
  void Animate();

  const ChallengePtr& GetChallenge() const { return m_Challenge; }
  bool IsReady() const { return m_Ready; }

 private:
  CChallengeDetailsDlg(CChallengeMapDlgNew* map, CUIButton* town, s32 realmId);
  void Start();
  void SetRank(s32 row, KOB::s32 score);

  s32 m_RealmId;
  CChallengeMapDlgNew* m_Map;
  CUIButton* m_Town;
  ChallengePtr m_Challenge;
  KOB::s32 m_BestOnline = 0;
  int m_Sound = -1;
  KOB::s64 m_Target[kRows] = {};
  KOB::s64 m_Shown[kRows] = {};
  u32 m_StartTime = 0;
  KOB::s64 m_Largest = 0;
  KOB::s64 m_Added = 0;
  DialogPictures m_Pictures;
  bool m_Ready = false;
};

}  // namespace DOKA
