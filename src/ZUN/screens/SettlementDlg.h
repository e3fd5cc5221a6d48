// The settlement overview: a table of up to eight rows (a name and three numbers each) on several
// pages, filled by a data script every second. A row can be marked for the minimap; a click on a
// cell that holds something asks a script to select the objects behind it. Its page and the
// marked row outlive the window.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CSettlementDlg : public CUIKOBDialog {
  DOKA_CLASS(CSettlementDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/Settlement.ini";
  static constexpr const char* kFillScript = "Data/Scripts/Functions/SettlementOverview.vqs";
  static constexpr const char* kSelectScript = "Data/Scripts/Functions/SettlementOverviewObjectSelect.vqs";
  static constexpr const char* kMarksScript = "Data/Scripts/Functions/SettlementOverviewMinimapMarks.vqs";
  static constexpr u32 kMsgRefresh = 0x1672ed87;
  static constexpr u32 kRefreshMs = 1000;
  static constexpr s32 kRows = 8;
  enum : s32 {
    kIdClose = 4097,
    kIdFirstCell = 4353,  // + 16 x group + row
    kIdLastCell = 4408,
    kIdFirstMark = 8192,  // + row
  };
  // The separator lines between filled rows.
  static constexpr u32 kLineColor = 0xA6998E;

  // Loads the layout; shown, it opens on the page shown last and refreshes every second.
  explicit CSettlementDlg(CWindow* parent);
  // The in-game interface forgets the window.
  ~CSettlementDlg() override;

  // Remembers the page for the next opening and fills the table.
  void SelectPage(s32 page) override;
  MessageResult HandleMessage(CMessage* message) override;
  // The highlight follows the mouse over the cells; a left press on an active cell runs the
  // selection script.
  void OnMouse(u32 code, Point p) override;
  void OnPostPaint(CDC* dc, const Rect& clip) override;

  // Runs the fill script for the current page and writes its results into the table.
  void Fill();

  bool IsReady() const { return m_Ready; }
  Result GetLoadResult() const { return m_LoadResult; }
  s32 GetHoverGroup() const { return m_HoverGroup; }
  s32 GetHoverRow() const { return m_HoverRow; }
  bool IsHighlighted() const { return m_Highlighted; }

  // A cell is active when it holds more than one character or a single digit 1 to 9.
  static bool IsActiveText(const char* text);
  static constexpr s32 CellId(s32 group, s32 row) { return kIdFirstCell + 16 * group + row; }

  // The process-wide state: the page shown last (1 at start) and the marked row (page -1: none).
  static s32 GetRememberedPage();
  static s32 GetMarkedPage();
  static s32 GetMarkedRow();
  // Back to the state at start (tests).
  static void ResetRemembered();

 private:
  bool IsActiveCell(s32 group, s32 row);
  void SetHoverCell(s32 group, s32 row, bool force);
  // The cell under p, or none.
  void HoverAt(Point p);
  void Highlight(s32 group, s32 row);
  void RunMinimapMarks();

  bool m_Ready = false;
  Result m_LoadResult = nullptr;
  s32 m_HoverGroup = -1, m_HoverRow = -1;
  bool m_Highlighted = false;
};

}  // namespace DOKA
