/*
 * Shows message boxes of two kinds: one answers a waiting script, the other is opened directly
 * with a title and a text. A latent native keeps an answer and an opened flag on the script stack,
 * passes their place along with the request, and sleeps between polls. The box writes its code to
 * that place, and a later poll pops the arguments and returns the code. Mission and campaign ends
 * also pause the session, and OK at a campaign's end requests the next world. Zero means no answer
 * yet, so only a nonzero code ends a wait.
 */
#include "ZUN/screens/MessageDlg.h"

#include <cstring>
#include <string>

#include "DOKA/uiButton.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiRect.h"
#include "DOKA/uiRichText.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/loc.h"
#include "KOB/sndSystem.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geListener.h"
#include "TAZ/scEnv.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scHandleTable.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameSound.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatMessageBox("MessageBox", true, 0);

// Indexed by kind minus 1, so the order here must follow the order of the kinds: kind 4 reads
// entry 3, EndMissionWin2.ini.
constexpr const char* kLayouts[] = {
    "data/doka/MessageOk.ini",       "data/doka/EndMissionWin.ini",  "data/doka/EndMissionLose.ini",
    "data/doka/EndMissionWin2.ini",  "data/doka/EndMissionLose2.ini", "data/doka/EndCampaign.ini",
};

TAZ::GameSession* Session() { return TAZ::GetCurrentSession(); }

// A missing configuration or key gives an empty string, so callers can build an Atom from the
// result without testing for null.
const char* ListenerSound(const char* key) {
  KOB::IIni* config = ZUN::Config.Get();
  const char* name = config ? config->GetString("Listener", key) : nullptr;
  return name ? name : "";
}

// Texts with an id ("[[n][default][]]") in the current language; others as they are.
bool HasTextId(const std::string& text) { return text.rfind("[[", 0) == 0; }
std::string Translated(const std::string& text) {
  if (!HasTextId(text)) return text;
  std::string out;
  KOB::TranslateString(out, text);
  return out;
}

// Rectangles include both edges, hence the added 1: top 10 and bottom 19 make a height of 10.
s16 Height(const Rect& r) { return s16(r.bottom - r.top + 1); }
s16 Width(const Rect& r) { return s16(r.right - r.left + 1); }

}  // namespace

// ---- Script message box

const char* CMessageDlg::LayoutOf(s32 kind) {
  return kind >= kOk && kind <= kCampaignEnd ? kLayouts[kind - 1] : nullptr;
}

CMessageDlg* CMessageDlg::Create(CWindow* parent, const ZUN::MessageBoxRequest& request) {
  return new CMessageDlg(parent, request);
}

// The answer is cleared first, then the end-of-mission kinds pause the game before their layout
// loads. When a known layout fails to load, the box does not take every click, so a box that
// cannot be seen does not block the input beneath it.
CMessageDlg::CMessageDlg(CWindow* parent, const ZUN::MessageBoxRequest& request)
    : MessageDlg(parent), m_Request(request) {
  SetResult(0);
  const s32 kind = m_Request.kind;
  if (kind >= kMissionWon && kind <= kCampaignEnd) PauseGame();
  if (const char* layout = LayoutOf(kind)) {
    if (Result r = Load(layout)) {
      KOB_ERROR(g_CatMessageBox, "%s not loaded: %s", layout, r);
    } else {
      m_Loaded = true;
      if (kind == kCampaignEnd) PrepareCampaignEnd();
    }
  }
  if (m_Loaded || !LayoutOf(kind)) SetCatchAll(true);
}

// Resumes the session only if this box was the one that paused it. A box that goes away with no
// answer reports closed, which lets the waiting script call finish instead of polling on.
CMessageDlg::~CMessageDlg() {
  if (m_GameWasRunning)
    if (TAZ::GameSession* s = Session()) s->SetPaused(false);
  if (m_Answer == 0) SetResult(kResClosed);
}

// Keeps the code in the box as well as in the script's block, because the destructor tests
// m_Answer. A request with handle 0 has no waiting script, so only the member changes.
void CMessageDlg::SetResult(s32 code) {
  m_Answer = code;
  if (m_Request.result.handle == 0) return;
  // A thread that ended before the answer took its block with it; Resolve clears the handle.
  if (void* at = m_Request.result.Resolve(sizeof code)) std::memcpy(at, &code, sizeof code);
}

