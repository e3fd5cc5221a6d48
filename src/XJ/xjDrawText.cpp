/*
 * Rasterises the printable ASCII characters into one texture when the object is built, then draws
 * text as textured quads cut from it. The constructor fills m_Cells with each character's texture
 * rectangle, and both GetTextWidth and DrawString turn those rectangles back into pixel sizes, so
 * measured and drawn widths agree. Draw saves the device's states and transforms, sets up a
 * pixel-space projection, runs DrawString once for the shadow and once for the text, and puts
 * everything back.
 */
#include "XJ/xjDrawText.h"

#include <algorithm>
#include <vector>

#include "XJ/xjLog.h"
#include "XJ/xjSceneMath.h"
#include "platform/plFont.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

namespace {
constexpr int kBatchVertices = 300;
}

CDrawText::CDrawText(Gfx::IDevice* device, int fontSize, bool bold) : m_Device(device), m_FontSize(fontSize) {
  m_TexSize = fontSize > 40 ? 1024 : fontSize > 20 ? 512 : 256;
  if (!device) return;
  std::string error;
  // Points at 96 pixels per inch.
  const int pixels = std::max(1, fontSize * 96 / 72);
  // Size 12 opens the face at 16 pixels. On failure m_Texture stays 0, which makes IsReady false
  // and Draw return early.
  auto face = Platform::Font::OpenFace(Platform::Font::MonospaceFontPath(bold), pixels, error);
  if (!face) {
    KOB_ERROR(g_CatXJ, "Screen text: %s", error.c_str());
    return;
  }
  const int rowHeight = face->GetLineHeight();
  std::vector<std::uint8_t> bgra(std::size_t(m_TexSize) * std::size_t(m_TexSize) * 4, 0);
  int x = 0, y = 0;
  for (char c = ' '; c <= '~'; ++c) {
    Platform::Font::Glyph g;
    // A character that fails to render still gets a blank cell, at least one pixel wide.
    if (!face->Render(c, g)) g = Platform::Font::Glyph{};
    const int width = std::max(1, g.advance);
    // One texel stays free between cells and between rows, so that sampling at an edge does not
    // pick up a neighbouring glyph.
    if (x + width + 1 > m_TexSize) {
      x = 0;
      y += rowHeight + 1;
    }
    // When the atlas is full the remaining characters keep their zeroed cells and so take no
    // width.
    if (y + rowHeight > m_TexSize) break;
    for (int gy = 0; gy < g.height; ++gy)
      for (int gx = 0; gx < g.width; ++gx) {
        const int px = x + g.left + gx, py = y + face->GetAscender() - g.top + gy;
        // Parts of a glyph that overhang its advance or row are cut off, or they would land in
        // another character's cell.
        if (px < x || px >= x + width || py < y || py >= y + rowHeight) continue;
        // Alpha in 16 steps, white.
        const int v = g.alpha[std::size_t(gy) * std::size_t(g.width) + std::size_t(gx)] >> 4;
        std::uint8_t* t = &bgra[(std::size_t(py) * std::size_t(m_TexSize) + std::size_t(px)) * 4];
        t[0] = t[1] = t[2] = 255;
        // Spreads 0..15 over 0..255: a coverage of 200 becomes step 12 and is stored as 204.
        t[3] = std::uint8_t(v * 17);
      }
    const float s = float(m_TexSize);
    m_Cells[c - 32] = Cell{float(x) / s, float(y) / s, float(x + width) / s, float(y + rowHeight) / s};
    x += width + 1;
  }
  m_Texture = device->CreateTexture(m_TexSize, m_TexSize, bgra.data(), false);
}

CDrawText::~CDrawText() {
  // The device is not owned and must outlive this object.
  if (m_Texture && m_Device) m_Device->DestroyTexture(m_Texture);
}

std::unique_ptr<CDrawText> CreateDrawText(Gfx::IDevice* device, int fontSize, bool bold) {
  auto text = std::make_unique<CDrawText>(device, fontSize, bold);
  if (!text->IsReady()) return nullptr;
  return text;
}

int CDrawText::GetTextWidth() const {
  float widest = 0, line = 0;
  for (char c : m_Text) {
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
    } else if (c >= 32 && c <= '~') {
      const Cell& cell = GetCell(c);
      line += (cell.tu2 - cell.tu1) * float(m_TexSize);
    }
  }
  // The last line has no newline to close it, so it is compared here.
  return int(std::max(widest, line));
}

