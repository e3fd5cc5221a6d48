/*
 * Rolls the credits by moving a tall text control upwards inside a holder window that clips it.
 * Each tick message computes the position from the clock and posts the next tick, so a late tick
 * makes the text jump ahead instead of slowing the roll. m_Start and m_Total together hold the
 * time rolled so far, which lets a pause drop out of the count.
 */
#include "ZUN/screens/CreditsDlg.h"

#include <algorithm>
#include <string>

#include "DOKA/uiDesktop.h"
#include "DOKA/uiFrame.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiUTF8.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/fsUtil.h"
#include "TAZ/geConst.h"
#include "ZUN/screens/MainMenuDlg.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatCredits("Credits", true, 0);
std::function<u32()> g_Clock;
constexpr s32 kKeyEscape = 27;

}  // namespace

// ---- Viewport

CKQUICreditTextHolderWindow::CKQUICreditTextHolderWindow(CWindow* parent, const Rect& rect)
    : CWindow(parent, &rect, kStyleTransparent | kStyleVisible) {}

void CKQUICreditTextHolderWindow::OnMouse(u32 code, Point p) {
  if ((code == kMsgLeftDown || code == (kMsgLeftDown | kMsgFromChild)) && m_Parent)
    m_Parent->OnMouse(kMsgLeftDown | kMsgFromChild, p);
}

// ---- Credits

void CCreditsDlg::SetClock(std::function<u32()> clock) { g_Clock = std::move(clock); }

u32 CCreditsDlg::Clock() const { return g_Clock ? g_Clock() : Now(); }

CCreditsDlg::CCreditsDlg(CWindow* parent) : CUIKOBDialog(parent) {
  SetBackdrop(true);
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatCredits, "%s not loaded: %s", kLayout, r);
    return;
  }
  if (Show()) return;
  CMainMenuDlg::SetBackgroundOf(FindChild(kIdBackground));
  // With the capture the dialog gets clicks wherever they fall. It is taken only once the dialog
  // has been shown.
  if (m_Desktop) m_Desktop->SetCapture(this);
  m_Ready = true;
}

CCreditsDlg::~CCreditsDlg() {
  // Releases the capture only if it is still ours, so another window that has taken it since keeps
  // it.
  if (m_Desktop && m_Desktop->GetCapture() == this) m_Desktop->SetCapture(nullptr);
}

Result CCreditsDlg::Show() {
  const Result shown = CUISDialog::Show();
  s32 speed = 0;
  m_Speed = TAZ::LookupConstInt(KOB::Atom(kSpeedConstant), speed) ? speed : kDefaultSpeed;
  // Comes before BuildText, which copies the text control's rectangle into the holder.
  if (m_Parent) SetRect(m_Parent->Bounds(), true, true);
  BuildText();
  PlaceText(0);
  PostMessage(this, kMsgTick, 1, 0, 1);
  return shown;
}

