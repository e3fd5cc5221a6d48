// The picture layer: one picture over the whole screen, scaled to fit and letterboxed with black
// bars, at an overall opacity, queued on the renderer's 2D layer each frame. The game keeps one
// global layer for the intro pictures of campaign missions; showing it hides the in-game and
// editor interfaces and shows the screen interface that carries the mission text.
#pragma once
#include <memory>
#include <string>

#include "KOB/crRefCount.h"
#include "KOB/crTypes.h"
#include "XJ/reRenderDevice.h"

namespace DOKA {
class CBitmap;
}
namespace XJ {
class Texture;
}

namespace ZUN {

class CUITextureLayer : public XJ::DeviceLostRestorer {
 public:
  // The black of the bars.
  static constexpr const char* kBlackTexture = "ui/system/black.dds";

  // No picture, not shown; takes the black texture from the renderer's texture cache.
  CUITextureLayer();
  ~CUITextureLayer() override;

  // Around a reset of the device (a change of video mode): the picture's texture is dropped,
  // then rebuilt from the kept bitmap or file name.
  void ClearDevResources() override;
  void OnResetDevice() override;

  // A copy of the bitmap becomes the picture (null: no picture) at the opacity.
  void SetPicture(const DOKA::CBitmap* bitmap, KOB::u8 opacity);
  // The image file at a native path (read directly, not through the game's file system) becomes
  // the picture at the opacity.
  void SetPictureFile(const char* path, KOB::u8 opacity);
  // Forgets the picture: texture, bitmap and file name.
  void ReleasePicture();
  void SetShown(bool shown) { m_Shown = shown; }
  bool IsShown() const { return m_Shown; }
  void SetAlpha(KOB::u8 opacity) { m_Opacity = opacity; }
  KOB::u8 GetAlpha() const { return m_Opacity; }
  // While shown with a picture: the picture fitted to the screen and the bars beside it, at the
  // opacity, on the 2D layer of this frame.
  void Render();

  // The picture's texture; null without one or when it could not be made.
  XJ::Texture* GetPictureTexture() const { return m_Texture.Get(); }

 private:
  void ReleaseTexture();

  KOB::RCPtr<XJ::Texture> m_Texture;
  std::unique_ptr<DOKA::CBitmap> m_Bitmap;
  std::string m_File;
  bool m_FromFile = false;
  bool m_Shown = false;
  KOB::u8 m_Opacity = 0;
  KOB::RCPtr<XJ::Texture> m_Black;
};

// The global layer; every function does nothing without it.
namespace UITextureLayer {

// Makes it (once; after the renderer).
void Create();
// Deletes it and clears its shown state.
void Destroy();
CUITextureLayer* Get();
void SetPicture(const DOKA::CBitmap* bitmap, KOB::u8 opacity);
void ReleasePicture();
void SetAlpha(KOB::u8 opacity);
// Showing hides the in-game and editor interfaces (remembering whether they were shown) and
// shows the screen interface; hiding undoes that. Repeated calls change nothing more.
void SetShown(bool shown);
bool IsShown();
// Once per frame: Render of the global layer.
void Update();

}  // namespace UITextureLayer

}  // namespace ZUN
