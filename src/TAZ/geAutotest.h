// Autotest mode: started with "-autotest" as the first command-line word, the game compiles every
// script of the mission and script folders during start-up so that compiler errors reach the log
// in one run.
#pragma once
#include "KOB/crDebug.h"

namespace TAZ {

extern KOB::Debug::Category g_CatAutotest;  // "Autotest"

// Sets the flag from the command line: word 0 is "-autotest", letter case ignored.
void InitAutoTest();
bool IsAutoTest();
// RunAutoTests, once, when the start-up's sound set-up begins.
void StartAutoTests();
// Compiles (never runs) every "*.vqs" below "Missions/", then below "Data/Scripts/", at any depth.
// Returns the number of scripts that had no code afterwards (compile errors, unreadable files).
int RunAutoTests();
// Compiles one script file; false when it has no code (the reason is logged).
bool RunAutoTestScript(const char* path);
// The failure count of the last RunAutoTests.
int GetAutoTestFailures();

}  // namespace TAZ
