// The mission briefing on the screen interface, over the mission's intro picture: the briefing
// text and a hint line, the mission's voice a second after the mission is set, and on a click or
// a key either "Loading..." followed by the switch to the mission, or a slide down out of the
// screen interface that ends the intro. Its three timed steps are threads of the real-time
// manager that the dialog itself is. Main thread only.
#pragma once
#include <string>

#include "KOB/crAtom.h"
#include "TAZ/geThread.h"
#include "TAZ/geTimeManager.h"
#include "ZUN/screens/ScreenInterfaceDlg.h"

namespace DOKA {

class CUIControl;

// Tags that tell the briefing's three thread bases apart.
struct HideThread {};
struct ShowLoadingThread {};
struct StartSoundThread {};

// One timed step of the briefing: a thread of the real-time manager whose Run goes to the
// dialog's step for the tag.
template <class Tag>
class BriefingThread : public TAZ::CThread<Tag> {
 public:
  BriefingThread()
      : TAZ::CThread<Tag>(nullptr, nullptr, nullptr, TAZ::GetThreadManager(TAZ::kRealTime)) {}
  void Run() final { RunStep(Tag{}); }

 protected:
  virtual void RunStep(Tag) = 0;
};

class CMissionBriefingDlg final : public MissionBriefingDlg,
                                  public BriefingThread<HideThread>,
                                  public BriefingThread<ShowLoadingThread>,
                                  public BriefingThread<StartSoundThread> {
  DOKA_CLASS(CMissionBriefingDlg, MissionBriefingDlg)
 public:
  static constexpr const char* kLayout = "data/doka/MissionBriefing.ini";
  static constexpr s32 kIdText = 4096;
  static constexpr s32 kIdHint = 4097;
  // Shown only while the briefing text is taller than kTallText pixels.
  static constexpr s32 kIdMore = 4098;
  static constexpr s32 kTallText = 31;
  static constexpr const char* kHint = "[[96][<center><color 200 200 200>(Left-click to continue)][]]";
  static constexpr const char* kLoadingHint = "[[95][<center><color 200 200 200>Loading...][]]";
  static constexpr s32 kVoiceDelay = 1000;    // ms from SetMission to the voice
  static constexpr s32 kLoadingDelay = 1000;  // ms "Loading..." shows before its step
  static constexpr s32 kHideSlice = 100;      // ms between the steps of the slide
  static constexpr s32 kHideStep = 5;         // pixels the slide's offset grows by each step

  // Modes: a mission switch follows the briefing; the briefing only slides away. Any other mode
  // shows "Loading..." and then calls the close callback.
  static constexpr s32 kModeSwitch = 0;
  static constexpr s32 kModeSlide = 2;

  // The briefing on parent in mode; null when its layout does not load (the dialog then stays
  // an unshown child of parent, deleted with it).
  static CMissionBriefingDlg* Open(CWindow* parent, s32 mode);

  ~CMissionBriefingDlg() override;

  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  void OnKey(u32 code, u32 virtualKey, u32 character) override;
  void OnMouse(u32 code, Point p) override;

  Result SetMode(s32 mode) override;
  void SetMission(const ZUN::Mission* mission) override;
  void SetCloseCallback(CloseCallback callback) override { m_Closed = callback; }
  void StartHide() override;

  s32 GetMode() const { return m_Mode; }
  s32 GetScrollOffset() const { return m_ScrollOffset; }
  bool IsVoicePending() const { return m_VoicePending; }
  // Whether the step of the tag is scheduled.
  template <class Tag>
  bool IsDue() {
    return !static_cast<BriefingThread<Tag>&>(*this).IsIdle();
  }
  template <class Tag>
  s32 GetWakeTime() {
    return static_cast<BriefingThread<Tag>&>(*this).GetWakeTime();
  }

 private:
  explicit CMissionBriefingDlg(CWindow* parent) : MissionBriefingDlg(parent) {}

  template <class Tag>
  void Schedule(s32 delay) {
    static_cast<BriefingThread<Tag>&>(*this).Sleep(delay);
  }
  template <class Tag>
  void Unschedule() {
    static_cast<BriefingThread<Tag>&>(*this).Suspend();
  }

  // The click or key that ends the briefing.
  void Continue();
  void ShowLoading();
  // The translated briefing text of the mission into the text control (the empty text without
  // a mission); the control, or null when the layout has none.
  CUIControl* FillText();
  void SetHint(const char* text);

  void RunStep(HideThread) override;
  void RunStep(ShowLoadingThread) override;
  void RunStep(StartSoundThread) override;

  // What the briefing shows and starts of its mission, copied when it is set: the campaign's
  // mission list is read anew (a load, a change of world) while a briefing may still stand.
  bool m_HasMission = false;
  KOB::Atom m_MissionId;
  std::string m_MissionText;
  KOB::Atom m_MissionVoice;
  s32 m_ScrollOffset = 0;
  CloseCallback m_Closed = nullptr;
  s32 m_Mode = kModeSwitch;
  bool m_VoicePending = false;
  // Set by the first Continue that acts: the briefing ends only once, so later clicks and keys
  // cannot ask for the switch or the slide a second time.
  bool m_Continued = false;
  // True while SetRect fits the dialog to its text, so the fitting happens once per placement.
  bool m_Fitting = false;
};

}  // namespace DOKA
