/*
 * Keeps the player's options: display modes, detail presets, volumes and key bindings. The shipped
 * defaults are read first and the user's document is laid over them. Load runs once and in a fixed
 * order: the mode table, the presets that are checked against it, the key functions, the bindings
 * that refer to them, and last Save, which writes the merged result and reloads the configuration.
 * g_Current selects the preset that Save turns into the [RenderConfig] and [Engine] sections.
 * ApplyVideoMode reads that configuration, so a changed preset reaches the engine only after a
 * Save.
 */
#include "ZUN/shell/Settings.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "KOB/blkLZSS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crDateTime.h"
#include "KOB/crDebug.h"
#include "KOB/crString.h"
#include "KOB/crTerminal.h"
#include "KOB/fsUtil.h"
#include "KOB/sndSystem.h"
#include "TAZ/geRandom.h"
#include "XJ/xjCamera.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/screens/SetupKeys.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/HardwareDetect.h"
#include "platform/plWindow.h"

namespace ZUN::Settings {

// One entry per size and colour depth, sorted by depth, width and height. Indices into it hold
// only until the next BuildVideoModes, and the table may be empty.
std::vector<VideoMode> VideoModes;
// BuildDetailPresets fills this in a fixed order: Auto at 0, Low to Ultra at 1 to 4, Custom at 5.
// It is empty before the first build and after Done.
std::vector<Preset> DetailPresets;
// 0 unless the latest preset build ran the hardware detection; Save then keeps the amount already
// in the user's file.
int GraphicsMemory = 0;

namespace {

KOB::Debug::Category g_CatSettings("Settings", true, 0);

const char* kDefaultsPath = "data/options.ini";
const char* kUserPath = "AppData/options.ini";
const char* kKeyFunctionsPath = "data/UserKeyFunctions.xml";

bool g_Loaded = false;
// An index into DetailPresets; SetDetailLevel refuses values outside it, so the code below indexes
// without checking.
int g_Current = 0;
// Replacements for the display queries. A member left empty falls back to the real terminal or
// platform.
DisplayModeSource g_Modes;

// ---- Documents

KOB::RCPtr<KOB::IIni> LoadOrEmpty(const char* path) {
  KOB::RCPtr<KOB::IIni> ini;
  try {
    KOB::LoadIni(ini, path);
  } catch (const KOB::Exception&) {
    // Whatever a failed load left in the pointer is dropped, so a half-read document is not used.
    ini.Reset();
  }
  // Covers a load that threw and one that returned without a document, so callers get an ini they
  // can read in both cases.
  if (!ini) KOB::CreateIni(ini);
  return ini;
}

// The player's settings; an empty document when the file is missing or damaged (a damaged one is
// moved aside by LoadUserOptions before the defaults replace it).
KOB::RCPtr<KOB::IIni> UserOrEmpty() {
  KOB::RCPtr<KOB::IIni> ini = LoadUserOptions();
  if (!ini) KOB::CreateIni(ini);
  return ini;
}

// A key's value as listed by a key enumeration ("" should the lookup find none).
std::string Value(KOB::IIni& ini, const char* section, const char* key) {
  // A std::string must not be built from a null pointer, hence the substitution.
  const char* v = ini.GetString(section, key);
  return v ? v : "";
}

// Every key of the section over the preset's.
void ReadSection(KOB::IIni& ini, const char* section, Preset& preset) {
  // Keys the section lacks keep the value the preset already has. This is what lets one set of
  // values be layered over another.
  KOB::RCPtr<KOB::IIni::IEnum> keys;
  ini.CreateKeyEnum(keys, section);
  while (keys->Next()) preset[keys->GetName()] = Value(ini, section, keys->GetName());
}

// A null on either side counts as unequal, even when both are null.
bool EqualNoCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// The preset's decimal value; 0 when the key is missing or its value is not a whole number.
int ToInt(const Preset& preset, const char* key) {
  const auto it = preset.find(key);
  if (it == preset.end()) return 0;
  const std::string& text = it->second;
  int v = 0;
  // std::from_chars accepts no leading '+', so it is stepped over: "+16" gives 16. A lone "+" is
  // left in place and fails to parse, giving 0.
  const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), v);
  // The parse has to reach the end of the text, so "1024x" gives 0 and not 1024. A number too
  // large for an int gives 0 as well.
  return error == std::errc() && end == text.data() + text.size() ? v : 0;
}

