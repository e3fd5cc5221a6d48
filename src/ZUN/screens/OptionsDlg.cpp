#include "ZUN/screens/OptionsDlg.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "DOKA/uiButton.h"
#include "DOKA/uiCombo.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiRect.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/crTerminal.h"
#include "KOB/loc.h"
#include "KOB/sndSystem.h"
#include "XJ/xjCamera.h"
#include "XJ/xjEngine.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/SetupKeysDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Settings.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatOptions("Options", true, 0);

namespace S = ZUN::Settings;

COptionsDlg::ModeSwitcher g_Switcher;
COptionsDlg::KeySetupOpener g_KeySetupOpener = &COptionsDlg::DefaultKeySetupOpener;

// A combo entry: the value written to the preset and the text shown.
struct Entry {
  const char* value;
  const char* text;
};
constexpr Entry kPresets[] = {{"Auto", "[[102][Auto][]]"},     {"Low", "[[103][Low][]]"},
                              {"Medium", "[[104][Medium][]]"}, {"High", "[[105][High][]]"},
                              {"Ultra", "[[106][Ultra][]]"},   {"Custom", "[[107][Custom][]]"}};
constexpr s32 kCustomEntry = 5;
constexpr Entry kTextures[] = {{"Low", "[[103][Low][]]"}, {"High", "[[105][High][]]"},
                               {"Ultra", "[[106][Ultra][]]"}};
constexpr Entry kViewDistances[] = {{"Low", "[[103][Low][]]"}, {"Medium", "[[104][Medium][]]"},
                                    {"High", "[[105][High][]]"}};
constexpr Entry kParticles[] = {{"Low", "[[103][Low][]]"}, {"High", "[[105][High][]]"}};
constexpr Entry kShadows[] = {{"Off", "[[108][Off][]]"}, {"Low", "[[103][Low][]]"},
                              {"High", "[[105][High][]]"}, {"Ultra", "[[106][Ultra][]]"}};
constexpr Entry kLevels[] = {{"Off", "[[108][Off][]]"}, {"Low", "[[103][Low][]]"},
                             {"High", "[[105][High][]]"}};

// The detail combos in the order of their ids, with the preset key each writes.
struct DetailCombo {
  s32 id;
  const char* key;
  const Entry* entries;
  s32 count;
};
constexpr DetailCombo kDetails[] = {
    {COptionsDlg::kIdTextures, "Textures", kTextures, s32(std::size(kTextures))},
    {COptionsDlg::kIdViewDistance, "ViewDistance", kViewDistances, s32(std::size(kViewDistances))},
    {COptionsDlg::kIdParticles, "Particles", kParticles, s32(std::size(kParticles))},
    {COptionsDlg::kIdShadows, "Shadows", kShadows, s32(std::size(kShadows))},
    {COptionsDlg::kIdAntialiasing, "Antialiasing", kLevels, s32(std::size(kLevels))},
    {COptionsDlg::kIdAnisotropic, "Anisotropic", kLevels, s32(std::size(kLevels))},
};

constexpr s32 kVolumeBars[3] = {COptionsDlg::kIdSoundVolume, COptionsDlg::kIdVoiceVolume,
                                COptionsDlg::kIdMusicVolume};

constexpr s32 kKeyEscape = 27;

bool EqualNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string Value(const S::Preset& preset, const char* key) {
  const auto it = preset.find(key);
  return it != preset.end() ? it->second : std::string();
}

bool IsCustom(s32 index) {
  if (index < 0 || size_t(index) >= S::DetailPresets.size()) return false;
  return EqualNoCase(Value(S::DetailPresets[size_t(index)], "Details"), "Custom");
}

// Empties the combo box's list and fills it with translated copies of the texts.
void Fill(CUIComboBox* combo, const std::vector<std::string>& texts) {
  CUISList* list = combo ? combo->GetList() : nullptr;
  if (!list) return;
  list->SetFreeProc(FreeItemText);
  list->DeleteItems(0, list->GetCount(), true);
  for (size_t i = 0; i < texts.size(); ++i) {
    char* copy = StrDup(texts[i].c_str());
    if (copy && list->AddItem(copy, nullptr, u32(i), 0, -1, true)) MemFree(copy);
  }
}

