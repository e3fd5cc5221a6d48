/*
 * Shows a row of icon buttons for the running realm's notifications and a window with the title,
 * text, picture and voice of the chosen one. Both windows reach the list and the sound through the
 * current NotificationHost and find each other through the owner's panels. A click on an icon
 * closes the open message and calls the notification's OnOpen hook; ShowNotification then fills
 * the window. Leaving a shown notification marks it seen and calls OnClose. Blinking, the delayed
 * voice and its fade are driven by messages the panel posts to itself.
 */
#include "ZUN/screens/GameNotificationsDlg.h"

#include <algorithm>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "KOB/sndSystem.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geHandle.h"
#include "TAZ/geRealm.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/rules/ZUNRealm.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/screens/MissionDescrDlg.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/MissionIntro.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatNotifications("NotificationsLog", true, 0);

// The running realm's list and the sound system.
class GameNotificationHost final : public NotificationHost {
 public:
  bool HasList() override { return List() != nullptr; }
  s32 Count() override {
    ZUN::GameNotifications* list = List();
    return list ? s32(list->GetList().size()) : 0;
  }
  // A bad index and a dead handle both give 0, which callers treat as an empty slot. A dead entry
  // still counts in Count(), so the entries after it keep their slots.
  s32 At(s32 index) override {
    ZUN::GameNotifications* list = List();
    if (!list || index < 0 || index >= s32(list->GetList().size())) return 0;
    const s32 h = list->GetList()[std::size_t(index)].value;
    return IsLive(h) ? h : 0;
  }
  bool IsLive(s32 handle) override {
    return handle && TAZ::g_HandleManager && TAZ::g_HandleManager->IsLive(handle);
  }
  bool Contains(s32 handle) override {
    ZUN::GameNotifications* list = List();
    return list && list->Contains(handle);
  }
  bool GetInfo(s32 handle, ZUN::NotificationInfo& info) override {
    ZUN::GameNotifications* list = List();
    return list && list->GetInfo(handle, info);
  }
  void MarkSeen(s32 handle) override {
    if (ZUN::GameNotifications* list = List()) list->MarkSeen(handle);
  }
  void CallHook(s32 handle, const char* command) override {
    if (ZUN::GameNotifications* list = List()) list->CallHook(handle, command);
  }
  void Delete(s32 handle) override {
    if (ZUN::GameNotifications* list = List()) list->Delete(handle);
  }
  bool HasSound(const KOB::Atom& name) override { return KOB::Sound::HasSound(name); }
  // The channel stays -1 unless PlayEx sets one, and the panel takes a negative channel as no
  // voice.
  s32 PlayVoice(const KOB::Atom& name) override {
    int channel = -1;
    KOB::Sound::PlayEx(name, 0, channel);
    return channel;
  }
  bool IsPlaying(s32 channel) override { return KOB::Sound::IsPlaying(channel); }
  void StopChannel(s32 channel) override { KOB::Sound::Stop(channel); }
  void SetVolume(s32 channel, s32 volume) override { KOB::Sound::SetVolume(channel, volume); }
  s32 GetVoiceoverVolume() override { return KOB::Sound::GetTypeVolume(KOB::Atom("Voiceover")); }
  void StopMissionVoice() override { ZUN::MissionIntro::StopMissionVoice(true); }

 private:
  // Looked up on every call, so no pointer to a list outlives its realm. The game state's session
  // goes before the current one; a realm of another class counts as no list.
  static ZUN::GameNotifications* List() {
    TAZ::GameSession* session = ZUN::GameState::GetSession();
    if (!session) session = TAZ::GetCurrentSession();
    auto* realm = session ? dynamic_cast<ZUN::ZUNRealm*>(session->GetRealm()) : nullptr;
    return realm ? &realm->GetNotifications() : nullptr;
  }
};

GameNotificationHost g_GameHost;
NotificationHost* g_Host = &g_GameHost;

// A nonzero result from Load is a failure and gives null. A bitmap returned here has to be given
// back through ReleaseImage.
CBitmap* LoadImage(const std::string& path) {
  CRL* loader = GetResourceLoader();
  void* object = nullptr;
  if (!loader || path.empty() || loader->Load(RES_IMAGE_OPTIONS, path.c_str(), &object, -1))
    return nullptr;
  return static_cast<CBitmap*>(object);
}