std::string Decimal(int v) { return std::to_string(v); }

// ---- Display modes

bool ModeInfo(int n, int& width, int& height, int& bits, int& rate) {
  // The three hooks are tested separately, so a source may replace one query and leave the others
  // to the real display.
  if (g_Modes.info) return g_Modes.info(n, width, height, bits, rate);
  return KOB::Terminal::GetDisplayModeInfo(n, width, height, bits, rate);
}

int CurrentMode() {
  if (g_Modes.current) return g_Modes.current();
  return KOB::Terminal::GetCurrentDisplayMode();
}

bool OnScreen() {
  if (g_Modes.onScreen) return g_Modes.onScreen();
  return Platform::IsOnScreen();
}

// The current display mode's entry and rate; with an empty table the desktop's own mode. All 0
// when even that is unknown.
void CurrentEntry(int& width, int& height, int& bits, int& rate) {
  width = height = bits = rate = 0;
  if (VideoModes.empty()) {
    // A failed query may have written some of the outputs, so they are all cleared again.
    if (!ModeInfo(0, width, height, bits, rate)) width = height = bits = rate = 0;
    if (rate < 0) rate = 0;
    return;
  }
  int rateIndex = 0;
  // The table is not empty here, so the index is valid. When the current mode is not listed,
  // FindVideoMode gives 0 and the first entry stands in for it.
  const VideoMode& m = VideoModes[std::size_t(FindVideoMode(&rateIndex))];
  width = m.width, height = m.height, bits = m.bits;
  // An entry can have no rates, because BuildVideoModes does not store values of 1 or less.
  rate = m.rates.empty() ? 0 : m.rates[std::size_t(rateIndex)];
}

// ---- Saving

bool IsResolutionKey(const std::string& key) {
  // The keys WritePreset leaves out of the preset sections. Save stores the level's name under
  // [Options] and the size, depth and rate under [Engine], so a copy here could contradict them.
  for (const char* k :
       {"Details", "ResolutionX", "ResolutionY", "ResolutionFrequency", "ResolutionBits"})
    if (EqualNoCase(key.c_str(), k)) return true;
  return false;
}

void WritePreset(KOB::IIni& user, const char* section, const Preset& preset) {
  // Removing the section first makes keys that the preset no longer has disappear from the file.
  user.RemoveSection(section);
  for (const auto& [key, value] : preset)
    if (!IsResolutionKey(key)) user.SetString(section, key.c_str(), value.c_str());
}

bool WriteUserDocument(KOB::IIni& user) {
  // Developers get a readable text file; for everyone else the document is stored compressed.
  const bool plain = IsDeveloperMode();
  return KOB::FS::WriteFileAtomically(kUserPath, [&](KOB::RCPtr<KOB::IBlock> file) {
    if (plain) {
      user.Write(file);
      return;
    }
    // The compressed block reads back what it wrote: it is built in memory (the file is open
    // for writing only) and copied out whole.
    KOB::RCPtr<KOB::IBlock> stored = new KOB::CMemBlock(4096);
    {
      KOB::RCPtr<KOB::IBlock> packed = KOB::CreateLZSSBlock(stored, 32768, 196);
      user.Write(packed);
      // The flush has to come before the size is read below, or the end of the compressed data
      // could be missing from the copy.
      packed->Flush();
    }
    file->SetSize(stored->GetSize());
    file->Write(0, static_cast<KOB::CMemBlock*>(stored.Get())->GetData(), stored->GetSize());
  });
}

// A function-local static is built at the first call and not during static initialisation, whose
// order across source files is not defined.
const KOB::Atom& Music() {
  static const KOB::Atom atom("Music");
  return atom;
}
const KOB::Atom& Voiceover() {
  static const KOB::Atom atom("Voiceover");
  return atom;
}

}  // namespace

// Has to be called before Load to affect the mode table, which is built there from these
// functions.
void SetDisplayModeSource(DisplayModeSource source) { g_Modes = std::move(source); }

// Mode 0 is taken as the desktop's. The outputs may have been changed even when the result is
// false, so callers must set their own fallback.
bool DesktopMode(int& width, int& height, int& bits, int& rate) {
  return ModeInfo(0, width, height, bits, rate) && width > 0 && height > 0;
}

