// The controls the screens' code looks up in their layout files and cannot do without, by layout
// file. The game checks each layout against this table when a dialog is built from it, and
// dokashot --dump checks the same, so that a damaged or outdated layout (a mod's among them) is
// named with the ids it lacks instead of showing a screen without its buttons. Header only: the
// tool reads the table without linking the game.
#pragma once
#include <strings.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InGameMenuDlg.h"
#include "ZUN/screens/MainMenuDlg.h"

namespace ZUN::RequiredControls {

struct Layout {
  const char* file;  // the layout's file name, letter case ignored
  const KOB::s32* ids;
  std::size_t count;
};

using Menu = DOKA::CMainMenuDlg;
inline constexpr KOB::s32 kMainMenu[] = {
    Menu::kContinueCampaign, Menu::kContinueTutorial, Menu::kContinueFreeBuild,
    Menu::kContinueChallenge, Menu::kStartCampaign,   Menu::kTutorial,
    Menu::kCollection,       Menu::kCampaignScreen,   Menu::kFreeBuild,
    Menu::kChallengeMap,     Menu::kLoadCampaign,     Menu::kLoadFreeBuild,
    Menu::kLoadChallenge,    Menu::kOptions,          Menu::kGallery,
    Menu::kPlayerName,       Menu::kPlayerChoice,     Menu::kCredits,
    Menu::kQuit,
};

using InGameMenu = DOKA::CInGameMainMenuDlg;
inline constexpr KOB::s32 kInGameMenu[] = {
    InGameMenu::kIdResume,  InGameMenu::kIdSave,    InGameMenu::kIdLoad, InGameMenu::kIdOptions,
    InGameMenu::kIdGallery, InGameMenu::kIdRestart, InGameMenu::kIdQuit,
};

inline constexpr KOB::s32 kQuitConfirm[] = {DOKA::CQuitConfirmDlg::kIdQuit,
                                            DOKA::CQuitConfirmDlg::kIdCancel};

inline constexpr Layout kLayouts[] = {
    {"mainmenu_zv.ini", kMainMenu, std::size(kMainMenu)},
    {"ingamemainmenu.ini", kInGameMenu, std::size(kInGameMenu)},
    {"ingamemainmenu_freebuild.ini", kInGameMenu, std::size(kInGameMenu)},
    {"QuitConfirm.ini", kQuitConfirm, std::size(kQuitConfirm)},
};

// The layouts the game refuses when objects listed in them have no section of their own, since
// the player could do nothing without them: the main menu and the in-game interface. Any other
// dialog opens with the objects it has.
inline constexpr const char* kEveryObject[] = {Menu::kLayout, DOKA::CInGameInterfaceDlg::kLayout};

// A layout path's file name: its part after the last '/' or '\\'.
inline const char* FileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// The entry of a layout path (by its file name); null for a layout of which the code expects no
// particular control.
inline const Layout* Find(const char* path) {
  if (!path) return nullptr;
  for (const Layout& layout : kLayouts)
    if (strcasecmp(layout.file, FileName(path)) == 0) return &layout;
  return nullptr;
}

// Whether the game refuses the layout (by its file name) when it lost listed objects.
inline bool NeedsEveryObject(const char* path) {
  if (!path) return false;
  for (const char* layout : kEveryObject)
    if (strcasecmp(FileName(layout), FileName(path)) == 0) return true;
  return false;
}

// The expected ids of the layout that has does not find, in table order.
inline std::vector<KOB::s32> Missing(const char* path, const std::function<bool(KOB::s32)>& has) {
  std::vector<KOB::s32> missing;
  if (const Layout* layout = Find(path))
    for (std::size_t i = 0; i < layout->count; ++i)
      if (!has(layout->ids[i])) missing.push_back(layout->ids[i]);
  return missing;
}

// The line that names them: "<path> lacks the controls <id> <id> ... that the game expects".
inline std::string Describe(const char* path, const std::vector<KOB::s32>& missing) {
  std::string text = path ? path : "";
  text += " lacks the controls";
  for (KOB::s32 id : missing) {
    text += ' ';
    text += std::to_string(id);
  }
  text += " that the game expects";
  return text;
}

}  // namespace ZUN::RequiredControls
