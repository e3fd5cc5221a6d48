// Online high scores: the list of the best score of every challenge realm, fetched from the
// high-score service on a worker thread and polled by the main loop; the service's web page; and
// the submission of a scored challenge. The service's addresses and shared constants come from
// the [HighScore] section of the configuration; without a host the network side is off.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "KOB/crIni.h"
#include "KOB/crTypes.h"
#include "ZUN/modes/ChallengeMode.h"

namespace ZUN::HighScore {

struct OnlineEntry {
  KOB::s32 score = 0;  // 0: no score
  std::string name;     // the player's name: shown as plain text, never translated
  std::string comment;
};

struct Service {
  // The list and the web page: scheme://host[:port]path.
  std::string scheme = "https";
  std::string host;  // empty: no list, no web page
  int port = 0;      // 0: the scheme's port
  std::string listPath = "/valdoranmornhalt/highscores/get_highscore.php";
  std::string pagePath = "/valdoranmornhalt/highscores/highscores.php";
  std::string listAgent = "zunzv";
  // The submission, on a host of its own.
  std::string submitScheme = "https";
  std::string submitHost;  // empty: no submission
  int submitPort = 0;
  std::string submitPath = "/mornhalt/submit.php";
  std::string submitAgent = "Valdoran Mornhalt  (%s)";  // %s: the language
  // Shared with the service: the checksum's leading text and the 1024 scramble bytes.
  std::string checksumText;
  std::vector<KOB::u8> scramble;
  long timeoutMs = 30000;  // each request, connection included
};

constexpr std::size_t kListBufferSize = 128000;
constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxCommentLength = 256;
constexpr std::size_t kSendBufferSize = 655352;
// 6 hours in 100 ns units.
constexpr KOB::s64 kRefreshInterval = 216000000000LL;

// Reads [HighScore] of a configuration document: Scheme, Host, Port, ListPath, PagePath,
// SubmitScheme, SubmitHost, SubmitPort, SubmitPath, SubmitAgent, ChecksumText and ScrambleTable
// (2048 hexadecimal digits). Missing keys keep the defaults above.
Service ReadService(KOB::IIni* config);
// Replaces the service (tests, and start-up from the configuration). Until then the first poll
// reads it from the game's configuration.
void SetService(const Service& service);
const Service& GetService();
// The list's address; empty without a host.
std::string ListUrl(const Service& service);

// Injected for tests: the current time in 100 ns units, and the opener of web addresses.
void SetClock(std::function<KOB::s64()> clock);
void SetUrlOpener(std::function<bool(const char*)> opener);

// One download of the list on a worker thread.
class Download {
 public:
  Download(std::string url, std::string userAgent, std::size_t bufferSize, long timeoutMs);
  ~Download();  // cancels and joins a running worker
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  void Start();  // cancels and joins a running worker first
  void Stop();
  bool IsRunning();
  bool HasFailed();
  void SetFailed();
  // Null while running or after a failure; else the whole body.
  const char* GetResult(std::size_t& size);

 private:
  struct Shared;
  Shared* m_Shared;
};

// The main loop's poll: with stop, ends and frees the download; else starts it when there is
// none or the last start lies six hours back. Never waits for the network.
void UpdateOnlineList(bool stop);
// Ends the download (cancelling it and joining its worker) and the submission's worker.
void StopDownload();
// A copy of the list, one entry per challenge realm; false while none is available.
bool GetOnlineList(std::vector<OnlineEntry>& out);
// Parses a list document for realmCount realms; false (out empty) for a malformed one. Elements
// with an id outside 1..realmCount, a score that is not a number in 0..2^31-1, or a name or
// comment longer than the limits above are ignored.
bool ParseOnlineList(const char* data, std::size_t size, KOB::s32 realmCount,
                     std::vector<OnlineEntry>& out);
// The download the polls drive; null while there is none.
Download* GetDownload();
// The web page's address with its query values percent-encoded; empty without a host or when it
// is no http(s) address.
std::string WebPageUrl(const Service& service, const std::string& player, int map,
                       const std::string& language);
// The web page of the map for the current profile through the URL opener; false when nothing
// was opened.
bool OpenWebPage(int map);

// ---- submission ----
struct ScoreForm {
  std::string instId, playerId, sessionId, name, comment, country;
  KOB::s32 score = 0, map = 0, goal = 0, bonus1 = 0, bonus2 = 0, penalty1 = 0, penalty2 = 0;
  std::string settings;
};

enum SubmitState : KOB::s32 { kNone = 0, kSending = 1, kSubmitted = 2, kFailed = 3 };

// [RenderConfig] VideoModeExOptions of "AppData/options.ini"; empty when missing.
std::string GetInstallId();
// The numbers and Settings of a form from a scored challenge (the texts are the caller's).
void FillFromChallenge(ScoreForm& form, const ChallengeMode::ChallengeZV& challenge);
// The 32 hexadecimal digits of the form's checksum.
std::string Checksum(const ScoreForm& form, const std::string& fixedText);
// The form body before scrambling; every value percent-encoded.
std::string FormBody(const ScoreForm& form, const std::string& fixedText);
void Scramble(std::string& body, const std::vector<KOB::u8>& table);
// Whether scores go online at all: false without a submission host.
bool IsSubmissionOn();
// Starts the submission; false (state unchanged) while one is sending.
bool SubmitScore(const ScoreForm& form);
KOB::s32 GetSubmitState();
// Joins a finished or cancelled submission worker.
void WaitForSubmission();

}  // namespace ZUN::HighScore