s32 CommandId(const CMessage* message) { return s32(u32(message->param1)); }

s32 SourceId(const CMessage* message) {
  if (message->sourceKind != kSourceWindow || !message->source) return 0;
  return static_cast<CWindow*>(message->source)->GetId();
}

// The multisample count of an antialiasing level from the factory settings; 0 when unknown.
int Multisample(const std::string& level) {
  KOB::RCPtr<KOB::IIni> defaults;
  try {
    KOB::LoadIni(defaults, COptionsDlg::kDefaults);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    return 0;
  }
  if (!defaults) return 0;
  return defaults->GetInt(("Antialiasing." + level).c_str(), "Antialiasing");
}

XJ::RtsCam* StrategyCamera() {
  XJ::CameraRig* rig = XJ::GetScriptCameras();
  return rig ? &rig->rts : nullptr;
}

// The options dialog of the game, when it is open.
COptionsDlg* InGameOptions() {
  CInGameInterfaceDlg* ui = ZUN::InGameUI::GetInGameInterface();
  return ui ? dynamic_cast<COptionsDlg*>(ui->GetPanel(CInGameInterfaceDlg::kOptions)) : nullptr;
}

// The display as it runs: the mode index in the list and the rate index, the width and height
// (the mode's in full screen, else the window's client size), bits and rate.
struct CurrentMode {
  s32 index = 0, rateIndex = 0;
  int width = 0, height = 0, bits = 0, rate = 0;
};
CurrentMode ReadCurrentMode() {
  CurrentMode c;
  int rateIndex = 0;
  c.index = S::FindVideoMode(&rateIndex);
  c.rateIndex = rateIndex;
  const bool full = KOB::Terminal::IsFullscreen();
  if (size_t(c.index) < S::VideoModes.size()) {
    const S::VideoMode& m = S::VideoModes[size_t(c.index)];
    c.width = m.width, c.height = m.height, c.bits = m.bits;
    c.rate = size_t(rateIndex) < m.rates.size() ? m.rates[size_t(rateIndex)] : 0;
  }
  if (!full || S::VideoModes.empty()) {
    c.width = KOB::Terminal::GetWidth();
    c.height = KOB::Terminal::GetHeight();
  }
  return c;
}

bool EngineSwitch(const COptionsDlg::ModeChange& c) {
  XJ::Engine* engine = XJ::GetEngine();
  if (!engine) return false;
  try {
    return engine->ChangeVideoMode(c.width, c.height, c.bits, c.rate, c.multisample, c.fullscreen);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    return false;
  }
}

}  // namespace

// ---- Mode switching

void COptionsDlg::SetModeSwitcher(ModeSwitcher switcher) { g_Switcher = std::move(switcher); }

bool COptionsDlg::SwitchVideoMode(const ModeChange& change) {
  KOB_LOG(g_CatOptions, "Video mode %d x %d, %d bits, %d Hz, multisample %d, %s", change.width,
          change.height, change.bits, change.rate, change.multisample,
          change.fullscreen ? "full screen" : "window");
  const bool ok = g_Switcher ? g_Switcher(change) : EngineSwitch(change);
  if (!ok) KOB_ERROR(g_CatOptions, "The video mode %d x %d could not be set", change.width, change.height);
  return ok;
}

COptionsDlg::ModeChange COptionsDlg::SavedMode() {
  ModeChange m;
  m.fullscreen = KOB::Terminal::IsFullscreen();
  if (!ZUN::Config) return m;
  m.width = ZUN::Config->GetInt("Engine", "Width");
  m.height = ZUN::Config->GetInt("Engine", "Height");
  m.bits = ZUN::Config->GetInt("Engine", "ColorBits");
  m.rate = ZUN::Config->GetInt("Engine", "Frequency");
  m.multisample = ZUN::Config->GetInt("RenderConfig", "Antialiasing");
  return m;
}

void COptionsDlg::SetKeySetupOpener(KeySetupOpener opener) { g_KeySetupOpener = opener; }

