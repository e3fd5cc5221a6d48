// The game's main function and its three stages: start-up, run and shutdown.
#pragma once

namespace ZUN {

// The command-line words of argv (after the program name) before anything starts: -1 when the
// run goes on; 0 after printing the usage for --help or -h; 2 after a line on standard error for
// an unknown option, a stray word, "-world" without a name or "-autotest" after the first word.
int CheckCommandLine(int argc, char** argv);
int GameMain();
void GameMainInit();
void GameMainRun();
void GameMainDone();
void CrashReportHook();

}  // namespace ZUN
