// The in-game interface as the game's rules reach it.
#pragma once
#include "KOB/crTypes.h"

namespace ZUN {

class InGameUI {
 public:
  // Shows or hides the "[[79][Paused][]]" label.
  static void ShowPaused(bool show);
  static bool IsPausedShown();
};

// Runs "Data/Scripts/Functions/SelectionChange.vqs" to completion with the two arguments 0 and 0,
// whenever a placement or a tool is dropped. Its result; 0 when the script is missing or fails.
KOB::s32 RunSelectionChangeScript();

}  // namespace ZUN
