/*
 * Uses SDL's clipboard while there is a display and video is running, else a string of this
 * process. Each call decides anew, so text stored one way is not found the other way.
 */
#include "platform/plClipboard.h"

#include <SDL.h>

#include "platform/plSystem.h"

namespace Platform {

namespace {
std::string g_LocalText;  // the clipboard when SDL has none; main thread only

bool UseSystemClipboard() { return HasDisplay() && SDL_WasInit(SDL_INIT_VIDEO) != 0; }
}  // namespace

bool ClipboardHasText() {
  if (UseSystemClipboard()) return SDL_HasClipboardText() == SDL_TRUE;
  return !g_LocalText.empty();
}

bool SetClipboardText(const char* utf8) {
  const char* text = utf8 ? utf8 : "";
  if (UseSystemClipboard()) return SDL_SetClipboardText(text) == 0;
  g_LocalText = text;
  return true;
}

bool GetClipboardText(std::string& out) {
  if (UseSystemClipboard()) {
    if (SDL_HasClipboardText() != SDL_TRUE) return false;
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    out = text;
    // SDL allocated the text, so SDL must free it, once copied.
    SDL_free(text);
    return !out.empty();
  }
  if (g_LocalText.empty()) return false;
  out = g_LocalText;
  return true;
}

}  // namespace Platform
