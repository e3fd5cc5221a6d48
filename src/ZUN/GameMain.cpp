/*
 * Runs start-up, run and shutdown in that order, logging to stderr, and returns 0.
 */
#include <cstdio>

#include "ZUN/Main.h"

namespace ZUN {

void GameMainInit() { std::fprintf(stderr, "zun: start\n"); }
void GameMainRun() {}
void GameMainDone() { std::fprintf(stderr, "zun: done\n"); }

int GameMain() {
  GameMainInit();
  GameMainRun();
  GameMainDone();
  return 0;
}

}  // namespace ZUN
