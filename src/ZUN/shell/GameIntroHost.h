// The game's side of the mission intro: missions from the campaign, movies through the movie
// player, the camera of the game object, the global picture layer and the screen interface with
// the mission briefing it hosts.
#pragma once
#include "KOB/crTypes.h"

namespace ZUN {

// Installs the host (once; the intro then drives the game's parts).
void InstallIntroHost();
// The id the intro knows a campaign mission by: its place in the missions file; -1 when the
// mission is not the campaign's.
KOB::s32 IntroMissionId(const struct Mission* mission);

}  // namespace ZUN