void UpdateWindowFloor() {
  // Before the load the floor stays as the program set it.
  if (!g_Loaded) return;
  // With nothing on screen these minimum sides are the floor; the branch below replaces them for a
  // real display.
  int w = kMinWindowSide, h = kMinWindowSide, bits = 0, rate = 0;
  if (OnScreen()) {
    // When the desktop's size is unknown, the full interface size is assumed.
    if (!DesktopMode(w, h, bits, rate)) w = kInterfaceWidth, h = kInterfaceHeight;
    // The floor is the interface's size, lowered on each side where the desktop is smaller; a
    // higher floor would demand a window that does not fit the screen.
    w = std::min(w, kInterfaceWidth), h = std::min(h, kInterfaceHeight);
  }
  SetWindowFloor(w, h);
}

void FitWindowToDesktop(KOB::IIni& config, bool pinned) {
  const int width = config.GetInt("Engine", "Width"), height = config.GetInt("Engine", "Height");
  // Before the settings are loaded nothing opens a window (and the display is not asked yet).
  if (!g_Loaded || width <= 0 || height <= 0) return;
  int w = 0, h = 0, bits = 0, rate = 0;
  if (!DesktopMode(w, h, bits, rate)) return;
  // A pinned size is left alone when nothing is shown on a screen.
  if (pinned && !OnScreen()) return;
  // Each side is cut separately and the aspect ratio is not kept: 2560 x 900 on a 1920 x 1080
  // desktop becomes 1920 x 900.
  const auto cut = [&](const char* key, int value, int screen) {
    // A size user.ini pins over it is the one used, and cut on its own.
    if (value <= screen || SettingFileAbove("Engine", key)) return;
    const char* file = SettingFile("Engine", key);
    KOB_LOG(g_CatSettings, "%s: [Engine] %s=%d is more than the screen's %d x %d; %d is used",
            file ? file : "config.ini", key, value, w, h, screen);
    // Only the document passed in changes; the user's file keeps the larger size.
    config.SetInt("Engine", key, screen);
  };
  cut("Width", width, w);
  cut("Height", height, h);
}

// ---- Load

void Load() {
  if (g_Loaded) return;
  // Set before the work and not after it, because BuildDetailPresets calls UpdateWindowFloor,
  // which does nothing while this is false.
  g_Loaded = true;
  // Has to precede the presets, which compare the detected size with this table.
  BuildVideoModes({32, 24, 16}, 1024, 768);
  BuildDetailPresets();
  try {
    // The functions must be known before LoadKeyBindings, which passes over ids it cannot find. A
    // file that cannot be read is logged and loading goes on.
    DOKA::GetSetupKeys().Load(kKeyFunctionsPath);
  } catch (const KOB::Exception&) {
    KOB_ERROR(g_CatSettings, "The key functions of \"%s\" cannot be read", kKeyFunctionsPath);
  }
  LoadKeyBindings();
  Save();
}

// Clears what Load set up here so that it can run again. The key functions and the loaded
// configuration are not touched.
void Done() {
  SetWindowFloor(kMinWindowSide, kMinWindowSide);
  VideoModes.clear();
  DetailPresets.clear();
  GraphicsMemory = 0;
  g_Current = 0;
  g_Loaded = false;
}

bool IsLoaded() { return g_Loaded; }

void BuildVideoModes(const std::vector<int>& allowedBits, int minWidth, int minHeight) {
  VideoModes.clear();
  int w = 0, h = 0, bits = 0, rate = 0;
  // The modes are numbered from 0, and the first number the display refuses ends the list.
  for (int n = 0; ModeInfo(n, w, h, bits, rate); ++n) {
    if (w < minWidth || h < minHeight) continue;
    if (std::find(allowedBits.begin(), allowedBits.end(), bits) == allowedBits.end()) continue;
    // Modes that differ only in rate share an entry: 1920 x 1080 x 32 at 60 and at 75 become one
    // entry with the rates 60 and 75.
    auto it = std::find_if(VideoModes.begin(), VideoModes.end(), [&](const VideoMode& m) {
      return m.width == w && m.height == h && m.bits == bits;
    });
    // The iterator is taken from insert because growing the vector invalidates the old one.
    if (it == VideoModes.end()) it = VideoModes.insert(VideoModes.end(), VideoMode{w, h, bits, {}});
    // A rate of 0 or 1 is not stored, though the mode itself is, so an entry's rate list may stay
    // empty.
    if (rate > 1 && std::find(it->rates.begin(), it->rates.end(), rate) == it->rates.end())
      it->rates.push_back(rate);
  }
  std::sort(VideoModes.begin(), VideoModes.end(), [](const VideoMode& a, const VideoMode& b) {
    if (a.bits != b.bits) return a.bits < b.bits;
    if (a.width != b.width) return a.width < b.width;
    return a.height < b.height;
  });
  // Ascending order, like that of the modes; a rate index refers to this sorted list.
  for (VideoMode& m : VideoModes) std::sort(m.rates.begin(), m.rates.end());
}

