// The screen interface: a full-screen layer beside the in-game interface that will host the
// mission briefing while a mission's text is on screen. One at most; its layout is blank until
// the briefing exists.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CScreenInterfaceDlg : public CUIKOBDialog {
  DOKA_CLASS(CScreenInterfaceDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/ScreenInterface.ini";

  // Makes the one screen interface on parent unless it exists: loads its layout and, when that
  // succeeds, shows it. Nothing without parent.
  static void Create(CWindow* parent);
  // The screen interface, or null.
  static CScreenInterfaceDlg* Get();
  // Deletes it (nothing without one).
  static void Destroy();

  // The game dialogs among its children, topmost first.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;
  using CUIKOBDialog::Show;
  // Adds or removes style visible.
  void Show(bool show);

  Result GetLoadResult() const { return m_LoadResult; }

 private:
  explicit CScreenInterfaceDlg(CWindow* parent) : CUIKOBDialog(parent) {}
  ~CScreenInterfaceDlg() override;

  Result m_LoadResult = nullptr;
};

}  // namespace DOKA
