// The game's script native groups: each registrar is one entry of the shell's native group list.
#pragma once

namespace ZUN {

// The seven natives on squad objects (Squad.h).
void RegisterSquadNatives();

}  // namespace ZUN
