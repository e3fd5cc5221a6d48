// The groups of script natives the game declares at start-up, in declaration order: the game's
// start-up and the script test runner register the same ones.
#pragma once
#include <span>

#include "TAZSC/scInit.h"

namespace ZUN {

std::span<const TAZSC::Registrar> GetGameNativeGroups();

}  // namespace ZUN