// Clears the caller's pointer too, so a second call on the same slot does nothing.
void ReleaseImage(CBitmap*& image) {
  if (!image) return;
  if (CRL* loader = GetResourceLoader()) {
    void* object = image;
    loader->Release(RES_IMAGE_OPTIONS, &object);
  }
  image = nullptr;
}

// Row 0 of the button image is the released look, row 1 the pressed one.
void SetPressed(CUIButton* button, bool pressed) {
  if (button) button->SetRow(pressed ? 1 : 0, true);
}

// The translation of a text, or the text without its markers when it translates to no letters.
std::string Readable(std::string text) {
  if (KOB::HasNoLetters(text)) text = KOB::StripEscapeMarkers(text);
  return text;
}

// Null without an owner, and also while the owner has no such panel, so each caller has to check
// the result.
CNotificationMessageDlg* MessageOf(CInGameInterfaceDlg* owner) {
  return owner ? dynamic_cast<CNotificationMessageDlg*>(owner->GetPanel(CInGameInterfaceDlg::kNotificationMessage))
               : nullptr;
}

CNotificationsDlg* PanelOf(CInGameInterfaceDlg* owner) {
  return owner ? dynamic_cast<CNotificationsDlg*>(owner->GetPanel(CInGameInterfaceDlg::kNotifications))
               : nullptr;
}

}  // namespace

NotificationHost& GetNotificationHost() { return *g_Host; }
// The host is not owned: whoever sets one keeps it alive until another is set. Null brings back
// the game's own.
void SetNotificationHost(NotificationHost* host) { g_Host = host ? host : &g_GameHost; }

// ---- The panel

CNotificationsDlg::CNotificationsDlg(CInGameInterfaceDlg* owner) : CUIKOBDialog(owner), m_Owner(owner) {
  // Leaving early skips setting m_Ready at the end, and CreateNotificationsPanel deletes a panel
  // that is not ready.
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatNotifications, "%s not loaded: %s", kLayout, r);
    return;
  }
  // The places are kept relative to the panel's corner, because LayoutButtons moves the buttons
  // later and still needs their original width and spacing.
  const Rect own = Bounds();
  for (s32 i = 0; i < kSlots; ++i)
    if (CUIButton* button = GetControl<CUIButton>(kFirstButton + i)) {
      const Rect r = button->Bounds();
      m_LayoutRects[i] = Rect{s16(r.left - own.left), s16(r.top - own.top), s16(r.right - own.left),
                              s16(r.bottom - own.top)};
    }
  if (CUISDialog::Show()) return;
  // Starts the blinking; from here on each blink message posts the other one.
  PostMessage(this, kMsgBlinkOn, 0, 0, kReleasedTime);
  Refresh();
  m_Ready = true;
}

CNotificationsDlg::~CNotificationsDlg() {
  for (s32 i = 0; i < kSlots; ++i) ReleaseIcon(i);
}

Result CNotificationsDlg::Show() { return CUIKOBDialog::Show(); }

// The gaps between the buttons depend on the panel's width, so they are worked out again after
// each change.
void CNotificationsDlg::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  CUIKOBDialog::SetRect(rect, redraw, moveChildren);
  LayoutButtons();
}

// Only the buttons count as hit; a point in a gap between them does not belong to the panel.
bool CNotificationsDlg::HitTest(Point p) {
  return !HasStyle(kStyleInactive) && ChildFromPoint(p) != nullptr;
}

// Other ids give -1, which NotificationAt turns into 0, so a command from another control opens
// nothing.
s32 CNotificationsDlg::SlotOf(s32 id) {
  return id >= kFirstButton && id < kFirstButton + kSlots ? id - kFirstButton : -1;
}

s32 CNotificationsDlg::NotificationAt(s32 slot) {
  NotificationHost& host = GetNotificationHost();
  if (!host.HasList() || slot < 0 || slot >= std::min(kSlots, host.Count())) return 0;
  return host.At(slot);
}

