// The options test dialog: a layout-file dialog ("data/doka/TestDlg.ini") that shows the
// framework's combo boxes filled with sample entries, with buttons that hide and close it.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

// Ids of the test dialog's layout.
constexpr s32 kTestDlgSizes = 0x1004;       // combo box: ten sample sizes
constexpr s32 kTestDlgDifficulty = 0x1020;  // combo box: disabled and hidden
constexpr s32 kTestDlgHidden = 0x1021;      // a control: disabled and hidden
constexpr s32 kTestDlgNotify = 0x1030;      // combo box: Off, Pop-up, Notify
constexpr s32 kTestDlgPlacement = 0x2000;   // the rectangle the dialog is centred by
constexpr s32 kTestDlgHideFirst = 0x1002;   // buttons that hide, then close
constexpr s32 kTestDlgHideSecond = 0x1005;
constexpr s32 kTestDlgCloseFirst = 0x1003;  // buttons that close
constexpr s32 kTestDlgCloseSecond = 0x1006;

class CKQUIOptions : public CUISDialog {
  DOKA_CLASS(CKQUIOptions, CUISDialog)
 public:
  static constexpr const char* kLayout = "data/doka/TestDlg.ini";

  // Loads the layout, shows and centres the dialog and fills its combo boxes; GetLoadResult
  // tells whether the layout loaded.
  explicit CKQUIOptions(CWindow* parent);

  // The dialog's own Show, then the sizes and the difficulties filled again.
  Result Show() override;
  // The hide and close buttons.
  MessageResult HandleMessage(CMessage* message) override;

  Result GetLoadResult() const { return m_LoadResult; }

 private:
  void Centre();
  Result m_LoadResult = nullptr;
};

// The entry point of the script native: the test dialog on parent (the interface's main layer
// window), or null when its layout cannot be loaded.
CKQUIOptions* ShowTestDOKADlg(CWindow* parent);

}  // namespace DOKA
