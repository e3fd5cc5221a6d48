/*
 * Fetches the online high-score list over HTTP and sends a finished challenge's score to a server,
 * each on its own worker thread. The caller polls UpdateOnlineList to start and renew the
 * download, and GetOnlineList parses the finished bytes into one entry per realm and keeps them
 * until the next fetch. A score goes from FillFromChallenge through FormBody, with its checksum,
 * and Scramble to SubmitScore, whose outcome is polled with GetSubmitState. Both paths take
 * addresses and keys from one Service, read from the configuration on first use unless SetService
 * came first. StopDownload ends both workers.
 */
#include "ZUN/modes/HighScore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "KOB/blkMemBlock.h"
#include "KOB/crBase64.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/crMD5.h"
#include "KOB/crSystem.h"
#include "KOB/dtXMLParser.h"
#include "KOB/psPersistStream.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/UserProfiles.h"
#include "platform/plHttp.h"
#include "platform/plUrl.h"

namespace ZUN::HighScore {

using KOB::s32;
using KOB::s64;
using KOB::u8;

namespace {

KOB::Debug::Category g_CatHighScore("HighScore", true, 0);

// A null download means nothing has been fetched yet or the last fetch was dropped; an empty
// online list means nothing has been parsed since the last start.
struct State {
  bool configured = false;
  Service service;
  std::function<s64()> clock;
  std::function<bool(const char*)> opener;
  std::unique_ptr<Download> download;
  s64 startTime = 0;
  std::vector<OnlineEntry> online;
};

State& St() {
  static State state;
  return state;
}

// Counts in units of 100 ns, hence the division of nanoseconds by 100; a replacement clock must
// use the same unit, because the result is compared with kRefreshInterval.
s64 Now() {
  if (St().clock) return St().clock();
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

// Percent-encodes every byte except ASCII letters, digits and - . _ ~, so a space becomes %20. The
// loop variable is unsigned so that bytes from 0x80 up give a shift result of 8 to 15 and not a
// negative index.
std::string Escape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Address(const std::string& scheme, const std::string& host, int port,
                     const std::string& path) {
  // An empty host yields an empty address, which callers take as the service being switched off.
  if (host.empty()) return {};
  std::string url = scheme + "://" + host;
  if (port > 0) url += ":" + std::to_string(port);
  return url + path;
}

// A whole decimal number in 0..INT32_MAX.
bool ParseScore(const char* text, s32& out) {
  if (!text || !*text) return false;
  long long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Checking after each digit keeps v far from overflow however long the text is; 2147483647
    // passes and 2147483648 is refused.
    if (v > INT32_MAX) return false;
  }
  out = s32(v);
  return true;
}

// A whole decimal number with an optional sign, held within -INT32_MAX..INT32_MAX (a longer one
// stays at that end: it is only ever clamped further).
bool ParseId(const char* text, s32& out) {
  if (!text) return false;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (!*text) return false;
  long long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Once past the limit v stops growing, at 21474836479 at most, but the remaining characters
    // are still checked to be digits.
    if (v <= INT32_MAX) v = v * 10 + (*p - '0');
  }
  if (v > INT32_MAX) v = INT32_MAX;
  out = s32(negative ? -v : v);
  return true;
}

// Fills a list that already has one slot per realm. An element that fails a check leaves its slot
// as it was, and a later valid element for the same slot replaces the earlier one.
class HighScoreReader : public KOB::IXmlReader {
 public:
  explicit HighScoreReader(std::vector<OnlineEntry>& list) : m_List(list) {}
  void OnElementStart(KOB::IXmlElement* e) override {
    if (std::strcmp(e->GetNameString(), "map") != 0) return;
    static const KOB::Atom kId("id"), kScore("score"), kName("name"), kComment("comment");
    s32 id = 0, score = 0;
    // The empty check has to come first: without it, size() - 1 below would wrap round to a huge
    // index. With five slots, id 3 goes to index 2, id 0 to index 0 and id 9 to index 4.
    if (m_List.empty() || !ParseId(e->GetAttribute(kId), id)) return;
    // Ids count realms from 1; one outside 1..count goes to the nearer end of the list.
    const std::size_t index =
        id < 1 ? 0 : std::min(std::size_t(id) - 1, m_List.size() - 1);
    if (!ParseScore(e->GetAttribute(kScore), score)) return;
    OnlineEntry entry;
    entry.score = score;
    e->GetAttributeString(entry.name, kName);
    e->GetAttributeString(entry.comment, kComment);
    if (entry.name.size() > kMaxNameLength || entry.comment.size() > kMaxCommentLength) return;
    m_List[index] = std::move(entry);
  }
  void OnElementEnd(KOB::IXmlElement*) override {}

