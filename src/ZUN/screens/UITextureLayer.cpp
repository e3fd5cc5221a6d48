/*
 * Draws a full-screen picture with its proportions kept and black bars over the rest, and hides
 * the game interfaces while it is shown. CUITextureLayer keeps a source, either its own bitmap
 * copy or a file path, and builds a texture from it whenever a picture is set or the device is
 * reset. The functions in the UITextureLayer namespace work on one shared layer, made by Create
 * and dropped by Destroy. Between those calls SetShown switches the interfaces and Update draws
 * the layer.
 */
#include "ZUN/screens/UITextureLayer.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "XJ/xjImage.h"
#include "XJ/xjSpriteBatch.h"
#include "XJ/xjTexture.h"
#include "ZUN/screens/EditorInterfaceDlg.h"
#include "ZUN/screens/ScreenInterfaceDlg.h"
#include "ZUN/shell/InGameUI.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatPictureLayer("PictureLayer", true, 0);

bool HaveDevice() {
  XJ::RenderDevice* device = XJ::GetRenderDevice();
  return device && device->GetGfx();
}

KOB::RCPtr<XJ::Texture> MakeTexture(const char* name, XJ::TexData image) {
  KOB::RCPtr<XJ::TexImage> data(new XJ::TexImage(std::move(image)));
  KOB::RCPtr<XJ::Texture> texture(new XJ::Texture);
  texture->Set(name, data.Get());
  return texture;
}

// The bitmap drawn at (0, 0) on an A8R8G8B8 surface of its size, as one BGRA level.
KOB::RCPtr<XJ::Texture> TextureFromBitmap(DOKA::CBitmap& bitmap) {
  const KOB::s32 w = bitmap.GetWidth(), h = bitmap.GetHeight();
  // Empty and oversized bitmaps give no texture, and the layer then draws nothing.
  if (w <= 0 || h <= 0 || w > XJ::kMaxImageSide || h > XJ::kMaxImageSide) return nullptr;
  DOKA::CBitmap surface;
  if (surface.Create(w, h, DOKA::A8R8G8B8, nullptr, 1, 0)) return nullptr;
  // Cleared first, so pixels the blit does not write stay zero.
  std::memset(surface.Lock(), 0, std::size_t(surface.GetSize()));
  {
    DOKA::CMemoryDC dc(&surface);
    dc.Blit(&bitmap, 0, 0, w, h, 0, 0, DOKA::kNoKey, nullptr);
  }
  XJ::TexData image;
  image.width = w;
  image.height = h;
  image.levels = 1;
  XJ::ImageLevel level;
  level.width = w;
  level.height = h;
  level.data.resize(std::size_t(w) * std::size_t(h) * 4);
  // Copied row by row because the surface's rows may lie further apart than w * 4 bytes, while the
  // level is packed tightly. A 3 x 2 bitmap takes 24 bytes, with its second row at offset 12.
  for (KOB::s32 y = 0; y < h; ++y)
    std::memcpy(level.data.data() + std::size_t(y) * std::size_t(w) * 4, surface.GetPixelAddress(0, y),
                std::size_t(w) * 4);
  image.images.push_back(std::move(level));
  return MakeTexture("picture layer bitmap", std::move(image));
}

// The file's level 0 in its own format and size.
KOB::RCPtr<XJ::Texture> TextureFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    KOB_ERROR(g_CatPictureLayer, "Picture '%s' cannot be read", path.c_str());
    return nullptr;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    XJ::TexData image = XJ::DecodeImage(bytes.data(), bytes.size());
    if (image.cube || image.images.empty()) {
      KOB_ERROR(g_CatPictureLayer, "Picture '%s' is not a flat image", path.c_str());
      return nullptr;
    }
    // Further mip levels are dropped, and the level count has to be lowered along with them.
    image.images.resize(1);
    image.levels = 1;
    return MakeTexture(path.c_str(), std::move(image));
  } catch (const XJ::ExBadImage& e) {
    KOB_ERROR(g_CatPictureLayer, "Picture '%s': %s", path.c_str(), e.GetMessage().c_str());
  }
  return nullptr;
}

CUITextureLayer* g_Layer = nullptr;
bool g_Shown = false;
// What was visible before the layer was shown. Both flags have meaning only while g_Shown is true.
bool g_InGameWasShown = false;
bool g_EditorWasShown = false;

}  // namespace

CUITextureLayer::CUITextureLayer() : m_Black(XJ::SpriteBatch::GetTexture(kBlackTexture)) {}

CUITextureLayer::~CUITextureLayer() {
  m_Black = nullptr;
  ReleaseTexture();
}

// Only the texture goes. The bitmap or path stays, so that OnResetDevice can rebuild the texture.
void CUITextureLayer::ClearDevResources() { ReleaseTexture(); }

void CUITextureLayer::OnResetDevice() {
  // Without a device the source is simply kept, and the texture is made at a later reset.
  if (!HaveDevice()) return;
  if (m_FromFile ? m_File.empty() : !m_Bitmap) return;
  ReleaseTexture();
  m_Texture = m_FromFile ? TextureFromFile(m_File) : TextureFromBitmap(*m_Bitmap);
}