// A shown handle counts as open only while the list still contains it and this is the owner's
// current panel; otherwise the answer is 0.
s32 CNotificationsDlg::GetOpenNotification() {
  CNotificationMessageDlg* message = MessageOf(m_Owner);
  if (!message || PanelOf(m_Owner) != this) return 0;
  const s32 shown = message->GetShown();
  return shown && GetNotificationHost().Contains(shown) ? shown : 0;
}

// The button lets go of the bitmap before it is released, or it would draw from a released image.
// An image other than this slot's icon is left on the button.
void CNotificationsDlg::ReleaseIcon(s32 slot) {
  if (CUIButton* button = GetControl<CUIButton>(kFirstButton + slot))
    if (button->GetImage() == m_Icons[slot]) button->SetImage(nullptr, -1, -1, "AAAAA", button->GetRowCount());
  ReleaseImage(m_Icons[slot]);
}

void CNotificationsDlg::Refresh() {
  NotificationHost& host = GetNotificationHost();
  // A notification that died while shown is forgotten first, so that nothing below takes it for
  // the open one.
  if (CNotificationMessageDlg* message = MessageOf(m_Owner))
    if (message->GetShown() && !host.IsLive(message->GetShown())) message->ForgetShown();
  const s32 count = host.HasList() ? host.Count() : 0;
  for (s32 i = 0; i < kSlots; ++i) {
    CUIButton* button = GetControl<CUIButton>(kFirstButton + i);
    if (!button) continue;
    const s32 h = i < count ? host.At(i) : 0;
    ZUN::NotificationInfo info;
    CBitmap* image = nullptr;
    // An icon that cannot be loaded is replaced by the default one. An empty slot, a notification
    // without an icon name, or a failed default leaves image null and hides the button.
    if (h && host.GetInfo(h, info) && !info.icon.empty()) {
      image = LoadImage(info.icon);
      if (!image) {
        KOB_LOG(g_CatNotifications, "Can not load notification image %s", info.icon.c_str());
        image = LoadImage(kDefaultIcon);
      }
    }
    if (image) {
      // The cells as the layout lays them out.
      char letters[CUIButton::kColumnMapSize + 1] = {};
      // SetImage wants the column map as letters, so column 0 becomes A and column 2 becomes C.
      for (int k = 0; k < CUIButton::kColumnMapSize; ++k) letters[k] = char('A' + button->GetColumnMap()[k]);
      // The row is put back after the new image is set, so that a refresh in the middle of a blink
      // does not change the button's look.
      const s16 row = button->GetRow();
      button->SetImage(image, -1, -1, letters, button->GetRowCount());
      button->SetRow(row, false);
      // The old icon goes only after the button has the new one, so the button does not point to a
      // released bitmap in between.
      ReleaseImage(m_Icons[i]);
      m_Icons[i] = image;
      button->Invalidate(nullptr, true);
      button->ModifyStyle(kStyleVisible, 0, true);
    } else {
      button->ModifyStyle(0, kStyleVisible, true);
    }
  }
  RefreshPressed();
  LayoutButtons();
}

// With nothing open, the eye and help buttons of the message window are disabled, since they would
// act on no notification; ShowNotification enables them again. After that only the open
// notification's button is pressed.
void CNotificationsDlg::RefreshPressed() {
  NotificationHost& host = GetNotificationHost();
  if (!host.HasList()) return;
  const s32 open = GetOpenNotification();
  if (CNotificationMessageDlg* message = MessageOf(m_Owner))
    if (!open || !host.IsLive(open))
      for (s32 id : {CNotificationMessageDlg::kEyeWithHelp, CNotificationMessageDlg::kEye,
                     CNotificationMessageDlg::kHelp})
        if (CUIControl* control = message->GetControl<CUIControl>(id))
          control->ModifyStyle(kStyleDisabled, 0, true);
  const s32 n = std::min(kSlots, host.Count());
  // The second test matters when nothing is open: open is then 0, and a dead entry also gives 0,
  // so the comparison alone would press its button.
  for (s32 i = 0; i < n; ++i) SetPressed(GetControl<CUIButton>(kFirstButton + i), host.At(i) == open && open);
}