 private:
  std::vector<OnlineEntry>& m_List;
};

const Service& CurrentService() {
  State& st = St();
  if (!st.configured) {
    st.service = ReadService(Config.Get());
    // Stays false while there is no configuration yet, so the next call reads again instead of
    // keeping the defaults for good.
    st.configured = Config.Get() != nullptr;
  }
  return st.service;
}

// ---- submission ----
struct Submission {
  // Written by the worker as its last step and polled by the main thread, hence atomic.
  std::atomic<s32> state{kNone};
  std::atomic<bool> cancel{false};
  std::thread worker;
  std::string body;  // scrambled; written before the worker starts
  // Cancels before joining so that exit does not wait for the whole request; destroying a
  // std::thread that is still joinable would end the process.
  ~Submission() {
    cancel = true;
    if (worker.joinable()) worker.join();
  }
};

Submission& Sub() {
  static Submission submission;
  return submission;
}

void SubmitWork(Submission* s, Platform::HttpRequest request) {
  // Reads the shared body without a lock. That holds because SubmitScore joins the previous worker
  // before it writes a new body.
  request.body = s->body;
  const Platform::HttpResponse response = Platform::HttpPost(request);
  // Status 200 is success; the answer is not examined, so a long one cut at the cap still is.
  const bool ok = response.status == 200 && (response.error.empty() || response.tooLarge);
  s->state = ok ? kSubmitted : kFailed;
}

// The number after a fixed prefix of an id: leading blanks and a sign allowed, 0 without digits.
s32 NumberAfter(const KOB::Atom& id, std::size_t prefix) {
  const char* text = id.GetText();
  if (std::strlen(text) < prefix) return 0;
  const long v = std::strtol(text + prefix, nullptr, 10);
  // long may be 64 bits wide, so the value is clamped to the s32 range before the cast.
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : s32(v);
}

bool Has(const std::vector<KOB::Atom>& list, const KOB::Atom& id) {
  for (const KOB::Atom& a : list)
    if (a == id) return true;
  return false;
}

}  // namespace

// ---- service ----

Service ReadService(KOB::IIni* config) {
  Service s;
  if (!config) return s;
  const auto text = [&](const char* key, std::string& out) {
    // A key without a value leaves the member's default in place.
    if (const char* v = config->GetString("HighScore", key)) out = v;
  };
  text("Scheme", s.scheme);
  text("Host", s.host);
  s.port = config->GetInt("HighScore", "Port");
  text("ListPath", s.listPath);
  text("PagePath", s.pagePath);
  text("SubmitScheme", s.submitScheme);
  text("SubmitHost", s.submitHost);
  s.submitPort = config->GetInt("HighScore", "SubmitPort");
  text("SubmitPath", s.submitPath);
  text("SubmitAgent", s.submitAgent);
  text("ChecksumText", s.checksumText);
  std::string table;
  text("ScrambleTable", table);
  if (!table.empty()) {
    // Two digits make one byte, so 2048 digits give the 1024 bytes that Scramble needs; the pair
    // 1F becomes 31.
    if (table.size() != 2048) {
      KOB_ERROR(g_CatHighScore, "[HighScore] ScrambleTable is not 2048 hexadecimal digits");
    } else {
      for (std::size_t i = 0; i < table.size(); i += 2) {
        char pair[3] = {table[i], table[i + 1], 0};
        char* end = nullptr;
        const long v = std::strtol(pair, &end, 16);
        if (end != pair + 2) {
          KOB_ERROR(g_CatHighScore, "[HighScore] ScrambleTable is not 2048 hexadecimal digits");
          // Drops the bytes read so far, so the table ends up either complete or empty;
          // SubmitScore fails the submission when it is empty.
          s.scramble.clear();
          break;
        }
        s.scramble.push_back(u8(v));
      }
    }
  }
  return s;
}

