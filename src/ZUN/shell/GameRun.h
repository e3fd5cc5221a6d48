// The main loop's deferred requests, as far as they are raised: a request is only recorded here;
// the main loop carries it out on a later pass.
#pragma once
#include <string>

namespace ZUN {
namespace GameRun {

// The pending save: its path and whether the game-saved notice follows it. A later request
// replaces an earlier one that has not run yet.
struct SaveRequest {
  bool requested = false;
  std::string path;
  bool notice = false;
};

void RequestSaveGame(const std::string& path, bool notice);
// The pending save request; the main loop clears it when it takes the request.
SaveRequest& PendingSave();

}  // namespace GameRun
}  // namespace ZUN
