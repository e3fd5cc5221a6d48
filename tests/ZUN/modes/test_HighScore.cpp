// Online high scores against an in-process web server on 127.0.0.1: the list's download and
// parsing, the polls' timing with an injected clock, the web page's address and the submission.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crMD5.h"
#include "KOB/fs.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/modes/HighScore.h"
#include "ZUN/shell/UserProfiles.h"
#include "support/MemFS.h"

namespace ZUN {
namespace {

namespace HS = HighScore;
using CM = ChallengeMode;

// One hour as the injected clock counts it: 3600 seconds of 10,000,000 ticks each. Tests add it to
// now instead of waiting in real time.
constexpr KOB::s64 kHour = 36000000000LL;

// Handlers run on the server's own threads and write the counters and the captured request under
// lock. A test sets status, body, chunked and stall before it starts a request, and reads what was
// captured once that request has ended.
struct TestServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex lock;
  // Both are raised before a handler can stall, so a request that is still held already counts.
  int gets = 0, posts = 0;
  int status = 200;
  std::string body;
  bool chunked = false;
  // With stall set, a handler holds its request until released is true. Nothing sets released back
  // to false, so after Release this server no longer holds requests.
  bool stall = false, released = false;
  std::condition_variable changed;
  std::string posted, contentType, agent;

