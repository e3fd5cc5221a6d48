// The economy window of the running game in its two forms: the full window with a table of up to
// six resource rows per page (five value columns and a status icon each) or the graph of one
// row's stock, income and expense over the last hour, and the small window with the names and the
// first column. Both are filled every second by "Data/Scripts/Functions/Economy.vqs"; the in-game
// interface owns them. The page, the mode and the row the graph shows outlive the windows.
#pragma once
#include <string>
#include <vector>

#include "DOKA/uiSDialog.h"

namespace ZUN {
class IResourceLog;
}

namespace DOKA {

class CAbcFont;
class CBitmap;
class CUIButton;
class CUITextW;

// What the windows keep for the rest of the program run.
struct EconomyState {
  s32 page = 1;
  bool graph = false;  // full window only
  s32 row = 0;         // the row the graph shows
};
EconomyState& GetEconomyState();

// One run of the economy script: per row a name, five values, a status icon, its help text and a
// status code. An element beyond an array's size is missing.
struct EconomyRows {
  static constexpr int kRows = 6;
  static constexpr int kColumns = 5;
  static constexpr const char* kScript = "Data/Scripts/Functions/Economy.vqs";

  std::vector<std::string> names, icons, tips;
  std::vector<s32> columns[kColumns];
  std::vector<s32> status;

