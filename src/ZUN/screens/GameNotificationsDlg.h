// The notifications panel and the notification message window of the in-game interface.
//
// The panel shows the first twenty notifications of the running realm as a row of icon buttons
// spread over its width; the buttons of unseen notifications blink. A click runs the
// notification's "OnOpen" command, which normally opens the message window for it; a right click
// dismisses a notification that disappears on read. The panel also plays the open
// notification's voiceover 800 ms after it opened and fades a playing one out over 500 ms.
//
// The message window shows one notification's title, picture and text with its eye and help
// buttons; closing it marks the notification seen, runs "OnClose" and deletes it when it
// disappears on read.
#pragma once
#include <string>

#include "DOKA/uiSDialog.h"
#include "KOB/crAtom.h"
#include "ZUN/rules/GameNotifications.h"

namespace DOKA {

class CBitmap;
class CInGameInterfaceDlg;

// What the notification windows read and change outside the interface: the running realm's
// notification list and the sound system. The game's own unless a test puts another.
class NotificationHost {
 public:
  virtual ~NotificationHost() = default;
  // False without a session or realm.
  virtual bool HasList() = 0;
  virtual s32 Count() = 0;
  // The handle at a list position; 0 for a stale one.
  virtual s32 At(s32 index) = 0;
  // The handle names a live slot of its generation.
  virtual bool IsLive(s32 handle) = 0;
  virtual bool Contains(s32 handle) = 0;
  virtual bool GetInfo(s32 handle, ZUN::NotificationInfo& info) = 0;
  virtual void MarkSeen(s32 handle) = 0;
  virtual void CallHook(s32 handle, const char* command) = 0;
  virtual void Delete(s32 handle) = 0;

  virtual bool HasSound(const KOB::Atom& name) = 0;
  // The channel it plays on; -1 when it does not play.
  virtual s32 PlayVoice(const KOB::Atom& name) = 0;
  virtual bool IsPlaying(s32 channel) = 0;
  virtual void StopChannel(s32 channel) = 0;
  virtual void SetVolume(s32 channel, s32 volume) = 0;
  // The present volume of the sound type "Voiceover".
  virtual s32 GetVoiceoverVolume() = 0;
  // Stops the mission's spoken introduction at once.
  virtual void StopMissionVoice() = 0;
};

NotificationHost& GetNotificationHost();
// null puts the game's own back.
void SetNotificationHost(NotificationHost* host);

class CNotificationsDlg : public CUIKOBDialog {
  DOKA_CLASS(CNotificationsDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/GameNotifications.ini";
  static constexpr const char* kDefaultIcon = "ui/doka/assets/notifications/default.tga";
  static constexpr s32 kFirstButton = 4097;
  static constexpr s32 kSlots = 20;
  static constexpr u32 kMsgBlinkOn = 0x1672ed82;
  static constexpr u32 kMsgBlinkOff = 0x1672ed83;
  static constexpr u32 kMsgVoiceStart = 0x1672ed84;
  static constexpr u32 kMsgFadeStep = 0x1672ed85;
  static constexpr u32 kPressedTime = 400, kReleasedTime = 600, kVoiceDelay = 800, kFadeTime = 500;

  // Loads and shows the layout; with both done the blinking starts in 600 ms, the buttons are
  // filled and the panel is ready.
  explicit CNotificationsDlg(CInGameInterfaceDlg* owner);
  // Releases the icons; a playing voiceover plays on.
  ~CNotificationsDlg() override;

  // Then spreads the buttons over the new width.
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  // Only where a button lies under the point, and never while inactive.
  bool HitTest(Point p) override;
  MessageResult HandleMessage(CMessage* message) override;
  // A right press on a button dismisses its notification when it disappears on read.
  void OnMouse(u32 code, Point p) override;
  Result Show() override;

  // Fills the buttons from the list, presses the open one's and spreads them.
  void Refresh();
  // The open notification's button pressed, every other one released.
  void RefreshPressed();
  // Stops the voiceover at once, or starts its fade-out.
  void StopVoice(bool immediate);
  // Fades a playing voiceover out and plays the open notification's 800 ms from now.
  void ScheduleVoice();
  // The message window's notification while it is on the list; 0 otherwise.
  s32 GetOpenNotification();

  bool IsReady() const { return m_Ready; }
  s32 GetVoiceChannel() const { return m_VoiceChannel; }
  u32 GetFadeStart() const { return m_FadeStart; }
  s32 GetSequence() const { return m_Sequence; }

 private:
  void LayoutButtons();
  void SetUnseenPressed(bool pressed);
  void FadeStep();
  void StartVoice();
  // The slot of a button id; -1 for other ids.
  static s32 SlotOf(s32 id);
  s32 SlotAt(Point p);
  // The list position's notification when the slot is shown; 0 otherwise.
  s32 NotificationAt(s32 slot);
  void Dismiss(s32 slot);
  void ReleaseIcon(s32 slot);

  CInGameInterfaceDlg* m_Owner;
  bool m_Ready = false;
  s32 m_VoiceChannel = -1;
  u32 m_FadeStart = 0;
  s32 m_Sequence = 0;
  // The buttons' rectangles as the layout made them, relative to the panel.
  Rect m_LayoutRects[kSlots] = {};
  CBitmap* m_Icons[kSlots] = {};
};

class CNotificationMessageDlg : public CUIKOBDialog {
  DOKA_CLASS(CNotificationMessageDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/NotificationMessage.ini";
  enum : s32 {
    kTitle = 4097,
    kText = 4098,
    kPicture = 4099,
    kPictureText = 4100,
    kClose = 4113,
    kEyeWithHelp = 4114,
    kHelp = 4115,
    kEye = 4116,
  };

  explicit CNotificationMessageDlg(CInGameInterfaceDlg* owner);
  // Closes the shown notification; the panel presses its buttons again.
  ~CNotificationMessageDlg() override;

  MessageResult HandleMessage(CMessage* message) override;
  Result Show() override;
  // A press raises the window as showing a notification does: never over a question.
  void OnMouse(u32 code, Point p) override;

  // Closes the previous notification and shows this one; nothing for a handle not on the list.
  void ShowNotification(s32 handle);
  // Marks the shown notification seen, runs its "OnClose" and deletes it when it disappears on
  // read.
  void CloseShownNotification();
  // Every backslash followed by the letter n becomes a line break.
  static std::string ExpandNewlines(const std::string& text);

  bool IsReady() const { return m_Ready; }
  s32 GetShown() const { return m_Shown; }
  void ForgetShown() { m_Shown = 0; }
  const KOB::Atom& GetVoiceover() const { return m_Voiceover; }

 private:
  void RefreshTexts();
  void ReleasePicture();

  CInGameInterfaceDlg* m_Owner;
  bool m_Ready = false;
  s32 m_Shown = 0;
  KOB::Atom m_Voiceover;
  std::string m_Title, m_Text, m_Image;
  CBitmap* m_Picture = nullptr;
};

}  // namespace DOKA
