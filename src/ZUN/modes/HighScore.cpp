#include "ZUN/modes/HighScore.h"

#include "KOB/crDebug.h"

namespace ZUN::HighScore {

namespace {
KOB::Debug::Category g_CatHighScore("HighScore", true, 0);
}  // namespace

void UpdateOnlineList(bool force) {
  // The main loop asks every pass: said once.
  static bool said = false;
  if (said) return;
  said = true;
  KOB_LOG(g_CatHighScore, "Online high scores not downloaded (force %d): no high-score list yet",
          int(force));
}

void StopDownload() {}

}  // namespace ZUN::HighScore
