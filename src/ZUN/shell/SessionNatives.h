// The script natives that drive the running game as a player would: the game clock and speed,
// pause, quick save and load, world and realm changes, the panels of the in-game interface,
// notifications, key names and translated text ids.
#pragma once
#include <string>

namespace ZUN::SessionNatives {

// Where QuickSave writes and QuickLoad reads.
inline constexpr char kQuickSavePath[] = "AppData/CurrentUser/savegame.zun";

// The number between "[[" and the first "][" of a bracketed text (atoi semantics); 0 without one.
int TranslationId(const std::string& bracketed);
// The text in lower case with its first "tiny" replaced by "infopanel".
std::string TinyToInfopanel(const std::string& text);
// The names separated by commas or blanks, each once, in byte order, joined by ", ".
std::string SortNames(const std::string& list);
// The display text of the key bound to a key function; empty when unbound or unknown.
std::string KeyName(const char* keyFunctionId);

void Register();

}  // namespace ZUN::SessionNatives
