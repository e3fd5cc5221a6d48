// The game's groups of script natives: registrars of the script system, listed at start-up.
#pragma once

namespace ZUN {

// "object mission()", "object bonus()", "object challenge()": the session objects.
void RegisterSessionNatives();
// The diplomacy between the players of the running realm.
void RegisterDiplomacyNatives();
// The running realm's resource log.
void RegisterResourceLogNatives();

}  // namespace ZUN
