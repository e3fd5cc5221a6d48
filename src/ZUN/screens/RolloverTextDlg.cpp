#include "ZUN/screens/RolloverTextDlg.h"

#include <algorithm>

#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

CRolloverTextDlg* g_Window = nullptr;
void* g_Owner = nullptr;

bool IsEmpty(const Rect32& r) { return r.right < r.left || r.bottom < r.top; }

// A half-open box with inclusive edges.
Rect32 Inclusive(const KOB::Box& box) {
  return Rect32{box.min.x, box.min.y, box.min.x + std::max(box.max.x - box.min.x, 0) - 1,
                box.min.y + std::max(box.max.y - box.min.y, 0) - 1};
}

}  // namespace

CRolloverTextDlg::CRolloverTextDlg(CWindow* parent, const char* text, const KOB::Point& point,
                                   const KOB::Box& box, u8 placement)
    : CUIKOBDialog(parent),
      m_Point{s16(point.x), s16(point.y)},
      m_Placement(placement),
      m_Text(text) {
  m_Box = Rect32{box.min.x, box.min.y, std::max(box.max.x, box.min.x) - 1,
                 std::max(box.max.y, box.min.y) - 1};
  if (IsEmpty(m_Box)) m_Box = Rect32{point.x, point.y, point.x - 1, point.y - 1};
  if (Load(kLayout)) return;
  m_Ready = true;
  // Shown in the framework's sense but invisible: the text control that gives the window its
  // size and makes it visible is not in the layout yet.
  ModifyStyle(kStyleTransparent, kStyleVisible, false);
  CUISDialog::Show();
}

CRolloverTextDlg::~CRolloverTextDlg() {
  if (g_Window != this) return;
  g_Window = nullptr;
  g_Owner = nullptr;
}

void CRolloverTextDlg::Show(const char* text, const KOB::Point& point, const KOB::Box& box,
                            u8 placement, bool, void* owner) {
  if (!text) text = "";
  if (g_Window) {
    if (IsSame(text, point, box)) return;
    Hide();
  }
  g_Window = nullptr;
  g_Owner = nullptr;
  CWindow* parent = ZUN::GetDesktop();
  if (!*text || !parent) return;
  g_Owner = owner;
  g_Window = new CRolloverTextDlg(parent, text, point, box, placement);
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
  if (!IsEmpty(g_Window->m_Box)) return b == g_Window->m_Box;
  return IsEmpty(b) && s16(point.x) == g_Window->m_Point.x && s16(point.y) == g_Window->m_Point.y;
}

}  // namespace DOKA
