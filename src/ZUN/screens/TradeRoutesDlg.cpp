/*
 * Fills a list with trade offers that scripts supply and turns the selected one into a route.
 * SetTradeRoutesRequest must come before CreateTradeRoutesPanel, which passes the stored object
 * and view to the constructor. From there control runs through Load, Show, Fill and FitToContents,
 * so a ready panel is already filled and sized. Each list item carries the offering object and its
 * array index, which SetTradeRoute later hands to the set-route script. Setting a route and
 * closing both end in InGameUI::CloseTradeRoutes.
 */
#include "ZUN/screens/TradeRoutesDlg.h"

#include <algorithm>
#include <string>
#include <vector>

#include "DOKA/uiListCB.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiTextW.h"
#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZSC/scCache.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/screens/InfoBtn.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatTradeRoutes("TradeRoutes", true, 0);

const KOB::Atom& ExportArray() {
  static const KOB::Atom name("export_res_arr");
  return name;
}
const KOB::Atom& ImportArray() {
  static const KOB::Atom name("import_amount_arr");
  return name;
}

// A null window is accepted, so a layout may lack a control that one of the views hides.
void Hide(CWindow* window) {
  if (window) window->ModifyStyle(0, kStyleVisible, true);
}

// Creating a panel does not clear these: the last request stays in force until the next
// SetTradeRoutesRequest.
s32 g_RequestObject = 0;
bool g_RequestTownHall = false;

}  // namespace

void SetTradeRoutesRequest(s32 object, bool townHallView) {
  g_RequestObject = object;
  g_RequestTownHall = townHallView;
}

CWindow* CreateTradeRoutesPanel(CInGameInterfaceDlg* owner) {
  CTradeRoutesDlg* panel = new CTradeRoutesDlg(owner, g_RequestObject, g_RequestTownHall);
  if (!panel->IsReady()) {
    delete panel;
    return nullptr;
  }
  return panel;
}

CTradeRoutesDlg::CTradeRoutesDlg(CWindow* parent, KOB::s32 object, bool townHallView)
    : CUIKOBDialog(parent), m_Object(object), m_TownHallView(townHallView) {
  m_LoadResult = Load(kLayout, nullptr, nullptr, GameControlTypes());
  if (m_LoadResult) {
    KOB_ERROR(g_CatTradeRoutes, "%s not loaded: %s", kLayout, m_LoadResult);
    return;
  }
  // Measured before Show, because Show fills the list and may resize the panel. FitToContents uses
  // these figures as its lower limit.
  if (CUIControl* list = GetControl<CUIControl>(kIdOffers)) {
    m_LaidOutWidth = list->Bounds().Width();
    m_LaidOutHeight = list->Bounds().Height();
  }
  m_LoadResult = Show();
  m_Ready = m_LoadResult == nullptr;
}

Result CTradeRoutesDlg::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  // Set before Fill adds items, since their texts are heap copies that the list has to free.
  if (CUISList* list = GetControl<CUISList>(kIdOffers)) list->SetFreeProc(FreeItemText);
  if (m_TownHallView) {
    Hide(GetControl<CUIControl>(kIdSetRoute));
    Hide(GetControl<CUIControl>(kIdClose));
    Hide(GetControl<CUIControl>(kIdTitle));
    // Escape and a right click press the close button this view shows.
    if (GetEscId() == kIdClose) SetEscId(kIdTownHallClose);
  } else {
    Hide(GetControl<CUIControl>(kIdTownHallClose));
    Hide(GetControl<CUIControl>(kIdTownHallTitle));
  }
  Fill();
  return nullptr;
}

