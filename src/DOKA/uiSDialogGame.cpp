// The game dialog base: button scripts and sounds, the keys and the right button that press the
// Esc and Enter buttons, blinking buttons and the menu animation.
#include <algorithm>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiConsole.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiSDialog.h"
#include "KOB/crAtom.h"
#include "KOB/crTerminal.h"
#include "KOB/sndSystem.h"

namespace DOKA {

// Turns commands, Return, Escape and right clicks into button sounds and scripts, and runs
// blinking and the menu animation through messages the dialog posts to itself. A blink has no
// field of its own: a queued tick for the button is the sign that it runs, and each tick posts the
// next. A menu animation goes from StartMenuAnimation through the start, step, done and end
// messages, sharing the m_Anim fields and m_Opening. A script run from a command may delete the
// dialog, so the destructor reports back through m_Deleted.
ButtonScriptFunc RunButtonScript = nullptr;
DialogConstFunc LookupDialogConst = nullptr;
LoadingOpenFunc IsLoadingScreenOpen = nullptr;
ScreenShownFunc OnScreenShown = nullptr;

namespace {

constexpr s32 kKeyDownEvent = 2;
constexpr u32 kVirtualReturn = 13;
constexpr u32 kVirtualEscape = 27;
constexpr u32 kEndless = 0;
constexpr u32 kEndlessNegative = 0xFFFFFFFFu;

// False both without a hook and for an unknown name; without a hook out keeps the caller's
// default.
bool LookupConst(const char* name, s32& out) {
  return LookupDialogConst && LookupDialogConst(name, out);
}

}  // namespace

CUIKOBDialog::CUIKOBDialog(CWindow* parent) : CUISDialog(parent) {}

CUIKOBDialog::~CUIKOBDialog() {
  // Tells a HandleMessage call still on the stack, waiting for its script, that this object is
  // gone.
  if (m_Deleted) *m_Deleted = true;
  Invalidate(nullptr, false);
  // The console's log takes its place and band back once no window covering the game stands.
  if (m_Backdrop || m_CatchAll) {
    // The dialog must stop counting as visible before the log is fitted, or it would still be
    // taken for a window covering the game.
    ModifyStyle(0, kStyleVisible, false);
    FitConsoleLog();
  }
}

void CUIKOBDialog::SetCatchAll(bool on) {
  if (on == m_CatchAll) return;
  m_CatchAll = on;
  // A hidden dialog covers nothing, so changing its flag needs no new layout of the log.
  if (HasStyle(kStyleVisible)) FitConsoleLog();
}

void CUIKOBDialog::OnPaint(CDC* dc, const Rect& clip) {
  // The fill comes before the base class paints, so the controls land on top of the black; only
  // the clip is filled, as nothing else is being redrawn.
  if (m_Backdrop) {
    const Color black{0, 0, 0, 255};
    u32 pixel = 0;
    dc->ColorToPixel(&black, pixel);
    dc->FillRect(Rect32{clip.left, clip.top, clip.right, clip.bottom}, pixel);
  }
  CUISDialog::OnPaint(dc, clip);
}

CMessageHeap* CUIKOBDialog::Queue() const {
  u32 now = 0;
  return GetQueue(&now);
}

u32 CUIKOBDialog::Now() const {
  u32 now = 0;
  GetQueue(&now);
  return now;
}

void CUIKOBDialog::PlayButtonSound(CUIButton* button) {
  const char* sound = button ? button->GetSound() : nullptr;
  if (sound && *sound) KOB::Sound::Play(KOB::Atom(sound));
}

// Sends the same command a click would lead to, after the sound, so the script runs later in
// HandleMessage and not here. Id 0 stands for no button assigned.
bool CUIKOBDialog::PressKeyButton(s32 id) {
  if (id == 0) return false;
  CUIButton* button = GetControl<CUIButton>(id);
  if (!button || button->HasStyle(kStyleDisabled)) return false;
  PlayButtonSound(button);
  button->Notify(button->GetTargetId(), kMsgCommand, MessageParam(u32(id)), 0, 0);
  return true;
}

bool CUIKOBDialog::HitTest(Point p) {
  // Tested before m_CatchAll, so an inactive dialog lets clicks through even when it otherwise
  // takes all of them.
  if (HasStyle(kStyleInactive)) return false;
  if (m_CatchAll) return true;
  return CUISDialog::HitTest(p);
}

void CUIKOBDialog::OnMouse(u32 code, Point p) {
  switch (code) {
    case kMsgLeftDown:
      // Unlike the plain dialog, a press does not take the focus.
      m_LastMouse = p;
      m_DragMode = s16(HitTestFrame(p));
      if (m_DragMode && m_Desktop) m_Desktop->SetCapture(this);
      [[fallthrough]];
    // A press on a child only raises the dialog; the drag and capture above are for presses on the
    // dialog itself.
    case kMsgLeftDown + kMsgFromChild:
      if (m_Raise && m_Parent && m_Parent->GetFirstChild() != this)
        m_Parent->MoveChildToTop(this, true);
      return;
    case kMsgRightDown:
    case kMsgRightDown + kMsgFromChild:
      // When no enabled Esc button takes the click, it goes on to the plain dialog's handling.
      if (PressKeyButton(m_EscId)) return;
      break;
    default:
      break;
  }
  CUISDialog::OnMouse(code, p);
}

s32 CUIKOBDialog::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  if (event.kind != kKeyDownEvent || !HasStyle(kStyleShown)) return 1;
  s32 id = 0;
  if (event.vk == s32(kVirtualReturn))
    id = m_EnterId;
  else if (event.vk == s32(kVirtualEscape))
    id = m_EscId;
  // Other keys leave id at 0, which PressKeyButton refuses, so they are reported as not consumed,
  // as are keys whose button is missing or disabled.
  return PressKeyButton(id) ? 0 : 1;
}