  TestServer() {
    server.Get("/list", [this](const httplib::Request& req, httplib::Response& res) {
      // This must be a unique_lock: waiting on the condition gives the mutex up meanwhile, so
      // Release and Gets can still take it while a request is held.
      std::unique_lock<std::mutex> hold(lock);
      ++gets;
      agent = req.get_header_value("User-Agent");
      Wait(hold);
      res.status = status;
      if (chunked) {
        // The provider below runs after this handler has returned and given up the lock, so it
        // works on its own copy of the body and not on the shared member.
        const std::string text = body;
        res.set_chunked_content_provider("text/xml", [text](size_t, httplib::DataSink& sink) {
          // Sends pieces of 1000 bytes, the last one shorter: the 5053-byte document of the
          // "chunked" case goes out as five full pieces and one of 53.
          for (std::size_t i = 0; i < text.size(); i += 1000)
            sink.write(text.data() + i, std::min<std::size_t>(1000, text.size() - i));
          sink.done();
          return true;
        });
      } else {
        res.set_content(body, "text/xml");
      }
    });
    server.Post("/submit", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock<std::mutex> hold(lock);
      ++posts;
      posted = req.body;
      contentType = req.get_header_value("Content-Type");
      agent = req.get_header_value("User-Agent");
      Wait(hold);
      res.status = status;
      res.set_content("thanks", "text/plain");
    });
    // Binding comes before the thread starts, so port is known when the constructor returns. The
    // loop after it holds the constructor until the server is running, so no test connects too
    // early.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Release has to come first: a handler still held in Wait would keep the listening thread from
  // ending, and the join would hang.
  ~TestServer() {
    Release();
    server.stop();
    thread.join();
  }
  // The caller must hold lock. The predicate covers spurious wake-ups and a Release that came
  // before the wait began.
  void Wait(std::unique_lock<std::mutex>& hold) {
    if (stall) changed.wait(hold, [this] { return released; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  }
  int Gets() {
    std::lock_guard<std::mutex> hold(lock);
    return gets;
  }
};

// Entry i is i * 37 + 11 modulo 256, so the table starts 11, 48, 85 and entry 7 is 270 - 256 = 14.
// Being the same at each call, it lets Unpack undo what the submission scrambled.
std::vector<KOB::u8> Table() {
  std::vector<KOB::u8> t(1024);
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = KOB::u8(i * 37 + 11);
  return t;
}

// Points both the list and the submission at one local server over plain http. Tests change single
// fields of the result, such as host, timeoutMs or scramble, before they pass it to SetService.
HS::Service Local(int port) {
  HS::Service s;
  s.scheme = s.submitScheme = "http";
  s.host = s.submitHost = "127.0.0.1";
  s.port = s.submitPort = port;
  s.listPath = "/list";
  s.submitPath = "/submit";
  s.checksumText = "shared words";
  s.scramble = Table();
  s.timeoutMs = 5000;
  return s;
}

// A port that nobody listens on.
int RefusedPort() {
  // The address is zeroed, so the port asked for is 0 and the system picks a free one; getsockname
  // then reads back which.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);  // bound, never listening, then closed: connections are refused
  return ntohs(a.sin_port);
}

// Builds a challenge document with n realms, ids 0 to n - 1. The goal, restriction and bonuses are
// declared once at the top, and each realm refers to them by id.
std::string Realms(int n) {
  std::string doc = "<challenges><goal id=\"g\"/><restriction id=\"r\"/><bonus id=\"a\"/>"
                    "<bonus id=\"b\"/><bonus id=\"c\"/>";
  for (int i = 0; i < n; ++i)
    doc += "<realm map=\"W\" id=\"" + std::to_string(i) + "\"><description text=\"d\"/><goal id=\"g\"/>"
           "<restriction id=\"r\"/><bonus id=\"a\"/><bonus id=\"b\"/><bonus id=\"c\"/></realm>";
  return doc + "</challenges>";
}

// Gives each test a file system in memory with six realms, a running server and a clock that moves
// when the test changes now. HighScore keeps its state outside the fixture, so SetUp installs
// these and TearDown takes them away again.
struct Online : ::testing::Test {
  void SetUp() override {
    // The fixture keeps its own reference beside the one given to FS, so files can still be added
    // to the mounted file system through mem.
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    mem->Put("data/challenges.xml", Realms(6));
    ASSERT_TRUE(CM::LoadChallenges());
    // The clock reads the member at each call, so a plain change of now is seen by the next poll.
    // It captures the fixture and must be removed before the fixture goes.
    HS::SetClock([this] { return now; });
    HS::SetService(Local(server.port));
  }
  // The server is released first so that no request is still held while the download is stopped.
  // The forced update then leaves no download for the next test, and the clock and opener go
  // before the objects they refer to.
  void TearDown() override {
    server.Release();
    HS::StopDownload();
    HS::UpdateOnlineList(true);
    HS::SetClock(nullptr);
    HS::SetUrlOpener(nullptr);
    HS::SetService(HS::Service());
    KOB::FS::ClearRoot();
  }
  // Polls until the download has ended.
  void Finish() {
    // Waits in real time, independent of now. With no download it returns at once, so it also fits
    // tests where polling starts nothing.
    while (HS::GetDownload() && HS::GetDownload()->IsRunning())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
  TestServer server;
  KOB::s64 now = 1000;
};

// The name goes into the XML as it is, so a caller must escape it first. The comment is "c" and
// the id: Map(2, 9, "b") carries comment "c2".
std::string Map(int id, int score, const std::string& name) {
  return "<map id=\"" + std::to_string(id) + "\" score=\"" + std::to_string(score) + "\" name=\"" +
         name + "\" comment=\"c" + std::to_string(id) + "\"/>";
}

TEST(OnlineListDocument, EntriesByRealm) {
  const std::string longName(HS::kMaxNameLength + 1, 'x');
  // The expected scores are listed by realm index for three realms, with 0 where no entry was
  // accepted. In the case of clamped ids, 1 and 0 both reach index 0 and 3 and 4 both reach index
  // 2, so the later scores 2 and 4 remain.
  const struct {
    const char* what;
    std::string doc;
    bool parses;
    std::vector<int> scores;
  } cases[] = {
      {"id 1 is realm 0", "<list>" + Map(1, 5000, "a") + "</list>", true, {5000, 0, 0}},
      // Ids outside 1..count go to the nearer end of the list.
      {"id 0 is realm 0", "<list>" + Map(0, 1, "a") + "</list>", true, {1, 0, 0}},
      {"a negative id is realm 0", "<list>" + Map(-7, 3, "c") + "</list>", true, {3, 0, 0}},
      {"an id above the count is the last realm", "<list>" + Map(9, 2, "b") + "</list>", true,
       {0, 0, 2}},
      {"a huge id is the last realm",
       "<l><map id=\"99999999999999\" score=\"6\"/><map id=\"-99999999999999\" score=\"5\"/></l>",
       true, {5, 0, 6}},
      {"a clamped id replaces the entry before it",
       "<list>" + Map(1, 1, "a") + Map(0, 2, "b") + Map(3, 3, "c") + Map(4, 4, "d") + "</list>",
       true, {2, 0, 4}},
      {"ids that are no numbers are ignored",
       "<l><map id=\"x\" score=\"1\"/><map id=\"\" score=\"2\"/><map score=\"3\"/>"
       "<map id=\"2 \" score=\"4\"/><map id=\"-\" score=\"5\"/></l>",
       true, {0, 0, 0}},
      {"a later duplicate wins", "<x>" + Map(2, 10, "a") + "<y>" + Map(2, 20, "b") + "</y></x>", true,
       {0, 20, 0}},
      {"bad scores are ignored",
       "<l><map id=\"1\" score=\"-5\"/><map id=\"2\" score=\"99999999999\"/><map id=\"3\" score=\"1x\"/></l>",
       true, {0, 0, 0}},
      {"an over-long name is ignored", "<l>" + Map(1, 7, longName) + Map(2, 8, "ok") + "</l>", true,
       {0, 8, 0}},
      {"a malformed document", "<l>" + Map(1, 7, "a") + "<l>", false, {}},
      {"no document", "", false, {}},
  };
  for (const auto& c : cases) {
    // A new list for each case, so a failed parse is seen to leave it empty.
    std::vector<HS::OnlineEntry> list;
    EXPECT_EQ(HS::ParseOnlineList(c.doc.data(), c.doc.size(), 3, list), c.parses) << c.what;
    std::vector<int> scores;
    for (const HS::OnlineEntry& e : list) scores.push_back(e.score);
    EXPECT_EQ(scores, c.scores) << c.what;
  }
  std::vector<HS::OnlineEntry> list;
  // Without challenge realms every element is ignored.
  const std::string one = "<l>" + Map(1, 7, "a") + "</l>";
  EXPECT_TRUE(HS::ParseOnlineList(one.data(), one.size(), 0, list));
  EXPECT_TRUE(list.empty());
  // The entity is decoded to a plain ampersand, while the square brackets pass through unchanged.
  // Id 2 of two realms lands at index 1.
  const std::string doc = "<l><map id=\"2\" score=\"3\" name=\"A &amp; [[1][B][]]\" comment=\"hi\"/></l>";
  ASSERT_TRUE(HS::ParseOnlineList(doc.data(), doc.size(), 2, list));
  EXPECT_EQ(list[1].name, "A & [[1][B][]]");
  EXPECT_EQ(list[1].comment, "hi");
}

TEST_F(Online, Downloads) {
  // Fills the document with spaces to exactly kListBufferSize bytes; the 4 taken off is the length
  // of the closing tag. One more space, as in the next case of the table, makes the download fail.
  const std::string atCap = [] {
    std::string d = "<l>" + Map(1, 11, "a");
    d += std::string(HS::kListBufferSize - d.size() - 4, ' ');
    return d + "</l>";
  }();
  const struct {
    const char* what;
    int status;
    std::string body;
    bool chunked;
    bool listed;
    bool fetchedAgain = false;  // at the next poll rather than after six hours
  } cases[] = {
      {"a list", 200, "<l>" + Map(1, 11, "a") + "</l>", false, true},
      {"chunked", 200, "<l>" + Map(1, 11, "a") + std::string(5000, ' ') + "</l>", true, true},
      {"at the cap", 200, atCap, false, true},
      {"over the cap", 200, atCap + " ", false, false},
      {"no bytes", 200, "", false, false},
      {"malformed", 200, "<l><map id=\"1\" score=\"11\">", false, false, true},
      {"404", 404, "<l>" + Map(1, 11, "a") + "</l>", false, false},
      {"500", 500, "<l>" + Map(1, 11, "a") + "</l>", false, false},
  };
  for (const auto& c : cases) {
    server.status = c.status;
    server.body = c.body;
    server.chunked = c.chunked;
    // The forced update drops the previous case's download, so the plain poll after it starts a
    // new one although the clock has not moved six hours.
    HS::UpdateOnlineList(true);
    HS::UpdateOnlineList(false);
    ASSERT_NE(HS::GetDownload(), nullptr);
    Finish();
    std::vector<HS::OnlineEntry> list;
    // A case that fails also shows that the list of the case before it is gone, because a new
    // start discards it.
    EXPECT_EQ(HS::GetOnlineList(list), c.listed) << c.what;
    if (c.listed) {
      // The list has one entry for each of the six loaded realms, whatever the document names; the
      // last realm is not in it and keeps score 0.
      ASSERT_EQ(list.size(), 6u) << c.what;
      EXPECT_EQ(list[0].score, 11) << c.what;
      EXPECT_EQ(list[0].name, "a") << c.what;
      EXPECT_EQ(list[5].score, 0) << c.what;
    }
    const int gets = server.Gets();
    if (c.fetchedAgain) {
      // A document that does not parse is dropped with its download; the next poll fetches.
      EXPECT_EQ(HS::GetDownload(), nullptr) << c.what;
      HS::UpdateOnlineList(false);
      Finish();
      EXPECT_EQ(server.Gets(), gets + 1) << c.what;
      continue;
    }
    // Nothing else is fetched again within six hours.
    now += kHour;
    HS::UpdateOnlineList(false);
    HS::GetOnlineList(list);
    EXPECT_EQ(server.Gets(), gets) << c.what;
  }
  EXPECT_EQ(server.agent, "zunzv");
}

// A failed download is not retried early. It starts at 1000, the polls one to five hours later
// send nothing, and the poll at exactly six hours sends the second request.
TEST_F(Online, PollsWithTheClock) {
  server.status = 500;
  HS::UpdateOnlineList(false);
  Finish();
  EXPECT_TRUE(HS::GetDownload()->HasFailed());
  EXPECT_EQ(server.Gets(), 1);
  for (int hour = 0; hour < 5; ++hour) {
    now += kHour;
    HS::UpdateOnlineList(false);
  }
  EXPECT_EQ(server.Gets(), 1);
  now += kHour;  // six hours after the start
  server.status = 200;
  server.body = "<l>" + Map(2, 9, "b") + "</l>";
  HS::UpdateOnlineList(false);
  Finish();
  EXPECT_EQ(server.Gets(), 2);
  std::vector<HS::OnlineEntry> list;
  ASSERT_TRUE(HS::GetOnlineList(list));
  EXPECT_EQ(list[1].score, 9);
  // A successful submission stops the download; the next poll fetches once more.
  HS::UpdateOnlineList(true);
  EXPECT_EQ(HS::GetDownload(), nullptr);
  ASSERT_TRUE(HS::GetOnlineList(list)) << "the list stays until the next start";
  HS::UpdateOnlineList(false);
  Finish();
  // One more poll at the same time must add no request. The three are the failed one, the one
  // after six hours and the one after the forced update.
  HS::UpdateOnlineList(false);
  EXPECT_EQ(server.Gets(), 3);
}

TEST_F(Online, OffWithoutAHostAndFailedOnARefusedPort) {
  HS::Service off = Local(server.port);
  // An empty host turns the feature off: a poll creates no download at all, unlike the refused
  // port below, which leaves a failed one.
  off.host.clear();
  HS::SetService(off);
  HS::UpdateOnlineList(false);
  EXPECT_EQ(HS::GetDownload(), nullptr);
  EXPECT_EQ(server.Gets(), 0);
  HS::SetService(Local(RefusedPort()));
  HS::UpdateOnlineList(false);
  Finish();
  EXPECT_TRUE(HS::GetDownload()->HasFailed());
  std::vector<HS::OnlineEntry> list;
  EXPECT_FALSE(HS::GetOnlineList(list));
}

TEST_F(Online, AServerThatNeverAnswers) {
  // Set before the poll, so the request is held as soon as it arrives. Polling again and asking
  // for the list must then return at once rather than wait for the answer.
  server.stall = true;
  HS::UpdateOnlineList(false);  // returns while the server holds the request
  EXPECT_TRUE(HS::GetDownload()->IsRunning());
  HS::UpdateOnlineList(false);
  std::vector<HS::OnlineEntry> list;
  EXPECT_FALSE(HS::GetOnlineList(list));
  HS::StopDownload();  // cancels and joins
  EXPECT_EQ(HS::GetDownload(), nullptr);
}

// The map number is written as given, counted from 0. Reserved characters and UTF-8 bytes are
// percent-encoded, so "a&b=c d" stays one player value. A scheme other than http or https, or an
// empty host, gives an empty address.
TEST(OnlineWebPage, AddressesAndOpener) {
  HS::Service s = Local(8080);
  EXPECT_EQ(HS::WebPageUrl(s, "123", 0, "English"),
            "http://127.0.0.1:8080/valdoranmornhalt/highscores/highscores.php?player=123&map=0&lang=English");
  EXPECT_EQ(HS::WebPageUrl(s, "a&b=c d", 2, "Fr\xc3\xa9"),
            "http://127.0.0.1:8080/valdoranmornhalt/highscores/highscores.php?player=a%26b%3Dc%20d&map=2&lang=Fr%C3%A9");
  s.scheme = "file";
  EXPECT_EQ(HS::WebPageUrl(s, "1", 0, "E"), "");
  s.scheme = "https";
  s.host.clear();
  EXPECT_EQ(HS::WebPageUrl(s, "1", 0, "E"), "");
  // Through the injected opener, for the current profile only.
  std::vector<std::string> opened;
  // The comma expression records the address and reports success. It captures a local vector, so
  // the opener is removed again at the end of the test.
  HS::SetUrlOpener([&](const char* url) { return opened.push_back(url), true; });
  HS::SetService(Local(8080));
  // There may be no current profile; then OpenWebPage must return false and open nothing.
  const UserProfile* profile = UserProfiles::Instance().GetCurrent();
  EXPECT_EQ(HS::OpenWebPage(0), profile != nullptr);
  ASSERT_EQ(opened.size(), profile ? 1u : 0u);
  if (profile) {
    EXPECT_NE(opened[0].find("?player=" + profile->GetUid() + "&map=0&lang="), std::string::npos);
  }
  HS::SetUrlOpener(nullptr);
  HS::SetService(HS::Service());
}

// ---- submission ----

std::string Decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the percent sign, or it is copied as it stands. "%26" becomes the
    // single byte 0x26, an ampersand; the extra step of 2 passes over the digits.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// What the service does: unscramble, split, decode.
std::map<std::string, std::string> Unpack(std::string body) {
  // Scrambling a second time with the same table restores the text, so the function that hides the
  // body also reads it.
  HS::Scramble(body, Table());
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  // The bound includes the size so that an empty last pair is still looked at and fails the check
  // for "=". For "a=1&b=2" of 7 bytes, at goes 0, 4, 8 and the loop ends.
  while (at <= body.size()) {
    std::size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(at, end - at);
    // Splitting comes before decoding, so an encoded "&" or "=" inside a value cannot break the
    // pair apart. A name that appears twice fails the test.
    const std::size_t eq = pair.find('=');
    EXPECT_NE(eq, std::string::npos) << pair;
    EXPECT_EQ(fields.count(pair.substr(0, eq)), 0u) << pair;
    fields[pair.substr(0, eq)] = Decode(pair.substr(eq + 1));
    at = end + 1;
  }
  return fields;
}

// Works the checksum out separately from the code under test: the fixed text, then 14 decoded
// values in this order, without names or separators, hashed with MD5. The order is part of the
// result. The submit button and the checksum itself are left out.
std::string Recompute(const std::map<std::string, std::string>& f, const std::string& fixed) {
  std::string all = fixed;
  for (const char* k : {"form2_m_sInstId", "form2_m_sPlayerId", "form2_m_sSessionId", "form2_m_sName",
                        "form2_m_sComment", "form2_m_sCountry", "form2_m_nScore", "form2_m_nMap",
                        "form2_m_nGoal", "form2_m_nBonus1", "form2_m_nBonus2", "form2_m_nPenalty1",
                        "form2_m_nPenalty2", "form2_m_sSettings"})
    all += f.at(k);
  return KOB::MD5(all.data(), all.data() + all.size()).GetText();
}

// Two bonuses and two restrictions are offered and one of each is chosen, the first bonus and the
// second restriction. The form should therefore have bonus1 = 2, bonus2 = 0, penalty1 = 0 and
// penalty2 = 6.
KOB::RCPtr<CM::ChallengeZV> Example() {
  KOB::RCPtr<CM::ChallengeZV> c(new CM::ChallengeZV);
  c->realmId = 0;
  c->seed = 99;
  c->id = "1234567890123456789";
  c->goal = KOB::Atom("goal3");
  c->bonuses = {KOB::Atom("bonus1"), KOB::Atom("bonus4")};
  c->chosenBonuses = {KOB::Atom("bonus1")};
  c->restrictions = {KOB::Atom("restriction2"), KOB::Atom("restriction5")};
  c->chosenRestrictions = {KOB::Atom("restriction5")};
  c->score.goalPoints = 3000;
  c->score.total = 4321;
  return c;
}

// The goal's number is sent as it is, those of bonuses and restrictions plus one, which leaves 0
// for one not chosen. Text that is no number counts as 0, so "restrictionx" gives 1 and "bonus-3"
// gives -3 + 1 = -2. Values too large stop at 2147483647, also where adding one would overflow.
TEST(ScoreFormNumbers, FromTheIdsAfterTheirPrefix) {
  const struct {
    const char *goal, *bonus, *restriction;
    int goalNumber, bonusNumber, penaltyNumber;
  } cases[] = {
      {"goal7", "bonus1", "restriction5", 7, 2, 6},
      {"goal", "bonus", "restriction", 0, 1, 1},
      {"goal 12", "bonus-3", "restrictionx", 12, -2, 1},
      {"g", "b", "r", 0, 1, 1},
      {"goal99999999999", "bonus2147483647", "restriction0", 2147483647, 2147483647, 1},
  };
  for (const auto& c : cases) {
    CM::ChallengeZV z;
    z.goal = KOB::Atom(c.goal);
    // The place in the offered list decides the field: the tested bonus stands first and fills
    // bonus1, the tested restriction stands second and fills penalty2. The unchosen "other"
    // entries must give 0.
    z.bonuses = {KOB::Atom(c.bonus), KOB::Atom("other")};
    z.chosenBonuses = {KOB::Atom(c.bonus)};
    z.restrictions = {KOB::Atom("other"), KOB::Atom(c.restriction)};
    z.chosenRestrictions = {KOB::Atom(c.restriction)};
    HS::ScoreForm f;
    HS::FillFromChallenge(f, z);
    EXPECT_EQ(f.goal, c.goalNumber) << c.goal;
    EXPECT_EQ(f.bonus1, c.bonusNumber) << c.bonus;
    EXPECT_EQ(f.bonus2, 0) << c.bonus;
    EXPECT_EQ(f.penalty1, 0) << c.restriction;
    EXPECT_EQ(f.penalty2, c.penaltyNumber) << c.restriction;
  }
}

// The file is replaced between calls and the new value is expected, so the id may not be
// remembered from an earlier call. A missing file and a missing key both give an empty id.
TEST(ScoreFormNumbers, InstallIdFromTheOptions) {
  KOB::RCPtr<KOBTest::MemFS> mem(new KOBTest::MemFS);
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  EXPECT_EQ(HS::GetInstallId(), "");
  mem->Put("AppData/options.ini", "[RenderConfig]\r\nWidth=800\r\n");
  EXPECT_EQ(HS::GetInstallId(), "");
  mem->Put("AppData/options.ini", "[RenderConfig]\r\nVideoModeExOptions=ab12\r\n");
  EXPECT_EQ(HS::GetInstallId(), "ab12");
  KOB::FS::ClearRoot();
}

void AwaitSubmission() {
  while (HS::GetSubmitState() == HS::kSending)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  HS::WaitForSubmission();
}

TEST_F(Online, SubmissionFormAsTheServiceReadsIt) {
  HS::ScoreForm form;
  HS::FillFromChallenge(form, *Example());
  // These values hold the characters that form encoding must protect: plus, slash, equals,
  // ampersand, space, a two-byte UTF-8 letter and a line feed. They must come back unchanged after
  // Unpack.
  form.instId = "inst+/=";
  form.playerId = "0000000000000000042";
  form.name = "A&b=c+d \xc3\xa9\n";
  form.country = "Gallia";
  // True means that the submission was taken on; its outcome is read from GetSubmitState
  // afterwards.
  ASSERT_TRUE(HS::SubmitScore(form));
  AwaitSubmission();
  EXPECT_EQ(HS::GetSubmitState(), HS::kSubmitted);
  ASSERT_EQ(server.posts, 1);
  EXPECT_EQ(server.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(server.agent.rfind("Valdoran Mornhalt  (", 0), 0u) << server.agent;
  const std::map<std::string, std::string> f = Unpack(server.posted);
  // The 14 fields under the checksum, the checksum and the submit button.
  EXPECT_EQ(f.size(), 16u);
  // The realm id counts from 0 and the submitted map from 1, so realm 0 is sent as 1.
  EXPECT_EQ(f.at("form2_m_nMap"), "1");
  EXPECT_EQ(f.at("form2_m_nGoal"), "3");
  EXPECT_EQ(f.at("form2_m_nBonus1"), "2");
  EXPECT_EQ(f.at("form2_m_nBonus2"), "0");
  EXPECT_EQ(f.at("form2_m_nPenalty1"), "0");
  EXPECT_EQ(f.at("form2_m_nPenalty2"), "6");
  EXPECT_EQ(f.at("form2_m_nScore"), "4321");
  EXPECT_EQ(f.at("form2_m_sName"), form.name);
  EXPECT_EQ(f.at("form2_m_sInstId"), form.instId);
  EXPECT_EQ(f.at("form2_m_sSessionId"), "1234567890123456789");
  EXPECT_EQ(f.at("form2_m_sSettings"), form.settings);
  EXPECT_NE(form.settings.find('\n'), std::string::npos) << "76 bytes give more than one line";
  EXPECT_EQ(f.at("form2_dosubmit"), "Submit");
  // First checked against the fields as received, which proves that they arrived whole, then
  // against the form that was sent.
  EXPECT_EQ(f.at("form2_m_sChecksum"), Recompute(f, "shared words"));
  EXPECT_EQ(f.at("form2_m_sChecksum"), HS::Checksum(form, "shared words"));

  // The same form gives the same body; any change changes the checksum.
  EXPECT_EQ(HS::FormBody(form, "k"), HS::FormBody(form, "k"));
  HS::ScoreForm other = form;
  other.penalty2 = 5;
  EXPECT_NE(HS::Checksum(other, "k"), HS::Checksum(form, "k"));
  other = form;
  other.name += "x";
  EXPECT_NE(HS::Checksum(other, "k"), HS::Checksum(form, "k"));
  std::string scrambled = HS::FormBody(form, "k");
  const std::string plain = scrambled;
  HS::Scramble(scrambled, Table());
  EXPECT_EQ(scrambled.size(), plain.size());
  EXPECT_NE(scrambled, plain);
}

// The hanging case stands last because its request stays held on the server until Release, after
// which this server can hold no other.
TEST_F(Online, SubmissionOutcomes) {
  HS::ScoreForm form;
  HS::FillFromChallenge(form, *Example());
  const struct {
    const char* what;
    int port;
    int status;
    bool hang;
    KOB::s32 state;
  } cases[] = {
      {"200", server.port, 200, false, HS::kSubmitted},
      {"500", server.port, 500, false, HS::kFailed},
      {"refused", RefusedPort(), 200, false, HS::kFailed},
      {"hang", server.port, 200, true, HS::kFailed},
  };
  for (const auto& c : cases) {
    HS::Service s = Local(c.port);
    // The short limit makes the client give up after 300 ms while the server still holds the
    // request; that must end as a failure. The other cases get ample time.
    s.timeoutMs = c.hang ? 300 : 5000;
    HS::SetService(s);
    server.status = c.status;
    server.stall = c.hang;
    ASSERT_TRUE(HS::SubmitScore(form)) << c.what;
    // While the server holds the request the state is sure to be kSending, so here a second
    // submission can be seen to be refused.
    if (c.hang) {
      EXPECT_EQ(HS::GetSubmitState(), HS::kSending);
      EXPECT_FALSE(HS::SubmitScore(form)) << "a second submission while sending";
    }
    AwaitSubmission();
    EXPECT_EQ(HS::GetSubmitState(), c.state) << c.what;
  }
  server.Release();
  // Without a host or a scramble table nothing is sent.
  HS::Service s = Local(server.port);
  s.scramble.clear();
  HS::SetService(s);
  const int posts = server.posts;
  // The call is still accepted without a table; the failure shows in the state, and the unchanged
  // count shows that no request went out.
  ASSERT_TRUE(HS::SubmitScore(form));
  AwaitSubmission();
  EXPECT_EQ(HS::GetSubmitState(), HS::kFailed);
  EXPECT_EQ(server.posts, posts);
}

}  // namespace
}  // namespace ZUN
