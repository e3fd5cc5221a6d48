/*
 * Shows the four approval parts, their limited total, the rank title and a level bar. Update
 * derives all of them from the borrowed vector of parts each time it runs, so that vector must
 * outlive the window. The constructor loads the layout, shows the window and fills it, and sets
 * the ready flag last; CreateRomeApprovalPanel deletes a window that did not get that far and
 * returns null.
 */
#include "ZUN/screens/RomeApprovalDlg.h"

#include <algorithm>
#include <string>

#include "DOKA/uiButton.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatRomeApproval("RomeApproval", true, 0);

struct Rank {
  s32 from;
  const char* title;
};
// From the highest threshold down.
constexpr Rank kRanks[] = {{95, "[[657][Emperor][]]"},
                           {80, "[[655][Consul][]]"},
                           {65, "[[650][Praetor][]]"},
                           {50, "[[647][Legate][]]"},
                           {0, "[[645][Quaestor][]]"}};

bool GameHasSession() { return ZUN::GameState::GetSession() != nullptr; }
bool (*g_SessionTest)() = GameHasSession;

}  // namespace

bool CRomeApprovalDlg::HasSession() { return g_SessionTest(); }
void CRomeApprovalDlg::SetSessionTest(bool (*test)()) { g_SessionTest = test ? test : GameHasSession; }

CRomeApprovalDlg::CRomeApprovalDlg(CWindow* parent, const std::vector<s32>* parts)
    : CUIKOBDialog(parent), m_Parts(parts) {
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatRomeApproval, "%s not loaded: %s", kLayout, r);
    return;
  }
  if (CUISDialog::Show()) return;
  Update();
  m_Ready = true;
}

Result CRomeApprovalDlg::Show() {
  const Result result = CUISDialog::Show();
  Update();
  return result;
}

// The sum is limited only at the end, so a negative part can offset an excess: 60, 50, -20 and 5
// give 95. Summing in 64 bits keeps large parts from overflowing before the limit applies.
s32 CRomeApprovalDlg::Approval(const std::vector<s32>* parts, s32 count) {
  if (!parts) return 0;
  const s32 size = s32(parts->size());
  const s32 n = count < 0 ? size : std::min(count, size);
  s64 sum = 0;
  for (s32 i = 0; i < n; ++i) sum += (*parts)[std::size_t(i)];
  return s32(std::clamp<s64>(sum, 0, 100));
}

// The first threshold reached wins, so the table must stay in descending order: 80 misses 95 and
// earns the second title. A negative approval reaches no threshold and gets the last title.
const char* CRomeApprovalDlg::RankTitle(s32 approval) {
  for (const Rank& r : kRanks)
    if (approval >= r.from) return r.title;
  return kRanks[std::size(kRanks) - 1].title;
}

// Dividing by 101 keeps the result below levels, so it is a valid row even at full approval: 100 *
// 10 / 101.0 gives 9, not 10.
s32 CRomeApprovalDlg::Level(s32 approval, s32 levels) {
  return s32(double(approval) * double(levels) / 101.0);
}

void CRomeApprovalDlg::Update() {
  const s32 approval = Approval(m_Parts, 4);
  std::string text;
  for (s32 i = 0; i < 4; ++i)
    if (CUITextW* part = GetControl<CUITextW>(kFirstPart + i)) {
      // A part the vector does not hold is shown as 0. Parts are shown unlimited, so they need not
      // add up to the total.
      KOB::FormatTranslated(text, kNumberFormat, m_Parts && i < s32(m_Parts->size()) ? (*m_Parts)[std::size_t(i)] : 0);
      part->SetText(text.c_str(), true);
    }
  if (CUITextW* total = GetControl<CUITextW>(kTotal)) {
    KOB::FormatTranslated(text, kNumberFormat, approval);
    total->SetText(text.c_str(), true);
  }
  if (CUITextW* rank = GetControl<CUITextW>(kRank)) {
    KOB::Translate(text, RankTitle(approval));
    rank->SetText(text.c_str(), true);
  }
  if (CUIButton* bar = GetControl<CUIButton>(kLevelBar)) bar->SetRow(Level(approval, bar->GetRowCount()), true);
}

MessageResult CRomeApprovalDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand && s32(message->param1) == kClose) {
    // Deletes this window.
    if (auto* owner = dynamic_cast<CInGameInterfaceDlg*>(m_Parent))
      owner->ShowRomeApproval(false);
    else
      ZUN::InGameUI::ShowRomeApproval(false);
    // The window is gone by now, so no member may be used here.
    return 1;
  }
  return CUIKOBDialog::HandleMessage(message);
}

CWindow* CreateRomeApprovalPanel(CInGameInterfaceDlg* owner) {
  auto* window = new CRomeApprovalDlg(owner, owner ? owner->GetApprovalParts() : nullptr);
  if (window->IsReady()) return window;
  delete window;
  return nullptr;
}

}  // namespace DOKA
