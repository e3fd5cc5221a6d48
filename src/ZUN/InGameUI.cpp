/*
 * Keeps one program-wide flag for the paused label, hidden at first.
 */
#include "ZUN/InGameUI.h"

namespace ZUN {

namespace {
bool g_PausedShown = false;
}  // namespace

void InGameUI::ShowPaused(bool show) { g_PausedShown = show; }
bool InGameUI::IsPausedShown() { return g_PausedShown; }

}  // namespace ZUN
