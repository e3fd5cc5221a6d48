// The pie menu as the interface host and the game object reach it. There is no pie menu yet, so
// none is ever open; making and registering it only say so in the log.
#pragma once

namespace ZUN::PieMenu {

// Closes the open pie menu and its rollover text.
inline void Close() {}
void Create();
// Would add the pie menu's input listener after the cameras.
void Register();
void Destroy();

}  // namespace ZUN::PieMenu
