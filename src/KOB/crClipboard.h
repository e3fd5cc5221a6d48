// The clipboard's text in UTF-8. Operations fail quietly and never throw; main thread only.
#pragma once

namespace KOB {

namespace Clipboard {
bool HasText();
// Replaces the clipboard's content; an empty text leaves it empty.
void SetText(const char* utf8);
// The clipboard's text, or null when it has none. The text lives in one process-wide string
// that the next call replaces.
const char* GetText();
}  // namespace Clipboard

// The code page of keyboard text. Text on this platform is UTF-8 throughout, so this is the
// UTF-8 code page (65001).
int GetKeyboardCodePage();

}  // namespace KOB