void CTradeRoutesDlg::Fill() {
  CUISList* list = GetControl<CUISList>(kIdOffers);
  if (!list) return;
  list->DeleteItems(0, list->GetCount(), true);
  // The offering objects, copied: the composing scripts may change the list.
  std::vector<TAZ::Handle> offering;
  {
    TAZSC::ScriptCall call;
    // A non-zero result leaves the list emptied above and skips the layout and fitting below.
    if (call.Run(TAZSC::ScriptCache::GetByString(kOffersScript, false),
                 TAZSC::ArgPacker().Object(m_Object)))
      return;
    if (TAZ::ObjList* offers = TAZ::ObjList::FromRef(TAZSC::CellRef(call.GetIntResult())))
      offering.assign(offers->Handles().begin(), offers->Handles().end());
  }
  const KOB::u8* compose = TAZSC::ScriptCache::GetByString(kComposeScript, false);
  for (TAZ::Handle& entry : offering) {
    TAZ::GameObject* object = TAZ::ObjList::LiveObject(entry);
    if (!object) continue;
    TAZ::ClassInstance& instance = object->GetClassInstance();
    // An import array shorter than the export array has no offers past its end.
    const s32 count = std::min(instance.GetIntArrSize(ExportArray()), instance.GetIntArrSize(ImportArray()));
    for (s32 j = 0; j < count; ++j) {
      // A zero amount is no offer, but j still counts it. Amounts 0, 50, 0, 20 give two rows with
      // indices 1 and 3, so the stored index is the array position and not the row number.
      if (instance.GetMemberIntArr(ImportArray(), j) == 0) continue;
      TAZSC::ScriptCall call;
      if (call.Run(compose, TAZSC::ArgPacker().Object(entry.value).Int(j))) continue;
      const std::string text = call.GetStringResult();
      char* copy = StrDup(text.c_str());
      // A list that cannot grow leaves the copy with us.
      if (list->AddItem(copy, nullptr, u32(entry.value), u32(j), -1, true)) MemFree(copy);
      // The script may have ended the object's life.
      if (!TAZ::GameObject::FromHandle(entry.value)) break;
    }
  }
  list->Layout(0, false, true, true);
  list->Invalidate(nullptr, true);
  FitToContents();
}

// Works with differences between the wanted size and the list's present bounds, and applies them
// to the panel's right and bottom edges. With a laid-out height of 200, eight rows of 30 with a
// gap of 2 need 256, so the panel grows by 56. If three rows follow, they need 96, the limit of
// 200 applies, and a list now 256 high gives -56.
void CTradeRoutesDlg::FitToContents() {
  CUISList* list = GetControl<CUISList>(kIdOffers);
  if (!list) return;
  list->SetItemWidth(kItemWidthLimit);
  s32 height = 0, width = m_LaidOutWidth;
  for (s32 i = 0; i < list->GetCount(); ++i) {
    ItemSize size;
    list->GetItemSize(i, size);
    height += std::max<s32>(size.height, list->GetItemHeight()) + list->GetVGap();
    width = std::max(width, size.width);
  }
  height = std::max(height, m_LaidOutHeight);
  const Rect current = list->Bounds();
  s32 dw = width - current.Width(), dh = height - current.Height();
  if (CUITextW* title = GetControl<CUITextW>(kIdTitle)) {
    // The widest line of the title (a title without scrolling keeps no measure of its own).
    title->UpdateTextWidth();
    const s32 titleWidth = title->Bounds().Width(), textWidth = title->GetTextWidth();
    // Leaves one pixel more than the text needs. A title 200 wide with dw 10 and text 230 wide
    // would reach 210, short of 231, so dw becomes 31.
    if (titleWidth + dw < textWidth + 1) dw = textWidth + 1 - titleWidth;
  }
  if (dw == 0 && dh == 0) return;
  Rect r = Bounds();
  // Rectangle edges are 16-bit, so a sum above 32767 would wrap in the cast. The lower bound stops
  // a shrinking panel from turning inside out.
  r.right = s16(std::clamp<s32>(r.right + dw, r.left, 0x7FFF));
  r.bottom = s16(std::clamp<s32>(r.bottom + dh, r.top, 0x7FFF));
  SetRect(r, true, true);
  list->Layout(0, false, true, true);
}

void CTradeRoutesDlg::SetTradeRoute() {
  if (CUISList* list = GetControl<CUISList>(kIdOffers)) {
    const s32 i = list->GetFirstSelected();
    if (const ListItem* item = list->GetItem(i)) {
      const KOB::u8* code = TAZSC::ScriptCache::GetByString(kSetRouteScript, false);
      // Without a script the call is skipped, and the panel closes all the same.
      if (code)
        TAZSC::RunScriptV(code, TAZSC::ArgPacker().Object(m_Object).Object(s32(item->data1)).Int(s32(item->data2)));
    }
  }
  ZUN::InGameUI::CloseTradeRoutes();
}

// Branches that close the panel return at once, without the base class. In the town hall view an
// activated item sets no route and falls through to the base.
MessageResult CTradeRoutesDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgItemActivated) {
    // Setting the route closes the panel: nothing of it may be touched afterwards.
    if (!m_TownHallView) {
      SetTradeRoute();
      return 0;
    }
  } else if (message->code == kMsgCommand) {
    switch (s32(u32(message->param1))) {
      case kIdSetRoute:
        SetTradeRoute();
        return 0;
      case kIdClose:
      case kIdTownHallClose:
        ZUN::InGameUI::CloseTradeRoutes();
        return 0;
      case kIdHelp:
        ZUN::InGameUI::ShowHelp(kHelpPage);
        // Unlike the closing commands, help breaks out of the switch, so the message still reaches
        // the base class.
        break;
      default:
        break;
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

}  // namespace DOKA
