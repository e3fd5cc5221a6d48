// The pie menu as the interface host reaches it. There is no pie menu yet, so none is ever open.
#pragma once

namespace ZUN::PieMenu {

// Closes the open pie menu and its rollover text.
inline void Close() {}

}  // namespace ZUN::PieMenu