void SetService(const Service& service) {
  St().service = service;
  // Keeps CurrentService from overwriting this service with the configuration's.
  St().configured = true;
}

const Service& GetService() { return CurrentService(); }

std::string ListUrl(const Service& s) { return Address(s.scheme, s.host, s.port, s.listPath); }

void SetClock(std::function<s64()> clock) { St().clock = std::move(clock); }
void SetUrlOpener(std::function<bool(const char*)> opener) { St().opener = std::move(opener); }

// ---- download ----

struct Download::Shared {
  // Set in the constructor, before a worker can exist, and not changed afterwards, so the worker
  // reads them without the lock.
  std::string url, userAgent;
  std::size_t bufferSize;
  long timeoutMs;
  std::thread worker;
  std::atomic<bool> cancel{false};
  std::mutex lock;
  bool running = false;  // guarded by lock
  bool failed = false;   // guarded by lock
  std::string buffer;    // written by the worker while running
};

Download::Download(std::string url, std::string userAgent, std::size_t bufferSize, long timeoutMs)
    : m_Shared(new Shared) {
  m_Shared->url = std::move(url);
  m_Shared->userAgent = std::move(userAgent);
  m_Shared->bufferSize = bufferSize;
  m_Shared->timeoutMs = timeoutMs;
}

// The worker holds a reference to the shared block, so it must have been joined before the block
// is deleted.
Download::~Download() {
  Stop();
  delete m_Shared;
}

void Download::Start() {
  Shared& s = *m_Shared;
  // A restart first ends the previous request. The flag may be lowered only after the join, or the
  // old worker could miss the cancellation and run on.
  s.cancel = true;
  if (s.worker.joinable()) s.worker.join();
  s.cancel = false;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Set before the thread exists, so that a poll right after Start does not take the emptied
    // buffer for a finished result.
    s.running = true;
    s.failed = false;
    s.buffer.clear();
  }
  s.worker = std::thread([&s] {
    Platform::HttpRequest request;
    request.url = s.url;
    request.userAgent = s.userAgent;
    request.maxBytes = s.bufferSize;
    request.timeoutMs = s.timeoutMs;
    request.cancel = &s.cancel;
    Platform::HttpResponse response = Platform::HttpGet(request);
    // The lock is taken only to publish the result, not during the transfer, so polling from the
    // main thread does not wait for the network.
    std::lock_guard<std::mutex> hold(s.lock);
    if (response.Ok()) s.buffer = std::move(response.body);
    s.failed = !response.Ok();
    s.running = false;
  });
}

void Download::Stop() {
  Shared& s = *m_Shared;
  s.cancel = true;
  // Joined before the lock is taken: the worker needs the same lock to finish, and holding it here
  // would deadlock.
  if (s.worker.joinable()) s.worker.join();
  std::lock_guard<std::mutex> hold(s.lock);
  s.running = false;
  s.failed = false;
}

bool Download::IsRunning() {
  std::lock_guard<std::mutex> hold(m_Shared->lock);
  return m_Shared->running;
}

bool Download::HasFailed() {
  std::lock_guard<std::mutex> hold(m_Shared->lock);
  return m_Shared->failed;
}

