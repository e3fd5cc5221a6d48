// The game's main function and its three stages: start-up, run and shutdown.
#pragma once
#include <string>

#include "KOB/crException.h"

namespace ZUN {

// The command-line words of argv (after the program name) before anything starts: -1 when the
// run goes on; 0 after printing the usage for --help or -h; 2 after a line on standard error for
// an unknown option, a stray word, "-world" without a name or "-autotest" after the first word.
int CheckCommandLine(int argc, char** argv);
// For a second copy started while the game runs: the line it prints when the run was asked for
// work only a running game does (-autotest, ZUN_SAVE, ZUN_LOAD), naming that work; else empty.
std::string SecondCopyRefusal();
// The whole run; 0 when it went well, 1 when it could not start or its world could not be loaded.
int GameMain();
// Start-up: diagnostics, the file-system stack, the configuration, the user folders, the version
// and its installation record. False when the program cannot go on
// (no "config.ini": the "Wrong Folder" box has said so).
bool GameMainInit();
// The run: the game object made, started, run and taken down; a critical exception ends it with
// the "Critical Error" box.
void GameMainRun();
void GameMainDone();
// What the crash report adds about the game: handle use, the script environment, the last script
// lines.
void CrashHook();

// A failure that ends the run, for the player: the box (its line on standard error without a
// display), after which the log's echo on standard error stops, so that the shutdown's log lines
// go only to the log file and the failure stays the last thing said there.
void ReportFatal(const char* caption, const char* text);
// The same as one line on standard error, for the failures that show no box.
void ReportFatalLine(const std::string& line);

// The code of a critical exception without a text of its own: the SuperFastHash of the lower-case
// source file name from its last folder separator on (written as a back-slash), and the line,
// "[[88][%08X:%04X][]]".
std::string CriticalErrorCode(const char* file, int line);
// The translated text of the box a critical exception shows.
std::string CriticalErrorText(const KOB::ExCritical& e);

}  // namespace ZUN
