// The system clipboard's text (UTF-8). Without a display, or before the video subsystem is up,
// the text is kept in this process so that copy and paste inside the game still work.
#pragma once
#include <string>

namespace Platform {

bool ClipboardHasText();
// An empty text empties the clipboard. False when the text could not be placed.
bool SetClipboardText(const char* utf8);
// False when the clipboard holds no text.
bool GetClipboardText(std::string& out);

}  // namespace Platform