CWindow* COptionsDlg::DefaultKeySetupOpener(CWindow* parent) { return CSetupKeysDlg::Open(parent); }

s32 COptionsDlg::PercentToPosition(s32 percent, s32 minimum, s32 maximum) {
  return s32(minimum + s64(maximum - minimum) * percent / 100);
}

s32 COptionsDlg::PositionToPercent(s32 position, s32 minimum, s32 maximum) {
  const s64 range = s64(maximum) - minimum;
  if (range <= 0) return 0;
  const s64 offset = std::clamp<s64>(s64(position) - minimum, 0, range);
  return s32((offset * 100 + range / 2) / range);
}

// ---- Options

COptionsDlg::COptionsDlg(CWindow* parent) : CUIKOBDialog(parent) {
  // While it is open, what lies beneath it (the main menu's buttons) takes no clicks.
  SetCatchAll(true);
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatOptions, "%s not loaded: %s", kLayout, r);
    return;
  }
  m_SelectedPreset = m_NamedPreset = S::GetDetailLevel();
  m_Ready = Show() == nullptr;
}

COptionsDlg::~COptionsDlg() {
  // What the bars changed live goes back unless a commit saved it.
  if (m_VolumesChanged) {
    S::SetSoundVolume(m_SavedVolumes[0]);
    S::SetVoiceVolume(m_SavedVolumes[1]);
    S::SetMusicVolume(m_SavedVolumes[2]);
  }
}

Result COptionsDlg::Show() {
  if (Result r = CUISDialog::Show()) return r;
  if (S::VideoModes.empty()) S::Load();
  FillResolutions();
  FillValueCombos();
  // The direction the camera has, so that a commit without a click on the button keeps it.
  const XJ::RtsCam* camera = StrategyCamera();
  m_WheelDir = camera && camera->GetMouseWheelDir() == -1 ? -1 : 1;
  if (CUIButton* wheel = GetControl<CUIButton>(kIdWheel)) wheel->SetRow(m_WheelDir == -1 ? 1 : 0, true);
  if (KOB::Sound::SupportsReverb()) {
    m_ReverbOn = KOB::Sound::IsReverbEnabled();
    if (CUIButton* reverb = GetControl<CUIButton>(kIdReverb)) reverb->SetRow(m_ReverbOn ? 1 : 0, true);
  } else {
    m_ReverbOn = false;
    if (CUIButton* reverb = GetControl<CUIButton>(kIdReverb)) {
      reverb->SetRow(3, true);
      reverb->ModifyStyle(kStyleDisabled, 0, true);
    }
  }
  if (CUIButton* keys = GetControl<CUIButton>(kIdKeySetup))
    keys->ModifyStyle(g_KeySetupOpener ? 0 : kStyleDisabled, g_KeySetupOpener ? kStyleDisabled : 0, true);
  for (s32 id : kVolumeBars)
    if (CUIScroll* bar = GetControl<CUIScroll>(id); bar && bar->GetMax() <= bar->GetMin())
      bar->SetRange(0, 100, 10, 1, true);
  Reload();
  RememberVolumes();
  ShowStatus("");
  return nullptr;
}

void COptionsDlg::FillResolutions() {
  CUIComboBox* combo = GetControl<CUIComboBox>(kIdResolution);
  if (!combo) return;
  AddWindowMode();
  std::vector<std::string> texts;
  for (const S::VideoMode& m : S::VideoModes) {
    std::string text;
    KOB::FormatTranslated(text, "[[111][%d1 x %d2 (%d3 bits)][]]", m.width, m.height, m.bits);
    texts.push_back(text);
  }
  Fill(combo, texts);
  combo->SetCurSel(0, false);
}

