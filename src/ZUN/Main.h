// The game's main function and its three stages: start-up, run and shutdown.
#pragma once

namespace ZUN {

int GameMain();
void GameMainInit();
void GameMainRun();
void GameMainDone();
void CrashReportHook();

}  // namespace ZUN
