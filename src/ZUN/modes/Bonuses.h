// The bonuses of a game: applied to the session's bonus object while it exists.
#pragma once

namespace ZUN {

class Bonuses {
 public:
  // 0 at start-up, 1 while a world runs without a bonus object, 2 while the bonuses are applied.
  static int GetApplyState();
  // Applies every active bonus to the session's bonus object (there are none to apply yet).
  static void ApplyAll();
  // Removes them again.
  static void RemoveAll();
  // Loaded but not applied (1).
  static void SetApplyState();
  // No bonuses (0).
  static void Clear();
  // Reads a world's bonuses file. Stand-in: there are no bonus records yet; only logs whether
  // the file is there.
  static void Read(const char* path);
};

}  // namespace ZUN
