/*
 * Keeps at most one tooltip window alive. Show builds it for a request, and the constructor loads
 * the layout, measures the text, finds a place with PlaceRect and posts a message to itself;
 * HandleMessage makes the window visible when that message arrives. The window and owner pointers
 * here are shared by the static methods: Show sets them, Hide and the destructor clear them. Text
 * and anchor stay stored so that IsSame can recognise a repeated request.
 */
#include "ZUN/screens/RolloverTextDlg.h"

#include <algorithm>

#include "DOKA/uiDesktop.h"
#include "DOKA/uiRichText.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

CRolloverTextDlg* g_Window = nullptr;
void* g_Owner = nullptr;

bool IsEmpty(const Rect32& r) { return r.right < r.left || r.bottom < r.top; }

// A half-open box with inclusive edges.
Rect32 Inclusive(const KOB::Box& box) {
  // A box from 10 to 30 gives edges 10 and 29; one without extent gives right = left - 1, which
  // IsEmpty recognises.
  return Rect32{box.min.x, box.min.y, box.min.x + std::max(box.max.x - box.min.x, 0) - 1,
                box.min.y + std::max(box.max.y - box.min.y, 0) - 1};
}

}  // namespace

CRolloverTextDlg::CRolloverTextDlg(CWindow* parent, const char* text, const KOB::Point& point,
                                   const KOB::Box& box, u8 placement, u32 delay)
    : CUIKOBDialog(parent),
      m_Point{s16(point.x), s16(point.y)},
      m_Placement(placement),
      m_Text(text) {
  m_Box = Rect32{box.min.x, box.min.y, std::max(box.max.x, box.min.x) - 1,
                 std::max(box.max.y, box.min.y) - 1};
  // A box without area means a point anchor; it is stored as an empty box, which HandleMessage and
  // IsSame test for.
  if (IsEmpty(m_Box)) m_Box = Rect32{point.x, point.y, point.x - 1, point.y - 1};
  if (Load(kLayout)) return;
  m_Ready = true;
  // Shown in the framework's sense but invisible until the show message.
  ModifyStyle(kStyleTransparent, kStyleVisible, false);
  CUISDialog::Show();
  CUITextEx* t = GetControl<CUITextEx>(kTextId);
  // Without its text control the window has nothing to size by and stays invisible.
  if (!t) return;
  const Rect dialog = Bounds();
  t->SetText(text, false);
  const Rect r = t->Bounds();
  const s32 width = r.right - r.left + 1;
  const s32 h0 = t->GetTextHeight();
  // A text that fits in two thirds of the width without growing taller keeps that width.
  Rect narrow = r;
  // A 300 pixel control is tried at 200. If the text grows taller, the full width is restored and
  // the text set again, since the widest line and the height used below must come from the final
  // layout.
  narrow.right = s16(r.right - width / 3);
  t->SetRect(narrow, true, false);
  t->SetText(text, false);
  s32 u = t->GetWidestLine();
  if (t->GetTextHeight() > h0) {
    t->SetRect(r, true, false);
    t->SetText(text, false);
    u = t->GetWidestLine();
  }
  u = std::min(u, kMaxTextWidth);
  // The layout's margins are added back: a 320 pixel dialog with a 300 pixel control and a widest
  // line of 150 becomes 170 wide.
  const s32 w = u + (dialog.Width() - width);
  const s32 h = t->GetTextHeight() + (dialog.Height() - r.Height());
  const Rect bounds = parent ? parent->Bounds() : dialog;
  Rect32 anchor = m_Box;
  if (IsEmpty(anchor)) anchor = Rect32{point.x, point.y, point.x, point.y};
  if (placement == 0) placement = anchor.right + w < bounds.right ? kRight : kLeft;
  SetRect(PlaceRect(anchor, w, h, placement, bounds), false, true);
  PostMessage(this, kMsgShow, 0, 0, delay);
}

