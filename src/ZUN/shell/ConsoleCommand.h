// The script body a console line or a key binding's command runs in: the line in a block of its
// own with its last statement ended for it, between xj (the render configuration's object) and
// editor (the editor state's object), fetched before the line and written back after it.
#pragma once
#include <string>

namespace ZUN {

// Replaces the text by its wrapped form.
void WrapConsoleCommand(std::string& text);
// A copy with the wrapper's first prefix and then its first suffix removed.
std::string UnwrapConsoleCommand(const std::string& text);
// The source of a one-line thread "prompt" of the realm running the wrapped command.
std::string ConsoleThreadSource(const std::string& command);

}  // namespace ZUN
