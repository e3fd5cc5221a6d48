// The screenshot gallery: the shots of one album full screen, one at a time, on the picture
// layer; arrows step through them, a slide show steps by itself at an adjustable interval, a shot
// or (in the album choice) a whole album can be deleted after a confirmation. While it is open
// the main menu and the in-game interface are hidden and a running game is paused. The album
// shown last is remembered in the options file ([Gallery] "StartupAlbum").
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiControl.h"
#include "DOKA/uiSDialog.h"
#include "ZUN/screens/Albums.h"

namespace ZUN {
class CUITextureLayer;
}

namespace DOKA {

// A question or an error box over its parent. With an answer target, Yes (4098) posts code 1 and
// No (4099) code 0 to the target, which deletes the box; without one the box deletes itself.
class CConfirmDlg : public CUIKOBDialog {
  DOKA_CLASS(CConfirmDlg, CUIKOBDialog)
 public:
  enum { kIdText = 4097, kIdYes = 4098, kIdNo = 4099 };
  static constexpr u32 kAnswerNo = 0;
  static constexpr u32 kAnswerYes = 1;
  static constexpr const char* kQuestionLayout = "data/doka/ConfirmDelete.ini";
  static constexpr const char* kErrorLayout = "data/doka/ErrorMessage.ini";

  CConfirmDlg(CWindow* parent, const char* layout, CWindow* target);
  // Loads the layout, shows the box and centres it on the parent.
  Result Show() override;
  void SetText(const char* text);
  MessageResult HandleMessage(CMessage* message) override;

 private:
  CWindow* m_Target;
  std::string m_Layout;
};

class CGalleryDlg : public CUIKOBDialog {
  DOKA_CLASS(CGalleryDlg, CUIKOBDialog)
 public:
  enum {
    kIdPrevious = 4097,
    kIdNext = 4098,
    kIdAlbums = 4099,
    kIdAlbumName = 4100,
    kIdDelete = 4103,
    kIdSlideShow = 4104,
    kIdLonger = 4105,
    kIdShorter = 4122,
    kIdInterval = 4123,
    kIdClose = 4124,
    kIdNoShots = 4128,
  };
  static constexpr const char* kLayout = "data/doka/Gallery.ini";
  static constexpr const char* kOptionsPath = "AppData/options.ini";
  static constexpr const char* kSection = "Gallery";
  static constexpr const char* kKey = "StartupAlbum";
  // The slide show's tick, posted every kTickMs while it runs.
  static constexpr u32 kMsgSlideTick = 0x10000;
  static constexpr u32 kTickMs = 1000;
  static constexpr u32 kDefaultInterval = 3000;
  static constexpr u32 kMinInterval = 1000, kMaxInterval = 10000, kIntervalStep = 1000;
  // A mouse move farther than this from where the slide show started stops it.
  static constexpr int kStopDistance = 50;

  // Hides the main menu, makes the picture layer, pauses a running game and hides the in-game
  // interface.
  explicit CGalleryDlg(CWindow* parent);
  // Undoes the constructor, remembers the album in the options file and shows the main menu.
  ~CGalleryDlg() override;

  // The layout, the parent's rectangle, the startup album (else the newest), the interval and
  // the gallery's tooltips.
  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnMouse(u32 code, Point p) override;
  // Its boxes (album choice, confirmations) see the keys first, then its own Esc.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  // Takes the album (null: none) and shows its first shot.
  void SetAlbum(ZUN::Albums::FolderAlbum* album);
  // The album was deleted under the gallery: no shots, the no-album text.
  void ClearAlbum();
  void ShowCurrentShot();
  void UpdateButtons();
  void ShowInterval();
  void StartSlideShow();
  void StopSlideShow();

  bool IsReady() const { return m_Ready; }
  const std::vector<std::string>& GetShots() const { return m_Shots; }
  s32 GetCurrent() const { return m_Current; }
  u32 GetInterval() const { return m_Interval; }
  bool IsSlideShowRunning() const { return m_Running; }
  const std::string& GetAlbumName() const { return m_AlbumName; }
  ZUN::Albums::FolderAlbum* GetAlbum() const { return m_Album.get(); }
  ZUN::CUITextureLayer* GetLayer() const { return m_Layer.get(); }
  // The native path last given to the picture layer.
  const std::string& GetPictureFile() const { return m_PictureFile; }
  CConfirmDlg* GetConfirm() const { return m_Confirm; }

  // The clock of the slide show in ms; null restores the interface clock (tests set their own).
  using ClockFunc = u32 (*)();
  static void SetClock(ClockFunc clock);

 private:
  u32 Clock() const;
  // The shot's native file for the picture layer.
  static std::string NativeShotPath(const std::string& shot);
  void DeleteShownShot();
  void ShowError(const char* text);

  std::vector<std::string> m_Shots;
  s32 m_Current = 0;
  bool m_Running = false;
  u32 m_Interval = kDefaultInterval;
  u32 m_LastChange = 0;
  std::unique_ptr<ZUN::CUITextureLayer> m_Layer;
  std::string m_AlbumName;
  std::string m_PictureFile;
  CWindow* m_SavedCapture = nullptr;
  Point m_StartMouse{0, 0};
  CConfirmDlg* m_Confirm = nullptr;
  std::unique_ptr<ZUN::Albums::FolderAlbum> m_Album;
  bool m_PausedSession = false;
  bool m_InGameWasVisible = false;
  bool m_Ready = false;
  RolloverShowFunc m_OldShow = nullptr;
  RolloverHideFunc m_OldHide = nullptr;
  RolloverOwnerFunc m_OldOwner = nullptr;
};

// The album choice over the gallery: the albums newest first; OK shows the selected one, Delete
// removes it from disk after a confirmation.
class CAlbumChooseDlg : public CUIKOBDialog, public ZUN::Albums::IAlbumEnum {
  DOKA_CLASS(CAlbumChooseDlg, CUIKOBDialog)
 public:
  enum { kIdOk = 4097, kIdDelete = 4098, kIdCancel = 4099, kIdList = 4114 };
  static constexpr const char* kLayout = "data/doka/AlbumChoose.ini";

  CAlbumChooseDlg(CWindow* parent, const std::string& currentName);
  // Deletes the albums it still holds.
  ~CAlbumChooseDlg() override;
  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnAlbum(ZUN::Albums::FolderAlbum* album) override;

  const std::vector<ZUN::Albums::FolderAlbum*>& GetAlbums() const { return m_Albums; }
  CConfirmDlg* GetConfirm() const { return m_Confirm; }

 private:
  // The album of the selected item, or null; index gets the list index.
  ZUN::Albums::FolderAlbum* Selected(s32* index);

  std::vector<ZUN::Albums::FolderAlbum*> m_Albums;
  std::string m_CurrentName;
  CConfirmDlg* m_Confirm = nullptr;
};

}  // namespace DOKA

namespace ZUN::Albums {

// Opens the gallery on the parent (the desktop) unless one is open; the open gallery or null.
DOKA::CGalleryDlg* OpenGallery(DOKA::CWindow* parent);
void CloseGallery();
DOKA::CGalleryDlg* GetGallery();
// Once a frame: the open gallery's picture on the renderer's 2D layer.
void UpdateGallery();

}  // namespace ZUN::Albums
