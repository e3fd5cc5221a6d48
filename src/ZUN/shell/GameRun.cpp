/*
 * Keeps the one pending save in a file-local record, which RequestSaveGame fills and PendingSave
 * hands out by reference.
 */
#include "ZUN/shell/GameRun.h"

namespace ZUN {
namespace GameRun {

namespace {
SaveRequest g_Save;
}  // namespace

void RequestSaveGame(const std::string& path, bool notice) {
  g_Save.requested = true;
  g_Save.path = path;
  g_Save.notice = notice;
}

SaveRequest& PendingSave() { return g_Save; }

}  // namespace GameRun
}  // namespace ZUN
