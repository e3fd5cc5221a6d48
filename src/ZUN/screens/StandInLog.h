// The log category of the game screens that are not built yet.
#pragma once
#include "KOB/crDebug.h"

namespace ZUN {
extern KOB::Debug::Category g_CatScreens;
}  // namespace ZUN
