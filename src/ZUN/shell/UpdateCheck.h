// The update check: once a day, when the player has turned it on, a worker thread asks the server
// named in the settings for news, and the main loop stores a changed answer as
// "AppData/update.xml" and raises "Update"/"NewUpdate" in the player's settings file. The answer
// is a help document, shown by ShowNotice in the help viewer.
//
// Settings (section "Update" of "AppData/options.ini"): "Check" 1 turns the check on (off when
// missing); "Server" is the address the paths are appended to ("https://host[:port]"; plain http
// only to this machine); "Path" the request path without its ".xml" (by default
// kDefaultPath). The query carries the program's version and language only.
#pragma once
#include <string>

namespace DOKA {
class CWindow;
}

namespace ZUN::UpdateCheck {

inline constexpr const char* kAnswerFile = "AppData/update.xml";
inline constexpr const char* kLayoutFile = "data/doka/Update.ini";
inline constexpr const char* kDefaultPath = "/valdoranmornhalt/update/update";
// Answers above this size are dropped.
inline constexpr unsigned kMaxAnswer = 100000;
// A stored answer younger than this (in seconds) is not asked for again.
inline constexpr long long kRecheckSeconds = 24 * 60 * 60;

// Makes the check's record unless one exists; the worker starts only when the check is on, no
// answer waits to be shown and the stored answer is at least a day old. Game::Init calls it.
void Start();
// Main loop, once a pass: stores a finished worker's changed answer. Nothing without record.
void Poll();
// Shutdown: asks the worker to stop, waits for it and frees the record.
void Stop();
// Waits for the worker to end (nothing without one); the answer stays for Poll.
void WaitForWorker();
// Whether a record exists whose worker was started in this run.
bool IsChecking();

bool HasUpdateFile();
// The record's flag when it stored a changed answer in this run; else "Update"/"NewUpdate" of the
// player's settings file is non-zero.
bool IsNewUpdate();
// Clears "Update"/"NewUpdate" and opens the help viewer on the stored answer when there is one.
void ShowNotice(DOKA::CWindow* parent);

// The request addresses for a server, path, version and language:
// <server><path>.<language in lower case>.xml?version=<v>&language=<l> and <server><path>.xml
// with the same query; the version and language are percent-encoded.
struct Addresses {
  std::string primary, fallback;
};
Addresses MakeAddresses(const std::string& server, const std::string& path,
                        const std::string& version, const std::string& language);

}  // namespace ZUN::UpdateCheck
