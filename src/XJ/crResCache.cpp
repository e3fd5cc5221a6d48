/*
 * Defines the log category that ResCache::Flush writes to.
 */
#include "XJ/crResCache.h"

namespace XJ {

KOB::Debug::Category g_CatGeneral("General", true, 0);

}  // namespace XJ