void Download::SetFailed() {
  std::lock_guard<std::mutex> hold(m_Shared->lock);
  // Ignored while a worker runs, since its own outcome would overwrite the flag.
  if (!m_Shared->running) m_Shared->failed = true;
}

// Gives null while running or after a failure. The pointer refers to the internal buffer and holds
// only until the next Start or the destruction of the download. An empty result can come with a
// non-null pointer, so callers must check the size too.
const char* Download::GetResult(std::size_t& size) {
  size = 0;
  std::lock_guard<std::mutex> hold(m_Shared->lock);
  if (m_Shared->running || m_Shared->failed) return nullptr;
  // The worker has ended: join it so that its thread is not left behind.
  if (m_Shared->worker.joinable()) m_Shared->worker.join();
  size = m_Shared->buffer.size();
  return m_Shared->buffer.data();
}

// Meant to be called repeatedly; it does nothing while a fetch runs or until kRefreshInterval has
// passed since the last start. A failed download waits out the interval as well, because its
// object is still there. Stopping drops the download but leaves an already parsed list readable.
void UpdateOnlineList(bool stop) {
  State& st = St();
  if (stop) {
    st.download.reset();
    return;
  }
  if (st.download && st.download->IsRunning()) return;
  if (st.download && Now() - st.startTime < kRefreshInterval) return;
  if (!st.download) {
    const Service& service = CurrentService();
    const std::string url = ListUrl(service);
    if (url.empty()) return;  // off
    st.download = std::make_unique<Download>(url, service.listAgent, kListBufferSize,
                                             service.timeoutMs);
  }
  // Empties the cached list so that GetOnlineList parses the new data; until that arrives it
  // reports no list.
  st.online.clear();
  st.download->Start();
  st.startTime = Now();
}

void StopDownload() {
  St().download.reset();
  // Raised before waiting, so that a submission under way is told to give up; SubmitScore lowers
  // the flag again for the next one.
  Sub().cancel = true;
  WaitForSubmission();
}

bool ParseOnlineList(const char* data, std::size_t size, s32 realmCount,
                     std::vector<OnlineEntry>& out) {
  // Sized before parsing, so realms the document does not mention keep a default entry and the
  // index always matches the realm order.
  out.assign(std::size_t(realmCount > 0 ? realmCount : 0), OnlineEntry());
  HighScoreReader reader(out);
  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  try {
    parser->Parse(KOB::CreateStaticMemBlock(data, KOB::u32(size)), &reader);
  } catch (const KOB::ExCritical&) {
    // Critical exceptions go on to the caller; only the others count as a malformed document.
    throw;
  } catch (const KOB::Exception&) {
    out.clear();
    return false;
  }
  return true;
}

// Parses a finished download once and serves later calls from the cached copy. False covers no
// download, one still running or failed, an empty answer and a malformed one alike.
bool GetOnlineList(std::vector<OnlineEntry>& out) {
  State& st = St();
  if (!st.online.empty()) {
    out = st.online;
    return true;
  }
  if (!st.download) return false;
  std::size_t size = 0;
  const char* data = st.download->GetResult(size);
  if (!data || !size) return false;
  if (!ParseOnlineList(data, size, ChallengeMode::GetRealmCount(), st.online)) {
    // A malformed document is dropped with its download: the next main-loop poll fetches anew.
    st.download.reset();
    return false;
  }
  if (st.online.empty()) return false;
  out = st.online;
  return true;
}

Download* GetDownload() { return St().download.get(); }

// Player a b, map 3 and language en give ?player=a%20b&map=3&lang=en after the page path. The
// result is empty without a host or when the platform does not accept it as a web address.
std::string WebPageUrl(const Service& s, const std::string& player, int map,
                       const std::string& language) {
  std::string url = Address(s.scheme, s.host, s.port, s.pagePath);
  if (url.empty()) return {};
  url += "?player=" + Escape(player) + "&map=" + std::to_string(map) + "&lang=" + Escape(language);
  return Platform::IsWebAddress(url.c_str()) ? url : std::string();
}

