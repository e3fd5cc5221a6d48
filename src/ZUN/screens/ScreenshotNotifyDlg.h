// The screenshot notice: a small window the in-game interface shows for a moment after an album
// screenshot, with a thumbnail of the screen in its frame.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CBitmap;
class CUIButton;
class CInGameInterfaceDlg;

class CScreenshotNotifyDlg : public CUIKOBDialog {
  DOKA_CLASS(CScreenshotNotifyDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/screenshotnotify.ini";
  // The thumbnail's frame, hidden once the thumbnail is in it.
  static constexpr s32 kIdFrame = 4096;
  static constexpr s32 kIdThumbnail = 16417;

  // Loads the layout and shows it, then puts a capture of the rendered screen of the frame's size
  // in the frame, under the layout's other controls. A layout that does not load or show leaves
  // the notice empty; without a rendered screen there is no thumbnail.
  explicit CScreenshotNotifyDlg(CWindow* parent);
  ~CScreenshotNotifyDlg() override;

  CUIButton* GetThumbnail() const { return m_Thumbnail; }
  Result GetLoadResult() const { return m_LoadResult; }

 private:
  Result m_LoadResult = nullptr;
  CUIButton* m_Thumbnail = nullptr;
  CBitmap* m_Bitmap = nullptr;
};

}  // namespace DOKA