void CDrawText::Draw() {
  // Reset before the early return, so a Draw that draws nothing reports 0 batches.
  m_Batches = 0;
  if (!visible || m_Text.empty() || !m_Texture) return;
  Gfx::StateBlock saved;
  m_Device->CaptureStates(saved);
  float transforms[Gfx::TR_COUNT][16];
  for (int t = 0; t < Gfx::TR_COUNT; ++t) m_Device->GetTransform(Gfx::Transform(t), transforms[t]);
  m_Device->SetState(Gfx::ST_ZENABLE, 0);
  m_Device->SetState(Gfx::ST_ZWRITE, 0);
  m_Device->SetState(Gfx::ST_ZFUNC, Gfx::CMP_ALWAYS);
  m_Device->SetState(Gfx::ST_BLEND, 1);
  m_Device->SetState(Gfx::ST_SRCBLEND, Gfx::BL_SRCALPHA);
  m_Device->SetState(Gfx::ST_DSTBLEND, Gfx::BL_INVSRCALPHA);
  m_Device->SetState(Gfx::ST_ALPHATEST, 1);
  m_Device->SetState(Gfx::ST_ALPHAREF, 8);
  m_Device->SetState(Gfx::ST_ALPHAFUNC, Gfx::CMP_GREATEREQUAL);
  m_Device->SetState(Gfx::ST_FILL, Gfx::FILL_SOLID);
  m_Device->SetState(Gfx::ST_CULL, Gfx::CULL_NONE);
  // Pixels of the bound target to clip space, y down.
  int w = 0, h = 0;
  m_Device->GetBackBufferSize(w, h);
  Matrix p = Matrix::Identity();
  // On a target 800 wide, x 0 maps to -1, 400 to 0 and 800 to 1. The lower bound of 1 avoids
  // dividing by an empty size.
  p.m[0][0] = 2.0f / float(std::max(1, w));
  p.m[1][1] = -2.0f / float(std::max(1, h));
  p.m[3][0] = -1.0f;
  p.m[3][1] = 1.0f;
  const Matrix identity = Matrix::Identity();
  m_Device->SetTransform(Gfx::TR_WORLD, identity.Data());
  m_Device->SetTransform(Gfx::TR_VIEW, identity.Data());
  m_Device->SetTransform(Gfx::TR_PROJECTION, p.Data());
  m_Device->SetTexture(m_Texture);
  // The shadow goes first, since depth testing lets everything pass and the later pass covers the
  // earlier one.
  DrawString(m_X + 1, m_Y + 1, 0x9F000000u);
  DrawString(m_X, m_Y, 0xFFFFFFFFu);
  m_Device->SetTexture(0);
  m_Device->ApplyStates(saved);
  for (int t = 0; t < Gfx::TR_COUNT; ++t) m_Device->SetTransform(Gfx::Transform(t), transforms[t]);
}

void CDrawText::DrawString(float x, float y, std::uint32_t argb) {
  std::vector<Gfx::Vertex> v;
  v.reserve(kBatchVertices);
  auto flush = [&] {
    if (v.empty()) return;
    m_Device->Draw(Gfx::PRIM_TRIANGLELIST, Gfx::u32(v.size() / 3), v.data());
    ++m_Batches;
    v.clear();
  };
  const float s = float(m_TexSize);
  // Every cell has the same height, so the space gives the line spacing.
  const float rowHeight = (GetCell(' ').tv2 - GetCell(' ').tv1) * s;
  float penX = x, penY = y;
  for (char c : m_Text) {
    if (c == '\n') {
      penX = x;
      penY += rowHeight;
      continue;
    }
    if (c < 32 || c > '~') continue;
    const Cell& cell = GetCell(c);
    const float gw = (cell.tu2 - cell.tu1) * s, gh = (cell.tv2 - cell.tv1) * s;
    if (c != ' ') {
      // The half-pixel shift lines texels up with pixels under the Direct3D 9 convention.
      const float l = penX - 0.5f, t = penY - 0.5f, r = l + gw, b = t + gh;
      const Gfx::Vertex lb{l, b, 0.9f, argb, cell.tu1, cell.tv2}, lt{l, t, 0.9f, argb, cell.tu1, cell.tv1},
          rb{r, b, 0.9f, argb, cell.tu2, cell.tv2}, rt{r, t, 0.9f, argb, cell.tu2, cell.tv1};
      for (const Gfx::Vertex& q : {lb, lt, rb, rt, rb, lt}) v.push_back(q);
      // Each glyph adds 6 vertices, so a batch fills at exactly 50 glyphs: 120 visible characters
      // take three draw calls a pass.
      if (v.size() >= kBatchVertices) flush();
    }
    penX += gw;
  }
  flush();
}

}  // namespace XJ