int FindVideoMode(int* rateIndex) {
  if (rateIndex) *rateIndex = 0;
  int w = 0, h = 0, bits = 0, rate = 0;
  if (!ModeInfo(CurrentMode(), w, h, bits, rate)) w = h = bits = rate = 0;
  for (std::size_t i = 0; i < VideoModes.size(); ++i) {
    const VideoMode& m = VideoModes[i];
    if (m.width != w || m.height != h || m.bits != bits) continue;
    const auto r = std::find(m.rates.begin(), m.rates.end(), rate);
    // A rate that is not listed leaves the index at 0, the entry's lowest rate.
    if (rateIndex && r != m.rates.end()) *rateIndex = int(r - m.rates.begin());
    return int(i);
  }
  // 0 also means that nothing matched or that the table is empty, so callers test
  // VideoModes.empty() before using the index.
  return 0;
}

void BuildDetailPresets() {
  GraphicsMemory = 0;
  KOB::RCPtr<KOB::IIni> defaults = LoadOrEmpty(kDefaultsPath);
  KOB::RCPtr<KOB::IIni> user = UserOrEmpty();

  DetailPresets.clear();
  // The order fixes the preset indices. Auto starts from the Low values, so a key that neither the
  // user's file nor the detection supplies still has a value.
  static const char* const kPresets[5][2] = {{"Auto", "Detail.Low"},
                                             {"Low", "Detail.Low"},
                                             {"Medium", "Detail.Medium"},
                                             {"High", "Detail.High"},
                                             {"Ultra", "Detail.Ultra"}};
  for (const auto& [name, section] : kPresets) {
    Preset p;
    p["Details"] = name;
    ReadSection(*defaults, section, p);
    DetailPresets.push_back(std::move(p));
  }

  // Detection is skipped only if the user's file has both sections and was saved with the same
  // hardware id. A new file or a changed id starts it again.
  const bool detect = !(user->HasSection("Options") && user->HasSection("Detail.Auto") &&
                        user->GetInt("Options", "Hardware") == GetHardwareId());
  KOB::IIni* source = user.Get();
  if (detect) {
    // The detected values are written into the defaults document in memory, then read back from
    // there as if they had been in the file.
    DetectDetailSettings(*defaults, "Detail.Auto", GraphicsMemory);
    source = defaults.Get();
  }
  // This reference must not be used after the push_back of the Custom preset below, which may move
  // the vector's elements.
  Preset& automatic = DetailPresets[0];
  ReadSection(*source, "Detail.Auto", automatic);
  // A display whose table entry is smaller than the detected size lowers it to that entry. A
  // desktop the table does not list (one under 1024 x 768) leaves it: only the window in use is
  // cut to the desktop (FitWindowToDesktop), so a larger screen later gets the size whole.
  if (detect && !VideoModes.empty()) {
    const VideoMode& m = VideoModes[std::size_t(FindVideoMode(nullptr))];
    // Both sides come from the entry even if only one is smaller, so the pair remains a listed
    // size: 1920 x 1200 detected on a 1680 x 1050 entry becomes 1680 x 1050.
    if (m.width < ToInt(automatic, "ResolutionX") || m.height < ToInt(automatic, "ResolutionY")) {
      automatic["ResolutionX"] = Decimal(m.width);
      automatic["ResolutionY"] = Decimal(m.height);
    }
  }

  // Custom begins as a copy of Auto, so a key missing from the user's section takes the automatic
  // value.
  Preset custom = automatic;
  custom["Details"] = "Custom";
  ReadSection(*user, "Detail.Custom", custom);
  DetailPresets.push_back(std::move(custom));

  // Auto remains selected when the file names no level, and FindDetailLevel also returns it for an
  // unknown name.
  g_Current = 0;
  if (const char* details = user->GetString("Options", "Details"))
    g_Current = FindDetailLevel(details);

  int width = user->GetInt("Engine", "Width"), height = user->GetInt("Engine", "Height");
  // A file without either key is the normal case and is not reported; only a size that is present
  // and unusable is.
  if ((width <= 0 || height <= 0) &&
      (user->HasKey("Engine", "Width") || user->HasKey("Engine", "Height"))) {
    const Preset& current = DetailPresets[std::size_t(g_Current)];
    // The size Save stores in its place.
    int w = ToInt(current, "ResolutionX"), h = ToInt(current, "ResolutionY"), bits = 0, rate = 0;
    if (w <= 0 || h <= 0) CurrentEntry(w, h, bits, rate);
    // If both sides are unusable, the message names the width.
    const char* key = width <= 0 ? "Width" : "Height";
    KOB_ERROR(g_CatSettings,
              "%s: [Engine] %s=%s is not a window size; the detail preset's %d x %d is used",
              kUserPath, key, Value(*user, "Engine", key).c_str(), w, h);
  }
  if (width > 0 && height > 0) {
    // A size no window can have is stored as the nearest one that it can.
    UpdateWindowFloor();
    // The floor must be up to date before this call. The size is read again afterwards because the
    // call may have changed the document.
    KeepSettingsInRange(*user, kUserPath);
    width = user->GetInt("Engine", "Width"), height = user->GetInt("Engine", "Height");
    Preset& current = DetailPresets[std::size_t(g_Current)];
    current["ResolutionX"] = Decimal(width);
    current["ResolutionY"] = Decimal(height);
    const int bits = user->GetInt("Engine", "ColorBits");
    // Another depth, or none, leaves the preset's own value; the rate below is treated the same
    // way.
    if (bits == 16 || bits == 24 || bits == 32) current["ResolutionBits"] = Decimal(bits);
    const int rate = user->GetInt("Engine", "Frequency");
    if (rate >= 1) current["ResolutionFrequency"] = Decimal(rate);
  }

  // The keys are tested first so that a missing one leaves the configured volume and is not taken
  // for a volume of 0.
  if (KOB::Sound::IsInitialized()) {
    if (user->HasKey("Listener", "SoundVolume"))
      SetSoundVolume(user->GetInt("Listener", "SoundVolume"));
    if (user->HasKey("Listener", "MusicVolume"))
      SetGroupVolume(user->GetInt("Listener", "MusicVolume"), Music());
    if (user->HasKey("Listener", "VoiceVolume"))
      SetGroupVolume(user->GetInt("Listener", "VoiceVolume"), Voiceover());
  }
}