bool OpenWebPage(int map) {
  const UserProfile* profile = UserProfiles::Instance().GetCurrent();
  if (!profile) return false;
  const char* language = KOB::GetLanguage();
  const std::string url =
      WebPageUrl(CurrentService(), profile->GetUid(), map, language ? language : "");
  if (url.empty()) return false;
  return St().opener ? St().opener(url.c_str()) : Platform::OpenURL(url.c_str());
}

// ---- submission ----

std::string GetInstallId() {
  try {
    KOB::RCPtr<KOB::IIni> ini;
    KOB::LoadIni(ini, "AppData/options.ini");
    if (!ini) return {};
    const char* v = ini->GetString("RenderConfig", "VideoModeExOptions");
    return v ? v : "";
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception&) {
    return {};
  }
}

// Fills only what the challenge knows; the install and player ids, name, comment and country are
// left to the caller.
void FillFromChallenge(ScoreForm& form, const ChallengeMode::ChallengeZV& c) {
  form.sessionId = c.id;
  form.score = c.score.total;
  form.map = c.realmId;
  form.goal = NumberAfter(c.goal, 4);
  // Goes by the offered slot, not by the order of choice. 0 means not offered or not taken, so the
  // id's number is sent plus one: a taken bonus numbered 0 is sent as 1, one numbered 7 as 8.
  const auto chosen = [](const std::vector<KOB::Atom>& offered, std::size_t i,
                         const std::vector<KOB::Atom>& taken, std::size_t prefix) -> s32 {
    if (i >= offered.size() || !Has(taken, offered[i])) return 0;
    const s32 n = NumberAfter(offered[i], prefix);
    return n == INT32_MAX ? n : n + 1;
  };
  form.bonus1 = chosen(c.bonuses, 0, c.chosenBonuses, 5);
  form.bonus2 = chosen(c.bonuses, 1, c.chosenBonuses, 5);
  form.penalty1 = chosen(c.restrictions, 0, c.chosenRestrictions, 11);
  form.penalty2 = chosen(c.restrictions, 1, c.chosenRestrictions, 11);
  KOB::RCPtr<KOB::IBlock> mem = KOB::CreateMemBlock(256);
  KOB::RCPtr<KOB::IPersistStream> stream;
  KOB::Persist::OpenStream(stream, KOB::Persist::MODE_WRITE, mem);
  // Packs the seed and 18 score fields, 19 times 4 bytes or 76 in all. The total is not among them
  // and travels as form.score.
  c.WriteScoreData(stream.Get());
  stream->Close();
  std::string bytes(std::size_t(mem->GetSize()), '\0');
  if (!bytes.empty()) mem->Read(0, bytes.data(), KOB::u32(bytes.size()));
  form.settings = KOB::Base64::Encode(bytes.data(), KOB::u32(bytes.size()), false);
}

namespace {
struct Numbers {
  std::string score, map, goal, bonus1, bonus2, penalty1, penalty2;
};
// Shared by Checksum and FormBody so that both use the same digits. The map is sent counted from
// 1, realm 0 as 1, and is widened first so that adding one cannot overflow.
Numbers NumberTexts(const ScoreForm& f) {
  return {std::to_string(f.score),  std::to_string(s64(f.map) + 1), std::to_string(f.goal),
          std::to_string(f.bonus1), std::to_string(f.bonus2),       std::to_string(f.penalty1),
          std::to_string(f.penalty2)};
}
}  // namespace

