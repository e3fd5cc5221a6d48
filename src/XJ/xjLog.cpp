/*
 * Formats the renderer's error messages into fixed stack buffers and passes them to the debug log;
 * the fatal variant then ends the program.
 */
#include "XJ/xjLog.h"

#include <cstdarg>
#include <cstdio>

#include "KOB/crDebug.h"

namespace XJ {

KOB::Debug::Category g_CatXJ("XJ", true, 0);
KOB::Debug::Category g_CatGfx("GfxDevice", true, 0);

namespace {
void Format(char* out, std::size_t size, unsigned code, const char* format, va_list args) {
  const int n = std::vsnprintf(out, size, format, args);
  // vsnprintf returns the length the whole text would have had, so a value of size or more means
  // it was cut and leaves no room for the code. Code 0x502 is appended as '0x0502'.
  if (code && n >= 0 && std::size_t(n) < size)
    std::snprintf(out + n, size - std::size_t(n), " '0x%04X'.", code);
}
}  // namespace

const char* const kFatalGfxText =
    "[[TAZ_1650][Unspecified graphics error.\n\nYou need a supported 3D hardware accelerator with "
    "a recent driver to play this game.\nPlease install an OpenGL 3.3 driver.][]]";

void LogGfxError(unsigned code, const char* format, ...) {
  char text[8192];
  va_list args;
  va_start(args, format);
  Format(text, sizeof text, code, format, args);
  va_end(args);
  KOB_ERROR(g_CatGfx, "%s", text);
}

void FatalGfxError(unsigned code, const char* format, ...) {
  char text[8192];
  va_list args;
  va_start(args, format);
  Format(text, sizeof text, code, format, args);
  va_end(args);
  KOB_ERROR(g_CatGfx, "%s", text);
  // Comes last because it does not return; the details must be logged before it.
  KOB::Debug::Critical(g_CatXJ, "%s", kFatalGfxText);
}

}  // namespace XJ
