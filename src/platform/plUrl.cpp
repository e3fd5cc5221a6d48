#include "platform/plUrl.h"

#include <SDL.h>

#include <cstring>
#include <strings.h>

namespace Platform {

bool IsWebAddress(const char* url) {
  if (!url) return false;
  const char* host = nullptr;
  if (!strncasecmp(url, "http://", 7)) host = url + 7;
  else if (!strncasecmp(url, "https://", 8)) host = url + 8;
  if (!host || !*host || *host == '/') return false;
  for (const char* p = url; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x21 || c == 0x7F || c == '"' || c == '\\' || c == '\'' || c == '`') return false;
  }
  return true;
}

bool OpenURL(const char* url) {
  if (!IsWebAddress(url)) return false;
  // SDL starts the desktop's opener with the address as one argument (no shell).
  return SDL_OpenURL(url) == 0;
}

}  // namespace Platform
