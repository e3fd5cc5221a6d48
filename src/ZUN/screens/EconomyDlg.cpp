/*
 * Runs the two economy windows of the in-game interface: a full one that switches between a
 * resource table and a graph, and a small one listing names and first-column values. A
 * self-renewing tick calls Update, which runs the page's script through EconomyRows::Read and
 * copies the arrays into the controls. Page, mode and graphed row live in one shared EconomyState,
 * so both windows write to it and the constructors must save and restore what Show resets. Layout
 * decides which controls are visible and has to come before the status icons are filled. The graph
 * is built at paint time: game time and the resource log are sampled, smoothed, scaled and drawn.
 */
#include "ZUN/screens/EconomyDlg.h"

#include <algorithm>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiList.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiUTF8.h"
#include "KOB/crAtom.h"
#include "KOB/loc.h"
#include "TAZ/geConst.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scHandleTable.h"
#include "ZUN/rules/ResourceLog.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/rules/ZUNRealm.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

// A function-local static, created on the first call; callers get a reference, so a change made by
// one window is what the next window starts from.
EconomyState& GetEconomyState() {
  static EconomyState state;
  return state;
}

namespace {

using KOB::s64;

// An array handed to a script by reference: a cell holding the array's reference, named by a
// handle for the length of one call.
class ArrayArg {
 public:
  // The handle is made over the address of m_Cell, so m_Cell must stay declared before m_Handle,
  // and the object must not be copied or moved while a script can use it.
  explicit ArrayArg(TAZSC::CellRef ref)
      : m_Cell(ref), m_Handle(TAZSC::NewAsyncHandle(&m_Cell, sizeof m_Cell)) {}
  ~ArrayArg() { TAZSC::ReleaseHandle(m_Handle); }
  ArrayArg(const ArrayArg&) = delete;
  ArrayArg& operator=(const ArrayArg&) = delete;
  TAZSC::Descriptor Pointer() const { return TAZSC::Descriptor{m_Handle, 0}; }

 private:
  TAZSC::CellRef m_Cell;
  TAZSC::HandleValue m_Handle;
};

// Storage element 0 is skipped, so storage element 1 becomes index 0 here; a storage of one
// element or none gives an empty vector.
std::vector<std::string> Strings(TAZSC::CKQSCArrayStr& a) {
  std::vector<std::string> out;
  std::vector<TAZSC::StringCell>& cells = a.Storage();
  for (std::size_t i = 1; i < cells.size(); ++i)
    out.emplace_back(TAZSC::ScriptString::TextOf(cells[i].Get()));
  return out;
}

// The same shift by one as in Strings. The size test keeps begin() + 1 from being formed on an
// empty storage.
std::vector<s32> Ints(TAZSC::CKQSCArrayInt& a) {
  const std::vector<s32>& storage = a.Storage();
  return storage.size() > 1 ? std::vector<s32>(storage.begin() + 1, storage.end()) : std::vector<s32>{};
}

// The fallback is used only when the lookup fails; a constant defined as 0 is returned as 0.
s32 ConstInt(const char* name, s32 fallback) {
  s32 v = 0;
  return TAZ::LookupConstInt(KOB::Atom(name), v) ? v : fallback;
}

// The buffer has one unit more than the count and the result is cut to the count, so no terminator
// ends up inside the string. A failed conversion gives empty text.
std::u16string Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const s32 count = Utf8Length(utf8.c_str());
  std::vector<char16_t> wide(std::size_t(count) + 1, 0);
  if (count > 0 && !Utf8ToWide(wide.data(), count, utf8.c_str(), count)) return {};
  return std::u16string(wide.data(), std::size_t(count));
}

// The colour is passed without alpha; the OR makes it fully opaque before the device context turns
// it into its own pixel value.
u32 Pixel(CDC* dc, u32 rgb) {
  const Color c = Color::FromValue(rgb | 0xFF000000u);
  u32 pixel = 0;
  dc->ColorToPixel(&c, pixel);
  return pixel;
}

void DrawLine(CDC* dc, s32 x1, s32 y1, s32 x2, s32 y2, u32 pixel) {
  dc->Line(x1, y1, x2, y2, pixel, 0xFFFF);
}

// The interface that owns the window: its parent when that is the interface.
CInGameInterfaceDlg* Owner(CWindow* parent) {
  return parent ? DOKA::QueryClass<CInGameInterfaceDlg>(parent) : nullptr;
}

// Without the interface as parent the request goes through InGameUI instead, so the window's
// buttons work in both cases.
void ShowEconomy(CWindow* parent, bool show) {
  if (CInGameInterfaceDlg* ui = Owner(parent))
    ui->ShowEconomy(show);
  else
    ZUN::InGameUI::ShowEconomy(show);
}

