// Keys of the main window offered to the game dialogs among a window's children.
#pragma once
#include "KOB/crTerminal.h"

namespace DOKA {

class CWindow;

// Offers the event to each child of parent that is a game dialog, topmost first, until one
// answers other than 1; that answer, or 1 when nobody used the key (or without parent). The next
// sibling is taken before each call, so a dialog may close itself on the key. With stop, the
// children from stop down are not asked.
int OfferKeyToGameDialogs(CWindow* parent, const KOB::Terminal::KeyEvent& event,
                          CWindow* stop = nullptr);

}  // namespace DOKA
