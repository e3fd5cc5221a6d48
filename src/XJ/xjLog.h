// Error reports of the renderer: graphics errors in the log, and the fatal one that ends the
// program with a message for the player.
#pragma once
#include "KOB/crDebug.h"

namespace XJ {

// "XJ": start-up, shut-down, video modes, render targets and captures. "GfxDevice": errors of
// the graphics device.
extern KOB::Debug::Category g_CatXJ;
extern KOB::Debug::Category g_CatGfx;

// Logs the formatted message as an error of the "GfxDevice" category; a non-zero code is named.
void LogGfxError(unsigned code, const char* format, ...);
// Logs the message and ends the program (KOB::ExCritical) with the translated text asking for a
// working graphics driver.
[[noreturn]] void FatalGfxError(unsigned code, const char* format, ...);

// The text the player sees after a fatal graphics error.
extern const char* const kFatalGfxText;

}  // namespace XJ
