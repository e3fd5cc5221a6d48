// The process entry: command-line words, the single-instance guard and the hand-over to the
// game's main function.
#pragma once
#include <string>
#include <vector>

#include "KOB/crTypes.h"

namespace KOB {

using GameMainFn = int (*)();
// What a second copy was asked for that it cannot do while the first runs: empty for nothing,
// else the line it prints on standard error.
using SecondCopyCheckFn = std::string (*)();

// Plays the role of the Windows entry point: keeps the command line, refuses a second running
// copy, else runs gameMain. The second copy asks the first to raise its window and returns 0;
// when secondCopyCheck names work it was asked for, it prints that line instead and returns 1.
int WinMain(int argc, char** argv, GameMainFn gameMain,
            SecondCopyCheckFn secondCopyCheck = nullptr);

// Words of a command line: maximal runs of characters other than the blank; a double-quoted span
// keeps its blanks and loses its quotes, so a folder with a blank in its path stays one word.
std::vector<std::string> SplitCommandLine(const char* commandLine);
// The command line that the words of argv (after the program name) stand for: words are joined
// by one blank, and a word with a blank in it is double-quoted.
std::string JoinCommandLine(int argc, char** argv);

// Installs a command line as the entry point does (for tools and tests).
void SetCommandLine(const char* commandLine);
// Installs the words of argv (after the program name) as they are, a '"' or an empty word among
// them, with the command line they stand for (JoinCommandLine); the entry point's way.
void SetCommandLineWords(int argc, char** argv);

void* GetInstanceHandle();
void* GetPrevInstanceHandle();
const char* GetCommandLine();
int GetShowCommand();
int GetArgCount();
const char* GetArg(int index);

// Creates the single-instance guard; true when another copy already holds it.
bool IsAnotherInstanceRunning();
// Raises the first copy's main window; nothing when no copy listens.
void ActivateOtherInstance();
// True once for each raise request a later copy sent to this one.
bool PollActivationRequest();
// Gives up the guard (the entry point does this after the game's main function).
void ReleaseInstanceGuard();

}  // namespace KOB
