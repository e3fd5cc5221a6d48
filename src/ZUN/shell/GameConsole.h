// The developer console and the help viewer in the game: the console lives on the interface's
// main layer window and runs each finished line as a one-line script on the realm; the key
// bindings' file gives the keys that show it and open the help; script output lines go to its log.
#pragma once
#include <string>

namespace ZUN::GameConsole {

// The listener that hides the shown console with its key (the key left of 1); it must go before
// the interface's OS window, so that key is never typed into the console itself.
void Listen();
// The console and its log on the interface's main layer (after InGameUI::CreateDesktop); false, with
// the reason in the log, when there is no interface or a layout cannot be built.
bool Start();
// Takes down the console, the help and the listener (safe without Start).
void Stop();
// Shows or hides the console together with its log.
void Show(bool on);
// A screen of its own (the main menu, a full-screen screen) is entered: the console goes, and its
// log too unless developer mode keeps it up. Start makes it the interface's hook for every game
// dialog with a backdrop; the screens without one call it themselves.
void HideUnderScreen();
bool IsShown();
// One output line for the log (nothing without a console).
void Print(const char* line);
// Runs a line as the body of a thread "prompt" of the realm (one running before is ended first);
// false, with "Could not compile '<line>'" in the log, when it does not start.
bool Execute(const char* line);
// The natives "print", "error", "ShowConsole", "cls" and "ShowHelp".
void RegisterNatives();

}  // namespace ZUN::GameConsole