void COptionsDlg::AddWindowMode() {
  // A window whose size the display does not list (the display's modes are full-screen ones)
  // is shown as the size in use, with the bits and rates of the display's mode (the desktop's
  // when the display lists none large enough, as on a screen under 1024 x 768).
  if (KOB::Terminal::IsFullscreen()) return;
  const int w = KOB::Terminal::GetWidth(), h = KOB::Terminal::GetHeight();
  if (w <= 0 || h <= 0) return;
  S::VideoMode display;
  if (!S::VideoModes.empty()) {
    display = S::VideoModes[std::size_t(S::FindVideoMode(nullptr))];
  } else {
    int rate = 0;
    if (!S::DesktopMode(display.width, display.height, display.bits, rate)) return;
    if (rate > 1) display.rates.push_back(rate);
  }
  for (const S::VideoMode& m : S::VideoModes)
    if (m.width == w && m.height == h && m.bits == display.bits) return;
  S::VideoMode window{w, h, display.bits, display.rates};
  const auto before = std::find_if(S::VideoModes.begin(), S::VideoModes.end(), [&](const S::VideoMode& m) {
    if (m.bits != window.bits) return m.bits > window.bits;
    if (m.width != window.width) return m.width > window.width;
    return m.height > window.height;
  });
  S::VideoModes.insert(before, std::move(window));
}

void COptionsDlg::FillValueCombos() {
  const auto fill = [this](s32 id, const Entry* entries, s32 count) {
    CUIComboBox* combo = GetControl<CUIComboBox>(id);
    if (!combo) return;
    std::vector<std::string> texts;
    for (s32 i = 0; i < count; ++i) {
      std::string text;
      KOB::Translate(text, entries[i].text);
      texts.push_back(text);
    }
    Fill(combo, texts);
    combo->SetCurSel(0, false);
  };
  fill(kIdPreset, kPresets, s32(std::size(kPresets)));
  for (const DetailCombo& d : kDetails) fill(d.id, d.entries, d.count);
}

void COptionsDlg::Reload() {
  const bool full = KOB::Terminal::IsFullscreen();
  int rateIndex = 0;
  const s32 found = S::FindVideoMode(&rateIndex);
  const S::VideoMode* mode =
      size_t(found) < S::VideoModes.size() ? &S::VideoModes[size_t(found)] : nullptr;
  if (CUIComboBox* resolution = GetControl<CUIComboBox>(kIdResolution)) {
    s32 select = found;
    if (!full && mode) {
      const int w = KOB::Terminal::GetWidth(), h = KOB::Terminal::GetHeight();
      for (size_t i = 0; i < S::VideoModes.size(); ++i) {
        const S::VideoMode& m = S::VideoModes[i];
        if (m.width == w && m.height == h && m.bits == mode->bits) {
          select = s32(i);
          break;
        }
      }
    }
    resolution->SetCurSel(select, false);
  }
  if (CUIComboBox* rates = GetControl<CUIComboBox>(kIdRefreshRate)) {
    std::vector<std::string> texts;
    if (mode)
      for (int rate : mode->rates) {
        std::string text;
        KOB::FormatTranslated(text, "[[110][%d1 Hertz][]]", rate);
        texts.push_back(text);
      }
    Fill(rates, texts);
    rates->SetCurSel(rateIndex, false);
    const bool enable = full && mode && !mode->rates.empty();
    rates->ModifyStyle(enable ? 0 : kStyleDisabled, enable ? kStyleDisabled : 0, true);
  }
  m_ShownResolution = ShownSelection(kIdResolution);
  m_ShownRate = ShownSelection(kIdRefreshRate);
  SetVolumeBar(kIdSoundVolume, S::GetSoundVolume());
  SetVolumeBar(kIdVoiceVolume, S::GetVoiceVolume());
  SetVolumeBar(kIdMusicVolume, S::GetMusicVolume());
  SelectPreset(S::GetDetailLevel());
}

s32 COptionsDlg::ShownSelection(s32 id) {
  CUIComboBox* combo = GetControl<CUIComboBox>(id);
  return combo ? combo->GetCurSel() : -1;
}

bool COptionsDlg::ResolutionChosen() {
  return ShownSelection(kIdResolution) != m_ShownResolution ||
         (KOB::Terminal::IsFullscreen() && ShownSelection(kIdRefreshRate) != m_ShownRate);
}