// With both flags of an axis set, left wins over right and above over below; with neither, the
// window is centred. For an anchor from 100 to 139 and w = 100, left is 100 + (40 - 100) / 2 = 70.
Rect CRolloverTextDlg::PlaceRect(const Rect32& a, s32 w, s32 h, u8 placement, const Rect& b) {
  s32 left, top;
  if (placement & kLeft)
    left = a.left - w;
  else if (placement & kRight)
    left = a.right + 1;
  else
    left = a.left + (a.right - a.left + 1 - w) / 2;
  if (placement & kAbove)
    top = a.top - h;
  else if (placement & kBelow)
    top = a.bottom + 1;
  else
    top = a.top + (a.bottom - a.top + 1 - h) / 2;
  Rect r{s16(left), s16(top), s16(left + w - 1), s16(top + h - 1)};
  // Into the bounds: left edge first, then right, so a window too wide ends flush right; the
  // same vertically.
  if (r.left < b.left) r = Rect{b.left, r.top, s16(r.right + (b.left - r.left)), r.bottom};
  if (r.right > b.right) r = Rect{s16(r.left - (r.right - b.right)), r.top, b.right, r.bottom};
  if (r.top < b.top) r = Rect{r.left, b.top, r.right, s16(r.bottom + (b.top - r.top))};
  if (r.bottom > b.bottom) r = Rect{r.left, s16(r.top - (r.bottom - b.bottom)), r.right, b.bottom};
  return r;
}

MessageResult CRolloverTextDlg::HandleMessage(CMessage* message) {
  if (message->code != kMsgShow) return 1;
  if (!IsEmpty(m_Box)) {
    const Point m = GetDesktop() ? GetDesktop()->GetMousePoint() : Point{-1, -1};
    if (m.x < m_Box.left || m.x > m_Box.right || m.y < m_Box.top || m.y > m_Box.bottom) return 1;
  }
  ModifyStyle(kStyleTransparent | kStyleVisible, 0, true);
  ModifyStyle(kStyleInactive, 0, true);
  return 1;
}

CRolloverTextDlg::~CRolloverTextDlg() {
  // Hide clears the pointers before it deletes the window, so a deletion through Hide ends here.
  if (g_Window != this) return;
  g_Window = nullptr;
  g_Owner = nullptr;
}

void CRolloverTextDlg::Show(const char* text, const KOB::Point& point, const KOB::Box& box,
                            u8 placement, bool immediate, void* owner) {
  if (!text) text = "";
  if (g_Window) {
    // A repeat keeps the window, its running delay and its first owner.
    if (IsSame(text, point, box)) return;
    Hide();
  }
  g_Window = nullptr;
  g_Owner = nullptr;
  CWindow* parent = ZUN::GetDesktop();
  if (!*text || !parent) return;
  g_Owner = owner;
  g_Window = new CRolloverTextDlg(parent, text, point, box, placement, immediate ? 0 : kShowDelay);
}

void CRolloverTextDlg::Hide() {
  CRolloverTextDlg* window = g_Window;
  g_Window = nullptr;
  g_Owner = nullptr;
  delete window;
}

void* CRolloverTextDlg::GetOwner() { return g_Owner; }

CRolloverTextDlg* CRolloverTextDlg::Get() { return g_Window; }

bool CRolloverTextDlg::IsSame(const char* text, const KOB::Point& point, const KOB::Box& box) {
  if (!g_Window || g_Window->m_Text != (text ? text : "")) return false;
  const Rect32 b = Inclusive(box);
  // A box anchor is compared by its box alone, so the point may differ; a point is cut to 16 bits
  // first, as the stored one was.
  if (!IsEmpty(g_Window->m_Box)) return b == g_Window->m_Box;
  return IsEmpty(b) && s16(point.x) == g_Window->m_Point.x && s16(point.y) == g_Window->m_Point.y;
}

}  // namespace DOKA
