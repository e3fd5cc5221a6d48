/*
 * Shows a paged table whose contents come from a script and lets the player mark a row or act on a
 * cell. A page change, a click on a mark and the timed refresh all lead to Fill, which runs the
 * script for the current page and copies its arrays into the text controls. The page and the mark
 * live in variables of this file and outlast the window, while the hovered cell belongs to the
 * dialog. Scripts run through one helper that logs a failure and returns nothing, so callers carry
 * on either way.
 */
#include "ZUN/screens/SettlementDlg.h"

#include <string>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scHandleTable.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/screens/InfoBtn.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatSettlement("Settlement", true, 0);

s32 g_RememberedPage = 1;
// A page of -1 means that no row is marked. Taking the mark away resets the page alone, so the row
// counts only together with a valid page.
s32 g_MarkedPage = -1;
s32 g_MarkedRow = -1;

// A script array handed to a script call as a reference parameter: a registered cell holding the
// array's reference, released when the call is over.
class ArrayArg {
 public:
  explicit ArrayArg(TAZSC::CellRef ref) : m_Ref(ref), m_Handle(TAZSC::NewAsyncHandle(&m_Ref, sizeof m_Ref)) {}
  ~ArrayArg() { TAZSC::ReleaseHandle(m_Handle); }
  // A copy would release the same handle a second time.
  ArrayArg(const ArrayArg&) = delete;
  ArrayArg& operator=(const ArrayArg&) = delete;
  TAZSC::Descriptor Pointer() const { return TAZSC::Descriptor{m_Handle, 0}; }

 private:
  // Must stay declared before m_Handle, whose initializer takes the address and size of this cell.
  TAZSC::CellRef m_Ref;
  TAZSC::HandleValue m_Handle;
};

// A script the cache cannot deliver is skipped without a log entry; one that fails while running
// is logged.
void RunScript(const char* path, const TAZSC::ArgPacker& args) {
  const KOB::u8* code = TAZSC::ScriptCache::GetByString(path, false);
  if (!code) return;
  if (const char* error = TAZSC::RunScriptV(code, args))
    KOB_LOG(g_CatSettlement, "%s failed: %s", path, error);
}

}  // namespace

s32 CSettlementDlg::GetRememberedPage() { return g_RememberedPage; }
s32 CSettlementDlg::GetMarkedPage() { return g_MarkedPage; }
s32 CSettlementDlg::GetMarkedRow() { return g_MarkedRow; }
void CSettlementDlg::ResetRemembered() {
  g_RememberedPage = 1;
  g_MarkedPage = -1;
  g_MarkedRow = -1;
}

CSettlementDlg::CSettlementDlg(CWindow* parent) : CUIKOBDialog(parent) {
  m_LoadResult = Load(kLayout, nullptr, nullptr, GameControlTypes());
  if (m_LoadResult) {
    KOB_ERROR(g_CatSettlement, "%s not loaded: %s", kLayout, m_LoadResult);
    return;
  }
  // The base's Show selects page 1.
  const s32 page = g_RememberedPage;
  // Show ends in this class's SelectPage, which overwrites the remembered page, so a copy was
  // taken first. With page 3 remembered, Show leaves 1 behind and the copy brings back 3.
  if (Result r = Show()) {
    m_LoadResult = r;
    return;
  }
  m_Ready = true;
  g_RememberedPage = page;
  SelectPage(page);
  // Starts the refresh chain; HandleMessage posts the next message after handling each one.
  PostMessage(this, kMsgRefresh, 0, 0, kRefreshMs);
}

CSettlementDlg::~CSettlementDlg() {
  // While the interface itself goes, its own type is gone already and it forgets nothing.
  if (CInGameInterfaceDlg* owner = dynamic_cast<CInGameInterfaceDlg*>(GetParent()))
    if (owner->GetPanel(CInGameInterfaceDlg::kSettlement) == this) owner->ForgetPanel(this);
}

