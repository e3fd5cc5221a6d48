// What the game does with a file it cannot use: a settings file written for the player that is
// damaged is named in the log and moved aside, and a screen the player cannot do without whose
// layout does not load ends the run with a box that says why.
#pragma once
#include "KOB/crIni.h"

namespace ZUN {

// A settings document the game writes for the player (compressed; options.ini plain in developer
// mode) as read back; null when it is missing. A file that is there but cannot be used (its
// compressed data cut short or corrupted, empty, not readable, or bytes that are no text, as a
// damaged codec tag leaves them undecoded) is logged with the reason and moved aside to its name
// with ".bad" appended; null then too, with *damaged set.
KOB::RCPtr<KOB::IIni> LoadPlayerFile(const char* path, bool* damaged = nullptr);
// Logs that the player's file is not used and why, and moves it aside to its name with ".bad"
// appended (LoadPlayerFile does so for a file it cannot read).
void SetPlayerFileAside(const char* path, const char* reason);

// A critical exception, which ends the run: its box names the screen, the layout file and what
// failed.
[[noreturn]] void FatalLayout(const char* screen, const char* path, const char* reason);

}  // namespace ZUN