// Spreads the buttons after the first, with the layout's gap at most. For 4 buttons 40 wide, the
// second at 50 in the layout, a panel of 200 gives spread min(40, 30) = 30 and places 50, 100,
// 150. A panel of 175 gives 15 and 45, 90, 135, so the last ends at the edge. At 145 the spread is
// -15 and the buttons overlap by 5.
void CNotificationsDlg::LayoutButtons() {
  NotificationHost& host = GetNotificationHost();
  const s32 n = std::min(kSlots, host.HasList() ? host.Count() : 0);
  // With fewer than two there is nothing to spread, and n - 1 below would divide by zero.
  if (n < 2 || !GetControl<CUIButton>(kFirstButton) || !GetControl<CUIButton>(kFirstButton + 1)) return;
  const s32 bw = m_LayoutRects[0].right - m_LayoutRects[0].left + 1;
  const s32 x2 = m_LayoutRects[1].left;
  const Rect own = Bounds();
  const s32 w = own.right - own.left + 1;
  const s32 spread = std::min(w - n * bw, (n - 1) * (x2 - bw));
  for (s32 i = 1; i < n; ++i) {
    CUIButton* button = GetControl<CUIButton>(kFirstButton + i);
    if (!button) continue;
    const Rect r = button->Bounds();
    // Multiplying before dividing shares the rounding out over the gaps instead of losing it in
    // each one.
    const s32 left = own.left + i * bw + (i * spread) / (n - 1);
    button->SetRect(Rect{s16(left), r.top, s16(left + r.right - r.left), r.bottom}, true, true);
  }
}

// Seen notifications are skipped, and so is the open one, whose button has to stay pressed through
// the blinking.
void CNotificationsDlg::SetUnseenPressed(bool pressed) {
  NotificationHost& host = GetNotificationHost();
  if (!host.HasList()) return;
  const s32 open = GetOpenNotification();
  const s32 n = std::min(kSlots, host.Count());
  for (s32 i = 0; i < n; ++i) {
    const s32 h = host.At(i);
    ZUN::NotificationInfo info;
    if (!h || h == open || !host.GetInfo(h, info) || info.seen) continue;
    SetPressed(GetControl<CUIButton>(kFirstButton + i), pressed);
  }
}

// Hidden buttons keep their rectangles, so they are left out here.
s32 CNotificationsDlg::SlotAt(Point p) {
  for (s32 i = 0; i < kSlots; ++i)
    if (CUIButton* button = GetControl<CUIButton>(kFirstButton + i))
      if (button->HasStyle(kStyleVisible) && button->HitTest(p)) return i;
  return -1;
}

// The open notification is closed through its window, whose destructor does the marking, the hook
// and the deletion. Another one is dismissed only if it disappears on reading; the rest stay in
// the list.
void CNotificationsDlg::Dismiss(s32 slot) {
  const s32 h = NotificationAt(slot);
  if (!h) return;
  NotificationHost& host = GetNotificationHost();
  const s32 open = GetOpenNotification();
  if (h == open) {
    if (m_Owner) m_Owner->CloseNotificationMessage();
    return;
  }
  ZUN::NotificationInfo info;
  if (!host.GetInfo(h, info) || !info.disappearOnRead) return;
  host.MarkSeen(h);
  // The hook runs before the deletion, while the handle still stands for a notification.
  host.CallHook(h, "OnClose");
  host.Delete(h);
}

void CNotificationsDlg::OnMouse(u32 code, Point p) {
  // A right click on a button arrives with kMsgFromChild added to its code, so both forms are
  // accepted.
  if (code == kMsgRightDown || code == kMsgRightDown + kMsgFromChild) {
    const s32 slot = SlotAt(p);
    if (slot >= 0) Dismiss(slot);
  }
  CUIKOBDialog::OnMouse(code, p);
}

