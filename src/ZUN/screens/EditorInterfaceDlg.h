// The map editor's layer, shown instead of the in-game interface while the editor runs, with its
// own minimap panel on its placeholder.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CEditorInterfaceDlg : public CUIKOBDialog {
  DOKA_CLASS(CEditorInterfaceDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/EditorInterface.ini";
  // The place of the minimap panel.
  static constexpr s32 kIdPlaceMinimap = 4114;
  // The button that closes the editor as the player's key function kLeaveFunction does.
  static constexpr s32 kIdLeave = 4097;
  static constexpr const char* kLeaveFunction = "ToggleEditor";
  // Its help text, %r1 the key of kLeaveFunction; the other one while that function has no key.
  static constexpr const char* kLeaveHelp = "[[9987][Back to the game (%r1)][]]";
  static constexpr const char* kLeaveHelpUnbound = "[[9988][Back to the game][]]";

  // How the editor interface makes its minimap panel on itself and shows or hides it: the game's
  // minimap panel unless a test puts its own; without a maker there is no minimap, without
  // setShown the panel's visible style is switched.
  struct MinimapHooks {
    CWindow* (*create)(CWindow* parent) = nullptr;
    void (*setShown)(CWindow* minimap, bool show) = nullptr;
  };
  static void SetMinimapHooks(const MinimapHooks& hooks);
  // The game's minimap panel (the default).
  static const MinimapHooks kGameMinimap;

  // Loads the layout and shows it; with both done the minimap panel is made and placed, and the
  // interface is ready.
  explicit CEditorInterfaceDlg(CWindow* parent);
  ~CEditorInterfaceDlg() override;

  // Shows or hides the game's editor interface (InGameUI::GetEditorInterface) when it exists.
  static void ShowGlobal(bool show);
  // Whether it exists and is shown.
  static bool IsShownGlobal();

  // The minimap panel follows its placeholder.
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  // Hit only where a child lies under the point; mouse events on the layer itself are ignored,
  // so clicks on its bare parts reach the editor.
  bool HitTest(Point p) override;
  void OnMouse(u32 code, Point p) override;
  // The game dialogs among its children, topmost first.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;
  // The layout dialog's Show, then the minimap wanted unless "HideMinimap" of [InGameInterface]
  // is set.
  Result Show() override;
  // Adds or removes style visible; the minimap goes along (showing only when it is wanted).
  // Shown, the leave button's help text names the key the editor is left with now.
  void Show(bool show);
  // The leave button's command closes the editor; everything else goes to the base.
  MessageResult HandleMessage(CMessage* message) override;
  // Whether the minimap is wanted; it is shown or hidden at once.
  void SetMinimapShown(bool show);

  bool IsReady() const { return m_Ready; }
  bool IsMinimapWanted() const { return m_MinimapWanted; }
  CWindow* GetMinimap() const { return m_Minimap; }
  Result GetLoadResult() const { return m_LoadResult; }

 private:
  void ShowMinimap(bool show);
  void RefreshLeaveHelp();

  Result m_LoadResult = nullptr;
  bool m_Ready = false;
  CWindow* m_Minimap = nullptr;
  bool m_MinimapWanted = true;
};

}  // namespace DOKA
