// The options dialog: a detail preset or single detail levels, the screen resolution and refresh
// rate, the three volumes, the mouse-wheel direction, environmental reverb and the key setup. It
// works on the settings store's presets and mode list and commits through its Save. A new video
// mode is switched to at once and must be kept within 15 seconds in the resolution confirmation,
// or it is switched back. The options open over the main menu (its child) or in the game (a panel
// of the in-game interface).
#pragma once
#include <functional>
#include <string>

#include "DOKA/uiSDialog.h"

namespace DOKA {

class COptionsDlg : public CUIKOBDialog {
  DOKA_CLASS(COptionsDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/Options.ini";
  // The factory settings, read for the multisample count of an antialiasing level.
  static constexpr const char* kDefaults = "data/options.ini";
  // The voice sample played while the voice volume moves.
  static constexpr const char* kVoiceSample = "M01-01";

  enum : s32 {
    kIdOk = 4097,
    kIdApply = 4098,
    kIdCancel = 4099,
    kIdKeySetup = 4100,
    kIdResolution = 4113,
    kIdRefreshRate = 4114,
    kIdPreset = 4115,
    kIdTextures = 4129,
    kIdViewDistance = 4130,
    kIdParticles = 4131,
    kIdShadows = 4132,
    kIdAntialiasing = 4133,
    kIdAnisotropic = 4134,
    kIdSoundVolume = 4145,
    kIdVoiceVolume = 4146,
    kIdMusicVolume = 4147,
    // The line that tells the player that a display mode could not be set.
    kIdStatus = 4150,
    kIdWheel = 8192,
    kIdReverb = 8193,
    kIdToggle3 = 8194,
    kIdToggle4 = 8195,
  };
  static constexpr const char* kSwitchFailedText =
      "[[9540][This display mode could not be set.][]]";

  // What a commit came to.
  enum class ApplyResult {
    kSaved,       // the choices are the settings now and were saved
    kConfirming,  // a new video mode runs and waits for the confirmation; nothing saved yet
    kFailed,      // the new video mode could not be set: the old one is back, nothing saved
  };

  // A switch of the video mode as the engine takes it.
  struct ModeChange {
    int width = 0, height = 0, bits = 0, rate = 0, multisample = 0;
    bool fullscreen = false;
    bool operator==(const ModeChange&) const = default;
  };
  using ModeSwitcher = std::function<bool(const ModeChange&)>;
  // The switch behind every mode change of the options and the confirmation; an empty function
  // restores the engine's (false without an engine, or when the engine's switch throws).
  static void SetModeSwitcher(ModeSwitcher switcher);
  static bool SwitchVideoMode(const ModeChange& change);
  // The mode the configuration holds ([Engine] "Width", "Height", "ColorBits", "Frequency",
  // [RenderConfig] "Antialiasing") in the current window kind.
  static ModeChange SavedMode();

  // Opens the key setup over the parent and answers its window (the key setup dialog unless
  // replaced); the key button stays disabled while none is set.
  using KeySetupOpener = CWindow* (*)(CWindow* parent);
  static void SetKeySetupOpener(KeySetupOpener opener);
  static CWindow* DefaultKeySetupOpener(CWindow* parent);

  // Loads the layout; when it loads the selected and the named preset are the current detail
  // level and the dialog shows. Ready when both succeeded.
  explicit COptionsDlg(CWindow* parent);
  // Volumes the scroll bars changed and no commit saved go back to what they were.
  ~COptionsDlg() override;

  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;

  // Commits the dialog's choices (see ApplyResult); with changeVideoMode false a new mode or
  // antialiasing level is not switched to and the choices are saved as they stand.
  ApplyResult Apply(bool changeVideoMode);
  // The resolution lists, volumes and current preset into the controls again.
  void Reload();
  // Selects the preset and shows its detail levels.
  void SelectPreset(s32 index);

  bool IsReady() const { return m_Ready; }
  s32 GetSelectedPreset() const { return m_SelectedPreset; }
  s32 GetNamedPreset() const { return m_NamedPreset; }
  s32 GetWheelDir() const { return m_WheelDir; }
  bool IsReverbOn() const { return m_ReverbOn; }

  // Scroll-bar position of a percent and back (the bar's minimum and maximum).
  static s32 PercentToPosition(s32 percent, s32 minimum, s32 maximum);
  static s32 PositionToPercent(s32 position, s32 minimum, s32 maximum);

 private:
  // In a window of a size the mode list lacks, that size joins the list (kept in its order).
  void AddWindowMode();
  void FillResolutions();
  void FillValueCombos();
  void SetVolumeBar(s32 id, s32 percent);
  // The bar's percent; -1 without the bar.
  s32 VolumeOf(s32 id);
  void ApplyVolumes();
  void RememberVolumes();
  void ShowStatus(const char* text);
  // Closes the options wherever they are open (this dialog is gone afterwards).
  static void CloseOptions();

  // The resolution and rate entries shown as the current mode: while they stay selected, a commit
  // keeps the stored resolution (the player's choice, which the window may be cut from).
  s32 ShownSelection(s32 id);
  bool ResolutionChosen();

  bool m_Ready = false;
  s32 m_ShownResolution = -1;
  s32 m_ShownRate = -1;
  s32 m_SelectedPreset = 0;
  s32 m_NamedPreset = 0;
  s32 m_WheelDir = 1;
  bool m_ReverbOn = false;
  // The volumes (percent) as the settings last held them, and whether the bars changed them.
  s32 m_SavedVolumes[3] = {};
  bool m_VolumesChanged = false;
};

// Asks the player to keep a new video mode; without an answer it switches back after 15 s.
class CResolutionConfirmDlg : public CUIKOBDialog {
  DOKA_CLASS(CResolutionConfirmDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/ResolutionConfirm.ini";
  static constexpr u32 kMsgCountdown = 0x1673f181;  // parameter 1: the seconds shown
  static constexpr u32 kCountdownMs = 1000;
  static constexpr s32 kSeconds = 15;
  static constexpr const char* kCountdownText = "[[112][Reverting in %d1 seconds][]]";
  enum : s32 { kIdText = 4097, kIdKeep = 4113, kIdRevert = 4114 };

  // Loads and shows the layout, then starts the countdown at 15.
  explicit CResolutionConfirmDlg(CWindow* parent);

  bool HitTest(Point) override { return true; }
  MessageResult HandleMessage(CMessage* message) override;
  // Escape reverts; no key passes the confirmation.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;
  bool IsReady() const { return m_Ready; }

 private:
  void SetCountdownText(s32 seconds);
  // Posts the step that shows seconds, due that many seconds before the end; the steps keep to
  // the clock however late each one is handled.
  void PostCountdown(s32 seconds);
  // Closes the confirmation and the options wherever they are open (this dialog is gone).
  static void CloseAll();

  bool m_Ready = false;
  u32 m_Start = 0;  // the terminal's time when the countdown started
};

class CInGameInterfaceDlg;
// The in-game panels: null when the layout does not load or show.
CWindow* CreateOptionsPanel(CInGameInterfaceDlg* owner);
CWindow* CreateResolutionConfirmPanel(CInGameInterfaceDlg* owner);

}  // namespace DOKA
