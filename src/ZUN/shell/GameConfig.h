// The program-wide settings made at start-up: the merged configuration document, the developer
// flag (IsDeveloperMode, ZUN/rules/GameSc.h), the program's version and its installation record.
#pragma once
#include <span>
#include <string>

#include "KOB/crIni.h"
#include "KOB/crVersion.h"

namespace ZUN {

// "config.ini", with "AppData/options.ini" and then "user.ini" merged over it; null before the
// first LoadConfig or when "config.ini" cannot be read.
extern KOB::RCPtr<KOB::IIni> Config;
// The program's version; null before start-up sets it.
extern KOB::RCPtr<KOB::IVersion> GameVersion;

// The version the program carries when no "Version.txt" says otherwise.
constexpr char kBuiltInVersion[] = "1.51.376.18955";

// Builds Config afresh from the three files, the numbers of each brought into range before it is
// merged (KeepSettingsInRange). Without "config.ini" the "Wrong Folder" box is shown (standard
// error without a display) and Config stays null.
void LoadConfig();
// "AppData/options.ini" as a document; null when it is missing. A file that is there but cannot
// be read (cut short, not decodable, not readable) is logged with the reason and moved aside to
// "AppData/options.ini.bad", so that the defaults written in its place do not replace it unseen.
KOB::RCPtr<KOB::IIni> LoadUserOptions();
// A number of the configuration that the program takes as a size, a count or an index, and the
// range it can use.
struct SettingRange {
  const char* section;
  const char* key;
  int low, high;
};
// Every such number: the window's size, the render settings' sizes and counts, the volumes, the
// handle pools (whose asynchronous part leaves slot 0 and kMinSyncHandles of the pool), the
// intro's fade.
std::span<const SettingRange> SettingRanges();
// The range of that key (section and key without regard to case); null when it has none.
const SettingRange* FindSettingRange(const char* section, const char* key);
// The handle pool of the script data blocks and game objects when the configuration's
// "HandleManager" section does not size it: a pool of no slots could hold no object at all.
constexpr int kHandlePoolSize = 65536;
constexpr int kAsyncHandles = 16384;
// The fewest slots of each part of the pool that the range check lets through. The shipped worlds
// use at most 3 synchronised ones (the realm and the session's objects) and, in a minute of play,
// 425 others (the sample's walkers and script data): these leave room for many times that, so no
// value of the settings ends a game of them. A game that outgrows its pools ends saying which key
// to raise.
constexpr int kMinSyncHandles = 1024;
constexpr int kMinAsyncHandles = 3071;
constexpr int kMinHandlePoolSize = kMinSyncHandles + kMinAsyncHandles + 1;
// The most either side of the window may have: larger windows the renderer cannot draw.
constexpr int kMaxWindowSide = 8192;
// The least either side may have off screen, where the game draws pictures for tests and tools.
constexpr int kMinWindowSide = 64;
// The smallest window the interface's screens are laid out for: on a screen the window is no
// smaller, or no smaller than the screen when that is smaller (SetWindowFloor).
constexpr int kInterfaceWidth = 800;
constexpr int kInterfaceHeight = 600;
// The floor of [Engine] Width and Height in SettingRanges (kMinWindowSide until it is set; kept
// within kMinWindowSide to kMaxWindowSide). 0 x 0: not known yet, while the game starts before
// its settings are loaded; the range check then leaves the window's size to the check that
// follows the settings' load, which logs what the window is opened with.
void SetWindowFloor(int width, int height);
// Brings every number of SettingRanges that the document holds into its range, with a log line
// naming the file and the key: a value beyond an end becomes that end, a value that is not a whole
// number is left out of the document (the file beneath it, or the program's default, gives it).
void KeepSettingsInRange(KOB::IIni& document, const char* file);
// The file of "config.ini", "AppData/options.ini" and "user.ini" that gave Config its value of the
// key, as it stood there; "" for a key no file gives.
std::string DescribeSetting(const char* section, const char* key);
// The last LoadConfig's file that gave the key; null when none did.
const char* SettingFile(const char* section, const char* key);
// While LoadConfig merges a file: the file merged later that gives the key too, whose value is
// the one used; null when none does.
const char* SettingFileAbove(const char* section, const char* key);
// Developer mode from [System] "Developer" of Config: "yes", "1" or "true" in any letter case.
void ReadDeveloperMode();
// GameVersion from the built-in text, then "Version.txt" when it exists.
void LoadGameVersion();
// "Version" (major.minor.build) and "Path" (the native folder of fileName, '/'-ended) under the
// product key of the current user's registry. Failures are ignored.
void WriteInstallationRecord(KOB::IVersion* version, const char* fileName);

}  // namespace ZUN