MessageResult CNotificationsDlg::HandleMessage(CMessage* message) {
  switch (message->code) {
    case kMsgCommand: {
      const s32 slot = SlotOf(s32(message->param1));
      if (const s32 h = NotificationAt(slot)) {
        // Both handles are read before the close, which can delete the open notification and shift
        // the slots. Clicking the open one's button therefore only closes it, without opening it
        // again.
        const s32 open = GetOpenNotification();
        if (m_Owner) m_Owner->CloseNotificationMessage();
        if (h != open) GetNotificationHost().CallHook(h, "OnOpen");
      }
      break;
    }
    case kMsgBlinkOn:
      SetUnseenPressed(true);
      PostMessage(this, kMsgBlinkOff, 0, 0, kPressedTime);
      break;
    case kMsgBlinkOff:
      SetUnseenPressed(false);
      PostMessage(this, kMsgBlinkOn, 0, 0, kReleasedTime);
      break;
    case kMsgVoiceStart:
      // The message carries the sequence number of its scheduling. A different number now means
      // the voice was stopped, rescheduled or started since, and the message is out of date.
      if (s32(message->param1) == m_Sequence) StartVoice();
      break;
    case kMsgFadeStep:
      FadeStep();
      break;
    default:
      break;
  }
  return CUIKOBDialog::HandleMessage(message);
}

// ---- Voiceover

void CNotificationsDlg::StopVoice(bool immediate) {
  // A new number cancels a voice still waiting for its delay, even when no channel is playing.
  ++m_Sequence;
  if (m_VoiceChannel < 0) return;
  NotificationHost& host = GetNotificationHost();
  if (immediate) {
    host.StopChannel(m_VoiceChannel);
    m_FadeStart = 0;
  } else if (m_FadeStart == 0 && host.IsPlaying(m_VoiceChannel)) {
    // m_FadeStart of 0 means no fade is running. The test above keeps a repeated stop from
    // restarting the fade or posting a second chain of steps.
    m_FadeStart = Now();
    PostMessage(this, kMsgFadeStep, 0, 0, 0);
  }
}

// Fades the playing voice and starts the new one after kVoiceDelay. Each call outdates the one
// before: from 5 the number goes to 7 and is posted, a second call posts 9, and the message with 7
// is ignored. Paging quickly through notifications thus plays only the last voice.
void CNotificationsDlg::ScheduleVoice() {
  ++m_Sequence;
  if (m_VoiceChannel >= 0 && m_FadeStart == 0 && GetNotificationHost().IsPlaying(m_VoiceChannel)) {
    m_FadeStart = Now();
    PostMessage(this, kMsgFadeStep, 0, 0, 0);
  }
  ++m_Sequence;
  PostMessage(this, kMsgVoiceStart, MessageParam(m_Sequence), 0, kVoiceDelay);
}

void CNotificationsDlg::StartVoice() {
  CNotificationMessageDlg* message = MessageOf(m_Owner);
  if (!message) return;
  NotificationHost& host = GetNotificationHost();
  // The voice is read from the window now, not when it was scheduled, so a window closed during
  // the delay plays nothing.
  const KOB::Atom voice = message->GetVoiceover();
  if (!host.HasSound(voice)) return;
  // The mission's voice is cut only once there is a sound to play in its place.
  host.StopMissionVoice();
  ++m_Sequence;
  if (m_VoiceChannel >= 0) {
    host.StopChannel(m_VoiceChannel);
    m_FadeStart = 0;
  }
  m_VoiceChannel = host.PlayVoice(voice);
}

void CNotificationsDlg::FadeStep() {
  if (m_VoiceChannel < 0) return;
  NotificationHost& host = GetNotificationHost();
  // The clamp keeps a late step from giving a negative volume.
  const s32 t = std::clamp(s32(Now() - m_FadeStart), 0, s32(kFadeTime));
  // Falls in a straight line in whole percents: at a quarter of the fade time 75 percent is left,
  // so a volume of 80 becomes 60. At 1 percent 80 rounds down to 0, which ends the fade slightly
  // early. A voiceover volume of 0 ends it at the first step.
  const s32 volume = host.GetVoiceoverVolume() * ((s32(kFadeTime) - t) * 100 / s32(kFadeTime)) / 100;
  if (volume != 0) {
    host.SetVolume(m_VoiceChannel, volume);
    PostMessage(this, kMsgFadeStep, 0, 0, 0);
  } else {
    host.StopChannel(m_VoiceChannel);
    m_FadeStart = 0;
    m_VoiceChannel = -1;
  }
}

// ---- The message window

