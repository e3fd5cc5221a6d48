// The full-screen loading dialog. Only its place around the main-menu precache exists yet: it
// records whether it is open and says in the log when it opens and closes.
#pragma once

namespace DOKA {

class CLoadingDlg {
 public:
  static void Open();
  static void Close();
  static bool IsOpen();
};

}  // namespace DOKA