void SetEconomyMinimized(CWindow* parent, bool minimized) {
  if (CInGameInterfaceDlg* ui = Owner(parent))
    ui->SetEconomyMinimized(minimized);
  else
    ZUN::InGameUI::SetEconomyMinimized(minimized);
}

// The low byte is the row plus one and the rest names the page's group. For example 0x2000003
// gives row 2 of the second group and is accepted; 0x2000005 gives row 4, beyond its four rows,
// and 0x2000000 gives row -1.
bool IsChooser(s32 id) {
  const s32 row = (id & 0xFF) - 1;
  switch (id & ~0xFF) {
    case CEconomyDlg::kIdChooser1 - 1:
      return row >= 0 && row < 6;
    case CEconomyDlg::kIdChooser2 - 1:
      return row >= 0 && row < 4;
    case CEconomyDlg::kIdChooser3 - 1:
      return row >= 0 && row < 5;
    default:
      return false;
  }
}

// The fifteen row choosers, page by page.
std::vector<s32> Choosers() {
  std::vector<s32> ids;
  for (s32 r = 0; r < 6; ++r) ids.push_back(CEconomyDlg::kIdChooser1 + r);
  for (s32 r = 0; r < 4; ++r) ids.push_back(CEconomyDlg::kIdChooser2 + r);
  for (s32 r = 0; r < 5; ++r) ids.push_back(CEconomyDlg::kIdChooser3 + r);
  return ids;
}

// Null when there is no session, the realm is of another class, or it has no log; Sample accepts
// that and leaves its values at 0.
ZUN::IResourceLog* RunningLog() {
  ZUN::ZUNGameSession* session = ZUN::GameState::GetSession();
  ZUN::ZUNRealm* realm = session ? dynamic_cast<ZUN::ZUNRealm*>(session->GetRealm()) : nullptr;
  return realm ? realm->GetResourceLog() : nullptr;
}

// 0 without a session, and then Sample reads nothing, since no sample time lies before moment 0.
s32 GameTime() {
  ZUN::ZUNGameSession* session = ZUN::GameState::GetSession();
  return session ? session->GetGameTime() : 0;
}

// The resource of the chosen row from EconomyGetTabResources.vqs; -1 without the script or the
// element.
s32 ChosenResource(s32 page, s32 row) {
  const KOB::u8* code = TAZSC::ScriptCache::GetByString(CEconomyDlg::kResourcesScript, false);
  if (!code) return -1;
  TAZSC::CKQSCArrayInt resources;
  std::vector<s32> values;
  {
    // The handle exists only for this block: it is valid during the script call and released
    // before the filled array is read.
    ArrayArg arg(resources.GetRef());
    TAZSC::ArgPacker args;
    args.Int(page).Pointer(arg.Pointer());
    TAZSC::ScriptCall call;
    call.Run(code, args);
  }
  values = Ints(resources);
  s32 resource = -1;
  EconomyRows::At(values, row, resource);
  return resource;
}

}  // namespace

// ---- The script's rows

bool EconomyRows::At(const std::vector<std::string>& v, int r, std::string& out) {
  // Cleared first, so a missing element leaves empty text instead of what the caller had there.
  out.clear();
  if (r < 0 || std::size_t(r) >= v.size()) return false;
  out = v[std::size_t(r)];
  return true;
}

// A missing element sets out to 0, whatever value the caller had put in it.
bool EconomyRows::At(const std::vector<s32>& v, int r, s32& out) {
  out = 0;
  if (r < 0 || std::size_t(r) >= v.size()) return false;
  out = v[std::size_t(r)];
  return true;
}

// The script fills the arrays by reference, then they are copied into plain vectors. The arrays
// may differ in length, which is why readers go through At for each element.
EconomyRows EconomyRows::Read(s32 page) {
  EconomyRows out;
  const KOB::u8* code = TAZSC::ScriptCache::GetByString(kScript, false);
  if (!code) return out;
  TAZSC::CKQSCArrayStr names, icons, tips;
  TAZSC::CKQSCArrayInt columns[kColumns], status;
  {
    // One handle per array, all alive until the block ends. ArrayArg cannot be copied, so the
    // columns are separate objects and the loop below goes over their addresses.
    ArrayArg nameArg(names.GetRef()), iconArg(icons.GetRef()), tipArg(tips.GetRef()),
        statusArg(status.GetRef());
    ArrayArg c0(columns[0].GetRef()), c1(columns[1].GetRef()), c2(columns[2].GetRef()),
        c3(columns[3].GetRef()), c4(columns[4].GetRef());
    TAZSC::ArgPacker args;
    // The order is the script's parameter order: page, names, the five columns, icons, help texts,
    // status. Changing it here without the script would put data in the wrong arrays.
    args.Int(page).Pointer(nameArg.Pointer());
    for (const ArrayArg* c : {&c0, &c1, &c2, &c3, &c4}) args.Pointer(c->Pointer());
    args.Pointer(iconArg.Pointer()).Pointer(tipArg.Pointer()).Pointer(statusArg.Pointer());
    TAZSC::ScriptCall call;
    call.Run(code, args);
  }
  out.names = Strings(names);
  out.icons = Strings(icons);
  out.tips = Strings(tips);
  for (int c = 0; c < kColumns; ++c) out.columns[c] = Ints(columns[c]);
  out.status = Ints(status);
  return out;
}

