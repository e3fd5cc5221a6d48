/*
 * Lays out and paints the pie menu, finds what lies under the mouse and passes the choice to the
 * executor. Mouse moves store the cursor position and run UpdateHover, which picks the expanded
 * item and its text; painting and clicks then use the same hit tests on that stored position. All
 * places are computed from the centre, the configured slots and the frame sizes, so these must
 * stay in step. A tick message that posts itself again keeps the target and the cursor image
 * current. Selecting something can delete the window, after which no member may be used.
 */
#include "ZUN/screens/PieMenuWnd.h"

#include <algorithm>
#include <cstdlib>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiResLoader.h"
#include "KOB/crAtom.h"
#include "KOB/crTerminal.h"
#include "KOB/sndSystem.h"
#include "TAZ/geMenuExec.h"
#include "XJ/xjCursor.h"
#include "XJ/xjEngine.h"
#include "ZUN/screens/PieMenu.h"
#include "ZUN/screens/RolloverTextDlg.h"

namespace DOKA {

namespace {

constexpr const char* kDefaultCursorImage = "ui/cursor.tga";

void PlaySound(const char* name) { KOB::Sound::Play(KOB::Atom(name)); }

void SetCursorImage(const char* name) {
  if (XJ::Engine* engine = XJ::GetEngine())
    if (XJ::Cursor* cursor = engine->GetCursor()) cursor->SetImage(name);
}

// An icon "ui/<name>"; null when the name is empty or the image does not load.
CBitmap* LoadImage(const char* name) {
  if (!name || !*name) return nullptr;
  CRL* loader = GetResourceLoader();
  if (!loader) return nullptr;
  const std::string path = std::string("ui/") + name;
  void* object = nullptr;
  // A nonzero result from Load means failure, and so does success without an object.
  if (loader->Load(RES_IMAGE_OPTIONS, path.c_str(), &object, -1) || !object) return nullptr;
  return static_cast<CBitmap*>(object);
}

// Sets the caller's pointer to null, so releasing twice does nothing; without a loader the pointer
// is merely dropped.
void ReleaseImage(CBitmap*& image) {
  if (!image) return;
  if (CRL* loader = GetResourceLoader()) {
    void* object = image;
    loader->Release(RES_IMAGE_OPTIONS, &object);
  }
  image = nullptr;
}

// Frame 0 normal, 1 highlighted, 2 disabled of a strip of three, top left at (x, y).
void BlitFrame(CDC* dc, CBitmap* strip, s32 frame, s32 x, s32 y) {
  // A strip 96 pixels wide has frames of 32, and frame 2 is copied from source x = 64.
  const s32 w = strip->GetWidth() / 3;
  dc->Blit(strip, x, y, w, strip->GetHeight(), w * frame, 0, 0xFFFFFFFFu, nullptr);
}

void BlitWhole(CDC* dc, CBitmap* image, s32 x, s32 y) {
  dc->Blit(image, x, y, image->GetWidth(), image->GetHeight(), 0, 0, 0xFFFFFFFFu, nullptr);
}

s32 Abs(s32 v) { return v < 0 ? -v : v; }

// Pixels kept between a rollover text and what the menu shows.
constexpr s32 kPieTextGap = 2;

bool IsNoBox(const Rect32& r) { return r.right < r.left || r.bottom < r.top; }

bool BoxesMeet(const Rect32& a, const Rect32& b) {
  // Edges are inclusive: boxes that share one pixel column meet, while one ending at x = 10 and
  // one starting at 11 do not.
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

void JoinBox(Rect32& into, const Rect32& r) {
  // An empty box is replaced and not joined, as its meaningless corners would otherwise stretch
  // the result.
  if (IsNoBox(into)) {
    into = r;
    return;
  }
  into.left = std::min(into.left, r.left);
  into.top = std::min(into.top, r.top);
  into.right = std::max(into.right, r.right);
  into.bottom = std::max(into.bottom, r.bottom);
}

// A frame of w x h with its top left at (fx, fy), joined with the square around the circle a
// click finds it in (the hit box x0, y0, x1, y1 of InHitCircle).
Rect32 PieFootprint(s32 fx, s32 fy, s32 w, s32 h, s32 x0, s32 y0, s32 x1, s32 y1) {
  const s32 cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // Must stay equal to the radius in InHitCircle. A 32 pixel frame at 84 comes with x1 = 117,
  // which gives centre 100 and radius 19, so the box runs from 81 to 119 around the frame's 84 to
  // 115.
  const s32 r = (std::max(x1 - x0, 0) >> 1) + 3;
  Rect32 box{cx - r, cy - r, cx + r, cy + r};
  if (w > 0 && h > 0) JoinBox(box, Rect32{fx, fy, fx + w - 1, fy + h - 1});
  return box;
}

}  // namespace

CPieMenuWnd::CPieMenuWnd(CWindow* parent, TAZ::IMenuExec* exec, const ZUN::CPieMenuConfig* config)
    : CWindow(parent, nullptr, kStyleVisible), m_Exec(exec), m_Config(config) {
  LoadFrame(m_Hint, config->hintIconFgImage);
  LoadFrame(m_Small, config->smallIconFgImage);
  LoadFrame(m_Large, config->largeIconFgImage);
  // Without a hint frame the sub-items are centred by half the small frame's half size: a small
  // frame 32 wide has hw 16, so the hint hw becomes 8.
  if (!m_Hint.image) {
    m_Hint.hw = m_Small.hw / 2;
    m_Hint.hh = m_Small.hh / 2;
  }
  const auto [minX, maxX] = std::minmax_element(config->itemX, config->itemX + 8);
  const auto [minY, maxY] = std::minmax_element(config->itemY, config->itemY + 8);
  const auto [hminX, hmaxX] = std::minmax_element(config->subItemX, config->subItemX + 8);
  const auto [hminY, hmaxY] = std::minmax_element(config->subItemY, config->subItemY + 8);
  // The room the menu needs on each side of its centre, used by MoveTo to keep it on the screen.
  // With padding 4, a small half width of 16 and offsets of 60 and 40 the left margin is 120.
  m_MarginLeft = config->paddingX + m_Small.hw + Abs(*minX) + Abs(*hminX);
  m_MarginRight = config->paddingX + m_Small.hw + Abs(*maxX) + Abs(*hmaxX);
  m_MarginTop = config->paddingY + m_Small.hh + Abs(*minY) + Abs(*hminY);
  m_MarginBottom = config->paddingY + m_Small.hh + Abs(*maxY) + Abs(*hmaxY);
  Rect rect;
  // Only the size of this rectangle lasts, since MoveTo puts it around the centre. Offsets of 60
  // and 40 with a hint half width of 8 give left -49 and right 168, a width of 218: twice 60, 40
  // and 8, plus 2.
  rect.left = s16(-(Abs(*hminX) + m_Hint.hw + 1));
  rect.top = s16(-(Abs(*hminY) + m_Hint.hh + 1));
  rect.right = s16(*maxX - *minX + Abs(*hmaxX) + m_Hint.hw);
  rect.bottom = s16(*maxY - *minY + Abs(*hmaxY) + m_Hint.hh);
  SetRect(rect, true, true);
  SetStyle(GetStyle() | kStyleTransparent, true);
  int x = 0, y = 0;
  // Gives the hit tests a real position before the first mouse message arrives.
  KOB::Terminal::GetCursorPos(x, y);
  m_CursorX = x;
  m_CursorY = y;
  // Starts the tick chain, which HandleMessage keeps going by posting the next one.
  PostMessage(this, kMsgTick, 0, 0, kTickDelay);
}

CPieMenuWnd::~CPieMenuWnd() {
  // The rollover text names this window as its owner, so it has to go before the window does.
  HideText();
  ReleaseImage(m_Hint.image);
  ReleaseImage(m_Small.image);
  ReleaseImage(m_Large.image);
  // The ticks may have left a target cursor set, and no further tick will put the default back.
  SetCursorImage(kDefaultCursorImage);
  Invalidate(nullptr, false);
  ZUN::PieMenu::ForgetWindow(this);
}

void CPieMenuWnd::LoadFrame(Frame& frame, const std::string& name) {
  frame.image = LoadImage(name.c_str());
  // When the image is missing the sizes stay as they were, and the painting code skips the frame.
  if (!frame.image) return;
  frame.w = frame.image->GetWidth();
  frame.h = frame.image->GetHeight();
  frame.hw = frame.w / 2;
  frame.hh = frame.h / 2;
}

// Tests a circle around the middle of the box; its radius comes from the width alone, plus 3
// pixels of tolerance. A 32 pixel item is passed as 33 wide and gets 16 + 3 = 19. The 64 bit
// arithmetic keeps the squares from overflowing.
bool CPieMenuWnd::InHitCircle(s32 x0, s32 y0, s32 x1, s32 y1, s32 px, s32 py) {
  const s64 cx = (s64(x0) + x1) / 2, cy = (s64(y0) + y1) / 2;
  const s64 width = std::max<s64>(s64(x1) - x0, 0);
  const s64 r = (width >> 1) + 3;
  const s64 dx = cx - px, dy = cy - py;
  return dx * dx + dy * dy <= r * r;
}

// Pushes the centre inward until the margins fit and tells whether it moved. In a width of 800
// with a right margin of 100, x = 750 becomes 700. If the area is too small for both margins, the
// right and bottom ones win because they are applied last.
bool CPieMenuWnd::ClampCentre(s32& x, s32& y, s32 width, s32 height, s32 left, s32 top,
                              s32 right, s32 bottom) {
  bool moved = false;
  if (x < left) x = left, moved = true;
  if (x + right > width) x = width - right, moved = true;
  if (y < top) y = top, moved = true;
  if (y + bottom > height) y = height - bottom, moved = true;
  return moved;
}

bool CPieMenuWnd::IsOverCentre() const {
  const s32 x0 = m_CentreX - m_Large.hw, y0 = m_CentreY - m_Large.hh;
  return InHitCircle(x0, y0, x0 + m_Large.w + 1, y0 + m_Large.h + 1, m_CursorX, m_CursorY);
}

bool CPieMenuWnd::IsOverItem(s32 p) const {
  // Callers may pass -1 for "no item", which must not index the slot arrays.
  if (p < 0 || p > 7) return false;
  const s32 x0 = m_CentreX + m_Config->itemX[p] - m_Small.hw;
  const s32 y0 = m_CentreY + m_Config->itemY[p] - m_Small.hh;
  return InHitCircle(x0, y0, x0 + m_Small.w + 1, y0 + m_Small.h + 1, m_CursorX, m_CursorY);
}

bool CPieMenuWnd::IsOverSubItem(s32 p, s32 q) const {
  if (p < 0 || p > 7 || q < 0 || q > 7) return false;
  // The box reaches 2 pixels beyond the frame at the top left, and SubItemBox repeats the same
  // figures; change both together. A 20 pixel frame gets a radius of 23 / 2 + 3 = 14.
  const s32 x0 = m_CentreX + m_Config->itemX[p] + m_Config->subItemX[q] - m_Hint.hw - 2;
  const s32 y0 = m_CentreY + m_Config->itemY[p] + m_Config->subItemY[q] - m_Hint.hh - 2;
  return InHitCircle(x0, y0, x0 + m_Hint.w + 3, y0 + m_Hint.h + 3, m_CursorX, m_CursorY);
}

// Positions without an icon are empty and cannot be hit; where circles overlap, the lowest
// position wins.
s32 CPieMenuWnd::ItemUnderCursor() const {
  for (s32 p = 0; p < 8; ++p)
    if (m_Exec->GetItemIcon(p) && IsOverItem(p)) return p;
  return -1;
}

// GetSubItemIcon takes no item, so p must be the item the executor currently has expanded, or
// icons and places do not belong together.
s32 CPieMenuWnd::SubItemUnderCursor(s32 p) const {
  for (s32 q = 0; q < 8; ++q)
    if (m_Exec->GetSubItemIcon(q) && IsOverSubItem(p, q)) return q;
  return -1;
}

void CPieMenuWnd::MoveTo(s32 x, s32 y) {
  m_CentreX = x;
  m_CentreY = y;
  if (CWindow* parent = GetParent()) {
    Rect area;
    parent->GetRect(area);
    if (ClampCentre(m_CentreX, m_CentreY, area.Width(), area.Height(), m_MarginLeft, m_MarginTop,
                    m_MarginRight, m_MarginBottom))
      KOB::Terminal::SetCursorPos(m_CentreX, m_CentreY);
  }
  Rect rect;
  GetRect(rect);
  // Keeps the size set by the constructor and centres it: a width of 218 around x = 300 runs from
  // 191 to 408.
  const s32 w = rect.Width(), h = rect.Height();
  rect.left = s16(m_CentreX - w / 2);
  rect.top = s16(m_CentreY - h / 2);
  rect.right = s16(rect.left + w - 1);
  rect.bottom = s16(rect.top + h - 1);
  SetRect(rect, true, true);
  // The cursor may have been moved just now, so its position is read anew and hovering starts from
  // nothing.
  UpdateHover(true);
}

void CPieMenuWnd::HideText() {
  // The rollover text is shared between windows; one that belongs to another owner is left alone.
  if (CRolloverTextDlg::GetOwner() == this) CRolloverTextDlg::Hide();
}

void CPieMenuWnd::ShowText(const char* text, s32 x, s32 y) {
  CRolloverTextDlg::Show(text, KOB::Point(x, y), KOB::Box(), 2, true, this);
}

void CPieMenuWnd::ShowItemText(const char* text, s32 p) {
  ShowText(text, m_CentreX + m_Config->itemX[p],
           m_CentreY + m_Config->itemY[p] + m_Config->tooltipSmallOffset + 10);
  // Runs after the text is shown, because placing it needs the size it has on the screen.
  PlaceText(p);
}

Rect32 CPieMenuWnd::CentreBox() const {
  const s32 x0 = m_CentreX - m_Large.hw, y0 = m_CentreY - m_Large.hh;
  return PieFootprint(x0, y0, m_Large.w, m_Large.h, x0, y0, x0 + m_Large.w + 1, y0 + m_Large.h + 1);
}

Rect32 CPieMenuWnd::ItemBox(s32 p) const {
  const s32 x0 = m_CentreX + m_Config->itemX[p] - m_Small.hw;
  const s32 y0 = m_CentreY + m_Config->itemY[p] - m_Small.hh;
  return PieFootprint(x0, y0, m_Small.w, m_Small.h, x0, y0, x0 + m_Small.w + 1, y0 + m_Small.h + 1);
}

Rect32 CPieMenuWnd::SubItemBox(s32 p, s32 q) const {
  const s32 x = m_CentreX + m_Config->itemX[p] + m_Config->subItemX[q] - m_Hint.hw;
  const s32 y = m_CentreY + m_Config->itemY[p] + m_Config->subItemY[q] - m_Hint.hh;
  return PieFootprint(x, y, m_Hint.w, m_Hint.h, x - 2, y - 2, x - 2 + m_Hint.w + 3,
                      y - 2 + m_Hint.h + 3);
}

std::vector<Rect32> CPieMenuWnd::ShownBoxes() const {
  std::vector<Rect32> boxes{CentreBox()};
  for (s32 p = 0; p < 8; ++p)
    if (m_Exec->GetItemIcon(p)) boxes.push_back(ItemBox(p));
  // m_Expanded is -1 when no item is open, and then there are no sub-items to avoid.
  if (m_Expanded >= 0 && m_Expanded < 8)
    for (s32 q = 0; q < 8; ++q)
      if (m_Exec->GetSubItemIcon(q)) boxes.push_back(SubItemBox(m_Expanded, q));
  return boxes;
}

// Moves the text already on show to where it covers as little of the menu as possible: it lists
// candidate places in order of preference, counts the shown boxes each would touch and takes the
// first with the lowest count. A p outside 0 to 7 stands for the centre.
void CPieMenuWnd::PlaceText(s32 p) {
  CRolloverTextDlg* text = CRolloverTextDlg::Get();
  if (!text || CRolloverTextDlg::GetOwner() != this || !text->GetParent()) return;
  const Rect bounds = text->GetParent()->Bounds();
  const Rect now = text->Bounds();
  const s32 w = now.Width(), h = now.Height();
  const std::vector<Rect32> shown = ShownBoxes();
  Rect32 menu;
  for (const Rect32& box : shown) JoinBox(menu, box);

  // The sides to try, nearest first: the item's own group (the item and its sub-items), on its
  // side away from the centre first, then the whole menu; each centred on the item.
  const bool centre = p < 0 || p > 7;
  const s32 dx = centre ? 0 : m_Config->itemX[p], dy = centre ? 0 : m_Config->itemY[p];
  const s32 fx = m_CentreX + dx, fy = m_CentreY + dy;
  std::vector<u8> sides;
  // For the top left item both offsets are negative, so the order becomes above, left, below,
  // right; the centre has no outward side and gets below, above, right, left.
  if (dy) sides.push_back(dy < 0 ? CRolloverTextDlg::kAbove : CRolloverTextDlg::kBelow);
  if (dx) sides.push_back(dx < 0 ? CRolloverTextDlg::kLeft : CRolloverTextDlg::kRight);
  for (u8 side : {CRolloverTextDlg::kBelow, CRolloverTextDlg::kAbove, CRolloverTextDlg::kRight,
                  CRolloverTextDlg::kLeft})
    if (std::find(sides.begin(), sides.end(), side) == sides.end()) sides.push_back(side);
  std::vector<std::pair<Rect32, u8>> tries;
  // Each anchor is a line through the item's middle that spans the box and goes kPieTextGap past
  // it on the side being tried. For a box from y = 100 to 140, the anchor for above runs from 98
  // to 140 and the one for below from 100 to 142.
  const auto beside = [&](const Rect32& b) {
    for (u8 side : sides) {
      switch (side) {
        case CRolloverTextDlg::kAbove:
          tries.push_back({{fx, b.top - kPieTextGap, fx, b.bottom}, side});
          break;
        case CRolloverTextDlg::kBelow:
          tries.push_back({{fx, b.top, fx, b.bottom + kPieTextGap}, side});
          break;
        case CRolloverTextDlg::kLeft:
          tries.push_back({{b.left - kPieTextGap, fy, b.right, fy}, side});
          break;
        default:
          tries.push_back({{b.left, fy, b.right + kPieTextGap, fy}, side});
          break;
      }
    }
  };
  if (centre) {
    // Under the centre, where the level's text has always stood, when nothing lies there.
    const s32 y = m_CentreY + m_Config->tooltipCenterOffset + 10;
    tries.push_back({{fx, y, fx, y}, CRolloverTextDlg::kBelow});
  } else {
    // The group holds the sub-items only when this item is the expanded one, since the executor's
    // sub-item icons belong to that item.
    Rect32 group = ItemBox(p);
    if (m_Expanded == p)
      for (s32 q = 0; q < 8; ++q)
        if (m_Exec->GetSubItemIcon(q)) JoinBox(group, SubItemBox(p, q));
    beside(group);
  }
  beside(menu);

  // The first place on the screen that meets nothing shown; failing one, the one that meets least.
  Rect best = now;
  size_t bestCount = ~size_t(0);
  for (const auto& [anchor, side] : tries) {
    const Rect r = CRolloverTextDlg::PlaceRect(anchor, w, h, side, bounds);
    const Rect32 r32{r.left, r.top, r.right, r.bottom};
    // A place off the screen starts above the highest count a place on it can reach. With 9 boxes
    // shown it starts at 10, while the worst place on the screen scores 9, so any place on the
    // screen beats it.
    size_t count = Rect::IsInside(r, bounds) ? 0 : shown.size() + 1;
    for (const Rect32& box : shown) count += BoxesMeet(r32, box);
    // Strictly less, so that between equal counts the earlier and preferred place stays.
    if (count < bestCount) best = r, bestCount = count;
    if (count == 0) break;
  }
  if (!(best == now)) text->SetRect(best, false, true);
}

// Works out what the stored cursor position points at and brings the expanded item, the text and
// the executor in line with it. With readCursor the position is fetched and the old hover
// forgotten first, as is needed after the menu moved or changed its level.
void CPieMenuWnd::UpdateHover(bool readCursor) {
  if (readCursor) {
    HideText();
    m_Hovered = m_HoveredSub = -1;
    int x = 0, y = 0;
    KOB::Terminal::GetCursorPos(x, y);
    m_CursorX = x;
    m_CursorY = y;
    Invalidate(nullptr, true);
  }
  const s32 i = ItemUnderCursor();
  // An item that overlaps the centre takes precedence over it.
  const bool onCentre = i < 0 && IsOverCentre();
  s32 s = -1;
  // Sub-items of the hovered item are tried before another item takes over, so the mouse can cross
  // a neighbouring item that one of them overlaps without closing the group.
  if (i != m_Hovered && m_Hovered != -1) s = SubItemUnderCursor(m_Hovered);
  if (s == -1 && i != -1) m_Hovered = -1;
  // Also ends the call when the mouse is on no item and none was hovered; below this line an i of
  // -1 with no sub-item means that the mouse has just left an item.
  if (i == m_Hovered) return;
  if (s != -1) {
    // Moving about within one sub-item neither repaints nor rebuilds its text.
    if (s == m_HoveredSub) return;
    Invalidate(nullptr, true);
    m_HoveredSub = s;
    HideText();
    // The text is placed by the parent item, because m_Hovered stays on it while the mouse is over
    // its sub-items.
    if (const char* text = m_Exec->GetSubItemText(s)) ShowItemText(text, m_Hovered);
    return;
  }
  Invalidate(nullptr, true);
  m_Hovered = i;
  m_HoveredSub = -1;
  m_Expanded = i;
  // The result is not used; the call is made for its effect in the executor, with -1 when no item
  // is hovered.
  m_Exec->GetIndexByPosition(i);
  HideText();
  Invalidate(nullptr, true);
  m_Exec->Refresh();
  if (onCentre) {
    if (const char* text = m_Exec->GetTargetItemText()) {
      ShowText(text, m_CentreX, m_CentreY + m_Config->tooltipCenterOffset + 10);
      PlaceText(-1);
    }
    return;
  }
  if (i < 0) return;
  PlaySound("UI_PieMenu_Button_RollOver");
  if (const char* text = m_Exec->GetItemText(i)) ShowItemText(text, i);
}

void CPieMenuWnd::OnPaint(CDC* dc, const Rect&) {
  // Without an icon for the centre there is no level to show, and nothing is painted.
  if (!m_Exec->GetTargetItemIcon()) return;
  DrawCentre(dc);
  for (s32 p = 0; p < 8; ++p) DrawItem(dc, p);
  // Read after the items are drawn, because DrawItem can change m_Expanded; the sub-items come
  // last and lie over the items.
  if (m_Expanded >= 0) DrawSubItems(dc);
}

void CPieMenuWnd::DrawCentre(CDC* dc) {
  if (CBitmap* icon = LoadImage(m_Exec->GetTargetItemIcon())) {
    // A sixth of the strip is half of one frame: a strip 96 wide is shifted by 16, which centres
    // its 32 pixel frame.
    BlitFrame(dc, icon, IsOverCentre() ? 1 : 0, m_CentreX - icon->GetWidth() / 6,
              m_CentreY - icon->GetHeight() / 2);
    ReleaseImage(icon);
  }
  if (m_Large.image) BlitWhole(dc, m_Large.image, m_CentreX - m_Large.hw, m_CentreY - m_Large.hh);
}

void CPieMenuWnd::DrawItem(CDC* dc, s32 p) {
  if (!m_Exec->GetItemIcon(p)) return;
  const s32 state = m_Exec->GetItemState(p);
  // An item in any other state is not drawn, even though it has an icon.
  if (state != TAZ::kMiDisabled && state != TAZ::kMiEnabled) return;
  const bool enabled = state == TAZ::kMiEnabled;
  const bool hovered = enabled && IsOverItem(p);
  const s32 x = m_CentreX + m_Config->itemX[p], y = m_CentreY + m_Config->itemY[p];
  if (CBitmap* icon = LoadImage(m_Exec->GetItemIcon(p))) {
    BlitFrame(dc, icon, hovered ? 1 : enabled ? 0 : 2, x - icon->GetWidth() / 6,
              y - icon->GetHeight() / 2);
    ReleaseImage(icon);
  }
  if (m_Small.image) BlitWhole(dc, m_Small.image, x - m_Small.hw, y - m_Small.hh);
  // Painting also expands an enabled item found under the cursor, so its sub-items appear in this
  // same paint.
  if (hovered && p != m_Expanded) {
    m_Expanded = p;
    m_Exec->GetIndexByPosition(p);
  }
}

void CPieMenuWnd::DrawSubItems(CDC* dc) {
  const s32 p = m_Expanded;
  for (s32 q = 0; q < 8; ++q) {
    const char* name = m_Exec->GetSubItemIcon(q);
    if (!name) continue;
    const s32 x = m_CentreX + m_Config->itemX[p] + m_Config->subItemX[q] - m_Hint.hw;
    const s32 y = m_CentreY + m_Config->itemY[p] + m_Config->subItemY[q] - m_Hint.hh;
    CBitmap* icon = LoadImage(name);
    if (!icon) continue;
    const s32 state = m_Exec->GetSubItemState(q);
    if (state == TAZ::kMiEnabled || state == TAZ::kMiDisabled) {
      // Disabled is checked first, so a disabled sub-item does not light up under the mouse.
      const s32 frame = state == TAZ::kMiDisabled ? 2 : IsOverSubItem(p, q) ? 1 : 0;
      BlitFrame(dc, icon, frame, x, y);
      if (m_Hint.image) BlitWhole(dc, m_Hint.image, x, y);
    }
    ReleaseImage(icon);
  }
}

// Tries the expanded item's sub-items first, then the centre, then the items. A result of 2 from
// the executor closes the menu; after another result the window stays and shows the items the
// executor now has.
void CPieMenuWnd::OnClick() {
  const s32 i = ItemUnderCursor();
  s32 s = -1;
  if (m_Expanded != -1) {
    s = SubItemUnderCursor(m_Expanded);
    // A disabled sub-item does not end the click here, but since s is set, the press does not
    // count as one on the centre either.
    if (s != -1 && m_Exec->GetSubItemState(s) == TAZ::kMiEnabled) {
      if (m_Exec->SelectSubItem(s) == 2) ZUN::PieMenu::CloseFromWindow(this);
      // Must follow at once: the close may have deleted this window.
      return;
    }
  }
  if (i < 0 && IsOverCentre() && s == -1) {
    // Cleared by hand because UpdateHover returns early when the mouse is on no item and would
    // leave the old position expanded for the new level.
    m_Expanded = -1;
    if (m_Exec->SelectItem(-1) == 2) {
      ZUN::PieMenu::CloseFromWindow(this);
      return;
    }
    PlaySound("UI_Button_Click");
    UpdateHover(true);
    return;
  }
  s32 p = 0;
  while (p < 8 && !(m_Exec->GetItemIcon(p) && IsOverItem(p))) ++p;
  // A press on empty space or on an item that is not enabled changes nothing.
  if (p == 8 || m_Exec->GetItemState(p) != TAZ::kMiEnabled) return;
  m_Expanded = -1;
  if (m_Exec->SelectItem(p) == 2) {
    ZUN::PieMenu::CloseFromWindow(this);
    return;
  }
  if (m_Exec->IsTargetMode()) {
    // Hides the window but keeps it alive to receive the click that picks the target, which
    // OnMouse hands to ExecuteTarget.
    SetStyle(GetStyle() & ~kStyleVisible, true);
    UpdateHover(true);
  } else {
    PlaySound("UI_Button_Click");
    // Puts the mouse back in the middle of the new level; it has to come before UpdateHover, which
    // reads the cursor position.
    KOB::Terminal::SetCursorPos(m_CentreX, m_CentreY);
    UpdateHover(true);
  }
}

void CPieMenuWnd::OnMouse(u32 code, Point p) {
  if (code == kMsgLeftDown) {
    // Set before the press is handled, because both branches below can delete this window.
    PassInputOn = 0;
    if (m_Exec->IsTargetMode()) {
      // The target is read at the moment of the press and not taken from the last tick.
      const ZUN::PieMenuTarget target = ZUN::PieMenuTarget::UnderMouse();
      m_Exec->ExecuteTarget(target.object, target.point);
      ZUN::PieMenu::CloseFromWindow(this);  // deletes this window
    } else {
      OnClick();
    }
    return;
  }
  if (code == kMsgMouseLeave || code == kMsgMouseMove) {
    m_CursorX = p.x;
    m_CursorY = p.y;
    UpdateHover(false);
  }
  PassInputOn = 1;
}

bool CPieMenuWnd::HitTest(Point p) {
  // In target mode a press anywhere belongs to the window; otherwise PieMenu::OnMouse would see it
  // as outside and close the menu.
  if (m_Exec->IsTargetMode()) return true;
  return CWindow::HitTest(p);
}

MessageResult CPieMenuWnd::HandleMessage(CMessage* message) {
  if (message->code != kMsgTick) return CWindow::HandleMessage(message);
  const ZUN::PieMenuTarget target = ZUN::PieMenuTarget::UnderMouse();
  // Comes before the cursor is asked for, so that the image can reflect the target now under the
  // mouse; an empty or missing name falls back to the default.
  m_Exec->VerifyTarget(target.object, target.point);
  const std::string* cursor = m_Exec->GetTargetCursor();
  SetCursorImage(cursor && !cursor->empty() ? cursor->c_str() : kDefaultCursorImage);
  Invalidate(nullptr, true);
  m_Exec->Refresh();
  PostMessage(this, kMsgTick, 0, 0, kTickDelay);
  return 0;
}

}  // namespace DOKA