// The base call has to come before Fill, which hands m_Page to the script.
void CSettlementDlg::SelectPage(s32 page) {
  g_RememberedPage = page;
  CUIKOBDialog::SelectPage(page);
  Fill();
}

// "10" and "7" are active, while "0", "-" and an empty text are not.
bool CSettlementDlg::IsActiveText(const char* text) {
  if (!text || !*text) return false;
  if (text[1]) return true;
  return text[0] >= '1' && text[0] <= '9';
}

bool CSettlementDlg::IsActiveCell(s32 group, s32 row) {
  CUITextW* cell = GetControl<CUITextW>(CellId(group, row));
  if (!cell) return false;
  char text[64];
  // A text too long for the buffer is longer than one character.
  if (cell->GetText(text, s32(sizeof text))) return cell->GetLength() > 1;
  return IsActiveText(text);
}

void CSettlementDlg::Fill() {
  TAZSC::CKQSCArrayStr names;
  TAZSC::CKQSCArrayInt values[3];
  {
    // The block releases the handles once the script is done; the arrays themselves live on for
    // the loops below.
    ArrayArg namesArg(names.GetRef());
    ArrayArg valueArgs[3] = {ArrayArg(values[0].GetRef()), ArrayArg(values[1].GetRef()),
                             ArrayArg(values[2].GetRef())};
    TAZSC::ArgPacker args;
    args.Int(m_Page).Pointer(namesArg.Pointer());
    for (const ArrayArg& a : valueArgs) args.Pointer(a.Pointer());
    RunScript(kFillScript, args);
  }
  for (s32 r = 0; r < kRows; ++r) {
    CUIButton* mark = GetControl<CUIButton>(kIdFirstMark + r);
    if (mark) mark->SetRow(m_Page == g_MarkedPage && r == g_MarkedRow ? 1 : 0, true);
    if (CUITextW* name = GetControl<CUITextW>(CellId(0, r))) {
      if (r < names.Size()) {
        name->SetText(TAZSC::ScriptString::TextOf(names.At(r).Get()), true);
        // The first argument names the styles to add, the second those to remove: a row with a
        // name gets a usable mark button, a row without one loses it.
        if (mark) mark->ModifyStyle(kStyleVisible, kStyleDisabled, true);
      } else {
        name->SetText("", true);
        if (mark) mark->ModifyStyle(kStyleDisabled, kStyleVisible, true);
      }
    }
    // A row whose numbers are all 0 shows dashes: 0, 0, 0 becomes "-", "-", "-", but 0, 5, 0 stays
    // as it is. A missing number does not break the zero test, and its cell is left empty.
    bool allZero = true;
    for (s32 g = 1; g <= 3; ++g)
      if (r < values[g - 1].Size() && values[g - 1].At(r) != 0) allZero = false;
    for (s32 g = 1; g <= 3; ++g) {
      CUITextW* cell = GetControl<CUITextW>(CellId(g, r));
      if (!cell) continue;
      if (r >= values[g - 1].Size())
        cell->SetText("", true);
      else
        cell->SetText(allZero ? "-" : std::to_string(values[g - 1].At(r)).c_str(), true);
    }
  }
  // New text may have made the hovered cell active or inactive, so the highlight is worked out
  // again although the cell is the same.
  SetHoverCell(m_HoverGroup, m_HoverRow, true);
}

void CSettlementDlg::RunMinimapMarks() {
  RunScript(kMarksScript, TAZSC::ArgPacker().Int(g_MarkedPage).Int(g_MarkedRow));
}

MessageResult CSettlementDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand) {
    const s32 id = s32(u32(message->param1));
    if (id == kIdClose) {
      // Nothing of this object is touched after this call, and the base does not see the message.
      ZUN::InGameUI::ShowSettlement(false);
      return 0;
    }
    if (id >= kIdFirstMark && id < kIdFirstMark + kRows) {
      const s32 row = id - kIdFirstMark;
      // A click on the marked row takes the mark away; a click on another row moves it there.
      if (m_Page == g_MarkedPage && row == g_MarkedRow) {
        g_MarkedPage = -1;
      } else {
        g_MarkedPage = m_Page;
        g_MarkedRow = row;
        ZUN::RunSelectionChangeScript();
      }
      RunMinimapMarks();
      Fill();
    }
  } else if (message->code == kMsgRefresh) {
    Fill();
    PostMessage(this, kMsgRefresh, 0, 0, kRefreshMs);
  }
  return CUIKOBDialog::HandleMessage(message);
}

