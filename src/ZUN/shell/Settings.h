// The settings store: the player's "AppData/options.ini" and the model behind the options screen
// (usable display modes, the detail presets Auto to Custom and the current one, sound volumes in
// percent, the key bindings of the key functions). Load reads the factory defaults
// "data/options.ini" and the user's file, builds the model and saves at once; every Save expands
// the current preset into "RenderConfig" from the defaults' "<key>.<value>" sections, writes the
// file (LZSS unless developer mode) and reloads the merged configuration. Main thread only.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crIni.h"

namespace ZUN::Settings {

// A usable full-screen mode and its refresh rates in Hz (ascending, each above 1).
struct VideoMode {
  int width = 0, height = 0, bits = 0;
  std::vector<int> rates;
  bool operator==(const VideoMode&) const = default;
};
// Key name to value, ordered by byte-wise comparison of the names; "Details" is the preset's name.
using Preset = std::map<std::string, std::string>;

// Sorted by bits, then width, then height.
extern std::vector<VideoMode> VideoModes;
// 0 "Auto", 1 "Low", 2 "Medium", 3 "High", 4 "Ultra", 5 "Custom".
extern std::vector<Preset> DetailPresets;
// The memory the automatic detection reported in this run; 0 when it did not run.
extern int GraphicsMemory;

// Once per process (again only after Done): the mode table, the presets, the key functions of
// "data/UserKeyFunctions.xml" with their bindings, then Save. Start-up calls it once the user
// folders are mounted and before the renderer starts.
void Load();
// Writes "AppData/options.ini" (through a temporary file, so a failure keeps the old one) and
// applies it: the merged configuration is reloaded and, with a renderer, its render
// configuration. False, with an error in the log, when the file could not be written; the
// settings apply for this run all the same.
bool Save();
// The player's "AppData/options.ini" as it is stored (a new empty document when it cannot be
// read), and the document written back as Save writes it (plain in developer mode, else LZSS),
// through a temporary file; false when it could not be written.
KOB::RCPtr<KOB::IIni> LoadUserFile();
bool WriteUserFile(KOB::IIni& user);
// Forgets the model and the loaded flag.
void Done();
bool IsLoaded();

int GetDetailLevel();
// False, changing nothing, for an index outside the presets.
bool SetDetailLevel(int index);
// The first preset whose "Details" equals the name ignoring case; 0 when none does.
int FindDetailLevel(const char* name);
// The entry of the current display mode (0 when it has none); rateIndex (may be null) gets the
// position of the mode's rate in the entry's list, else 0.
int FindVideoMode(int* rateIndex);
// The desktop's own mode (display mode 0); false when it is unknown.
bool DesktopMode(int& width, int& height, int& bits, int& rate);
// The window opens no larger than the desktop: each side of the configuration's "Engine" size is
// cut to the desktop's own (an unknown desktop leaves it), with a log line naming the file that
// gave it. Once the settings are loaded, every LoadConfig does this to the merged configuration,
// which the window is opened by; the player's file keeps the size stored. A size pinned in
// "user.ini" is cut only on a screen: off screen the desktop is only the video driver's default.
void FitWindowToDesktop(KOB::IIni& config, bool pinned);
// Once the settings are loaded, the floor of the window's size for the range check
// (SetWindowFloor): on a screen the size the interface is laid out for, or the screen's when that
// is smaller; otherwise the least off-screen size. Before, it leaves the floor as it is.
void UpdateWindowFloor();
// Changes the renderer's video mode to "Engine" and "RenderConfig"/"Antialiasing" of the merged
// configuration; false without renderer or configuration.
bool ApplyVideoMode();

// Volumes in percent of the type's configured volume.
int GetGroupVolume(const KOB::Atom& type);
void SetGroupVolume(int percent, const KOB::Atom& type);
int GetMusicVolume();
void SetMusicVolume(int percent);
int GetVoiceVolume();
void SetVoiceVolume(int percent);
// The largest percent of every type but music and voice (0 when there is none).
int GetSoundVolume();
void SetSoundVolume(int percent);
// The rounded percent of a current volume c of the configured d (0 when d <= 0), and the volume
// of a percent (clamped to 0..100) of d.
int VolumePercent(int current, int configured);
int PercentVolume(int percent, int configured);

// The "Keybindings" of the defaults, then of the user's file, into the key-function table.
void LoadKeyBindings();
// Binds the key function of that id from a value "[Ctrl-][Shift-]<key name>" or "unassigned";
// an unknown id is skipped, an unknown key name leaves the function without key. False for an
// unknown id or key name.
bool ApplyKeyBinding(const char* value, const char* id);
// The value a binding is stored as: "unassigned" without key (-1), else the modifiers (bit 0
// "Ctrl-", bit 1 "Shift-") and the key's name.
std::string FormatKeyBinding(int key, int modifiers);

// Steps of Load.
void BuildVideoModes(const std::vector<int>& allowedBits, int minWidth, int minHeight);
void BuildDetailPresets();
// Every key of the source's section into the destination section (a missing one copies nothing).
void CopySection(KOB::IIni& source, const char* section, KOB::IIni& destination,
                 const char* destinationSection);
// A new installation identifier from the clock and the unsaved random generator; never 0.
int MakeInstallationId();

// The display modes asked for, numbered as the terminal numbers them (0 the desktop's mode), and
// the number of the current one. Tests install their own; empty functions restore the terminal's.
struct DisplayModeSource {
  std::function<bool(int n, int& width, int& height, int& bits, int& rate)> info;
  std::function<int()> current;
  // Whether the window opens on a screen (not off screen).
  std::function<bool()> onScreen;
};
void SetDisplayModeSource(DisplayModeSource source);

}  // namespace ZUN::Settings