CNotificationMessageDlg::CNotificationMessageDlg(CInGameInterfaceDlg* owner)
    : CUIKOBDialog(owner), m_Owner(owner) {
  // OnMouse raises the window itself, because a plain raise would put it over an open question.
  SetRaiseOnClick(false);
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatNotifications, "%s not loaded: %s", kLayout, r);
    return;
  }
  m_Ready = Show() == nullptr;
}

// Closing the notification here makes it count as read however the window goes away. The panel is
// refreshed last, to release the button of the notification just left.
CNotificationMessageDlg::~CNotificationMessageDlg() {
  CloseShownNotification();
  ReleasePicture();
  if (CNotificationsDlg* panel = PanelOf(m_Owner)) panel->RefreshPressed();
}

Result CNotificationMessageDlg::Show() { return CUIKOBDialog::Show(); }

// Turns a written backslash and n into a line break: a, backslash, n, b become three characters. A
// backslash before another letter or at the end stays.
std::string CNotificationMessageDlg::ExpandNewlines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

// A window among the interface's that waits for the player's answer: one that takes every click
// meanwhile (a question, the game menu, the end of a game) or the mission-switch question.
bool IsQuestion(CWindow* window) {
  if (QueryClass<CMissionSwitchConfirm>(window)) return true;
  auto* dialog = QueryClass<CUIKOBDialog>(window);
  return dialog && dialog->GetCatchAll();
}

// Over every other window of its parent, but under each question, whose order stays.
void RaiseBelowQuestions(CWindow* window) {
  CWindow* parent = window->GetParent();
  if (!parent) return;
  // The questions are collected before anything moves, since each move changes the sibling order
  // being walked.
  std::vector<CWindow*> questions;
  for (CWindow* w = parent->GetFirstChild(); w; w = w->GetNextSibling())
    if (w != window && IsQuestion(w)) questions.push_back(w);
  parent->MoveChildToTop(window, true);
  // The list runs from the top down, so it is raised from its end: with A over B, B goes up first
  // and A lands over it again.
  for (auto it = questions.rbegin(); it != questions.rend(); ++it) parent->MoveChildToTop(*it, true);
}

}  // namespace

void CNotificationMessageDlg::OnMouse(u32 code, Point p) {
  if (code == kMsgLeftDown || code == kMsgLeftDown + kMsgFromChild) RaiseBelowQuestions(this);
  CUIKOBDialog::OnMouse(code, p);
}

void CNotificationMessageDlg::ShowNotification(s32 handle) {
  NotificationHost& host = GetNotificationHost();
  ZUN::NotificationInfo info;
  // An unknown handle leaves the window and its present notification untouched.
  if (!host.GetInfo(handle, info)) return;
  // Must come before m_Shown changes, since it marks and closes the notification m_Shown still
  // names.
  CloseShownNotification();
  m_Shown = handle;
  m_Voiceover = info.voiceover;
  // Enables the button, which RefreshPressed may have disabled, and shows or hides it. At most one
  // eye is visible: the one with help when there is a help text, the plain one when there is none.
  const auto set = [this](s32 id, bool shown) {
    if (CUIControl* control = GetControl<CUIControl>(id)) {
      control->ModifyStyle(0, kStyleDisabled, true);
      control->ModifyStyle(shown ? kStyleVisible : 0, shown ? 0 : kStyleVisible, true);
    }
  };
  set(kEyeWithHelp, info.showEye && !info.help.empty());
  set(kEye, info.showEye && info.help.empty());
  set(kHelp, !info.help.empty());
  // Kept untranslated; RefreshTexts translates them each time it runs.
  m_Title = info.title;
  m_Text = info.text;
  m_Image = info.image;
  RefreshTexts();
  RaiseBelowQuestions(this);
  Invalidate(nullptr, true);
  if (m_Owner && MessageOf(m_Owner) == this)
    if (CNotificationsDlg* panel = PanelOf(m_Owner)) {
      // The old voice fades even when the new notification has none; only an existing sound is
      // scheduled after it.
      panel->StopVoice(false);
      if (host.HasSound(m_Voiceover)) panel->ScheduleVoice();
    }
}

void CNotificationMessageDlg::ReleasePicture() {
  if (!m_Picture) return;
  if (CUIButton* picture = GetControl<CUIButton>(kPicture))
    if (picture->GetImage() == m_Picture) picture->SetImage(nullptr, -1, -1, "AAAAA", 1);
  ReleaseImage(m_Picture);
}

