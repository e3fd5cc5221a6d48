// The map editor's layer, shown instead of the in-game interface while the editor runs. Its
// layout is blank until the editor's panels exist.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CEditorInterfaceDlg : public CUIKOBDialog {
  DOKA_CLASS(CEditorInterfaceDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/EditorInterface.ini";

  // Loads the layout and shows it; GetLoadResult tells whether it loaded.
  explicit CEditorInterfaceDlg(CWindow* parent);

  // Hit only where a child lies under the point; mouse events on the layer itself are ignored,
  // so clicks on its bare parts reach the editor.
  bool HitTest(Point p) override;
  void OnMouse(u32 code, Point p) override;
  // The game dialogs among its children, topmost first.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;
  using CUIKOBDialog::Show;
  // Adds or removes style visible.
  void Show(bool show);

  Result GetLoadResult() const { return m_LoadResult; }

 private:
  Result m_LoadResult = nullptr;
};

}  // namespace DOKA