// ---- The graph's arithmetic

namespace EconomyGraph {

s32 SampleCount(s32 width) { return std::clamp(width, 0, kMaxSamples); }

// Integer division: 3600000 ms over 577 samples gives 6239 ms a sample. The guard also avoids
// dividing by 0 for a plot without width.
s32 SampleStep(s32 period, s32 count) {
  if (count <= 0 || period <= 0) return 0;
  return period / count;
}

// With a step of 6000, a time of 125300 becomes 120000. The sample moments thus stay the same
// until the game time passes the next multiple, so the curves don't shimmer between repaints.
s32 AlignNow(s32 now, s32 step) { return step > 0 ? now - now % step : now; }

// Index 0 is the newest sample and higher indexes go back in time.
Series Sample(ZUN::IResourceLog* log, s32 resource, s32 now, s32 step, s32 count) {
  Series s;
  count = std::max(count, 0);
  s.stock.assign(std::size_t(count), 0);
  s.income.assign(std::size_t(count), 0);
  s.expense.assign(std::size_t(count), 0);
  for (s32 i = 0; i < count; ++i) {
    // Multiplied in 64 bits, because index times step could pass the 32-bit range; once t is below
    // now, the difference fits s32 again.
    const s64 t = s64(i) * step;
    if (t < now && log) {
      s32 amount = 0, plus = 0, minus = 0;
      log->GetGlobal(s32(now - t), resource, &amount, &plus, &minus);
      s.stock[std::size_t(i)] = amount;
      s.income[std::size_t(i)] = plus;
      s.expense[std::size_t(i)] = minus;
    }
    // Taken from the raw values before Smooth runs. It starts at 0, so it is never negative.
    s.max = std::max({s.max, s.stock[std::size_t(i)], s.income[std::size_t(i)],
                      s.expense[std::size_t(i)]});
  }
  return s;
}

void Smooth(std::vector<s32>& v) {
  const s32 n = s32(v.size());
  for (s32 i = 0; i < n; ++i) {
    // The window is half open: up to eight samples before i, i itself and up to seven after. At i
    // = 20 it covers 12 to 27, where 12 to 19 are already smoothed; at i = 0 it covers only 0 to
    // 7. It always holds i, so the divisor is at least 1.
    const s32 from = std::max(i - kSmoothRadius, 0);
    const s32 to = std::min(i + kSmoothRadius, n);
    s64 sum = 0;
    for (s32 j = from; j < to; ++j) sum += v[std::size_t(j)];
    v[std::size_t(i)] = s32(sum / (to - from));
  }
}

// Each limit is one below its axis top, so a maximum of 9 gives 10 but 10 gives 20, which keeps
// the peak under the top. Anything above 4999 gives 10000, and Height cuts what lies beyond that.
s32 Scale(s32 max) {
  static const s32 kSteps[][2] = {{9, 10},    {19, 20},   {29, 30},    {39, 40},
                                  {49, 50},   {99, 100},  {199, 200},  {499, 500},
                                  {999, 1000}, {1999, 2000}, {4999, 5000}};
  for (const auto& step : kSteps)
    if (max <= step[0]) return step[1];
  return 10000;
}

// A value of 20 on a scale of 50 with 200 pixels gives 80. The product is formed in 64 bits so
// that it cannot overflow.
s32 Height(s32 value, s32 scale, s32 area) {
  if (scale <= 0) return 0;
  return s32(s64(area) * std::min(value, scale) / scale);
}

}  // namespace EconomyGraph

// ---- The full window

CEconomyDlg::CEconomyDlg(CWindow* parent) : CUIKOBDialog(parent) {
  // A non-null result means failure. A constructor can't return it, so it is stored for the maker,
  // which must check both results before using the window.
  m_LoadResult = Load(kLayout);
  if (m_LoadResult) return;
  EconomyState& state = GetEconomyState();
  const s32 row = state.row;
  const s32 page = state.page;
  // Show passes through page 1 (SelectPage), which resets the shared values.
  m_ShowResult = Show();
  if (m_ShowResult) return;
  state.page = page;
  state.row = 0;
  // The base version is named so that this class's override, which would reset the row, does not
  // run.
  CUIKOBDialog::SelectPage(page);
  Layout(state.graph);
  Update();
  // The remembered row goes back only after the page is set up; the second Layout then marks its
  // chooser and name.
  state.row = row;
  Layout(state.graph);
  // Starts the tick; each tick posts the next one. A window that failed to load or show returns
  // before this and has none pending.
  PostMessage(this, kMsgTick, 0, 0, kTickMs);
}

