// The minimap panel: a frame around the place where the renderer draws the minimap, with the name
// of the realm being played. It tells the renderer where that place lies on the screen (or that
// nothing is to be drawn while the panel is hidden) and moves the strategy camera to the point the
// player clicks. The in-game interface owns one for its whole life, the editor interface another.
#pragma once
#include "DOKA/uiSDialog.h"
#include "KOB/crGeometry.h"

namespace TAZ {
class Terrain;
}

namespace DOKA {

class CMinimapDlg : public CUIKOBDialog {
  DOKA_CLASS(CMinimapDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/minimap.ini";
  enum : s32 {
    kIdMapArea = 4096,
    kIdRealmName = 4112,
  };

  // Loads and shows the layout; ready when both succeed.
  explicit CMinimapDlg(CWindow* parent);
  // Takes the minimap off the screen.
  ~CMinimapDlg() override;

  // The rectangle is sent to the renderer again at the next paint.
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  void OnPaint(CDC* dc, const Rect& clip) override;
  // A left press on the panel or one of its children moves the camera there.
  void OnMouse(u32 code, Point p) override;

  // Shown: visible, the realm's name set, the rectangle sent at the next paint. Hidden: the
  // renderer draws no minimap.
  void SetShown(bool show);
  // The translated name of the realm being played (empty without one), while visible.
  void UpdateRealmName();

  bool IsReady() const { return m_Ready; }
  Result GetLoadResult() const { return m_LoadResult; }

  // The camera's new eye and look-at point for a click at p into the map area of a terrain of
  // side length side (world units); false (nothing changed) when p lies outside the area. The
  // look-at point takes the ground height under the new eye, and the eye keeps its height above
  // the ground.
  static bool MapClickCamera(const Rect& area, Point p, const TAZ::Terrain& terrain, KOB::Point& eye,
                             KOB::Point& lookat);
  // Where clicks find the running realm's terrain; null: the current session's realm.
  using TerrainSource = const TAZ::Terrain* (*)();
  static void SetTerrainSource(TerrainSource source);

 private:
  void UpdateMinimapRect();
  void OnMapClick(Point p);

  bool m_Ready = false;
  bool m_RectDirty = true;
  Result m_LoadResult = nullptr;
};

}  // namespace DOKA