void CMessageDlg::PauseGame() {
  TAZ::GameSession* s = Session();
  if (!s) return;
  // Read before pausing; afterwards the session would always look paused and the destructor would
  // never resume it.
  m_GameWasRunning = !s->IsPaused();
  s->SetPaused(true);
}

// Needs the loaded layout, since it disables the OK button. Interface sounds fade and both music
// tracks stop, then two delayed messages to this box start the closing sound and enable OK again,
// so the player cannot leave before kCampaignEndLock has passed.
void CMessageDlg::PrepareCampaignEnd() {
  const KOB::Atom ui("UI");
  const int first = KOB::Sound::GetTypeFirstChannel(ui);
  // A negative first channel skips the loop. With first channel 4 and a count of 3, channels 4, 5
  // and 6 fade out.
  if (first >= 0)
    for (int c = first, end = first + KOB::Sound::GetTypeChannelCount(ui); c < end; ++c)
      KOB::Sound::FadeOutAndStop(c, kSoundFadeMs);
  if (TAZ::Listener::SoundListener* listener = ZUN::GetGameListener()) {
    listener->StopAttachedSound(KOB::Atom(ListenerSound("MusicSoundID")), true);
    listener->StopAttachedSound(KOB::Atom(ListenerSound("BattleMusicSoundID")), true);
  }
  if (ZUN::TheGame) ZUN::TheGame->LockCamera();
  ModifyChildStyle(kIdOk, kStyleDisabled, 0, true);
  PostMessage(this, kMsgCampaignEndSound, 0, 0, kCampaignEndSoundDelay);
  PostMessage(this, kMsgReleaseButton, 0, 0, kCampaignEndLock);
}

Result CMessageDlg::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  // Bracketed texts in the current language, as the OK box shows them.
  if (CUITextEx* message = GetControl<CUITextEx>(kIdMessage)) {
    std::string text = m_Request.text;
    if (HasTextId(text)) KOB::TranslateComposite(text, m_Request.text);
    message->SetText(text.c_str(), true);
  }
  // A request without a title falls back to the current realm's description, centred; with no
  // realm either, the layout's own title stays.
  if (CUITextEx* title = GetControl<CUITextEx>(kIdTitle)) {
    if (!m_Request.title.empty()) {
      title->SetText(Translated(m_Request.title).c_str(), true);
    } else if (const ZUN::RealmEntry* realm = ZUN::GameState::GetCurrentRealm()) {
      title->SetText(("<center>" + Translated(realm->description)).c_str(), true);
    }
  }
  // Passing the box's own edges keeps its left and top where they are, so only the height follows
  // the text.
  const Rect& r = Bounds();
  FitTo(Point{r.left, r.top}, Point{r.right, r.bottom});
  return nullptr;
}

// Grows or shrinks the box by the difference between the text's height and the message control's
// stored height, then centres it horizontally in the given span with its top at leftTop.y. A
// stored height of 200 with a 60-high control and 90 of text gives 230. A 400-wide box in the span
// 0 to 1279 gets left 440 and right 839.
void CMessageDlg::FitTo(Point leftTop, Point rightBottom) {
  s16 height = Height(GetStoredRect());
  if (CUITextEx* message = GetControl<CUITextEx>(kIdMessage))
    height = s16(height + message->GetTextHeight() - Height(message->GetStoredRect()));
  const s16 width = Width(Bounds());
  const s16 areaWidth = s16(rightBottom.x - leftTop.x + 1);
  const s16 left = s16(leftTop.x + s16(areaWidth - width) / 2);
  SetRect(Rect{left, leftTop.y, s16(left + width - 1), s16(leftTop.y + height - 1)}, true, true);
}