// Runs before the base destructor, while ReleaseIcon can still reach the buttons to take the
// pictures off them.
CEconomyDlg::~CEconomyDlg() {
  ReleaseFont();
  for (int r = 0; r < EconomyRows::kRows; ++r) ReleaseIcon(r);
}

// The member is cleared before the release, so a repeated call does nothing.
void CEconomyDlg::ReleaseFont() {
  if (!m_Font) return;
  void* object = m_Font;
  m_Font = nullptr;
  if (CRL* loader = GetResourceLoader()) loader->Release(RES_PAGE_FONT, &object);
}

// The picture is taken off the button before it is released, so the button isn't left pointing at
// it. A button showing some other image, such as the layout's own, is not touched.
void CEconomyDlg::ReleaseIcon(int row) {
  if (!m_Icons[row]) return;
  CUIButton* button = Button(kIdStatus + row);
  if (button && button->GetImage() == m_Icons[row]) button->SetImage(nullptr, -1, -1, "AAAAA", 1);
  void* object = m_Icons[row];
  m_Icons[row] = nullptr;
  m_IconNames[row].clear();
  if (CRL* loader = GetResourceLoader()) loader->Release(RES_IMAGE, &object);
}

CUIButton* CEconomyDlg::Button(s32 id) { return GetControl<CUIButton>(id); }

void CEconomyDlg::SetText(s32 id, const std::string& text) {
  if (CUITextW* t = Text(id)) t->SetText(text.c_str(), false);
}

// ModifyStyle takes the bits to add first and the bits to remove second.
void CEconomyDlg::ShowControl(s32 id, bool show) {
  if (CWindow* c = GetControl<CWindow>(id))
    c->ModifyStyle(show ? kStyleVisible : 0, show ? 0 : kStyleVisible, true);
}

// The row here is the button's own, not a resource row: Layout gives the chosen chooser 0 and the
// others 1.
void CEconomyDlg::SetButtonRow(s32 id, s32 row) {
  if (CUIButton* b = Button(id)) b->SetRow(row, true);
}

void CEconomyDlg::SetNameColor(s32 row, u32 color) {
  CUITextW* name = Text(kIdName + row);
  if (!name) return;
  const Color c = Color::FromValue(color);
  name->SetColors(&c, nullptr, nullptr);
  name->ModifyStyle(kStyleColorUpdate, 0, true);
}

// Show may run again, so the old font is released before a new one is loaded. A font that fails to
// load is no error: the result is still the base class's, and Label then draws nothing.
Result CEconomyDlg::Show() {
  const Result result = CUIKOBDialog::Show();
  ReleaseFont();
  if (CRL* loader = GetResourceLoader()) {
    void* object = nullptr;
    if (!loader->Load(RES_PAGE_FONT, kGraphFont, &object, 0) && object)
      m_Font = static_cast<CAbcFont*>(object);
  }
  SetButtonRow(kIdMinimize, 1);
  return result;
}

// The page and row must be stored first, because Layout and Update read them from the shared
// state. The base Show also comes through here with page 1.
void CEconomyDlg::SelectPage(s32 page) {
  EconomyState& state = GetEconomyState();
  state.page = page;
  state.row = 0;
  CUIKOBDialog::SelectPage(page);
  Layout(state.graph);
  Update();
}

void CEconomyDlg::Update() {
  const EconomyState& state = GetEconomyState();
  const EconomyRows rows = EconomyRows::Read(state.page);
  for (int r = 0; r < EconomyRows::kRows; ++r) {
    std::string name;
    EconomyRows::At(rows.names, r, name);
    SetText(kIdName + r, name);
    bool empty = true;
    // Runs one past the script's columns: the sixth column of controls gets no script value and is
    // only blanked, or dashed below.
    for (int c = 0; c <= EconomyRows::kColumns; ++c) {
      s32 value = 0;
      std::string text;
      if (c < EconomyRows::kColumns && EconomyRows::At(rows.columns[c], r, value)) {
        text = std::to_string(value);
        if (value != 0) empty = false;
      }
      SetText(kIdValue + 16 * c + r, text);
    }
    // A row the first column contains, with nothing but zeros, shows dashes; a row beyond the
    // script's data stays blank.
    if (empty && std::size_t(r) < rows.columns[0].size())
      for (int c = 0; c <= EconomyRows::kColumns; ++c) SetText(kIdValue + 16 * c + r, "-");
    // Skipped in graph mode, since UpdateStatus can make a button visible that Layout has hidden.
    if (!state.graph) UpdateStatus(r, rows, empty);
  }
  // Forced, because the text under a resting mouse may have changed and with it whether the cell
  // can be clicked.
  SetHoverCell(m_HoverKind, m_HoverRow, true);
  Invalidate(nullptr, false);
}