std::string Checksum(const ScoreForm& f, const std::string& fixedText) {
  const Numbers n = NumberTexts(f);
  // Joins the raw, unescaped values without separators. The order is part of what the receiver has
  // to reproduce, so moving or adding a value changes every checksum.
  const std::string all = fixedText + f.instId + f.playerId + f.sessionId + f.name + f.comment +
                          f.country + n.score + n.map + n.goal + n.bonus1 + n.bonus2 +
                          n.penalty1 + n.penalty2 + f.settings;
  return KOB::MD5(all.data(), all.data() + all.size()).GetText();
}

std::string FormBody(const ScoreForm& f, const std::string& fixedText) {
  const Numbers n = NumberTexts(f);
  std::string b;
  const auto field = [&](const char* name, const std::string& value) {
    if (!b.empty()) b += '&';
    b += name;
    b += '=';
    // Escaping matters for the Base64 settings too: a bare + would be read as a space in form
    // data.
    b += Escape(value);
  };
  field("form2_m_sInstId", f.instId);
  field("form2_m_sPlayerId", f.playerId);
  field("form2_m_sSessionId", f.sessionId);
  field("form2_m_sName", f.name);
  field("form2_m_sComment", f.comment);
  field("form2_m_sCountry", f.country);
  field("form2_m_nScore", n.score);
  field("form2_m_nMap", n.map);
  field("form2_m_nGoal", n.goal);
  field("form2_m_nBonus1", n.bonus1);
  field("form2_m_nBonus2", n.bonus2);
  field("form2_m_nPenalty1", n.penalty1);
  field("form2_m_nPenalty2", n.penalty2);
  field("form2_m_sSettings", f.settings);
  field("form2_m_sChecksum", Checksum(f, fixedText));
  field("form2_dosubmit", "Submit");
  return b;
}

void Scramble(std::string& body, const std::vector<u8>& table) {
  if (table.size() != 1024) return;
  // XOR with the table repeated every 1024 bytes, so byte 1024 uses entry 0 again; applying it
  // twice restores the text.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = char(u8(body[i]) ^ table[i & 0x3FF]);
}

bool IsSubmissionOn() { return !CurrentService().submitHost.empty(); }

// Returns false only when another submission is being sent. True means the call was taken up, not
// that it succeeded: a missing address, missing table or oversized body also returns true, with
// the state at kFailed.
bool SubmitScore(const ScoreForm& form) {
  Submission& s = Sub();
  s32 expected = s.state.load();
  if (expected == kSending) return false;
  if (!s.state.compare_exchange_strong(expected, kSending)) return false;
  // The previous worker has stored its result but may not have been joined; assigning a new thread
  // over a joinable one would end the process.
  if (s.worker.joinable()) s.worker.join();
  const Service& service = CurrentService();
  const std::string url =
      Address(service.submitScheme, service.submitHost, service.submitPort, service.submitPath);
  std::string body = FormBody(form, service.checksumText);
  if (url.empty() || service.scramble.size() != 1024 || body.size() > kSendBufferSize) {
    s.state = kFailed;
    return true;
  }
  Scramble(body, service.scramble);
  s.body = std::move(body);
  // Lowered only after the join, as StopDownload may have left it raised, which would cancel this
  // request at once.
  s.cancel = false;
  Platform::HttpRequest request;
  request.url = url;
  request.userAgent = service.submitAgent;
  const std::size_t at = request.userAgent.find("%s");
  const char* language = KOB::GetLanguage();
  // Only the first %s is replaced, as plain text and not through a format call.
  if (at != std::string::npos) request.userAgent.replace(at, 2, language ? language : "");
  request.contentType = "application/x-www-form-urlencoded";
  request.timeoutMs = service.timeoutMs;
  request.maxBytes = 65535;
  request.cancel = &s.cancel;
  s.worker = std::thread(SubmitWork, &s, std::move(request));
  return true;
}

s32 GetSubmitState() { return Sub().state.load(); }

// Blocks until the worker ends and does not cancel it; StopDownload raises the flag first for a
// quick return.
void WaitForSubmission() {
  if (Sub().worker.joinable()) Sub().worker.join();
}

}  // namespace ZUN::HighScore
