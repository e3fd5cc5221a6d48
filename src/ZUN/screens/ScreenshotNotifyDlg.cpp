/*
 * Builds a small window that shows a picture of the screen in the place of a frame from its
 * layout. The constructor works in one pass, and a step that fails ends it there, leaving the
 * later members null. The button draws a bitmap that the dialog owns, so the destructor deletes
 * the button before the bitmap.
 */
#include "ZUN/screens/ScreenshotNotifyDlg.h"

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiMessage.h"
#include "KOB/crDebug.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/shell/SaveGame.h"

namespace DOKA {

namespace {
KOB::Debug::Category g_CatScreenshotNotice("ScreenshotNotice", true, 0);
}  // namespace

CScreenshotNotifyDlg::CScreenshotNotifyDlg(CWindow* parent) : CUIKOBDialog(parent) {
  m_LoadResult = Load(kLayout);
  if (!m_LoadResult) m_LoadResult = Show();
  if (m_LoadResult) {
    KOB_ERROR(g_CatScreenshotNotice, "%s not shown: %s", kLayout, m_LoadResult);
    return;
  }
  CUIControl* frame = GetControl<CUIControl>(kIdFrame);
  if (!frame) return;
  const Rect r = frame->Bounds();
  // Both edges belong to the rectangle, hence the + 1: left 10 and right 109 make a width of 100.
  const s32 width = s32(r.right) - r.left + 1, height = s32(r.bottom) - r.top + 1;
  if (width <= 0 || height <= 0) return;
  m_Bitmap = ZUN::GameState::CaptureScreenBitmap(width, height);
  if (!m_Bitmap) return;
  m_Thumbnail = new CUIButton(this, nullptr, kStyleVisible, 0, 0);
  m_Thumbnail->SetImage(m_Bitmap, -1, -1, "AAAAA", 1);
  m_Thumbnail->SetRect(r, true, false);
  m_Thumbnail->SetId(kIdThumbnail);
  // Under the layout's controls, so that its frame draws over the picture.
  MoveChildToBottom(m_Thumbnail, false);
  SendMessage(m_Thumbnail, kMsgStoreLayoutOnShow, 0, 0, 0);
  m_Thumbnail->ModifyStyle(kStyleVisible, kStyleDisabled, true);
  frame->ModifyStyle(0, kStyleVisible, true);
  StoreLayout();
  Invalidate(nullptr, true);
}

CScreenshotNotifyDlg::~CScreenshotNotifyDlg() {
  // The member is cleared before the deletion, so that GetThumbnail gives null while the button
  // goes.
  CUIButton* thumbnail = m_Thumbnail;
  m_Thumbnail = nullptr;
  delete thumbnail;
  delete m_Bitmap;
  m_Bitmap = nullptr;
}

CWindow* CreateScreenshotNoticePanel(CInGameInterfaceDlg* owner) {
  return owner ? new CScreenshotNotifyDlg(owner) : nullptr;
}

}  // namespace DOKA
