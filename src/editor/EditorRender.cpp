// The editor's drawing once a frame: the marks of the current brush on the ground under the
// cursor, and the status stack (three texts, two icons) built upward from the bottom-right corner.
#include <algorithm>
#include <string>

#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/xjDebugMarks.h"
#include "XJ/xjDrawText.h"
#include "XJ/xjImm.h"
#include "XJ/xjSpriteBatch.h"
#include "XJ/xjTexture.h"
#include "editor/Editor.h"
#include "editor/PlaceBrushes.h"
#include "editor/SelectBrush.h"

namespace EDIT {

namespace {

constexpr float kMargin = 10.0f;

// The icon textures of the two slots and the names they were taken by; kept between frames.
struct HeldIcon {
  KOB::RCPtr<XJ::Texture> texture;
  std::string name;
};
HeldIcon g_Icons[2];

bool IsVerticalTerrain(s32 i) {
  return i >= 0 && i < TAZ::TerrainTextures::GetTerrainCount() && TAZ::TerrainTextures::IsTerrainVertical(i);
}

// The pixel height of a line of the status font.
float TextHeight(const XJ::TextDraw& text) { return float(std::max(1, text.GetFontSize() * 96 / 72)); }

}  // namespace

void Editor::ReleaseStatusIcons() {
  for (HeldIcon& icon : g_Icons) icon = HeldIcon{};
}

void Editor::Render() {
  if (!m_State->Active) return;
  TAZ::Realm* realm = GetRealm();
  TAZ::Terrain* terrain = realm ? realm->GetTerrain() : nullptr;
  if (!terrain) return;
  const s32 w = terrain->GetWorldSize();
  const KOB::Box map(KOB::Point(0, 0, KOB::kNoHeight), KOB::Point(w, w, KOB::kNoHeight));
  // The marks and the preview stand where the pointer is in this frame: the terrain cursor is
  // picked anew for the frame after the input events, which saw the one before.
  const KOB::Point at = m_World->GetCursorPoint();
  if (map.Contains2D(at)) DrawMarks(at, w);
  DrawStatus();
}

void Editor::DrawMarks(const KOB::Point& at, s32 worldSize) {
  const s32 r = m_State->BrushSize;
  switch (CurrentIndex()) {
    case kTerrainType:
      XJ::DebugDraw::BrushMarks200(at, r);
      break;
    case kRoadType:
      XJ::DebugDraw::BrushMarks50(at, r);
      break;
    case kSetHeight:
      XJ::DebugDraw::BrushMarks400(at, 0, r);
      break;
    case kChangeHeight:
      XJ::DebugDraw::BrushMarks400Signed(at, 0, r, m_State->BrushHeightChange);
      break;
    case kSmoothHeight:
      XJ::DebugDraw::BrushMarks400Flat(at, r);
      break;
    case kAddWater:
    case kRemoveWater:
      XJ::DebugDraw::PointMarker(at.x, at.y, at.z != KOB::kNoHeight ? at.z : XJ::DebugDraw::GroundHeight(at.x, at.y));
      break;
    case kDeleteObjects:
      XJ::DebugDraw::BrushMarksRed(at, r, 100);
      break;
    case kPlaceObjects:
      XJ::DebugDraw::BrushMarksWhite(at, r, m_State->BrushObjectsDensity);
      break;
    case kPlaceSingleObject:
      if (PlaceSingleObjectBrush* single = SingleObject()) single->OnFrame(at);
      break;
    case kSelectObjects:
    case kBrushCount:
      if (SelectObjectsBrush* selector = Selector()) selector->Draw(at);
      break;
  }
}

void Editor::DrawStatus() {
  float y = float(XJ::SpriteBatch::GetScreenHeight()) - kMargin;
  DrawStatusText(3, y);
  DrawStatusText(2, y);
  DrawStatusIcon(2, y);
  DrawStatusText(1, y);
  DrawStatusIcon(1, y);
}

void Editor::DrawStatusText(int line, float& y) {
  XJ::TextDraw* text = m_Texts[std::size_t(line - 1)].get();
  if (!text || !m_TextSet[std::size_t(line - 1)]) return;
  const float screenW = float(XJ::SpriteBatch::GetScreenWidth());
  // The margin on the right as well: the last letter stays inside the screen.
  const float x = std::max(0.0f, screenW - float(text->GetTextWidth()) - kMargin);
  y = std::max(0.0f, y - (kMargin + TextHeight(*text)));
  text->SetPosition(x, y);
  text->Draw();
}

void Editor::DrawStatusIcon(int slot, float& y) {
  HeldIcon& held = g_Icons[slot - 1];
  const std::string& name = slot == 2 ? m_State->StatusIcon2 : m_State->StatusIcon1;
  if (name != held.name) {
    held.name = name;
    held.texture = name.empty() ? nullptr : XJ::SpriteBatch::GetTexture(name.c_str());
  }
  XJ::Texture* texture = held.texture.Get();
  if (!texture) return;
  const float w = float(texture->width), h = float(texture->height);
  const float screenW = float(XJ::SpriteBatch::GetScreenWidth());
  const float x = std::max(0.0f, screenW - w - kMargin);
  y = std::max(0.0f, y - h - kMargin);
  const BrushIndex index = CurrentIndex();
  if (index == kTerrainType || index == kRoadType)
    XJ::SpriteBatch::AddQuadByName(x - 2, y - 2, x + w + 2, y + h + 2, "ui/system/white.dds", 0);
  XJ::SpriteBatch::AddQuad(x, y, x + w, y + h, texture, 0, 255);
  const s32 shown = slot == 2 ? m_State->BrushHorizontalTerrainType : m_State->BrushVerticalTerrainType;
  if (index == kTerrainType && IsVerticalTerrain(shown))
    XJ::SpriteBatch::AddQuadByName(x + 4, y + 4, x + w - 4, y + h - 4, "ui/editor/Terrain/vertical.tga", 0);
}

}  // namespace EDIT