void CEconomyDlg::UpdateStatus(int row, const EconomyRows& rows, bool emptyRow) {
  CUIButton* button = Button(kIdStatus + row);
  if (!button) return;
  s32 status = 0;
  // An all-zero row with steady supply has nothing to report, so its icon is hidden. A missing
  // status never counts as steady.
  if (emptyRow && EconomyRows::At(rows.status, row, status) && status == ConstInt("supplySteady", 0)) {
    button->ModifyStyle(0, kStyleVisible, true);
    return;
  }
  std::string icon, tip;
  EconomyRows::At(rows.icons, row, icon);
  EconomyRows::At(rows.tips, row, tip);
  // The picture shown already is not read again; its button still shows, with the new help text.
  if (!(m_Icons[row] && button->GetImage() == m_Icons[row] && m_IconNames[row] == icon)) {
    void* object = nullptr;
    CRL* loader = GetResourceLoader();
    // Load returns non-null on failure. The button is then only hidden; the earlier picture and
    // its name are kept, so it can be used again if that name comes back.
    if (icon.empty() || !loader || loader->Load(RES_IMAGE_OPTIONS, icon.c_str(), &object, -1) || !object) {
      button->ModifyStyle(0, kStyleVisible, true);
      button->SetHelpText("");
      return;
    }
    // Only now that the new picture is loaded is the old one given up. ReleaseIcon also clears the
    // slot and name, so both are set after it.
    ReleaseIcon(row);
    m_Icons[row] = static_cast<CBitmap*>(object);
    m_IconNames[row] = icon;
    button->SetImage(m_Icons[row], 0, 0, "AAAAA", 1);
  }
  button->SetHelpText(tip.c_str());
  button->ModifyStyle(kStyleVisible, 0, true);
  button->Invalidate(nullptr, true);
}

// Sets every chooser and name back to unselected first and then marks the chosen row, so no
// earlier mark remains after a change of page, row or mode.
void CEconomyDlg::Layout(bool graph) {
  EconomyState& state = GetEconomyState();
  state.graph = graph;
  for (s32 id = kIdTableFirst; id <= kIdTableLast; ++id) SetButtonRow(id, 1);
  for (s32 id : Choosers()) SetButtonRow(id, 1);
  for (s32 r = 0; r < EconomyRows::kRows; ++r) SetNameColor(r, 0x88888888u);
  const bool table = !graph;
  SetButtonRow(kIdGraph, graph ? 1 : 0);
  for (s32 id = kIdTableFirst; id <= kIdTableLast; ++id) ShowControl(id, table);
  for (s32 id = kIdGraphFirst; id <= kIdGraphLast; ++id) ShowControl(id, graph);
  for (s32 r = 0; r < EconomyRows::kRows; ++r) {
    ShowControl(kIdStatus + r, table);
    for (s32 c = 0; c <= EconomyRows::kColumns; ++c) ShowControl(kIdValue + 16 * c + r, table);
  }
  if (graph) {
    const s32 first = state.page == 1 ? kIdChooser1 : state.page == 2 ? kIdChooser2 : kIdChooser3;
    // The page test matters because the choice above falls to the third group for any page other
    // than 1 or 2.
    if (state.page >= 1 && state.page <= 3) SetButtonRow(first + state.row, 0);
    SetNameColor(state.row, 0xFFFFFFFFu);
  }
  // Has to follow the visibility pass: that pass shows all status buttons in table mode, and
  // Update hides the ones without an icon.
  Update();
  Invalidate(nullptr, false);
}

MessageResult CEconomyDlg::HandleMessage(CMessage* message) {
  // The message is used up by each tick, so it must be posted again or the refresh stops.
  if (message->code == kMsgTick) {
    Update();
    PostMessage(this, kMsgTick, 0, 0, kTickMs);
    return CUIKOBDialog::HandleMessage(message);
  }
  if (message->code != kMsgCommand) return CUIKOBDialog::HandleMessage(message);
  const s32 id = s32(u32(message->param1));
  EconomyState& state = GetEconomyState();
  switch (id) {
    case kIdClose:
      // Deletes this window: nothing of it may be touched afterwards.
      ShowEconomy(m_Parent, false);
      return 0;
    case kIdMinimize:
      SetEconomyMinimized(m_Parent, true);
      return 0;
    case kIdGraph:
      Layout(!state.graph);
      return 0;
    // These three commands are consumed without any action and don't reach the base class.
    case kIdTableFirst:
    case kIdTableFirst + 1:
    case kIdTableFirst + 2:
      return 0;
    default:
      break;
  }
  if (IsChooser(id)) {
    // In table mode a chooser click is consumed but changes nothing. In graph mode 0x3000004, for
    // example, selects row 3.
    if (state.graph) {
      state.row = (id & 0xFF) - 1;
      Layout(true);
    }
    return 0;
  }
  return CUIKOBDialog::HandleMessage(message);
}

