// The notice that a game was saved. Not built yet: opening it says so in the log.
#pragma once

namespace DOKA {

class CWindow;

class CGameSavedDlg {
 public:
  // Opens the notice with the save's name on parent.
  static void Open(CWindow* parent, const char* saveName);
};

}  // namespace DOKA