// With a picture the text goes to kPictureText, without one to kText, and the other control is
// emptied. A picture that fails to load counts as none.
void CNotificationMessageDlg::RefreshTexts() {
  std::string text;
  KOB::TranslateString(text, m_Title);
  if (CUITextW* title = GetControl<CUITextW>(kTitle)) title->SetText(Readable(text).c_str(), true);

  CUIButton* picture = GetControl<CUIButton>(kPicture);
  CUITextW* plain = GetControl<CUITextW>(kText);
  CUITextW* beside = GetControl<CUITextW>(kPictureText);
  CBitmap* image = m_Image.empty() ? nullptr : LoadImage(m_Image);
  CUITextW* target;
  if (image) {
    if (picture) picture->SetImage(image, -1, -1, "AAAAA", 1);
    // Released only after the button has the new picture, as with the icons.
    ReleaseImage(m_Picture);
    m_Picture = image;
    if (picture) picture->ModifyStyle(kStyleVisible, 0, true);
    if (plain) plain->SetText("", true);
    target = beside;
  } else {
    if (picture) picture->ModifyStyle(0, kStyleVisible, true);
    if (beside) beside->SetText("", true);
    target = plain;
  }

  KOB::TranslateComposite(text, m_Text);
  // Line breaks are expanded after the translation, so that those written in the translated text
  // work too.
  text = ExpandNewlines(Readable(text));
  if (!target) return;
  target->SetText(text.c_str(), true);
  // The window's bottom moves so that the whole text shows; the text control stretches with it
  // and the buttons keep their distance to the bottom (their anchoring).
  const s32 lines = std::max<s32>(1, target->GetLineCount());
  const s32 height = target->Bounds().bottom - target->Bounds().top + 1;
  const s32 change = lines * target->GetLineHeight() - height;
  if (change != 0) {
    Rect r = Bounds();
    r.bottom = s16(r.bottom + change);
    SetRect(r, true, true);
  }
}

void CNotificationMessageDlg::CloseShownNotification() {
  if (!m_Shown) return;
  NotificationHost& host = GetNotificationHost();
  const s32 shown = m_Shown;
  // A dead handle is only forgotten: there is nothing left to mark, and no hook to call.
  if (!host.IsLive(shown)) {
    m_Shown = 0;
    return;
  }
  ZUN::NotificationInfo info;
  // The info is fetched before the hook runs, so the later choice to delete rests on the state
  // from before it.
  if (!host.HasList() || !host.GetInfo(shown, info)) return;
  host.MarkSeen(shown);
  host.CallHook(shown, "OnClose");
  if (info.disappearOnRead) host.Delete(shown);
}

MessageResult CNotificationMessageDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand) {
    NotificationHost& host = GetNotificationHost();
    switch (s32(message->param1)) {
      case kClose:
        // Deletes this window.
        if (m_Owner) m_Owner->CloseNotificationMessage();
        // Returns at once, because the window no longer exists and the base class must not handle
        // the message.
        return 1;
      case kEyeWithHelp:
      case kEye:
        // The notification can die while its window is still open, so both buttons check the
        // handle first.
        if (host.IsLive(m_Shown)) host.CallHook(m_Shown, "OnSee");
        break;
      case kHelp: {
        ZUN::NotificationInfo info;
        if (host.HasList() && host.IsLive(m_Shown) && host.GetInfo(m_Shown, info) && !info.help.empty())
          ZUN::InGameUI::ShowHelp(info.help.c_str());
        break;
      }
      default:
        break;
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

// ---- Makers

CWindow* CreateNotificationsPanel(CInGameInterfaceDlg* owner) {
  // The owner gets a complete panel or null; one whose layout failed is deleted here.
  auto* panel = new CNotificationsDlg(owner);
  if (panel->IsReady()) return panel;
  delete panel;
  return nullptr;
}

CWindow* CreateNotificationMessagePanel(CInGameInterfaceDlg* owner) {
  auto* message = new CNotificationMessageDlg(owner);
  if (message->IsReady()) return message;
  delete message;
  return nullptr;
}

}  // namespace DOKA