MessageResult CUIKOBDialog::HandleMessage(CMessage* message) {
  switch (message->code) {
    case kMsgCommand: {
      const s32 id = s32(u32(message->param1));
      CUIButton* button = GetControl<CUIButton>(id);
      if (!button) break;
      // Using a button that blinks without end stops the blink; a timed blink runs on.
      if (IsButtonAnimating(id, true)) AnimateButton(id, false, 0);
      const char* script = button->GetScript();
      if (script && *script && RunButtonScript) {
        // The script may close the dialog; then nothing of it may be touched any more.
        bool deleted = false;
        // Commands can nest when a script triggers another one on the same dialog. Each level puts
        // its own flag in m_Deleted and restores the outer one, and a deletion is handed outwards
        // so that every level returns without touching members.
        bool* outer = m_Deleted;
        m_Deleted = &deleted;
        RunButtonScript(this, button, script);
        if (deleted) {
          if (outer) *outer = true;
          return 0;
        }
        m_Deleted = outer;
      }
      break;
    }
    case kMsgBlinkTick: {
      const s32 id = s32(u32(message->param1));
      const u32 end = u32(message->param2);
      CUIButton* button = GetControl<CUIButton>(id);
      if (!button) break;
      // The end time is looked at only when a tick arrives, so a blink can outlast its duration by
      // up to one frame time.
      if (end != kEndless && end != kEndlessNegative && !IsTimeBefore(Now(), end)) {
        AnimateButton(id, false, 0);
      } else {
        button->SetRow(button->GetRow() + 1, true);
        s32 frameTime = s32(kBlinkFrameTime);
        LookupConst("BlinkButtonFrameTime", frameTime);
        PostMessage(this, kMsgBlinkTick, message->param1, message->param2, u32(frameTime));
      }
      break;
    }
    case kMsgMenuAnimStart:
      // The start message reposts itself until the loading screen has closed. The clock is read
      // only after that, so the wait uses up no steps.
      if (IsLoadingScreenOpen && IsLoadingScreenOpen()) {
        PostMessage(this, kMsgMenuAnimStart, message->param1, message->param2, 0);
      } else {
        m_AnimStart = Now();
        // Steps carry this serial, so those left over from an earlier animation no longer match
        // and die out.
        ++m_AnimSerial;
        PostMessage(this, kMsgMenuAnimStep, MessageParam(m_AnimSerial), message->param2, 1);
        KOB::Sound::Play(KOB::Atom(m_Opening ? "UI_MainMenuOpen" : "UI_MainMenuClose"));
      }
      break;
    case kMsgMenuAnimStep:
      if (u32(message->param1) == m_AnimSerial) {
        // The step comes from elapsed time, not from a count of messages: with 20 ms per step, 65
        // ms gives step 3, and late messages skip rows instead of slowing the animation. The
        // unsigned difference also holds when the clock wraps.
        const u32 step = (Now() - m_AnimStart) / u32(std::max<s32>(m_AnimStepTime, 1));
        // SetMenuRows returns a lower step once the last one is passed, which ends the chain.
        if (SetMenuRows(step) == step)
          PostMessage(this, kMsgMenuAnimStep, message->param1, message->param2, 1);
        else
          PostMessage(this, kMsgMenuAnimDone, MessageParam(m_Opening ? 1 : 0), message->param2,
                      1);
      }
      break;
    case kMsgMenuAnimDone:
      PostMessage(this, kMsgMenuAnimEnd, message->param1, message->param2, 1);
      break;
    case kMsgMenuAnimEnd:
      // An end whose flag differs from m_Opening belongs to an animation since replaced by one in
      // the other direction, and is ignored.
      if ((message->param1 != 0) == m_Opening) {
        if (!m_Opening) {
          Close(0);
          return 0;
        }
        ForEachAnimated([](CUIButton* button, s64) { button->ModifyStyle(0, kStyleVisible, true); });
      }
      break;
    default:
      break;
  }
  return CUISDialog::HandleMessage(message);
}