// Messages other than commands are finished in the first switch; only kMsgCommand goes on to the
// second, which picks the answer by control id.
MessageResult CMessageDlg::HandleMessage(CMessage* message) {
  switch (message->code) {
    case kMsgCommand:
      break;
    case kMsgClose:
      ZUN::InGameUI::CloseMessageBox();
      return 0;
    case kMsgCampaignEndSound: {
      int channel = -1;
      // PlayEx returns 0 on success. On failure the channel is -1, which LeaveCampaign reads as
      // nothing to stop.
      m_SoundChannel =
          KOB::Sound::PlayEx(KOB::Atom(kCampaignEndSound), 0, channel) == 0 ? channel : -1;
      return 0;
    }
    case kMsgReleaseButton:
      ModifyChildStyle(kIdOk, 0, kStyleDisabled, true);
      return 0;
    default:
      return CUIKOBDialog::HandleMessage(message);
  }
  switch (s32(u32(message->param1))) {
    case kIdOk:
      SetResult(kResOk);
      // The answer is already written, so the script can go on at its next poll while the won box
      // stays up until the delayed kMsgClose arrives.
      if (m_Request.kind == kMissionWon) {
        PostMessage(this, kMsgClose, 0, 0, kWonCloseDelay);
        return 0;
      }
      // Must run before CloseMessageBox, because it still reads m_SoundChannel from this box.
      if (m_Request.kind == kCampaignEnd) LeaveCampaign();
      break;
    case kIdYes:
      SetResult(kResYes);
      break;
    case kIdNo:
      SetResult(kResNo);
      break;
    case kIdClose:
      SetResult(kResClosed);
      break;
    default:
      break;
  }
  // Closing deletes this box: nothing of it is touched afterwards.
  ZUN::InGameUI::CloseMessageBox();
  return 0;
}

// Stops the closing sound and restarts the music that PrepareCampaignEnd stopped. A NextCampaign
// value in the campaign environment names the world to load; without an environment or a value,
// the main-menu world is requested and the credits are set to open with the next menu.
void CMessageDlg::LeaveCampaign() {
  if (m_SoundChannel != -1 && KOB::Sound::IsPlaying(m_SoundChannel)) KOB::Sound::Stop(m_SoundChannel);
  if (TAZ::Listener::SoundListener* listener = ZUN::GetGameListener())
    listener->PlayAttachedSound(KOB::Atom(ListenerSound("MusicSoundID")));
  TAZ::ISCEnvironment* env = ZUN::Campaign::GetEnvironment();
  const std::string next = env ? env->ReadString("NextCampaign") : std::string();
  if (!next.empty()) {
    ZUN::GameRun::RequestChangeWorld(next);
    return;
  }
  ZUN::GameRun::RequestChangeWorld(kMainMenuWorld);
  ZUN::GameRun::SetMainMenu(true);
  ZUN::InGameUI::ShowInGameMainMenu(false);
  CMainMenuDlg::RequestCredits();
}

// ---- OK message box

COKMsgBoxDlg::COKMsgBoxDlg(CWindow* parent, const char* title, const char* text, s32 centreOn,
                           const char* layout)
    : CUIKOBDialog(parent), m_Title(title ? title : ""), m_Text(text ? text : ""), m_CentreOn(centreOn) {
  const char* path = layout ? layout : kLayout;
  if (Result r = Load(path)) {
    KOB_ERROR(g_CatMessageBox, "%s not loaded: %s", path, r);
    return;
  }
  if (Show()) return;
  m_Ready = true;
}

// Texts come before centring, because FillTexts changes the height that Centre works with.
Result COKMsgBoxDlg::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  FillTexts();
  Centre();
  return nullptr;
}

void COKMsgBoxDlg::FillTexts() {
  const auto fit = [](std::string& text) {
    if (KOB::HasNoLetters(text)) text = KOB::StripEscapeMarkers(text);
  };
  if (CUITextW* title = GetControl<CUITextW>(kIdTitle)) {
    std::string t = Translated(m_Title);
    fit(t);
    title->SetText(t.c_str(), true);
  }
  CUITextW* body = GetControl<CUITextW>(kIdText);
  if (!body) return;
  std::string t = m_Text;
  if (HasTextId(t)) KOB::TranslateComposite(t, m_Text);
  // Turns the two characters backslash and n into one line break. The search resumes just past the
  // inserted character.
  for (std::size_t at = t.find("\\n"); at != std::string::npos; at = t.find("\\n", at + 1))
    t.replace(at, 2, 1, '\n');
  fit(t);
  body->SetText(t.c_str(), true);
  const Rect& b = body->Bounds();
  const s32 lines = body->GetLineCount() > 1 ? body->GetLineCount() : 1;
  // The text must be set before this measurement. Three lines of height 20 in a control 40 high
  // add 20 to the bottom edge; a shorter text gives a negative value and shrinks the box. At least
  // one line is counted, even for an empty text.
  const s32 grow = lines * body->GetLineHeight() - Height(b);
  const Rect& r = Bounds();
  SetRect(Rect{r.left, r.top, r.right, s16(r.bottom + grow)}, true, true);
}

