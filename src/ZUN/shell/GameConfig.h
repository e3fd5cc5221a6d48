// The program-wide settings made at start-up: the merged configuration document, the developer
// flag (IsDeveloperMode, ZUN/rules/GameSc.h), the program's version and its installation record.
#pragma once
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

// Builds Config afresh from the three files. Without "config.ini" the "Wrong Folder" box is shown
// (standard error without a display) and Config stays null.
void LoadConfig();
// "AppData/options.ini" as a document; null when it is missing. A file that is there but cannot
// be read (cut short, not decodable, not readable) is logged with the reason and moved aside to
// "AppData/options.ini.bad", so that the defaults written in its place do not replace it unseen.
KOB::RCPtr<KOB::IIni> LoadUserOptions();
// Developer mode from [System] "Developer" of Config: "yes", "1" or "true" in any letter case.
void ReadDeveloperMode();
// GameVersion from the built-in text, then "Version.txt" when it exists.
void LoadGameVersion();
// "Version" (major.minor.build) and "Path" (the native folder of fileName, '/'-ended) under the
// product key of the current user's registry. Failures are ignored.
void WriteInstallationRecord(KOB::IVersion* version, const char* fileName);

}  // namespace ZUN
