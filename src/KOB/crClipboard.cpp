/*
 * Forwards clipboard calls to the platform layer and holds the last text read.
 */
#include "KOB/crClipboard.h"

#include <string>

#include "platform/plClipboard.h"

namespace KOB {

namespace {
std::string g_ClipboardText;
}  // namespace

bool Clipboard::HasText() { return Platform::ClipboardHasText(); }

void Clipboard::SetText(const char* utf8) { Platform::SetClipboardText(utf8 ? utf8 : ""); }

const char* Clipboard::GetText() {
  // A failed read leaves the shared string, and pointers into it, untouched.
  std::string text;
  if (!Platform::GetClipboardText(text)) return nullptr;
  g_ClipboardText = std::move(text);
  return g_ClipboardText.c_str();
}

int GetKeyboardCodePage() { return 65001; }

}  // namespace KOB
