// The campaign screen: the active campaign map as a picture with a town icon on every realm of
// the map that has, or once had, an available mission. Clicking an available town shows its
// mission with the active bonuses; the start button hands the mission to the game state, which
// shows its intro. While open it keeps a running game paused (the pause key does nothing then).
// The close button (Escape and a right click press it) leaves it: back to the game under it, or to
// the main menu when it was opened over the first step of a world the main menu starts for the
// map (the mission collection, the campaign map).
#pragma once
#include <string>
#include <vector>

#include "DOKA/uiSDialog.h"
#include "ZUN/modes/Campaign.h"

namespace ZUN {
struct RealmEntry;
}

namespace DOKA {

class CBitmap;
class CUIButton;

// What the campaign screen adds to a game dialog.
class CampaignDlg : public CUIKOBDialog {
  DOKA_CLASS(CampaignDlg, CUIKOBDialog)
 public:
  using CUIKOBDialog::CUIKOBDialog;
  Result Show() override = 0;
  // Rebuilds the screen from the active map.
  virtual void Refresh() = 0;
};

class CCampaignDlg final : public CampaignDlg {
  DOKA_CLASS(CCampaignDlg, CampaignDlg)
 public:
  static constexpr const char* kLayout = "data/doka/Campaign.ini";
  static constexpr const char* kDefaultTown = "ui/doka/assets/GMSIconTown.tga";
  static constexpr s32 kIdMap = 4096;
  static constexpr s32 kIdTownTitle = 4097;
  static constexpr s32 kIdInfo = 4098;
  static constexpr s32 kIdStart = 4099;
  static constexpr s32 kIdIdle = 4100;   // handled with no action
  static constexpr s32 kIdClose = 4101;  // the layout's Esc button
  static constexpr s32 kIdPanel = 4102;  // the side panel the towns keep clear of
  static constexpr s32 kIdMapTitle = 4256;
  static constexpr s32 kIdFirstIcon = 8192;
  static constexpr const char* kChooseTown =
      "[[1][<color 200 200 0>Please, select your next assignment by clicking on one of the "
      "cities<color 255 255 255>\n\n][]]";
  static constexpr const char* kNoMissions =
      "[[2][<color 200 200 0>There are no active missions<color 255 255 255>\n\n][]]";
  static constexpr const char* kBonusesTitle = "[[3][Current Bonuses:][]]";

  // Town states; kNoIcon only while Refresh sorts the realms.
  enum TownStatus : s32 { kVisited = 0, kAvailable = 1, kNoIcon = 2 };
  // Rows of an icon's three-row picture.
  enum IconRow : s32 { kRowSelected = 0, kRowAvailable = 1, kRowVisited = 2 };

  // The screen on parent, constructed (no global pointer); the caller shows and refreshes it.
  static CCampaignDlg* Open(CWindow* parent);
  // The one screen over the running game (the script native "CampaignShowMap"): opened on the
  // desktop, shown and refreshed; a second call refreshes the open one. A screen whose layout
  // does not load is deleted at once. Closed by its close button, when a mission's intro starts
  // and when the game ends.
  static CCampaignDlg* OpenOverGame();
  static void CloseOverGame();
  static CCampaignDlg* GetOverGame();

  ~CCampaignDlg() override;

  Result Show() override { return CUISDialog::Show(); }
  void Refresh() override;
  MessageResult HandleMessage(CMessage* message) override;

  Result GetLoadResult() const { return m_LoadResult; }
  s32 GetIconCount() const { return s32(m_Icons.size()); }
  CUIButton* GetIcon(s32 index) const { return m_Icons[size_t(index)]; }
  const ZUN::RealmEntry* GetIconRealm(s32 index) const { return m_IconRealms[size_t(index)]; }
  const ZUN::Mission* GetIconMission(s32 index) const { return m_IconMissions[size_t(index)]; }
  s32 GetIconStatus(s32 index) const { return m_IconStatus[size_t(index)]; }
  s32 GetSelected() const { return m_Selected; }
  const std::string& GetMapPath() const { return m_MapPath; }
  bool HasPausedGame() const { return m_PausedGame; }
  // Whether a screen with its layout loaded is open: it holds the game paused until it goes.
  static bool HoldsGame();
  // Whether leaving the screen leads to the main menu rather than back to the game: it was opened
  // over the first mission of the main menu's mission collection or campaign map world, the
  // step that only leads to the map. Any other game is left as it was.
  bool LeadsToMainMenu() const { return m_FromMenuWorld; }
  // Whether the running game is that step.
  static bool IsMenuWorldsFirstStep();

 private:
  explicit CCampaignDlg(CWindow* parent);

  void ClearIcons();
  void SelectIcon(s32 index);
  void OnIconClicked(s32 index);
  void ShowMissionInfo(s32 index);
  void LoadMapImage(const std::string& path);
  // Places the map picture and its town icons (made at the screen's corner) for the screen.
  void PlaceMap();
  bool IsIcon(s32 index) const { return index >= 0 && index < GetIconCount(); }
  void SetText(s32 id, const std::string& text);
  void EnableStart(bool enable);
  // The close button: the main-menu world asked for where LeadsToMainMenu, then the screen
  // closes (the game it paused goes on).
  void Leave();

  Result m_LoadResult = nullptr;
  ZUN::UICampaign::Map m_Map;
  // Parallel, one entry per icon in the order of the map's realm entries.
  std::vector<CUIButton*> m_Icons;
  std::vector<const ZUN::RealmEntry*> m_IconRealms;
  std::vector<const ZUN::Mission*> m_IconMissions;
  std::vector<s32> m_IconStatus;
  s32 m_Selected = -1;
  std::string m_MapPath;
  // The map picture the map button holds; released with the screen or a new map.
  CBitmap* m_MapPicture = nullptr;
  bool m_PausedGame = false;
  bool m_FromMenuWorld = false;
};

}  // namespace DOKA