// Works backwards from control ids: 0x1141 to 0x1146 are the makers' cells and 0x1151 to 0x1156
// the users' cells, one id per row. Both outputs are set even when no cell is found.
bool CEconomyDlg::CellFromPoint(Point p, s32& kind, s32& row) {
  kind = kNoCell;
  row = -1;
  CWindow* child = ChildFromPoint(p);
  if (!child) return false;
  const s32 id = child->GetId();
  if (id >= kIdValue + 16 * kCellMakers && id <= kIdValue + 16 * kCellMakers + 5) {
    kind = kCellMakers;
    row = id - (kIdValue + 16 * kCellMakers);
  } else if (id >= kIdValue + 16 * kCellUsers && id <= kIdValue + 16 * kCellUsers + 5) {
    kind = kCellUsers;
    row = id - (kIdValue + 16 * kCellUsers);
  } else if (id >= kIdName && id <= kIdName + 6) {
    kind = kCellName;
    row = id - kIdName;
  } else {
    return false;
  }
  return true;
}

bool CEconomyDlg::CellHasValue(s32 kind, s32 row) {
  if (kind != kCellMakers && kind != kCellUsers && kind != kCellName) return false;
  // For the names this names no control: a name is never a value.
  CUITextW* text = Text(16 * kind + row + kIdValue);
  if (!text) return false;
  const char16_t* t = text->GetTextW();
  if (!t[0]) return false;
  // A single character counts only if it is 1 to 9, which rules out \"0\" and the dash of an empty
  // row; any longer text, such as \"12\", counts.
  return t[1] != 0 || (t[0] >= u'1' && t[0] <= u'9');
}

// Keeps m_Clickable in step with the hovered cell. The old cell is repainted if it was clickable
// and the new one if it is now, so a move between plain cells repaints nothing.
void CEconomyDlg::SetHoverCell(s32 kind, s32 row, bool force) {
  if (!force && kind == m_HoverKind && row == m_HoverRow) return;
  if (m_Clickable) {
    if (CUITextW* text = Text(16 * m_HoverKind + m_HoverRow + kIdValue)) text->Invalidate(nullptr, true);
    m_Clickable = false;
  }
  m_HoverKind = kind;
  m_HoverRow = row;
  if (row >= 0 && CellHasValue(kind, row)) {
    if (CUITextW* text = Text(16 * kind + row + kIdValue)) text->Invalidate(nullptr, true);
    m_Clickable = true;
  }
}

// The script gets page, row and kind in that order, with the row counted from 0. The value is
// checked again at the click, and names never run the script.
void CEconomyDlg::ClickCell(s32 kind, s32 row) {
  if ((kind != kCellMakers && kind != kCellUsers) || !CellHasValue(kind, row)) return;
  TAZSC::ArgPacker args;
  args.Int(GetEconomyState().page).Int(row).Int(kind);
  TAZSC::RunScriptFile(kSelectScript, args);
}

void CEconomyDlg::OnMouse(u32 code, Point p) {
  switch (code) {
    case kMsgMouseEnter:
    case kMsgMouseLeave:
    case kMsgMouseMove:
    // Mouse messages that come by way of a child control carry an added offset and are treated
    // like the window's own.
    case kMsgMouseLeave + kMsgFromChild:
    case kMsgMouseMove + kMsgFromChild: {
      s32 kind, row;
      CellFromPoint(p, kind, row);
      SetHoverCell(kind, row, false);
      break;
    }
    case kMsgLeftDown:
    case kMsgLeftDown + kMsgFromChild: {
      s32 kind, row;
      CellFromPoint(p, kind, row);
      // The hover is brought up to date first, so the click applies to the cell under this press
      // and not to the last one moved over.
      SetHoverCell(kind, row, false);
      if (m_Clickable) ClickCell(m_HoverKind, m_HoverRow);
      EconomyState& state = GetEconomyState();
      // In graph mode clicking a name picks the graphed row, as its chooser does.
      if (state.graph && m_HoverKind == kCellName) {
        state.row = m_HoverRow;
        Layout(true);
      }
      break;
    }
    default:
      break;
  }
  CUIKOBDialog::OnMouse(code, p);
}