// A zero control id or a missing parent leaves the box where its layout put it. The fallback area
// starts at 0,0, not at the parent's own corner: a parent of 800 by 600 gives 0,0 to 799,599.
void COKMsgBoxDlg::Centre() {
  if (!m_CentreOn || !m_Parent) return;
  CUIDialog* parent = DOKA::QueryClass<CUIDialog>(m_Parent);
  CUIControl* anchor = parent ? parent->GetControl<CUIControl>(m_CentreOn) : nullptr;
  // A parent whose layout has no such control centres the box on its whole area.
  const Rect& p = m_Parent->Bounds();
  const Rect area = anchor ? anchor->Bounds()
                           : Rect{0, 0, s16(p.Width() - 1), s16(p.Height() - 1)};
  Rect r = Bounds();
  Rect::CenterOn(r, area);
  SetRect(r, true, true);
}

MessageResult COKMsgBoxDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand && s32(u32(message->param1)) == kIdOk) {
    Close(0);
    return 0;
  }
  return CUIKOBDialog::HandleMessage(message);
}

}  // namespace DOKA

// ---- Script functions

namespace ZUN {

namespace {

using DOKA::CMessageDlg;
using KOB::s32;
using KOB::u32;
using KOB::u8;
using TAZSC::CInterpreter;

// The state of one waiting call, below its first-call byte: the answer the box writes (0 while
// none) and whether this call has shown its box.
struct WaitState {
  // Copied to and from the script stack with memcpy, so it must stay plain data, and its size is
  // also the state size registered with each latent native.
  s32 answer = 0;
  s32 opened = 0;
};
constexpr u32 kStateBytes = sizeof(WaitState);
constexpr u32 kStringBytes = 8;  // a managed value: the reference and its chain link
constexpr u32 kPollMs = 250;

// How a latent function finds its arguments: two strings (title, message) after an optional bool.
struct Call {
  // From the top down the stack holds the first-call byte, 8 bytes of state, the message, the
  // title and the optional flag. With the flag a frame takes 1 + 16 + 8 + 1 = 26 bytes, without it
  // 25. String(0) is therefore the message, String(1) the title, and the flag lies 17 bytes below
  // the state.
  CInterpreter& in;
  bool hasFlag;
  u32 Frame() const { return (hasFlag ? 1 : 0) + 2 * kStringBytes + kStateBytes + 1; }
  u8* State() const { return in.Top() - 1 - kStateBytes; }
  const char* String(u32 fromLast) const {
    const u8* at = State() - kStringBytes * (fromLast + 1);
    TAZSC::CellRef ref;
    std::memcpy(&ref, at, sizeof ref);
    return TAZSC::ScriptString::TextOf(TAZSC::ScriptString::FromRef(ref));
  }
  bool Flag() const { return State()[-s32(2 * kStringBytes) - 1] != 0; }
  WaitState Read() const {
    WaitState s;
    std::memcpy(&s, State(), sizeof s);
    return s;
  }
  // Pops in the reverse order of pushing: state and first-call byte, then both strings, which must
  // be released, then the flag. The answer goes on last, as the call's return value.
  s32 Finish(s32 answer) {
    in.Drop(kStateBytes + 1);
    for (int i = 0; i < 2; ++i) TAZSC::ScriptString::Release(in.PopString());
    if (hasFlag) in.PopBool();
    in.PushInt(answer);
    return TAZSC::kNativeDone;
  }
  s32 Wait() {
    in.SetSleepTime(kPollMs);
    return TAZSC::kNativeNotFinished;
  }
};

// kindOf: the kind from the call's flag (the victory argument), or the kind itself without one.
s32 WaitForAnswer(CInterpreter& in, bool hasFlag, s32 kindIfTrue, s32 kindIfFalse) {
  Call call{in, hasFlag};
  if (!in.Top() || u32(in.Top() - in.DataStart()) < call.Frame()) {
    in.Fault();
    return TAZSC::kNativeKill;
  }
  // Only the first call clears the state; clearing it on a later poll would lose the answer and
  // open the box again.
  if (call.in.Top()[-1]) std::memset(call.State(), 0, kStateBytes);
  const WaitState state = call.Read();
  if (state.opened) return state.answer ? call.Finish(state.answer) : call.Wait();
  // Without the in-game interface no box can show: the call answers as if closed.
  if (!InGameUI::GetInGameInterface()) return call.Finish(CMessageDlg::kResClosed);
  // While another box is open, opened stays 0, so each poll tries again and this call's box
  // appears once the other has gone.
  if (!InGameUI::IsMessageBoxOpen()) {
    MessageBoxRequest request;
    request.kind = !hasFlag || call.Flag() ? kindIfTrue : kindIfFalse;
    request.title = call.String(1);
    request.text = call.String(0);
    // Names the answer's place by frame handle and offset rather than by pointer, so that the box
    // can find out that the thread has ended. For a frame with a flag at the start of the data,
    // the offset is 1 + 16 = 17.
    request.result = TAZSC::Descriptor{in.FrameHandle(), s32(call.State() - in.DataStart())};
    InGameUI::ShowMessageBox(request);
    // The box may already have answered (a layout that fails answers "closed" at once).
    WaitState now = call.Read();
    now.opened = 1;
    std::memcpy(call.State(), &now, sizeof now);
  }
  return call.Wait();
}

s32 MessageBoxOk(CInterpreter& in) {
  return WaitForAnswer(in, false, CMessageDlg::kOk, CMessageDlg::kOk);
}
s32 CampaignMissionEndMessage(CInterpreter& in) {
  return WaitForAnswer(in, true, CMessageDlg::kMissionWon, CMessageDlg::kMissionLost);
}
s32 CampaignMissionEndMessage2(CInterpreter& in) {
  return WaitForAnswer(in, true, CMessageDlg::kMissionWon2, CMessageDlg::kMissionLost2);
}
s32 CampaignEndMessage(CInterpreter& in) {
  return WaitForAnswer(in, false, CMessageDlg::kCampaignEnd, CMessageDlg::kCampaignEnd);
}

// True only for kinds from kMissionWon to kMissionLost2; a plain OK box, a campaign end or no box
// at all answers false.
s32 CampaignMissionEndMessageIsOpen(CInterpreter& in) {
  const MessageBoxRequest* box = InGameUI::GetMessageBoxResult();
  in.PushBool(box && box->kind >= CMessageDlg::kMissionWon && box->kind <= CMessageDlg::kMissionLost2);
  return TAZSC::kNativeDone;
}

s32 CampaignMissionEndMessageClose(CInterpreter&) {
  InGameUI::CloseMessageBox();
  return TAZSC::kNativeDone;
}

}  // namespace

void RegisterMessageBoxNatives() {
  static const struct {
    const char* name;
    s32 value;
  } kConstants[] = {{"resClosed", CMessageDlg::kResClosed}, {"resError", CMessageDlg::kResError},
                    {"resYes", CMessageDlg::kResYes},       {"resNo", CMessageDlg::kResNo},
                    {"resOk", CMessageDlg::kResOk}};
  for (const auto& c : kConstants) TAZSC::RegisterIntConstant(c.name, c.value);
  static const struct {
    TAZSC::NativeHandler handler;
    const char* prototype;
  } kLatent[] = {
      {MessageBoxOk, "int MessageBoxOk(string title, string message)"},
      {CampaignMissionEndMessage, "int CampaignMissionEndMessage(bool victory, string title, string message)"},
      {CampaignMissionEndMessage2, "int CampaignMissionEndMessage2(bool victory, string title, string message)"},
      {CampaignEndMessage, "int CampaignEndMessage(string title, string message)"},
  };
  // The size given here must match the state that WaitForAnswer expects below the first-call byte.
  // A prototype that is refused is logged, and the rest are still registered.
  for (const auto& n : kLatent)
    if (!TAZSC::RegisterLatentNative(n.handler, kStateBytes, n.prototype))
      KOB_ERROR(TAZSC::g_CatScript, "Native not declared: %s\n", n.prototype);
  TAZSC::RegisterNative(CampaignMissionEndMessageIsOpen, "bool CampaignMissionEndMessageIsOpen()", true);
  TAZSC::RegisterNative(CampaignMissionEndMessageClose, "void CampaignMissionEndMessageClose()", true);
}

}  // namespace ZUN
