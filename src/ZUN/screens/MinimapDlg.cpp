/*
 * Keeps the renderer's minimap rectangle in step with a framed panel and turns a press on the map
 * into a camera move. Placement and showing only mark the rectangle as changed; the next paint
 * sends it, while hiding and destruction send an empty box at once. A press runs from the mouse
 * handler through a terrain lookup to a static calculation that works on numbers alone, and the
 * strategy camera is set from its result. The terrain lookup is one pointer shared by all panels.
 */
#include "ZUN/screens/MinimapDlg.h"

#include <string>

#include "DOKA/uiPageFont.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "XJ/xjCamera.h"
#include "XJ/xjMinimap.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/screens/InfoBtn.h"
#include "ZUN/shell/GameState.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatMinimap("Minimap", true, 0);

const TAZ::Terrain* SessionTerrain() {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  TAZ::Realm* realm = session ? session->GetRealm() : nullptr;
  return realm ? realm->GetTerrain() : nullptr;
}

// Shared by all panels, so setting it changes where each of them looks for terrain.
CMinimapDlg::TerrainSource g_TerrainSource = nullptr;

// The box that keeps the renderer from drawing a minimap.
const KOB::Box kNoMinimap{{0, 0, KOB::kNoHeight}, {0, 0, KOB::kNoHeight}};

// Sets the caption's text, shortened when it is wider than the caption: whole words are dropped
// from the end (single characters when one word is too wide alone) and "..." follows.
void SetFittedCaption(CUITextW* caption, const std::string& text) {
  CAbcFont* font = caption->GetFont();
  const s32 room = caption->Bounds().Width() - 4;
  const auto fits = [&](const std::string& t) { return GetTextWidthUtf8(font, t.c_str(), -1) <= room; };
  // The font is tested first, so without one nothing is measured and the full text is set.
  if (!font || fits(text)) {
    caption->SetText(text.c_str(), true);
    return;
  }
  std::string cut = text;
  bool done = false;
  // Each pass cuts at the last space: "Valley of the Kings" is tried as "Valley of the...", then
  // "Valley of...", then "Valley...". A space at index 0 ends the loop, since cutting there would
  // leave no word.
  for (std::size_t space = cut.rfind(' '); space != std::string::npos && space > 0 && !done;
       space = cut.rfind(' ')) {
    cut.resize(space);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    done = !cut.empty() && fits(cut + "...");
  }
  if (!done) {
    // Starts again from the full text, because the word loop has already cut it down to its first
    // word. If nothing fits, cut ends empty and the caption is "..." alone.
    cut = text;
    while (!cut.empty() && !done) {
      // One character off the end, with its UTF-8 continuation bytes.
      while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
      // Removes the lead byte after its continuation bytes are gone: for C3 A9 the inner loop
      // drops A9 and this drops C3, so no broken character is measured or shown.
      if (!cut.empty()) cut.pop_back();
      done = fits(cut + "...");
    }
  }
  caption->SetText((cut + "...").c_str(), true);
}

}  // namespace

CMinimapDlg::CMinimapDlg(CWindow* parent) : CUIKOBDialog(parent) {
  m_LoadResult = Load(kLayout, nullptr, nullptr, GameControlTypes());
  // On failure here or in Show the error stays in m_LoadResult and m_Ready stays false, which is
  // what CreateMinimapPanel tests.
  if (m_LoadResult) {
    KOB_ERROR(g_CatMinimap, "%s not loaded: %s", kLayout, m_LoadResult);
    return;
  }
  // The renderer draws the map into the square the panel leaves unpainted.
  ModifyStyle(kStyleTransparent, 0, false);
  if (Result r = Show()) {
    m_LoadResult = r;
    return;
  }
  m_Ready = true;
  m_RectDirty = true;
}

// The renderer's rectangle is not part of the panel and would otherwise outlast it.
CMinimapDlg::~CMinimapDlg() { XJ::Minimap::SetRect(kNoMinimap); }

void CMinimapDlg::SetTerrainSource(TerrainSource source) { g_TerrainSource = source; }

void CMinimapDlg::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  CUIKOBDialog::SetRect(rect, redraw, moveChildren);
  m_RectDirty = true;
}

void CMinimapDlg::OnPaint(CDC* dc, const Rect& clip) {
  CUIKOBDialog::OnPaint(dc, clip);
  UpdateMinimapRect();
}