void COptionsDlg::SelectPreset(s32 index) {
  m_SelectedPreset = m_NamedPreset = index;
  if (CUIComboBox* preset = GetControl<CUIComboBox>(kIdPreset)) preset->SetCurSel(index, false);
  if (index < 0 || size_t(index) >= S::DetailPresets.size()) return;
  const S::Preset& p = S::DetailPresets[size_t(index)];
  for (const DetailCombo& d : kDetails) {
    CUIComboBox* combo = GetControl<CUIComboBox>(d.id);
    const auto it = p.find(d.key);
    if (!combo || it == p.end()) continue;
    for (s32 i = 0; i < d.count; ++i)
      if (EqualNoCase(it->second, d.entries[i].value)) {
        combo->SetCurSel(i, false);
        break;
      }
  }
}

void COptionsDlg::SetVolumeBar(s32 id, s32 percent) {
  if (CUIScroll* bar = GetControl<CUIScroll>(id))
    bar->SetPos(PercentToPosition(percent, bar->GetMin(), bar->GetMax()), true);
}

s32 COptionsDlg::VolumeOf(s32 id) {
  CUIScroll* bar = GetControl<CUIScroll>(id);
  return bar ? PositionToPercent(bar->GetPos(), bar->GetMin(), bar->GetMax()) : -1;
}

void COptionsDlg::ApplyVolumes() {
  const s32 sound = VolumeOf(kIdSoundVolume), voice = VolumeOf(kIdVoiceVolume),
            music = VolumeOf(kIdMusicVolume);
  if (sound >= 0) S::SetSoundVolume(sound);
  if (voice >= 0) S::SetVoiceVolume(voice);
  if (music >= 0) S::SetMusicVolume(music);
  m_VolumesChanged = true;
}

void COptionsDlg::RememberVolumes() {
  m_SavedVolumes[0] = S::GetSoundVolume();
  m_SavedVolumes[1] = S::GetVoiceVolume();
  m_SavedVolumes[2] = S::GetMusicVolume();
  m_VolumesChanged = false;
}

void COptionsDlg::ShowStatus(const char* text) {
  CUITextW* status = GetControl<CUITextW>(kIdStatus);
  if (!status) return;
  std::string translated;
  if (*text) KOB::Translate(translated, text);
  status->SetText(translated.c_str(), true);
}