// Exchanging the colours twice restores them, so the same call turns the highlight on and off.
// m_Highlighted records which of the two is due.
void CSettlementDlg::Highlight(s32 group, s32 row) {
  if (CUITextW* cell = GetControl<CUITextW>(CellId(group, row))) cell->ExchangeColors(true);
}

// The old highlight is undone before the members change, because Highlight needs the old cell. An
// inactive cell is still remembered as hovered, so that a later Fill can light it once it holds
// something.
void CSettlementDlg::SetHoverCell(s32 group, s32 row, bool force) {
  if (!force && group == m_HoverGroup && row == m_HoverRow) return;
  if (m_Highlighted) {
    Highlight(m_HoverGroup, m_HoverRow);
    m_Highlighted = false;
  }
  m_HoverGroup = group;
  m_HoverRow = row;
  if (row >= 0 && IsActiveCell(group, row)) {
    Highlight(group, row);
    m_Highlighted = true;
  }
}

void CSettlementDlg::HoverAt(Point p) {
  CWindow* child = ChildFromPoint(p);
  const s32 id = child ? child->GetId() : 0;
  // Reverses CellId: id 4376 is 23 past the first cell, which gives group 1 and row 7.
  if (id >= kIdFirstCell && id <= kIdLastCell)
    SetHoverCell((id - kIdFirstCell) / 16, (id - kIdFirstCell) % 16, false);
  else
    SetHoverCell(-1, -1, false);
}

void CSettlementDlg::OnMouse(u32 code, Point p) {
  switch (code) {
    case kMsgMouseEnter:
    case kMsgMouseLeave:
    case kMsgMouseMove:
    case kMsgMouseLeave + kMsgFromChild:
    case kMsgMouseMove + kMsgFromChild:
      HoverAt(p);
      break;
    case kMsgLeftDown:
    case kMsgLeftDown + kMsgFromChild:
      HoverAt(p);
      // An empty or zero cell is not highlighted, so a press on it runs no script.
      if (m_Highlighted && IsActiveCell(m_HoverGroup, m_HoverRow))
        RunScript(kSelectScript, TAZSC::ArgPacker().Int(m_Page).Int(m_HoverRow).Int(m_HoverGroup));
      break;
    default:
      break;
  }
  CUIKOBDialog::OnMouse(code, p);
}

void CSettlementDlg::OnPostPaint(CDC* dc, const Rect& clip) {
  CUIKOBDialog::OnPostPaint(dc, clip);
  if (!dc) return;
  const Color color = Color::FromValue(0xFF000000u | kLineColor);
  u32 pixel = 0;
  dc->ColorToPixel(&color, pixel);
  const Rect window = Bounds();
  // Each line lies 9 units above the name of its row and parts it from the row before, so row 0
  // has none. Rows with an empty name are passed over.
  for (s32 r = 1; r < kRows; ++r) {
    CUITextW* name = GetControl<CUITextW>(CellId(0, r));
    if (!name || name->GetLength() == 0) continue;
    const s32 y = name->Bounds().top - 9;
    dc->Line(window.left + 75, y, window.right - 50, y, pixel, 0xffff);
  }
}

CWindow* CreateSettlementPanel(CInGameInterfaceDlg* owner) {
  CSettlementDlg* settlement = new CSettlementDlg(owner);
  // The destructor compares this window with the registered panel, so deleting a failed one does
  // not make the owner forget another.
  if (!settlement->IsReady()) {
    delete settlement;
    return nullptr;
  }
  return settlement;
}

}  // namespace DOKA
