#include "ZUN/screens/PieMenu.h"

#include "ZUN/screens/StandInLog.h"

namespace ZUN {
KOB::Debug::Category g_CatScreens("Screens", true, 0);
}  // namespace ZUN

namespace ZUN::PieMenu {

void Create() { KOB_LOG(g_CatScreens, "Pie menu not made: no pie menu yet"); }
void Register() { KOB_LOG(g_CatScreens, "Pie menu not listening: no pie menu yet"); }
void Destroy() {}

}  // namespace ZUN::PieMenu