void CopySection(KOB::IIni& source, const char* section, KOB::IIni& destination,
                 const char* destinationSection) {
  // A missing section copies nothing. Keys already in the destination stay unless the source has
  // the same name, so several sections can be merged into one, with later copies winning.
  if (!section || !destinationSection || !source.HasSection(section)) return;
  KOB::RCPtr<KOB::IIni::IEnum> keys;
  source.CreateKeyEnum(keys, section);
  while (keys->Next()) {
    const char* key = keys->GetName();
    destination.SetString(destinationSection, key, Value(source, section, key).c_str());
  }
}

// ---- Presets

int GetDetailLevel() { return g_Current; }

// Only moves the selection; nothing is stored or applied until Save. A refused index leaves the
// old one, which keeps g_Current valid.
bool SetDetailLevel(int index) {
  if (index < 0 || std::size_t(index) >= DetailPresets.size()) {
    KOB_ERROR(g_CatSettings, "Detail level %d is not one of the %d presets; it stays %d", index,
              int(DetailPresets.size()), g_Current);
    return false;
  }
  g_Current = index;
  return true;
}

// Letter case is ignored. A null or unknown name gives 0, which is the Auto preset.
int FindDetailLevel(const char* name) {
  for (std::size_t i = 0; i < DetailPresets.size(); ++i) {
    const auto it = DetailPresets[i].find("Details");
    if (it != DetailPresets[i].end() && EqualNoCase(it->second.c_str(), name)) return int(i);
  }
  return 0;
}