  // Runs the script for the page; without the script every array stays empty.
  static EconomyRows Read(s32 page);
  // False when missing.
  static bool At(const std::vector<std::string>& v, int r, std::string& out);
  static bool At(const std::vector<s32>& v, int r, s32& out);
};

// The arithmetic of the graph, apart from the drawing.
namespace EconomyGraph {

// The sample store holds this many samples a series; a wider plot is cut to it.
constexpr s32 kMaxSamples = 2048;
constexpr s32 kDefaultPeriod = 3600000;  // ms, without "ecDisplayGraphPeriod"
constexpr s32 kSmoothRadius = 8;

struct Series {
  std::vector<s32> stock, income, expense;
  s32 max = 0;  // the largest raw value of the three
};

// The plot's sample count from its width in pixels: 0 to kMaxSamples.
s32 SampleCount(s32 width);
// The game time between samples, P / n; 0 when there are no samples or P / n rounds to 0 (then
// every sample reads the same moment).
s32 SampleStep(s32 period, s32 count);
// now truncated to a multiple of the step (unchanged for a step of 0).
s32 AlignNow(s32 now, s32 step);
// Sample i is the log at now - i * step (stock, income, expense), 0 once i * step reaches now.
Series Sample(ZUN::IResourceLog* log, s32 resource, s32 now, s32 step, s32 count);
// In place from the first sample on: each becomes the integer mean of the samples within
// kSmoothRadius on both sides (the earlier ones already smoothed).
void Smooth(std::vector<s32>& v);
// The value axis' top: 10, 20, 30, 40, 50, 100, 200, 500, 1000, 2000, 5000 or 10000.
s32 Scale(s32 max);
// The height in pixels of a value on an axis of the given scale and height; values above the
// scale are drawn at the scale.
s32 Height(s32 value, s32 scale, s32 area);

}  // namespace EconomyGraph

class CEconomyDlg : public CUIKOBDialog {
  DOKA_CLASS(CEconomyDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/Economy.ini";
  static constexpr const char* kSelectScript = "Data/Scripts/Functions/EconomyObjectSelect.vqs";
  static constexpr const char* kResourcesScript =
      "Data/Scripts/Functions/EconomyGetTabResources.vqs";
  static constexpr const char* kGraphFont = "ui/doka/Fonts/Tahoma14b.apf";
  static constexpr u32 kMsgTick = 0x1672ED87;
  static constexpr u32 kTickMs = 1000;
  enum : s32 {
    kIdClose = 0x1001,
    kIdMinimize = 0x1002,
    kIdGraph = 0x2000,
    kIdTableFirst = 0x2001,  // 0x2001 to 0x2006: table mode only
    kIdTableLast = 0x2006,
    kIdGraphFirst = 0x2007,  // 0x2007 to 0x200A: graph mode only
    kIdGraphLast = 0x200A,
    kIdName = 0x1101,    // + row
    kIdValue = 0x1111,   // + 16 * column + row
    kIdStatus = 0x1191,  // + row
    kIdChooser1 = 0x1000001,  // + row, page 1 (6 rows)
    kIdChooser2 = 0x2000001,  // page 2 (4 rows)
    kIdChooser3 = 0x3000001,  // page 3 (5 rows)
  };
  // Column kinds of the cells; 666 marks the names.
  enum : s32 { kNoCell = -1, kCellMakers = 3, kCellUsers = 4, kCellName = 666 };

  // Loads the layout; when it loads and shows, the remembered page, mode and row come back and the
  // tick runs.
  explicit CEconomyDlg(CWindow* parent);
  ~CEconomyDlg() override;

  // The layout dialog's Show, the graph font, and the minimize button pressed.
  Result Show() override;
  // The page with the graph's row 0, laid out and filled again.
  void SelectPage(s32 page) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnMouse(u32 code, Point p) override;
  void OnPostPaint(CDC* dc, const Rect& clip) override;

  void Update();
  void Layout(bool graph);
  // The cell of the text under the point; false (kind and row -1) when none.
  bool CellFromPoint(Point p, s32& kind, s32& row);
  bool CellHasValue(s32 kind, s32 row);
  void SetHoverCell(s32 kind, s32 row, bool force);
  void ClickCell(s32 kind, s32 row);

  Result GetLoadResult() const { return m_LoadResult; }
  Result GetShowResult() const { return m_ShowResult; }
  s32 GetHoverKind() const { return m_HoverKind; }
  s32 GetHoverRow() const { return m_HoverRow; }
  bool IsCellClickable() const { return m_Clickable; }
  CAbcFont* GetGraphFont() const { return m_Font; }

 private:
  CUITextW* Text(s32 id) { return GetControl<CUITextW>(id); }
  CUIButton* Button(s32 id);
  void SetText(s32 id, const std::string& text);
  void ShowControl(s32 id, bool show);
  void SetButtonRow(s32 id, s32 row);
  void SetNameColor(s32 row, u32 color);
  void UpdateStatus(int row, const EconomyRows& rows, bool emptyRow);
  void ReleaseIcon(int row);
  void ReleaseFont();
  void DrawTable(CDC* dc);
  void DrawGraph(CDC* dc);
  // A translated label in the graph font: its width, and drawn at (x, y) when dc is given.
  s32 Label(CDC* dc, const std::string& text, s32 x, s32 y);

  Result m_LoadResult = nullptr;
  Result m_ShowResult = nullptr;
  s32 m_HoverKind = kNoCell;
  s32 m_HoverRow = -1;
  bool m_Clickable = false;
  CAbcFont* m_Font = nullptr;
  // The status pictures this window loaded, with their names (the layout's own stay the
  // layout's).
  CBitmap* m_Icons[EconomyRows::kRows] = {};
  std::string m_IconNames[EconomyRows::kRows];
};

class CEconomyMinDlg : public CUIKOBDialog {
  DOKA_CLASS(CEconomyMinDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/EconomyMin.ini";
  static constexpr u32 kMsgTick = 0x1672ED89;
  static constexpr u32 kTickMs = 1000;
  enum : s32 {
    kIdClose = 0x1001,
    kIdMaximize = 0x1002,
    kIdName = 0x1101,
    kIdName2 = 0x2101,
    kIdValue = 0x1111,
    kIdValue2 = 0x2111,
  };

  explicit CEconomyMinDlg(CWindow* parent);

  void SelectPage(s32 page) override;
  MessageResult HandleMessage(CMessage* message) override;
  void Update();

  Result GetLoadResult() const { return m_LoadResult; }
  Result GetShowResult() const { return m_ShowResult; }

 private:
  void SetText(s32 id, const std::string& text);

  Result m_LoadResult = nullptr;
  Result m_ShowResult = nullptr;
};

}  // namespace DOKA