// ---- Drawing

void CEconomyDlg::OnPostPaint(CDC* dc, const Rect& clip) {
  // The base class paints first so that the lines and curves lie on top.
  CUIKOBDialog::OnPostPaint(dc, clip);
  if (!dc) return;
  if (GetEconomyState().graph)
    DrawGraph(dc);
  else
    DrawTable(dc);
}

void CEconomyDlg::DrawTable(CDC* dc) {
  const Rect& r = Bounds();
  const u32 pixel = Pixel(dc, 0xA6998E);
  // Starts at row 1 because each line separates a row from the one above it. Rows without a name
  // get no line.
  for (s32 row = 1; row < EconomyRows::kRows; ++row) {
    CUITextW* name = Text(kIdName + row);
    if (!name || name->GetLength() == 0) continue;
    const s32 y = name->Bounds().top - 9;
    DrawLine(dc, r.left + 75, y, r.right - 30, y, pixel);
  }
}

s32 CEconomyDlg::Label(CDC* dc, const std::string& text, s32 x, s32 y) {
  if (!m_Font) return 0;
  const std::u16string wide = Wide(text);
  ItemSize size;
  // A pass without a device context only measures; the very large rectangle keeps the text from
  // wrapping.
  DrawTextWrapped(Rect{0, 0, 32766, 32766}, &size, m_Font, wide.c_str(), s32(wide.size()), nullptr,
                  kNoKey, kNoKey, false, false, false, false);
  if (dc) {
    // Clamped before the cast, so a coordinate outside the 16-bit range stops at its limit instead
    // of wrapping round to the other side.
    const auto at = [](s32 v) { return s16(std::clamp(v, -32768, 32767)); };
    DrawTextWrapped(Rect{at(x), at(y), at(x + size.width), at(y + size.height)}, nullptr, m_Font,
                    wide.c_str(), s32(wide.size()), dc, Pixel(dc, 0xFFFFFF), kNoKey, false, false,
                    false, false);
  }
  return size.width;
}

void CEconomyDlg::DrawGraph(CDC* dc) {
  namespace G = EconomyGraph;
  const EconomyState& state = GetEconomyState();
  const Rect& r = Bounds();
  // Axes.
  const u32 axis = Pixel(dc, 0xE7BE94);
  const s32 x0 = r.left + 185, y0 = r.bottom - 45;
  DrawLine(dc, x0, r.top + 95, x0, y0, axis);
  DrawLine(dc, x0, y0, r.right - 35, y0, axis);
  const s32 w = (r.right - 35) - x0 + 1;
  // Time ticks every ten minutes.
  std::string label;
  // The ticks sit at sixths of the axis and the labels are fixed at 10 to 50, which matches the
  // default period of 3600000 ms.
  for (s32 k = 1; k <= 5; ++k) {
    const s32 x = x0 + k * w / 6;
    DrawLine(dc, x, y0 - 2, x, y0 + 2, axis);
    KOB::FormatTranslated(label, "[[6][%d1][]]", 10 * k);
    // The inner call measures without drawing, so the label can be centred on its tick.
    Label(dc, label, x - Label(nullptr, label, 0, 0) / 2, y0 + 2);
  }
  KOB::TranslateString(label, "[[57][m.][]]");
  Label(dc, label, x0 + w - Label(nullptr, label, 0, 0), y0 + 2);
  // Plot area.
  const s32 left = x0 + 2, top = r.top + 97, right = r.right - 37, bottom = y0 - 2;
  const s32 n = G::SampleCount(right - left + 1);
  const s32 area = std::max(bottom - top + 1, 0);
  const s32 step = G::SampleStep(ConstInt("ecDisplayGraphPeriod", G::kDefaultPeriod), n);
  const s32 now = G::AlignNow(GameTime(), step);
  G::Series s = G::Sample(RunningLog(), ChosenResource(state.page, state.row), now, step, n);
  G::Smooth(s.stock);
  G::Smooth(s.income);
  G::Smooth(s.expense);
  // The scale comes from the raw maximum, and a mean cannot exceed it, so the smoothed curves stay
  // within the axis up to its limit of 10000.
  const s32 scale = G::Scale(s.max);
  // Value labels at half and full scale.
  ItemSize height;
  // A scale of 50 labels 25 at half height and 50 at the top.
  for (const s32 value : {scale / 2, scale}) {
    const s32 y = bottom - (value == scale ? area : area / 2);
    DrawLine(dc, x0 - 2, y, x0 + 2, y, axis);
    KOB::FormatTranslated(label, "[[6][%d1][]]", value);
    if (m_Font) {
      const std::u16string wide = Wide(label);
      DrawTextWrapped(Rect{0, 0, 32766, 32766}, &height, m_Font, wide.c_str(), s32(wide.size()),
                      nullptr, kNoKey, kNoKey, false, false, false, false);
    }
    Label(dc, label, x0 - 2 - 5 - Label(nullptr, label, 0, 0), y - height.height / 2);
  }
  // Curves: now at the left, time running back to the right.
  const struct {
    const std::vector<s32>* values;
    u32 rgb;
  } curves[] = {{&s.stock, 0xB60B0B}, {&s.income, 0x288028}, {&s.expense, 0xE5AB35}};
  // Drawn in list order, so where curves cross, expense covers income and income covers stock.
  for (const auto& curve : curves) {
    const u32 pixel = Pixel(dc, curve.rgb);
    const std::vector<s32>& v = *curve.values;
    // Each segment needs two samples; with none or one, nothing is drawn.
    for (s32 i = 0; i + 1 < n; ++i) {
      const s32 x = left + i;
      const s32 h0 = G::Height(v[std::size_t(i)], scale, area);
      const s32 h1 = G::Height(v[std::size_t(i) + 1], scale, area);
      DrawLine(dc, x, bottom - h0, x + 1, bottom - h1, pixel);
      // The same segment one pixel to the right, which thickens the curve.
      DrawLine(dc, x + 1, bottom - h0, x + 2, bottom - h1, pixel);
    }
  }
}