COptionsDlg::ApplyResult COptionsDlg::Apply(bool changeVideoMode) {
  if (S::DetailPresets.empty()) return ApplyResult::kFailed;
  const size_t count = S::DetailPresets.size();
  const s32 selected = std::clamp<s32>(m_SelectedPreset, 0, s32(count - 1));
  S::Preset w = S::DetailPresets[size_t(selected)];
  const S::Preset& old = S::DetailPresets[size_t(std::clamp(S::GetDetailLevel(), 0, s32(count - 1)))];
  const bool custom = IsCustom(selected);
  if (custom) {
    w = S::DetailPresets[size_t(std::clamp<s32>(m_NamedPreset, 0, s32(count - 1)))];
    w["Details"] = "Custom";
    for (const DetailCombo& d : kDetails)
      if (CUIComboBox* combo = GetControl<CUIComboBox>(d.id)) {
        const s32 i = combo->GetCurSel();
        if (i >= 0 && i < d.count) w[d.key] = d.entries[i].value;
      }
  }

  const CurrentMode from = ReadCurrentMode();
  const bool full = KOB::Terminal::IsFullscreen();
  ModeChange to{from.width, from.height, from.bits, from.rate, 0, full};
  const bool chosen = ResolutionChosen();
  CUIComboBox* resolution = chosen ? GetControl<CUIComboBox>(kIdResolution) : nullptr;
  const s32 i = resolution ? resolution->GetCurSel() : -1;
  if (i >= 0 && size_t(i) < S::VideoModes.size()) {
    const S::VideoMode& m = S::VideoModes[size_t(i)];
    to.width = m.width, to.height = m.height, to.bits = m.bits;
    CUIComboBox* rates = GetControl<CUIComboBox>(kIdRefreshRate);
    const s32 r = rates ? rates->GetCurSel() : -1;
    if (full && r >= 0 && size_t(r) < m.rates.size()) to.rate = m.rates[size_t(r)];
  }
  // The new mode goes into the preset only once it is kept (below). A mode left as shown keeps
  // the stored one, which the window may have been cut from at the start to fit the desktop.
  w["ResolutionX"] = std::to_string(to.width);
  w["ResolutionY"] = std::to_string(to.height);
  w["ResolutionBits"] = std::to_string(to.bits);
  w["ResolutionFrequency"] = std::to_string(to.rate);
  if (!chosen && std::atoi(Value(old, "ResolutionX").c_str()) > 0 &&
      std::atoi(Value(old, "ResolutionY").c_str()) > 0)
    for (const char* key : {"ResolutionX", "ResolutionY", "ResolutionBits", "ResolutionFrequency"})
      if (std::string stored = Value(old, key); !stored.empty()) w[key] = stored;

  const bool modeDiffers = to.width != from.width || to.height != from.height ||
                           to.bits != from.bits || to.rate != from.rate;
  const bool aaDiffers = Value(w, "Antialiasing") != Value(old, "Antialiasing");
  if (changeVideoMode && (modeDiffers || aaDiffers)) {
    to.multisample = Multisample(Value(w, "Antialiasing"));
    if (SwitchVideoMode(to)) {
      ShowStatus("");
      if (CMainMenuDlg::IsOpen())
        CMainMenuDlg::OpenResolutionConfirm();
      else
        ZUN::InGameUI::ShowResolutionConfirm();
      return ApplyResult::kConfirming;
    }
    // Back to the mode that ran; the dialog stays with the player's choices.
    ModeChange back{from.width, from.height, from.bits, from.rate,
                    Multisample(Value(old, "Antialiasing")), full};
    SwitchVideoMode(back);
    ShowStatus(kSwitchFailedText);
    return ApplyResult::kFailed;
  }

  if (custom) S::DetailPresets[size_t(selected)] = w;
  S::Preset& kept = S::DetailPresets[size_t(selected)];
  for (const char* key : {"ResolutionX", "ResolutionY", "ResolutionBits", "ResolutionFrequency"})
    kept[key] = w[key];
  S::SetDetailLevel(selected);
  if (XJ::RtsCam* camera = StrategyCamera()) camera->SetMouseWheelDir(m_WheelDir);
  KOB::Sound::EnableReverb(m_ReverbOn);
  if (!S::Save()) KOB_ERROR(g_CatOptions, "The options apply but could not be saved");
  m_ShownResolution = ShownSelection(kIdResolution);
  m_ShownRate = ShownSelection(kIdRefreshRate);
  RememberVolumes();
  ShowStatus("");
  return ApplyResult::kSaved;
}

void COptionsDlg::CloseOptions() {
  ZUN::InGameUI::ShowOptions(false);
  CMainMenuDlg::CloseOptions();
}

MessageResult COptionsDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand) {
    switch (CommandId(message)) {
      case kIdOk:
        switch (Apply(true)) {
          case ApplyResult::kSaved:
            CloseOptions();
            break;
          case ApplyResult::kConfirming:
            ModifyStyle(0, kStyleVisible, true);
            break;
          case ApplyResult::kFailed:
            break;
        }
        return 0;
      case kIdApply:
        Apply(true);
        return 0;
      case kIdCancel:
        CloseOptions();
        // The key setup's changes go as well.
        S::LoadKeyBindings();
        return 0;
      case kIdKeySetup:
        if (g_KeySetupOpener) g_KeySetupOpener(m_Parent);
        return 0;
      case kIdWheel:
        if (CUIButton* b = GetControl<CUIButton>(kIdWheel)) m_WheelDir = b->GetRow() == 1 ? -1 : 1;
        return 0;
      case kIdReverb:
        if (CUIButton* b = GetControl<CUIButton>(kIdReverb)) m_ReverbOn = b->GetRow() == 1;
        return 0;
      case kIdToggle3:
      case kIdToggle4:
        return 0;
      default:
        break;
    }
    return CUIKOBDialog::HandleMessage(message);
  }
  if (message->code == kMsgComboSelChanged) {
    const s32 source = SourceId(message);
    if (source == kIdPreset) {
      const s32 index = s32(message->param1);
      if (index >= 0 && index != m_SelectedPreset) SelectPreset(index);
    } else if (source >= kIdTextures && source <= kIdAnisotropic) {
      if (CUIComboBox* preset = GetControl<CUIComboBox>(kIdPreset))
        preset->SetCurSel(kCustomEntry, false);
      m_SelectedPreset = S::FindDetailLevel("Custom");
    }
  } else if (message->code >= kMsgScrollTrack && message->code <= kMsgScrollDrag) {
    const s32 source = SourceId(message);
    if (source == kIdSoundVolume || source == kIdVoiceVolume || source == kIdMusicVolume) {
      if (source == kIdVoiceVolume) KOB::Sound::Play(KOB::Atom(kVoiceSample));
      ApplyVolumes();
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

// ---- Resolution confirmation

CResolutionConfirmDlg::CResolutionConfirmDlg(CWindow* parent) : CUIKOBDialog(parent) {
  SetCatchAll(true);
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatOptions, "%s not loaded: %s", kLayout, r);
    return;
  }
  if (Show()) return;
  if (m_Parent) {
    Rect r = m_Rect;
    Rect::CenterOn(r, m_Parent->Bounds());
    SetRect(r, true, true);
  }
  u32 now = 0;
  if (GetQueue(&now)) m_Start = now;
  PostCountdown(kSeconds);
  SetCountdownText(kSeconds);
  m_Ready = true;
}

