/*
 * Fetches a small document over HTTP on a background thread and lets the main loop decide whether
 * it is news. Start validates the settings, fills a single global record and launches Work, which
 * tries one address and then a fallback. Work leaves its result in the record under a lock; Poll
 * takes it from there, compares it with the stored file and, if it differs, writes the file and
 * raises a flag in the settings. ShowNotice lowers that flag and displays the file. Stop must run
 * before the record goes away, because the worker holds a plain pointer to it.
 */
#include "ZUN/shell/UpdateCheck.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "DOKA/kqHelpDlg.h"
#include "KOB/crDateTime.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/crSystem.h"
#include "KOB/crVersion.h"
#include "KOB/fsUtil.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/Settings.h"
#include "platform/plHttp.h"

namespace ZUN::UpdateCheck {
namespace {

KOB::Debug::Category g_CatUpdate("UpdateCheck", true, 0);

// The worker writes only under the lock and only into the record, which outlives it: Stop and
// WaitForWorker join it before anything is freed.
struct Record {
  // The addresses and user agent are filled in before the thread starts and not changed
  // afterwards, so the worker reads them without the lock.
  Addresses addresses;
  std::string userAgent;
  std::thread worker;
  std::mutex lock;
  std::atomic<bool> cancel{false};
  bool finished = false;  // guarded by lock
  std::string answer;     // guarded by lock; empty for none
  bool newUpdate = false;
  bool handled = true;    // nothing (more) for Poll to do
};

// Stays in place even when Start decides against a check, which makes further Start calls do
// nothing until Stop frees it.
std::unique_ptr<Record> g_Record;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Percent-encodes byte by byte: "a b" becomes "a%20b". The bytes are taken as unsigned because a
// negative char would be invalid for isalnum and would index outside kHex.
std::string Escape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Days since 1 January 1970 of a civil date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the end of its year. For 1 January 1970,
  // y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

long long Seconds(const KOB::DateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// Whether the stored answer is young enough to skip the check. Its time is the modification
// time: every store replaces the file, so it is the time the answer was written.
bool IsRecent() {
  KOB::DateTime stored;
  stored.Clear();
  KOB::FS::GetModificationTime(kAnswerFile, stored);
  if (stored.IsZero()) return false;
  const long long age = Seconds(KOB::DateTime()) - Seconds(stored);
  // A negative age, from a file dated in the future, counts as not recent, so a clock that was
  // once set wrong cannot hold the check back.
  return age >= 0 && age < kRecheckSeconds;
}

bool ReadWholeFile(const char* path, std::string& out) {
  try {
    if (!KOB::FS::Exists(path)) return false;
    KOB::RCPtr<KOB::IBlock> file;
    KOB::FS::OpenFile(file, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ | KOB::FS::OPEN_RAW);
    const KOB::u64 size = file->GetSize();
    if (size > kMaxAnswer) {
      out.assign(size_t(kMaxAnswer) + 1, '\0');  // differs from any accepted answer
      return true;
    }
    out.resize(size_t(size));
    if (size) file->Read(0, out.data(), KOB::u32(size));
    return true;
  } catch (const KOB::Exception&) {
    return false;
  }
}

void SetNewUpdate(int value) {
  KOB::RCPtr<KOB::IIni> user = Settings::LoadUserFile();
  user->SetInt("Update", "NewUpdate", value);
  if (!Settings::WriteUserFile(*user))
    KOB_ERROR(g_CatUpdate, "\"AppData/options.ini\" cannot be written; the old file is kept");
}

// Runs on the worker thread. The requests are made without the lock, so Poll never waits for the
// network.
void Work(Record* r) {
  Platform::HttpRequest request;
  request.userAgent = r->userAgent;
  request.maxBytes = kMaxAnswer;
  request.cancel = &r->cancel;
  request.url = r->addresses.primary;
  Platform::HttpResponse response = Platform::HttpGet(request);
  // Only a request that got no 200 falls back; a 200 whose body is too large or cut off is
  // dropped.
  if (response.status != 200 && !response.cancelled) {
    request.url = r->addresses.fallback;
    response = Platform::HttpGet(request);
  }
  std::lock_guard<std::mutex> hold(r->lock);
  if (response.Ok()) r->answer = std::move(response.body);
  // Set after a failed request too, with the answer left empty, so that Poll can still join the
  // thread and finish.
  r->finished = true;
}

void Join(Record& r) {
  // The test makes repeated calls harmless, as when WaitForWorker is followed by Poll and Stop,
  // and covers a record whose thread was never started.
  if (r.worker.joinable()) r.worker.join();
}

}  // namespace

Addresses MakeAddresses(const std::string& server, const std::string& path,
                        const std::string& version, const std::string& language) {
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  base += path;
  const std::string query = "?version=" + Escape(version) + "&language=" + Escape(language);
  return {base + "." + Escape(Lower(language)) + ".xml" + query, base + ".xml" + query};
}

void Start() {
  if (g_Record) return;
  g_Record = std::make_unique<Record>();
  Record& r = *g_Record;

  KOB::RCPtr<KOB::IIni> user = Settings::LoadUserFile();
  if (user->GetInt("Update", "Check") == 0) return;
  const char* server = user->GetString("Update", "Server");
  const char* path = user->GetString("Update", "Path");
  std::string error;
  if (!server || !*server || !Platform::IsAllowedHttpAddress(server, error)) {
    KOB_ERROR(g_CatUpdate, "No update check: \"Update\"/\"Server\" %s",
              server && *server ? error.c_str() : "is not set");
    return;
  }
  if (path && *path && *path != '/') {
    KOB_ERROR(g_CatUpdate, "No update check: \"Update\"/\"Path\" \"%s\" does not start with '/'",
              path);
    return;
  }

  if (KOB::FS::Exists(kAnswerFile) && (user->GetInt("Update", "NewUpdate") != 0 || IsRecent()))
    return;

  const std::string version = GameVersion ? GameVersion->GetVersionText() : "";
  const std::string language = KOB::GetLanguage();
  r.addresses = MakeAddresses(server, path && *path ? path : kDefaultPath, version, language);
  if (!Platform::IsAllowedHttpAddress(r.addresses.primary, error)) {
    KOB_ERROR(g_CatUpdate, "No update check: %s", error.c_str());
    return;
  }
  r.userAgent = "Valdoran Mornhalt  (" + language + ")";
  r.handled = false;
  // Must stay last: the worker reads the record as soon as it exists.
  r.worker = std::thread(Work, &r);
}

void Poll() {
  if (!g_Record || g_Record->handled) return;
  Record& r = *g_Record;
  std::string answer;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.finished) return;
    answer.swap(r.answer);
  }
  Join(r);
  r.handled = true;
  if (answer.empty() || answer.size() > kMaxAnswer) return;
  std::string stored;
  // The same answer again raises no second notice; a file that is missing or cannot be read counts
  // as different.
  if (ReadWholeFile(kAnswerFile, stored) && stored == answer) return;
  if (!KOB::FS::WriteTextFile(kAnswerFile, answer)) {
    KOB_ERROR(g_CatUpdate, "\"%s\" cannot be written; the answer is dropped", kAnswerFile);
    return;
  }
  // Raised only once the file is written, so a failed write announces nothing.
  r.newUpdate = true;
  SetNewUpdate(1);
}

void Stop() {
  if (!g_Record) return;
  g_Record->cancel = true;
  Join(*g_Record);
  // Needs the join before it: destroying a std::thread that is still joinable terminates the
  // program.
  g_Record.reset();
}

void WaitForWorker() {
  if (g_Record) Join(*g_Record);
}

bool IsChecking() { return g_Record && !g_Record->addresses.primary.empty(); }

bool HasUpdateFile() { return KOB::FS::Exists(kAnswerFile); }

bool IsNewUpdate() {
  // The flag in memory still reports the news when the settings file could not be written.
  if (g_Record && g_Record->newUpdate) return true;
  return Settings::LoadUserFile()->GetInt("Update", "NewUpdate") != 0;
}

void ShowNotice(DOKA::CWindow* parent) {
  SetNewUpdate(0);
  if (g_Record) g_Record->newUpdate = false;
  if (!HasUpdateFile()) return;
  if (DOKA::Result error = DOKA::ShowHelpFile(parent, "", kLayoutFile, kAnswerFile))
    KOB_ERROR(g_CatUpdate, "The update notice cannot be shown: %s", error);
}

}  // namespace ZUN::UpdateCheck
