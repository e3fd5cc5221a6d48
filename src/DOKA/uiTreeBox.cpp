// The tree boxes: an icon and a text per node, and three-state option boxes.
#include <algorithm>

#include "DOKA/uiDC.h"
#include "DOKA/uiImage.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTree.h"

namespace DOKA {

// ---- Common tree box

CCommonTreeBox::CCommonTreeBox(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId)
    : CUITree(parent, rect, style, id, targetId) {}

Result CCommonTreeBox::Setup(CAbcFont* font, TreeNode* roots, CImage* expander, u32 key,
                             s16 rowHeight, s16 levelIndent, s16 frames, s32, CUIScroll* vertical,
                             CUIScroll* horizontal, s16 leftIndent) {
  // These are checked before m_Font is stored, so a call refused here leaves the previous font in
  // use.
  if (!expander || rowHeight <= 0 || frames <= 0) return UNKNOWNERROR;
  m_Font = font;
  return SetupTree(roots, expander, key, rowHeight, levelIndent, frames, vertical, horizontal,
                   leftIndent);
}

void CCommonTreeBox::SetColors(const Color& text, const Color& currentBackground) {
  m_TextColor = text;
  m_CurrentBack = currentBackground;
  // -1 marks a pixel as not yet converted. A u32 pixel widened to s64 is never negative, so no
  // real color can be taken for the mark.
  m_TextPixel = m_CurrentBackPixel = -1;
  Invalidate(nullptr, true);
}

void CCommonTreeBox::OnPaint(CDC* dc, const Rect& clip) {
  // Both pixels are converted before the base class paints, because DrawNode passes them on as
  // they are. With kStyleColorUpdate set, each paint converts them again.
  if (dc && (m_TextPixel < 0 || m_CurrentBackPixel < 0 || HasStyle(kStyleColorUpdate))) {
    u32 pixel = 0;
    dc->ColorToPixel(&m_TextColor, pixel);
    m_TextPixel = pixel;
    dc->ColorToPixel(&m_CurrentBack, pixel);
    m_CurrentBackPixel = pixel;
  }
  CUITree::OnPaint(dc, clip);
}

s32 CCommonTreeBox::GetNodeWidth(TreeNode* node) {
  if (!node) return 0;
  const s32 iconWidth = node->icon ? node->icon->GetWidth() : 0;
  const s32 textWidth = node->text && m_Font ? GetTextWidthUtf8(m_Font, node->text, -1) : 0;
  // The sum mirrors the layout of DrawNode and has to change with it. A 16-pixel icon, m_IconX 0,
  // a gap of 2 and a 40-pixel text give 58; a node with neither icon nor text still counts the
  // offset and the gap.
  return iconWidth + m_IconX + textWidth + m_Gap;
}

void CCommonTreeBox::DrawNode(TreeNode* node, CDC* dc, s32 x, s32 y) {
  if (!node || !dc) return;
  const s32 iconWidth = node->icon ? node->icon->GetWidth() : 0;
  const s32 iconHeight = node->icon ? node->icon->GetHeight() : 0;
  const s32 textX = x + iconWidth + m_IconX + m_Gap;
  const s32 textWidth = node->text && m_Font ? GetTextWidthUtf8(m_Font, node->text, -1) : 0;
  if (HasStyle(kTreeFillCurrent) && node == m_Current && textWidth > 0) {
    AbcFontMetrics metrics;
    if (m_Font) m_Font->GetMetrics(metrics);
    // The background starts at y, not at the shifted text, and reaches down to the lower of the
    // font's metric and the icon's bottom edge.
    const s32 height = std::max(s32(metrics.metric[0]), iconHeight + m_IconY);
    if (height > 0)
      dc->FillRect(Rect32{textX, y, textX + textWidth - 1, y + height - 1}, u32(m_CurrentBackPixel));
  }
  if (node->icon) {
    // 0xFFFFFFFF stands for no key; the icon's own key property is then left alone.
    if (m_Key != 0xFFFFFFFFu) node->icon->SetProperty(IMAGE_KEY, std::intptr_t(m_Key));
    node->icon->Draw(dc, x + m_IconX, y + m_IconY, iconWidth, iconHeight, 0, 0);
  }
  if (node->text && m_Font)
    DrawTextUtf8(dc, m_Font, textX, y + m_TextY, node->text, -1, u32(m_TextPixel));
}

// ---- Option tree box

COptionTreeBox::COptionTreeBox(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId)
    : CCommonTreeBox(parent, rect, style, id, targetId) {}

Result COptionTreeBox::Setup(CImage* check, s16 leftIndent, CAbcFont* font, TreeNode* roots,
                             CImage* expander, u32 key, s16 rowHeight, s16 levelIndent,
                             s16 frames, s32 unused, CUIScroll* vertical, CUIScroll* horizontal) {
  if (!check) return UNKNOWNERROR;
  // A non-null Result is an error. m_Check is stored only after the base setup has succeeded, so a
  // failed call keeps the earlier check image.
  if (Result r = CCommonTreeBox::Setup(font, roots, expander, key, rowHeight, levelIndent, frames,
                                       unused, vertical, horizontal, leftIndent))
    return r;
  m_Check = check;
  m_Check->SetGrid(3, 1);
  return nullptr;
}

void COptionTreeBox::SetOption(TreeNode* node, u32 state) {
  // Clearing all three option bits first keeps them exclusive; the expander and current bits stay
  // as they are.
  node->flags = (node->flags & ~kTreeOptionBits) | state;
}

void COptionTreeBox::CopyToDescendants(TreeNode* node, u32 state) {
  for (TreeNode* c = node->firstChild; c; c = c->next) {
    SetOption(c, state);
    CopyToDescendants(c, state);
  }
}

// Works from the bottom up, because each level reads the states just written one level below: a
// mixed parent makes its own parent mixed too. Children without an option bit have no say, and an
// ancestor whose children all lack one keeps its state.
void COptionTreeBox::UpdateAncestors(TreeNode* node) {
  for (TreeNode* a = node->parent; a && (a->flags & kTreeExpanded); a = a->parent) {
    bool ticked = false, unticked = false, mixed = false;
    for (const TreeNode* c = a->firstChild; c; c = c->next) {
      const u32 state = OptionOf(c);
      ticked |= state == kTreeTicked;
      unticked |= state == kTreeUnticked;
      mixed |= state == kTreeMixed;
    }
    if (mixed || (ticked && unticked))
      SetOption(a, kTreeMixed);
    else if (ticked)
      SetOption(a, kTreeTicked);
    else if (unticked)
      SetOption(a, kTreeUnticked);
  }
}

void COptionTreeBox::ToggleOption(TreeNode* node) {
  if (!node) return;
  // Goes out before any flag changes, so the target receives the old flags here and the new ones
  // with kMsgTreeTick below.
  NotifyTarget(kMsgTreeOptionChanging, node, MessageParam(node->flags), true);
  // A mixed node becomes unticked, and a node without any option bit becomes ticked.
  const u32 state = OptionOf(node) == kTreeTicked || OptionOf(node) == kTreeMixed ? kTreeUnticked
                                                                                  : kTreeTicked;
  SetOption(node, state);
  CopyToDescendants(node, state);
  UpdateAncestors(node);
  NotifyTarget(kMsgTreeTick, node, MessageParam(node->flags));
  Invalidate(nullptr, true);
}

void COptionTreeBox::Expand(TreeNode* node, bool animate, bool redraw) {
  // Noted before the base call, so that only a change from collapsed to expanded passes the state
  // down. UpdateAncestors stops at a collapsed node, whose state may therefore differ from its
  // children's until it opens; opening it makes them follow.
  const bool was = node && (node->flags & kTreeExpanded);
  CCommonTreeBox::Expand(node, animate, redraw);
  if (!node || was || !(node->flags & kTreeExpanded)) return;
  // A mixed state stands for its children's states; copying it would lose them.
  const u32 state = OptionOf(node);
  if (state == kTreeTicked || state == kTreeUnticked) CopyToDescendants(node, state);
}

Rect COptionTreeBox::CheckCell(s32 row) const {
  const s32 w = m_Check ? m_Check->GetWidth() : 0, h = m_Check ? m_Check->GetHeight() : 0;
  // The cell is centered in the left indent and scrolls sideways with the content: an indent of 20
  // and a width of 13 leave 3 pixels on the left. Without a check image the right edge falls one
  // pixel before the left.
  const s32 x = s32(m_Rect.left) - GetHorizontalPos() + (m_LeftIndent - w) / 2;
  const s32 y = RowY(row) + (m_RowHeight - h) / 2;
  return Rect{s16(x), s16(y), s16(x + w - 1), s16(y + h - 1)};
}

void COptionTreeBox::DrawRow(CDC* dc, TreeNode* node, s32 level, s32 row) {
  CCommonTreeBox::DrawRow(dc, node, level, row);
  if (!m_Check || !node) return;
  const u32 state = OptionOf(node);
  // The third cell serves mixed nodes and also those without an option bit.
  m_Check->SetCell(state == kTreeTicked ? 0 : state == kTreeUnticked ? 1 : 2, 0);
  const Rect cell = CheckCell(row);
  m_Check->Draw(dc, cell.left, cell.top, cell.Width(), cell.Height(), 0, 0);
}

void COptionTreeBox::OnMouse(u32 code, Point p) {
  if (code == kMsgLeftUp && m_Check) {
    if (TreeNode* node = NodeFromPoint(p)) {
      // RowOfNode counts from 0 over the whole tree, CheckCell from 1 on the page: with m_FirstRow
      // 10, row 12 is page row 3.
      const Rect cell = CheckCell(RowOfNode(node) - m_FirstRow + 1);
      if (p.x >= cell.left && p.x <= cell.right && p.y >= cell.top && p.y <= cell.bottom)
        ToggleOption(node);
    }
  }
  // The base class gets the click even when it has switched an option.
  CCommonTreeBox::OnMouse(code, p);
}

}  // namespace DOKA