void CResolutionConfirmDlg::PostCountdown(s32 seconds) {
  u32 now = 0;
  if (!GetQueue(&now)) return;
  const u32 due = m_Start + u32(kSeconds - seconds + 1) * kCountdownMs;
  // A step handled late (a long frame) leaves the next one less time, none once it is due.
  const s32 left = s32(due - now);
  PostMessage(this, kMsgCountdown, MessageParam(seconds), 0, left > 0 ? u32(left) : 0);
}

void CResolutionConfirmDlg::SetCountdownText(s32 seconds) {
  CUITextW* text = GetControl<CUITextW>(kIdText);
  if (!text) return;
  std::string shown;
  KOB::FormatTranslated(shown, kCountdownText, seconds);
  text->SetText(shown.c_str(), true);
}

void CResolutionConfirmDlg::CloseAll() {
  ZUN::InGameUI::CloseResolutionConfirm();
  CMainMenuDlg::CloseResolutionConfirm();
  ZUN::InGameUI::ShowOptions(false);
  CMainMenuDlg::CloseOptions();
}

MessageResult CResolutionConfirmDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCountdown) {
    const s32 n = s32(message->param1);
    if (n >= 2) {
      SetCountdownText(n - 1);
      PostCountdown(n - 1);
    } else {
      PostMessage(this, kMsgCommand, MessageParam(u32(kIdRevert)), 0, 0);
    }
    return 0;
  }
  if (message->code != kMsgCommand) return CUIKOBDialog::HandleMessage(message);
  switch (CommandId(message)) {
    case kIdKeep:
      if (COptionsDlg* options = InGameOptions()) options->Apply(false);
      CMainMenuDlg::ApplyOptions();
      CloseAll();
      return 0;
    case kIdRevert:
      COptionsDlg::SwitchVideoMode(COptionsDlg::SavedMode());
      if (ZUN::TheGame) ZUN::TheGame->ApplyConfig();
      if (COptionsDlg* options = InGameOptions()) options->Reload();
      CloseAll();
      return 0;
    default:
      return CUIKOBDialog::HandleMessage(message);
  }
}

s32 CResolutionConfirmDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  if (event.kind == KOB::Terminal::KEY_DOWN && event.vk == kKeyEscape)
    PostMessage(this, kMsgCommand, MessageParam(u32(kIdRevert)), 0, 0);
  return 0;
}

// ---- In-game panels

CWindow* CreateOptionsPanel(CInGameInterfaceDlg* owner) {
  return KeepIfReady(new COptionsDlg(owner));
}

CWindow* CreateResolutionConfirmPanel(CInGameInterfaceDlg* owner) {
  return KeepIfReady(new CResolutionConfirmDlg(owner));
}

}  // namespace DOKA
