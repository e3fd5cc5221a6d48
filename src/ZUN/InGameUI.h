// The in-game interface as the game's rules reach it.
#pragma once

namespace ZUN {

class InGameUI {
 public:
  // Shows or hides the "[[79][Paused][]]" label.
  static void ShowPaused(bool show);
  static bool IsPausedShown();
};

}  // namespace ZUN
