// The online and local high scores. Only their place in start-up and shutdown exists yet: the
// start says in the log that nothing was downloaded.
#pragma once

namespace ZUN::HighScore {

// Starts (or with force restarts) the background download of the online list.
void UpdateOnlineList(bool force);
// Ends a download that is still running.
void StopDownload();

}  // namespace ZUN::HighScore