void CUITextureLayer::ReleaseTexture() {
  if (!m_Texture) return;
  // The device copy is kept for the image, holding no reference to it, until the image goes or
  // the copy is released: it goes here with the picture.
  if (m_Texture->image) XJ::ReleaseDeviceTexture(m_Texture->image.Get());
  m_Texture = nullptr;
}

// Keeps a copy, so later rebuilds do not need the caller's bitmap. If the copy fails there is no
// picture. A null bitmap also leaves the opacity as it was.
void CUITextureLayer::SetPicture(const DOKA::CBitmap* bitmap, KOB::u8 opacity) {
  ReleaseTexture();
  m_Bitmap.reset();
  // Null leaves no picture, not the file of an earlier SetPictureFile.
  m_FromFile = false;
  m_File.clear();
  if (bitmap) {
    auto copy = std::make_unique<DOKA::CBitmap>();
    if (!copy->CreateFromImage(*bitmap)) m_Bitmap = std::move(copy);
    m_Opacity = opacity;
  }
  OnResetDevice();
}

void CUITextureLayer::SetPictureFile(const char* path, KOB::u8 opacity) {
  ReleaseTexture();
  m_Bitmap.reset();
  m_FromFile = true;
  // A null path becomes an empty one, which OnResetDevice takes as no picture. Otherwise the path
  // is kept, and the file is read again at each rebuild.
  m_File = path ? path : "";
  m_Opacity = opacity;
  OnResetDevice();
}

void CUITextureLayer::ReleasePicture() {
  ReleaseTexture();
  m_Bitmap.reset();
  m_File.clear();
}

// Sizes are 64-bit so that the products of screen and picture sides cannot overflow.
void CUITextureLayer::Render() {
  if (!m_Shown || !m_Texture) return;
  const std::int64_t W = KOB::Terminal::GetWidth(), H = KOB::Terminal::GetHeight();
  const std::int64_t w = m_Texture->width, h = m_Texture->height;
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return;
  auto quad = [this](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, XJ::Texture* t) {
    XJ::SpriteBatch::AddQuad(float(x0), float(y0), float(x1), float(y1), t, 0, m_Opacity);
  };
  // Without the black texture the bars are left out rather than drawn untextured.
  auto bar = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (m_Black) quad(x0, y0, x1, y1, m_Black.Get());
  };
  // Compares the proportions by cross-multiplying, which avoids rounding. For a 1024 x 768 screen
  // and a 1920 x 1080 picture, 1105920 is below 1474560, so the picture is 576 high, starts at 96,
  // and the bars cover 0 to 96 and 672 to 768.
  if (W * h < H * w) {
    // Wider than the screen: across the full width, bars above and below.
    const std::int64_t ph = W * h / w, top = (H - ph) / 2;
    quad(0, top, W, top + ph, m_Texture.Get());
    bar(0, 0, W, top);
    bar(0, top + ph, W, H);
  } else {
    const std::int64_t pw = H * w / h, left = (W - pw) / 2;
    quad(left, 0, left + pw, H, m_Texture.Get());
    // Equal products mean equal proportions: the picture fills the screen and needs no bars. A 600
    // x 600 picture on 1024 x 768 is drawn 768 wide from 128, with bars on both sides.
    if (H * w < W * h) {
      bar(0, 0, left, H);
      bar(left + pw, 0, W, H);
    }
  }
}

namespace UITextureLayer {

void Create() {
  if (!g_Layer) g_Layer = new CUITextureLayer;
}

// Does not bring hidden interfaces back. Call SetShown(false) first if the layer is still shown.
void Destroy() {
  delete g_Layer;
  g_Layer = nullptr;
  g_Shown = false;
}

CUITextureLayer* Get() { return g_Layer; }

void SetPicture(const DOKA::CBitmap* bitmap, KOB::u8 opacity) {
  if (g_Layer) g_Layer->SetPicture(bitmap, opacity);
}

void ReleasePicture() {
  if (g_Layer) g_Layer->ReleasePicture();
}

void SetAlpha(KOB::u8 opacity) {
  if (g_Layer) g_Layer->SetAlpha(opacity);
}

// Acts only on a change, so a second SetShown(true) cannot overwrite the saved flags with the
// hidden state.
void SetShown(bool shown) {
  if (!g_Layer) return;
  if (shown && !g_Shown) {
    // Both states must be read before the calls below hide the interfaces. On hiding the layer, an
    // interface that was not visible before stays hidden.
    g_InGameWasShown = InGameUI::IsVisible();
    g_EditorWasShown = DOKA::CEditorInterfaceDlg::IsShownGlobal();
    if (DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get()) screen->Show(true);
    InGameUI::Show(false);
    DOKA::CEditorInterfaceDlg::ShowGlobal(false);
    g_Shown = true;
  } else if (!shown && g_Shown) {
    if (DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get()) screen->Show(false);
    if (g_InGameWasShown) InGameUI::Show(true);
    if (g_EditorWasShown) DOKA::CEditorInterfaceDlg::ShowGlobal(true);
    g_Shown = false;
  }
  g_Layer->SetShown(g_Shown);
}

bool IsShown() { return g_Shown; }

// Render itself checks whether the layer is shown and has a texture, so this may be called at any
// time after Create.
void Update() {
  if (g_Layer) g_Layer->Render();
}

}  // namespace UITextureLayer

}  // namespace ZUN