void CUIKOBDialog::AnimateButton(s32 id, bool run, s32 duration) {
  CUIButton* button = GetControl<CUIButton>(id);
  if (!button) return;
  const MessageParam param1 = MessageParam(u32(id));
  if (IsButtonAnimating(id, false)) {
    // A button already blinking keeps its present end time; the new duration is not applied.
    if (run) return;
    if (CMessageHeap* queue = Queue())
      queue->CancelMessages(this, kMsgBlinkTick, &param1, nullptr);
    button->SetRow(0, true);
    return;
  }
  if (!run) {
    button->SetRow(0, true);
    return;
  }
  u32 end = kEndless;
  if (duration < 0) {
    end = kEndlessNegative;
  } else if (duration > 0) {
    // For example, 0xFFFFFF00 plus 256 gives 0, which is moved to 1; plus 255 gives 0xFFFFFFFF,
    // which is moved to 0xFFFFFFFE.
    end = Now() + u32(duration);
    // An end time that wraps onto one of the endless marks would blink for ever.
    if (end == kEndless) end = 1;
    if (end == kEndlessNegative) end = kEndlessNegative - 1;
  }
  PostMessage(this, kMsgBlinkTick, param1, MessageParam(end), 0);
}

bool CUIKOBDialog::IsButtonAnimating(s32 id, bool endlessOnly) {
  CMessageHeap* queue = Queue();
  if (!queue) return false;
  const MessageParam param1 = MessageParam(u32(id));
  const MessageParam endless = MessageParam(kEndless);
  // Searches by button id; the null filter accepts a tick with whatever end time.
  return queue->FindMessage(this, kMsgBlinkTick, &param1, endlessOnly ? &endless : nullptr) !=
         nullptr;
}

void CUIKOBDialog::StartMenuAnimation(bool opening, s32 firstId, s32 count, MessageParam tag) {
  m_AnimFirst = firstId;
  m_AnimCount = count;
  m_AnimStart = 0;
  s32 stepTime = kAnimateFrameTime;
  // A step time of 0 or less would be no use as a divisor, so the default replaces it.
  if (!LookupConst("AnimateButtonFrameTime", stepTime) || stepTime <= 0)
    stepTime = kAnimateFrameTime;
  m_AnimStepTime = stepTime;
  m_Opening = opening;
  ForEachAnimated([opening](CUIButton* button, s64) {
    if (opening)
      button->ModifyStyle(kStyleVisible | kStyleInactive, 0, true);
    else
      button->ModifyStyle(kStyleVisible, kStyleInactive, true);
  });
  // Sets the first rows at once, so the buttons do not show old ones while the start message
  // waits.
  SetMenuRows(0);
  PostMessage(this, kMsgMenuAnimStart, 0, tag, 0);
}

// Visits buttons in child order, not id order. The next sibling is fetched before f runs, and the
// index is computed in 64 bits so that distant ids cannot overflow.
template <class F>
void CUIKOBDialog::ForEachAnimated(F&& f) {
  // By the children rather than by the ids, so that a huge count costs nothing.
  for (CWindow* c = m_FirstChild; c;) {
    CWindow* next = c->GetNextSibling();
    const s64 i = s64(c->GetId()) - m_AnimFirst;
    if (i >= 0 && i < m_AnimCount)
      if (CUIButton* button = DOKA::QueryClass<CUIButton>(c)) f(button, i);
    c = next;
  }
}

// The button with the lowest index gives the row count for the whole run.
u32 CUIKOBDialog::SetMenuRows(u32 step) {
  CUIButton* first = nullptr;
  s64 firstIndex = 0;
  ForEachAnimated([&](CUIButton* button, s64 i) {
    if (!first || i < firstIndex) {
      first = button;
      firstIndex = i;
    }
  });
  // Without a button there is nothing to animate: a changed step ends the animation.
  if (!first) return step + 1;
  const s64 rows = first->GetRowCount() > 0 ? first->GetRowCount() : 1;
  // Each button starts one step after the one before it. With 4 rows and 3 buttons the last step
  // is 5: opening shows rows 0,0,0 at step 0, 2,1,0 at step 2 and 3,3,3 at step 5; closing shows
  // 3,3,3, then 1,2,3, then 0,0,0.
  const s64 last = rows + m_AnimCount - 2;
  const s64 s = std::min<s64>(step, last);
  const bool opening = m_Opening;
  ForEachAnimated([&](CUIButton* button, s64 i) {
    const s64 row = opening ? s - i : rows + i - s - 1;
    button->SetRow(s32(std::clamp<s64>(row, 0, rows - 1)), true);
  });
  return u32(s);
}

}  // namespace DOKA