// ---- The small window

CEconomyMinDlg::CEconomyMinDlg(CWindow* parent) : CUIKOBDialog(parent) {
  m_LoadResult = Load(kLayout);
  if (m_LoadResult) return;
  EconomyState& state = GetEconomyState();
  // Show resets the shared page here too, so it is saved first and put back before the base
  // SelectPage.
  const s32 page = state.page;
  m_ShowResult = Show();
  if (m_ShowResult) return;
  state.page = page;
  CUIKOBDialog::SelectPage(page);
  Update();
  PostMessage(this, kMsgTick, 0, 0, kTickMs);
}

void CEconomyMinDlg::SetText(s32 id, const std::string& text) {
  if (CUITextW* t = GetControl<CUITextW>(id)) t->SetText(text.c_str(), false);
}

// Changes only the page; the graphed row in the shared state stays as it was.
void CEconomyMinDlg::SelectPage(s32 page) {
  GetEconomyState().page = page;
  CUIKOBDialog::SelectPage(page);
  Update();
}

// Names and values go to two sets of controls with the same text. A missing value is blank, while
// a zero is shown as \"0\", without the full window's dashes.
void CEconomyMinDlg::Update() {
  const EconomyRows rows = EconomyRows::Read(GetEconomyState().page);
  for (int r = 0; r < EconomyRows::kRows; ++r) {
    std::string name, value;
    EconomyRows::At(rows.names, r, name);
    s32 v = 0;
    if (EconomyRows::At(rows.columns[0], r, v)) value = std::to_string(v);
    SetText(kIdName + r, name);
    SetText(kIdName2 + r, name);
    SetText(kIdValue + r, value);
    SetText(kIdValue2 + r, value);
  }
  Invalidate(nullptr, false);
}

MessageResult CEconomyMinDlg::HandleMessage(CMessage* message) {
  // The same self-renewing tick as in the full window, under its own message code.
  if (message->code == kMsgTick) {
    Update();
    PostMessage(this, kMsgTick, 0, 0, kTickMs);
    return CUIKOBDialog::HandleMessage(message);
  }
  if (message->code == kMsgCommand) {
    switch (s32(u32(message->param1))) {
      case kIdClose:
        ShowEconomy(m_Parent, false);
        // Returns at once, so nothing of this object is used after the request to close it.
        return 0;
      case kIdMaximize:
        SetEconomyMinimized(m_Parent, false);
        return 0;
      default:
        break;
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

// ---- The interface's makers

CWindow* CreateEconomyPanel(CInGameInterfaceDlg* owner) {
  // The constructor reports failure only through its stored results, so both are checked; a window
  // that failed is deleted here and the caller gets null.
  CEconomyDlg* dlg = new CEconomyDlg(owner);
  if (dlg->GetLoadResult() || dlg->GetShowResult()) {
    delete dlg;
    return nullptr;
  }
  return dlg;
}

CWindow* CreateEconomyMinPanel(CInGameInterfaceDlg* owner) {
  // The same contract as CreateEconomyPanel: either a loaded and shown window, or null with
  // nothing left behind.
  CEconomyMinDlg* dlg = new CEconomyMinDlg(owner);
  if (dlg->GetLoadResult() || dlg->GetShowResult()) {
    delete dlg;
    return nullptr;
  }
  return dlg;
}

}  // namespace DOKA