// ---- Saving

int MakeInstallationId() {
  const KOB::DateTime now;
  // For example, minute 30, hour 14, day 5, month 3 and random number 7 give 30 + 896 + 10240 +
  // 196608 + 7340032 = 7547806.
  const KOB::u32 random = KOB::u32(TAZ::AsyncRandomNext());
  // Bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31 the random number.
  KOB::u32 id = (KOB::u32(now.minute) & 0x3F) | (KOB::u32(now.hour) & 0x1F) << 6 |
                (KOB::u32(now.day) & 0x1F) << 11 | (KOB::u32(now.month) & 0x0F) << 16 |
                (random & 0xFFF) << 20;
  // Save takes 0 to mean that no id exists yet, so 0 must not be handed out.
  if (!id) id = 1;
  // Random numbers from 2048 up set the top bit and make the result negative, so an id is to be
  // compared with 0 and not tested for its sign.
  return int(id);
}

bool Save() {
  // Lets Save work before Load, when there are no presets to index.
  if (DetailPresets.empty()) BuildDetailPresets();
  const Preset& current = DetailPresets[std::size_t(g_Current)];
  const Preset& custom = DetailPresets[std::size_t(FindDetailLevel("Custom"))];
  const Preset& automatic = DetailPresets[std::size_t(FindDetailLevel("Auto"))];
  KOB::RCPtr<KOB::IIni> defaults = LoadOrEmpty(kDefaultsPath);
  // The file is read again and edited, so sections that are not touched below survive.
  KOB::RCPtr<KOB::IIni> user = UserOrEmpty();

  user->RemoveSection("Keybindings");
  std::vector<DOKA::KeyFunction> functions;
  DOKA::GetSetupKeys().CopyTable(functions);
  for (const DOKA::KeyFunction& f : functions)
    user->SetString("Keybindings", f.id.c_str(), FormatKeyBinding(f.key, f.modifiers).c_str());

  user->RemoveSection("Options");
  const auto details = current.find("Details");
  user->SetString("Options", "Details", details != current.end() ? details->second.c_str() : "");
  // BuildDetailPresets compares this id on the next start to decide whether to detect again.
  user->SetInt("Options", "Hardware", GetHardwareId());

  WritePreset(*user, "Detail.Auto", automatic);
  WritePreset(*user, "Detail.Custom", custom);

  // These three values must be read before the section is removed below, or they would be lost.
  const int fileMemory = user->GetInt("RenderConfig", "GpuMem");
  int installation = user->GetInt("RenderConfig", "VideoModeExOptions");
  int driverVersion = user->GetInt("RenderConfig", "VideoDriverExVer");
  if (installation == 0) {
    installation = MakeInstallationId();
    // A new id starts with a driver version of 0, whatever the file held.
    driverVersion = 0;
  }
  user->RemoveSection("RenderConfig");
  // Each pair names a section of the defaults: the key Details with the value Low selects
  // [Details.Low]. Pairs without such a section add nothing.
  for (const auto& [key, value] : current) {
    const std::string section = key + "." + value;
    CopySection(*defaults, section.c_str(), *user, "RenderConfig");
  }
  // Written after the copied sections so that none of them can replace these values.
  user->SetInt("RenderConfig", "VideoModeExOptions", installation);
  user->SetInt("RenderConfig", "VideoDriverExVer", driverVersion);
  // A fresh detection takes precedence over the amount in the file; if both are 0, no key is
  // written.
  const int memory = GraphicsMemory ? GraphicsMemory : fileMemory;
  if (memory) user->SetInt("RenderConfig", "GpuMem", memory);

  int width = ToInt(current, "ResolutionX"), height = ToInt(current, "ResolutionY");
  int bits = ToInt(current, "ResolutionBits"), rate = ToInt(current, "ResolutionFrequency");
  if (width <= 0 || height <= 0) CurrentEntry(width, height, bits, rate);
  // If even the display's mode is unknown, the file's old [Engine] section is kept.
  if (width > 0 && height > 0) {
    user->RemoveSection("Engine");
    user->SetInt("Engine", "Width", width);
    user->SetInt("Engine", "Height", height);
    user->SetInt("Engine", "ColorBits", bits);
    user->SetInt("Engine", "Frequency", rate);
  }

  // Without a sound system the volumes already in the file stay as they are, so a silent run does
  // not overwrite the player's choice.
  if (KOB::Sound::IsInitialized()) {
    user->SetInt("Listener", "SoundVolume", GetSoundVolume());
    user->SetInt("Listener", "MusicVolume", GetMusicVolume());
    user->SetInt("Listener", "VoiceVolume", GetVoiceVolume());
  }
  if (XJ::CameraRig* cameras = XJ::GetScriptCameras())
    user->SetInt("Misc", "MouseWheelDir", cameras->rts.GetMouseWheelDir());
  if (KOB::Sound::IsInitialized() && KOB::Sound::SupportsReverb())
    user->SetInt("Misc", "UseEax", KOB::Sound::IsReverbEnabled() ? 1 : 0);

  const bool written = WriteUserDocument(*user);
  if (!written)
    KOB_ERROR(g_CatSettings, "\"%s\" cannot be written; the old file is kept", kUserPath);

  // Runs after a failed write too; the result still tells the caller about the failure.
  LoadConfig();
  if (XJ::GetEngine()) {
    XJ::RenderConfig::Reload(Config.Get());
    // The reload has just been done, so the request for one is cleared.
    XJ::RenderConfig::Get().ReloadRenderConfig = false;
  }
  return written;
}

