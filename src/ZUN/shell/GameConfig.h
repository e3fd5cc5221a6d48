// The program-wide settings made at start-up: the merged configuration document and the
// program's version. The developer flag is IsDeveloperMode (ZUN/rules/GameSc.h).
#pragma once
#include "KOB/crIni.h"
#include "KOB/crVersion.h"

namespace ZUN {

// "config.ini", with "AppData/options.ini" and then "user.ini" merged over it; null before the
// first LoadConfig or when "config.ini" cannot be read.
extern KOB::RCPtr<KOB::IIni> Config;
// The program's version; null before start-up sets it.
extern KOB::RCPtr<KOB::IVersion> GameVersion;

// Builds Config afresh from the three files.
void LoadConfig();

}  // namespace ZUN