void CMinimapDlg::UpdateMinimapRect() {
  if (!m_RectDirty) return;
  CUIControl* area = GetControl<CUIControl>(kIdMapArea);
  const Rect r = area ? area->Bounds() : Bounds();
  // The panel's right and bottom are the last pixels inside, while the box ends one past them: a
  // right edge of 199 is sent as 200.
  XJ::Minimap::SetRect(KOB::Box{{r.left, r.top, KOB::kNoHeight},
                                {s32(r.right) + 1, s32(r.bottom) + 1, KOB::kNoHeight}});
  m_RectDirty = false;
}

void CMinimapDlg::SetShown(bool show) {
  if (show) {
    ModifyStyle(kStyleVisible, 0, true);
    // Must follow the style change, since UpdateRealmName returns at once while the panel is not
    // visible.
    UpdateRealmName();
    m_RectDirty = true;
    return;
  }
  ModifyStyle(0, kStyleVisible, true);
  XJ::Minimap::SetRect(kNoMinimap);
  // Drops a send still pending from an earlier placement, so it cannot undo the empty box just
  // sent.
  m_RectDirty = false;
}

void CMinimapDlg::UpdateRealmName() {
  if (!HasStyle(kStyleVisible)) return;
  CUITextW* name = GetControl<CUITextW>(kIdRealmName);
  if (!name) return;
  std::string text;
  if (const ZUN::RealmEntry* realm = ZUN::GameState::GetCurrentRealm())
    KOB::Translate(text, realm->description.c_str());
  SetFittedCaption(name, text);
}

void CMinimapDlg::OnMouse(u32 code, Point p) {
  // Nothing else of the mouse is used: the panel is neither raised nor dragged.
  if (code == kMsgLeftDown || code == kMsgLeftDown + kMsgFromChild) OnMapClick(p);
}

bool CMinimapDlg::MapClickCamera(const Rect& area, Point p, const TAZ::Terrain& terrain,
                                 KOB::Point& eye, KOB::Point& lookat) {
  // All four edges count as inside. An empty area leaves before the divisions by its width and
  // height.
  if (area.IsEmpty() || p.x < area.left || p.x > area.right || p.y < area.top || p.y > area.bottom)
    return false;
  const s64 side = terrain.GetWorldSize();
  KOB::Point to = lookat;
  // The area's top-left pixel stands for the world corner (side, side).
  to.x = s32((s64(area.right) - p.x + 1) * side / area.Width());
  to.y = s32((s64(area.bottom) - p.y + 1) * side / area.Height());
  KOB::Point from = eye;
  // The eye shifts by as much as the look-at point, which keeps viewing direction and distance on
  // the ground plane: eye 5000, look-at 6000 and target 10000 give a new eye of 9000.
  from.x = s32(s64(eye.x) + to.x - lookat.x);
  from.y = s32(s64(eye.y) + to.y - lookat.y);
  const s32 groundBefore = terrain.GetSurfaceHeight(KOB::Point(eye.x, eye.y));
  const s32 groundAfter = terrain.GetSurfaceHeight(KOB::Point(from.x, from.y));
  // Swaps the old ground height for the new one: an eye at 1500 over ground at 200 stands at 1800
  // over ground at 500.
  from.z = eye.z - groundBefore + groundAfter;
  to.z = groundAfter;
  eye = from;
  lookat = to;
  return true;
}

void CMinimapDlg::OnMapClick(Point p) {
  CUIControl* area = GetControl<CUIControl>(kIdMapArea);
  if (!area) return;
  XJ::CameraRig* cameras = XJ::GetScriptCameras();
  const TAZ::Terrain* terrain = g_TerrainSource ? g_TerrainSource() : SessionTerrain();
  if (!cameras || !terrain) return;
  KOB::Point eye, lookat;
  // The present position must be read first, because MapClickCamera moves the camera relative to
  // it. A press on the frame outside the map area makes it return false, and the camera stays.
  cameras->rts.GetPosLookat(eye, lookat);
  if (MapClickCamera(area->Bounds(), p, *terrain, eye, lookat)) cameras->rts.SetCamera(eye, lookat, 0);
}

CWindow* CreateMinimapPanel(CInGameInterfaceDlg* owner) {
  CMinimapDlg* minimap = new CMinimapDlg(owner);
  if (!minimap->IsReady()) {
    delete minimap;
    return nullptr;
  }
  return minimap;
}

}  // namespace DOKA