bool ApplyVideoMode() {
  XJ::Engine* engine = XJ::GetEngine();
  // The mode comes from the loaded configuration and not from the presets, so Save has to come
  // first for a new choice to take effect.
  if (!engine || !Config) return false;
  return engine->ChangeVideoMode(
      Config->GetInt("Engine", "Width"), Config->GetInt("Engine", "Height"),
      Config->GetInt("Engine", "ColorBits"), Config->GetInt("Engine", "Frequency"),
      Config->GetInt("RenderConfig", "Antialiasing"), KOB::Terminal::IsFullscreen());
}

// ---- Volumes

int VolumePercent(int current, int configured) {
  // A group without a configured volume has no scale; the return also prevents a division by zero.
  if (configured <= 0) return 0;
  const long long c = std::clamp(current, 0, configured);
  // Adding half the divisor rounds to the nearest percent: 50 of 80 gives (5000 + 40) / 80 = 63.
  // The long long keeps the product from overflowing.
  return int((c * 100 + configured / 2) / configured);
}

int PercentVolume(int percent, int configured) {
  const long long p = std::clamp(percent, 0, 100);
  // The inverse, rounded the same way: 63 percent of 80 gives (5040 + 50) / 100 = 50, so the value
  // survives the round trip. Percentages outside 0 to 100 are clamped first.
  return int((p * configured + 50) / 100);
}

// 100 percent means the group's configured default and not the loudest the sound system can play.
int GetGroupVolume(const KOB::Atom& type) {
  return VolumePercent(KOB::Sound::GetTypeVolume(type), KOB::Sound::GetTypeDefaultVolume(type));
}

void SetGroupVolume(int percent, const KOB::Atom& type) {
  const int configured = KOB::Sound::GetTypeDefaultVolume(type);
  if (configured <= 0) return;
  const int v = PercentVolume(percent, configured);
  // The group's volume is set even if it has no channels; those it has are then faded to the same
  // level.
  KOB::Sound::SetTypeVolume(type, v);
  const int first = KOB::Sound::GetTypeFirstChannel(type);
  if (first < 0) return;
  const int count = KOB::Sound::GetTypeChannelCount(type);
  // The fade lasts 10 units of time per step of difference, so a channel going from 80 to 50 gets
  // 300 and one already at the target gets 0.
  for (int c = first; c < first + count; ++c)
    KOB::Sound::FadeVolume(c, v, std::abs(v - KOB::Sound::GetVolume(c)) * 1000 / 100);
}

int GetMusicVolume() { return GetGroupVolume(Music()); }
void SetMusicVolume(int percent) { SetGroupVolume(percent, Music()); }
int GetVoiceVolume() { return GetGroupVolume(Voiceover()); }
void SetVoiceVolume(int percent) { SetGroupVolume(percent, Voiceover()); }