Result CCreditsDlg::BuildText() {
  // Once moved into the holder the text is no longer the dialog's own child, so later calls use
  // the stored pointer.
  CUITextW* text = m_Text ? m_Text : GetControl<CUITextW>(kIdText);
  if (!text) return NOTFOUND;
  if (!m_Holder) {
    m_Holder = new CKQUICreditTextHolderWindow(this, text->Bounds());
    RemoveChild(text, false);
    m_Holder->InsertChildTop(text, false);
    m_Text = text;
  }
  std::string content;
  if (!KOB::FS::ReadTextFile(kText, content)) {
    KOB_ERROR(g_CatCredits, "\"%s\" cannot be read", kText);
    return UNKNOWNERROR;
  }
  content.erase(std::remove(content.begin(), content.end(), '\r'), content.end());
  // A text longer than the control holds (its buffer less the terminator and one unit) is cut
  // at the last whole line that fits.
  const s32 room = text->GetBufSize() - 2;
  if (Utf8Length(content.c_str()) > room) {
    KOB_ERROR(g_CatCredits, "\"%s\" is longer than the %d characters the credits hold", kText, room);
    // Utf8Advance counts characters, so the cut never falls inside a multi-byte one.
    content.resize(size_t(Utf8Advance(content.c_str(), std::max(room, 0)) - content.c_str()));
    const size_t line = content.rfind('\n');
    // With room for 6, "A\nBC\nDE" is first cut to "A\nBC\nD" and then to "A\nBC\n". A text
    // without a line break keeps the first cut.
    if (line != std::string::npos) content.resize(line + 1);
  }
  text->SetText(content.c_str(), false);
  const Rect& holder = m_Holder->Bounds();
  // Read after SetText, because the number of lines depends on the text.
  const s32 height = text->GetLineHeight() * text->GetLineCount();
  Rect r = text->Bounds();
  r.top = s16(holder.bottom - 1);
  // Coordinates have 16 bits, so a very long text is clamped where it would otherwise wrap to a
  // negative edge.
  r.bottom = s16(std::clamp<s32>(holder.bottom + height - 2, -32768, 32767));
  text->SetRect(r, true, false);
  return nullptr;
}

void CCreditsDlg::PlaceText(s32 elapsed) {
  if (!m_Text || !m_Holder) return;
  const Rect& r = m_Text->Bounds();
  const s32 height = r.bottom - r.top;
  // With the holder's bottom at 400, speed 100 and 2500 ms elapsed, the top is 400 - 250 - 1 =
  // 149. The product is taken in 64 bits because a long run would overflow 32.
  const s64 top = s64(m_Holder->Bounds().bottom) - s64(elapsed) * m_Speed / 1000 - 1;
  const s16 t = s16(std::clamp<s64>(top, -32768, 32767));
  m_Text->SetRect(Rect{r.left, t, r.right, s16(std::clamp<s32>(t + height, -32768, 32767))}, true,
                  false);
  Invalidate(nullptr, true);
}

MessageResult CCreditsDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgTick) {
    const u32 now = Clock();
    if (message->param1 != 0) {
      m_Start = now;
      m_Total = 0;
    }
    // Unsigned arithmetic keeps the difference right when the clock wraps. Ticks go on during a
    // pause but leave the text where it is.
    if (!m_Paused) PlaceText(s32(now + u32(m_Total) - m_Start));
    const bool gone = m_Text && m_Text->Bounds().bottom <= 0;
    PostMessage(this, kMsgTick, gone ? 1 : 0, 0, 1);
  }
  return CUIKOBDialog::HandleMessage(message);
}

void CCreditsDlg::OnMouse(u32 code, Point p) {
  switch (code) {
    case kMsgLeftDown:
    case kMsgLeftDown | kMsgFromChild: {
      const u32 now = Clock();
      // Started at 1000 and paused at 4000, m_Total is 3000. Resumed at 9000, a tick at 9500 gives
      // 9500 + 3000 - 9000 = 3500, so the paused five seconds do not count.
      if (!m_Paused) m_Total += s32(now - m_Start);
      m_Start = now;
      m_Paused = !m_Paused;
      CUIKOBDialog::OnMouse(code, p);
      return;
    }
    case kMsgLeftUp:
      return;
    case kMsgRightDown:
    case kMsgMiddleDown:
      // The credits are gone afterwards.
      CMainMenuDlg::CloseSubDialog();
      return;
    default:
      CUIKOBDialog::OnMouse(code, p);
  }
}

s32 CCreditsDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  if (event.kind == KOB::Terminal::KEY_DOWN && event.vk == kKeyEscape &&
      HasStyle(kStyleShown | kStyleVisible)) {
    CMainMenuDlg::CloseSubDialog();
    // 0 marks the key as used; the dialog is gone by now, so no member is read.
    return 0;
  }
  return 1;
}

}  // namespace DOKA