// The groups other than music and voice share one slider, which shows the loudest of them.
// SetSoundVolume gives them all the same percentage, so apart from rounding it reads back what was
// set.
int GetSoundVolume() {
  std::vector<KOB::Atom> types;
  KOB::Sound::GetTypeNames(types);
  int best = 0;
  for (const KOB::Atom& t : types)
    if (!(t == Music()) && !(t == Voiceover())) best = std::max(best, GetGroupVolume(t));
  return best;
}

void SetSoundVolume(int percent) {
  std::vector<KOB::Atom> types;
  KOB::Sound::GetTypeNames(types);
  for (const KOB::Atom& t : types)
    if (!(t == Music()) && !(t == Voiceover())) SetGroupVolume(percent, t);
}

// ---- Key bindings

void LoadKeyBindings() {
  // The defaults are applied first, so a binding in the user's file replaces the one for the same
  // function.
  for (const char* path : {kDefaultsPath, kUserPath}) {
    KOB::RCPtr<KOB::IIni> doc = path == kUserPath ? UserOrEmpty() : LoadOrEmpty(path);
    KOB::RCPtr<KOB::IIni::IEnum> keys;
    doc->CreateKeyEnum(keys, "Keybindings");
    while (keys->Next()) {
      const char* id = keys->GetName();
      const std::string value = Value(*doc, "Keybindings", id);
      // Tested here so that a false result from ApplyKeyBinding below can only mean an unknown
      // key.
      if (!DOKA::GetSetupKeys().FindByName(id)) {
        KOB_ERROR(g_CatSettings,
                  "%s: [Keybindings] %s=%s names no key function; it is passed over",
                  path, id, value.c_str());
        continue;
      }
      if (!ApplyKeyBinding(value.c_str(), id))
        KOB_ERROR(g_CatSettings,
                  "%s: [Keybindings] %s=%s names no key the game knows; the function is "
                  "unassigned",
                  path, id, value.c_str());
    }
  }
}

bool ApplyKeyBinding(const char* value, const char* id) {
  DOKA::KeyFunction* f = id ? DOKA::GetSetupKeys().FindByName(id) : nullptr;
  if (!f) return false;
  // The old binding is cleared before parsing, so a value that cannot be read leaves the function
  // unassigned.
  f->modifiers = 0;
  f->key = -1;
  std::vector<std::string> parts;
  KOB::Split(value ? value : "", "-", parts);
  // "Ctrl-Shift-F5" splits into two modifiers and the key name F5. The modifier names are compared
  // with their exact case.
  for (const std::string& p : parts) {
    if (p == "Ctrl") f->modifiers |= DOKA::kBindCtrl;
    if (p == "Shift") f->modifiers |= DOKA::kBindShift;
  }
  std::string name = parts.empty() ? "" : parts.back();
  // A name ending in '-' ("NUMPAD-") loses it to the split: it is taken whole when the value
  // ends so and the name with the '-' is a key's.
  const std::string text = value ? value : "";
  if (!text.empty() && text.back() == '-') {
    // True when the key is '-' itself, as in "-" or "Ctrl--"; in "NUMPAD-" the dash belongs to the
    // name before it.
    const bool alone = parts.empty() || (text.size() >= 2 && text[text.size() - 2] == '-');
    const std::string dashed = alone ? "-" : name + "-";
    if (KOB::Terminal::GetKeyCode(dashed.c_str()) != -1) name = dashed;
  }
  // Leaving a function unassigned is a valid value and returns true, while an unknown key name
  // also ends with key -1 but returns false.
  if (name.empty() || EqualNoCase(name.c_str(), "unassigned")) return true;
  f->key = KOB::Terminal::GetKeyCode(name.c_str());
  return f->key != -1;
}

// Writes the form ApplyKeyBinding reads: modifiers 3 with a key named F5 gives "Ctrl-Shift-F5".
// The modifiers of an unbound function are not written.
std::string FormatKeyBinding(int key, int modifiers) {
  if (key == -1) return "unassigned";
  std::string text;
  if (modifiers & 1) text += "Ctrl-";
  if (modifiers & 2) text += "Shift-";
  return text + KOB::Terminal::GetKeyName(key);
}

KOB::RCPtr<KOB::IIni> LoadUserFile() { return UserOrEmpty(); }

// Stores the document in the same form as Save, but does not reload the configuration.
bool WriteUserFile(KOB::IIni& user) { return WriteUserDocument(user); }

}  // namespace ZUN::Settings
