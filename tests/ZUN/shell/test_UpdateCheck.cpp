/*
 * Drives the update check against a real HTTP server on the loopback address and a real temporary
 * folder, then looks at what was asked, what was stored and which flag was raised. A test writes
 * options.ini and calls Start, which decides whether to ask; a worker makes the request, Poll on
 * the test's own thread stores its answer as update.xml and sets NewUpdate, and Stop ends the run.
 * Both files carry state from one run to the next, so a loop that runs the check resets them for
 * each case.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "KOB/crIni.h"
#include "KOB/crSystem.h"
#include "KOB/crVersion.h"
#include "KOB/fs.h"
#include "KOB/fsBlockDecompress.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsWin.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/Settings.h"
#include "ZUN/shell/UpdateCheck.h"

namespace fsys = std::filesystem;
namespace U = ZUN::UpdateCheck;

namespace {

// A server on 127.0.0.1 answering the primary and fallback paths as told, counting the requests
// and keeping the last query.
struct TestServer {
  // A reply that no test sets stays 404, so setting only the primary leaves the fallback failing.
  struct Reply {
    int status = 404;
    std::string body;
  };
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Held by the request handler, which httplib runs on a thread of its own, while it counts,
  // stalls and builds the reply.
  std::mutex lock;
  std::map<std::string, int> hits;  // by path
  // Keeps repeated keys, as httplib's own parameters do, so its size counts every pair that was
  // sent.
  std::multimap<std::string, std::string> lastParams;
  Reply primary, fallback;
  // A stalled server holds the request until released.
  bool stall = false, stalled = false, released = false;
  std::condition_variable changed;

  TestServer() {
    // The optional group tells the two paths apart: "/news/update.english.xml" captures
    // ".english", length 8, and gets the primary reply, while "/news/update.xml" captures nothing
    // and gets the fallback. A path outside the pattern is answered by httplib with 404 and is not
    // counted.
    server.Get(R"(/news/update(\.[a-z]+)?\.xml)", [this](const httplib::Request& req,
                                                          httplib::Response& res) {
      std::unique_lock<std::mutex> hold(lock);
      ++hits[req.path];
      lastParams = req.params;
      if (stall) {
        stalled = true;
        changed.notify_all();
        // Waiting gives up the lock, so the test can see the stall and Release can take the lock;
        // the predicate also covers a release that came first.
        changed.wait(hold, [this] { return released; });
      }
      const Reply& r = req.matches[1].length() ? primary : fallback;
      res.status = r.status;
      res.set_content(r.body, "text/xml");
    });
    // Binding before the thread starts fixes the port, so Address is right as soon as the
    // constructor returns.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // A stop before the loop runs would be lost and the join would wait for ever.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TestServer() {
    // A handler still held by a stall would keep the server from winding down, and the join below
    // would wait on it.
    Release();
    server.stop();
    thread.join();
  }
  // Nothing sets the flag back, so after this call a stall holds no further request.
  void Release() {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  }
  // Sums over both paths: a primary that fails and falls back adds two, so tests expecting one
  // request per check set the primary to 200.
  int Total() {
    std::lock_guard<std::mutex> hold(lock);
    int n = 0;
    for (const auto& [path, count] : hits) n += count;
    return n;
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port); }
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// A user folder mounted as "AppData" over an empty program folder, as the game mounts them.
struct UpdateCheckTest : ::testing::Test {
  fsys::path base;
  TestServer http;

  void SetUp() override {
    // Process number and test name keep tests that run side by side out of each other's folders.
    base = fsys::temp_directory_path() /
           ("zun-update-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fsys::remove_all(base);
    fsys::create_directories(base / "game");
    fsys::create_directories(base / "user");
    KOB::RCPtr<KOB::IFileSystem> game, user;
    KOB::CreateNativeFS(game, (base / "game").c_str());
    KOB::CreateNativeFS(user, (base / "user").c_str());
    KOB::RCPtr<KOB::CDispatchFS> dispatch = new KOB::CDispatchFS;
    dispatch->Mount(game, "");
    // What the game opens under "AppData" lands in base/user, where the helpers below read and
    // write with native paths.
    dispatch->Mount(user, "AppData");
    KOB::RCPtr<KOB::IBlockDecompressFS> root;
    KOB::CreateBlockDecompressFS(root, KOB::RCPtr<KOB::IFileSystem>(dispatch.Get()));
    KOB::RegisterStandardCodecs(*root);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(root.Get()));
    KOB::RCPtr<KOB::Version> v = new KOB::Version;
    v->Parse("1.2.3.4");
    ZUN::GameVersion = KOB::RCPtr<KOB::IVersion>(v.Get());
    ZUN::SetDeveloperMode(false);
  }
  void TearDown() override {
    // Comes first, so that no worker is left running when the version and the file system go away.
    // A failed ASSERT can leave a test before its own Stop; after the other tests this is a second
    // call, which Stop has to bear.
    U::Stop();
    ZUN::GameVersion.Reset();
    KOB::FS::ClearRoot();
    fsys::remove_all(base);
  }

  // Replaces the whole file, so a NewUpdate saved by an earlier run is gone and reads as 0 unless
  // the text passed in sets it.
  void WriteOptions(const std::string& update) {
    std::ofstream(base / "user/options.ini") << "[RenderConfig]\nVideoModeExOptions=305419896\n"
                                             << "[Update]\n" << update;
  }
  // Ends with a line break so that callers can append further keys of the [Update] section.
  std::string TurnedOn() { return "Check=1\nServer=" + http.Address() + "\nPath=/news/update\n"; }
  int NewUpdateInFile() {
    return ZUN::Settings::LoadUserFile()->GetInt("Update", "NewUpdate");
  }
  // A missing file also gives an empty string, so absence is tested with HasAnswer instead.
  std::string Answer() {
    std::ifstream in(base / "user/update.xml", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool HasAnswer() { return fsys::exists(base / "user/update.xml"); }
  // The check takes the answer's age from the file's modification time; negative hours put it in
  // the future.
  void AgeAnswer(int hours) {
    fsys::last_write_time(base / "user/update.xml",
                          fsys::file_time_type::clock::now() - std::chrono::hours(hours));
  }
  // One run of the check as the game makes it: start, the worker's end, a pass, shutdown.
  void RunCheck() {
    U::Start();
    // Poll stores nothing while the worker is still running, so the wait has to come before it.
    U::WaitForWorker();
    U::Poll();
    U::Stop();
  }
};

// The second case shows the rules together: both slashes ending the server are dropped, and "Pt
// Br&x" becomes "pt%20br%26x" in the path, lower-cased, but "Pt%20Br%26x" in the query, where its
// case is kept.
TEST(UpdateCheckAddresses, PathsAndQuery) {
  struct Case {
    const char *server, *path, *version, *language, *primary, *fallback;
  } cases[] = {
      {"https://h.example", "/a/update", "1.2", "English",
       "https://h.example/a/update.english.xml?version=1.2&language=English",
       "https://h.example/a/update.xml?version=1.2&language=English"},
      {"https://h.example:8443//", "/u", "1.0 beta", "Pt Br&x",
       "https://h.example:8443/u.pt%20br%26x.xml?version=1.0%20beta&language=Pt%20Br%26x",
       "https://h.example:8443/u.xml?version=1.0%20beta&language=Pt%20Br%26x"},
  };
  for (const Case& c : cases) {
    const U::Addresses a = U::MakeAddresses(c.server, c.path, c.version, c.language);
    EXPECT_EQ(a.primary, c.primary);
    EXPECT_EQ(a.fallback, c.fallback);
  }
}

// Nothing is sent unless the player turned the check on and named a server that may be asked.
TEST_F(UpdateCheckTest, SendsNothingUnlessTurnedOnWithAnAllowedServer) {
  http.primary = {200, "<help/>"};
  // After the empty section, each refused case breaks one condition: Check missing, Check zero, no
  // server, plain http to another host, a scheme that is not http, a path without its leading
  // slash.
  struct Case {
    std::string update;
    bool asks;
  } cases[] = {
      {"", false},
      {"Server=" + http.Address() + "\nPath=/news/update\n", false},
      {"Check=0\nServer=" + http.Address() + "\nPath=/news/update\n", false},
      {"Check=1\nPath=/news/update\n", false},
      {"Check=1\nServer=http://192.0.2.1\nPath=/news/update\n", false},
      {"Check=1\nServer=ftp://127.0.0.1\nPath=/news/update\n", false},
      {"Check=1\nServer=" + http.Address() + "\nPath=news\n", false},
      {TurnedOn(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    // An answer left by the case before would be less than a day old and would itself keep the
    // check from asking.
    fsys::remove(base / "user/update.xml");
    const int before = http.Total();
    WriteOptions(c.update);
    U::Start();
    // Start makes the decision before it returns, so this holds without waiting for the worker.
    EXPECT_EQ(U::IsChecking(), c.asks);
    U::WaitForWorker();
    U::Poll();
    U::Stop();
    EXPECT_EQ(http.Total() - before, c.asks ? 1 : 0);
    EXPECT_EQ(HasAnswer(), c.asks);
  }
  // Without any settings file at all, too.
  fsys::remove(base / "user/options.ini");
  const int before = http.Total();
  RunCheck();
  EXPECT_EQ(http.Total(), before);
}

TEST_F(UpdateCheckTest, StoresAChangedAnswerOnceAndRaisesTheFlag) {
  http.primary = {200, "<help><topic/></help>"};
  WriteOptions(TurnedOn());
  U::Start();
  U::WaitForWorker();
  EXPECT_FALSE(HasAnswer()) << "only the main loop's pass stores the answer";
  U::Poll();
  EXPECT_EQ(Answer(), http.primary.body);
  EXPECT_TRUE(U::IsNewUpdate());
  EXPECT_EQ(NewUpdateInFile(), 1);
  // The query names the version and the language, nothing else.
  const std::string primaryPath = "/news/update." + Lower(KOB::GetLanguage()) + ".xml";
  EXPECT_EQ(http.hits[primaryPath], 1);
  // An ASSERT, because the lookups below dereference what they find.
  ASSERT_EQ(http.lastParams.size(), 2u);
  EXPECT_EQ(http.lastParams.find("version")->second, ZUN::GameVersion->GetVersionText());
  EXPECT_EQ(http.lastParams.find("language")->second, KOB::GetLanguage());
  U::Stop();
  EXPECT_TRUE(U::IsNewUpdate()) << "the flag stays in the settings file";

  // Shown, then asked again a day later: the same answer neither rewrites nor flags.
  WriteOptions(TurnedOn() + "NewUpdate=0\n");
  AgeAnswer(25);
  // Taken after the ageing, so any rewrite would show as a newer time.
  const auto stamp = fsys::last_write_time(base / "user/update.xml");
  RunCheck();
  // Proves that the second request was made, so the unchanged file below is not due to a skipped
  // check.
  EXPECT_EQ(http.hits[primaryPath], 2);
  EXPECT_EQ(fsys::last_write_time(base / "user/update.xml"), stamp);
  EXPECT_EQ(NewUpdateInFile(), 0);
  EXPECT_FALSE(U::IsNewUpdate());

  // A different answer replaces it.
  http.primary.body = "<help><topic name=\"b\"/></help>";
  // The equal answer left the file's time alone, so it is still 25 hours old and this run asks
  // again without another AgeAnswer.
  RunCheck();
  EXPECT_EQ(Answer(), http.primary.body);
  EXPECT_EQ(NewUpdateInFile(), 1);
}

TEST_F(UpdateCheckTest, AFailedPrimaryRequestFallsBack) {
  struct Case {
    int primary, fallback;
    const char* stored;  // null: nothing
  } cases[] = {
      {404, 200, "fallback"},
      {500, 200, "fallback"},
      {200, 200, "primary"},
      {404, 404, nullptr},
      {404, 503, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.primary) + " " + std::to_string(c.fallback));
    fsys::remove(base / "user/update.xml");
    WriteOptions(TurnedOn());
    http.primary = {c.primary, "primary"};
    http.fallback = {c.fallback, "fallback"};
    const int fallbackBefore = http.hits["/news/update.xml"];
    RunCheck();
    // Counts build up over the cases, hence the difference: 404 then 200 adds one fallback
    // request, 200 adds none.
    EXPECT_EQ(http.hits["/news/update.xml"] - fallbackBefore, c.primary == 200 ? 0 : 1);
    if (c.stored) {
      EXPECT_EQ(Answer(), c.stored);
      EXPECT_EQ(NewUpdateInFile(), 1);
    } else {
      EXPECT_FALSE(HasAnswer());
      EXPECT_EQ(NewUpdateInFile(), 0);
    }
  }
}

TEST_F(UpdateCheckTest, AnswersAboveTheCapAreDropped) {
  // The cap itself still passes; one byte more and the answer is dropped whole, not cut to fit.
  for (const size_t size : {size_t(1), size_t(U::kMaxAnswer), size_t(U::kMaxAnswer) + 1,
                            size_t(3 * U::kMaxAnswer)}) {
    SCOPED_TRACE(size);
    fsys::remove(base / "user/update.xml");
    WriteOptions(TurnedOn());
    http.primary = {200, std::string(size, 'x')};
    http.fallback = {200, "small"};  // a primary that answered is not replaced by it
    RunCheck();
    if (size <= U::kMaxAnswer) {
      EXPECT_EQ(Answer().size(), size);
    } else {
      EXPECT_FALSE(HasAnswer());
      EXPECT_EQ(NewUpdateInFile(), 0);
    }
  }
}

// Shutdown ends a request the server never answers; nothing is stored.
TEST_F(UpdateCheckTest, AStalledRequestIsCancelledAtShutdown) {
  http.stall = true;
  http.primary = {200, "late"};
  WriteOptions(TurnedOn());
  U::Start();
  {
    // Waits until the server holds the request, so that Stop meets one under way and not one yet
    // to be sent.
    std::unique_lock<std::mutex> hold(http.lock);
    http.changed.wait(hold, [this] { return http.stalled; });
  }
  U::Poll();  // the worker has not finished: nothing happens
  // Runs before Release, so Stop has to end the request without an answer from the server.
  U::Stop();
  http.Release();
  EXPECT_FALSE(HasAnswer());
  EXPECT_EQ(http.hits["/news/update.xml"], 0) << "a cancelled request does not fall back";
  EXPECT_FALSE(U::IsChecking());
}

TEST_F(UpdateCheckTest, AsksAtMostOnceADayAndNotWhileAnAnswerWaits) {
  http.primary = {200, "<help/>"};
  struct Case {
    // As -1 marks a missing file, an answer one hour in the future cannot be written as a case.
    int ageHours;  // -1: no stored answer
    int newUpdate;
    bool asks;
  } cases[] = {
      {-1, 0, true}, {-1, 1, true}, {2, 0, false}, {23, 0, false},
      {25, 0, true}, {25, 1, false}, {200, 1, false}, {-30, 0, true},  // stored in the future
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ageHours) + " hours, NewUpdate " + std::to_string(c.newUpdate));
    fsys::remove(base / "user/update.xml");
    if (c.ageHours != -1) {
      std::ofstream(base / "user/update.xml") << "<help/>";
      AgeAnswer(c.ageHours);
    }
    WriteOptions(TurnedOn() + "NewUpdate=" + std::to_string(c.newUpdate) + "\n");
    const int before = http.Total();
    U::Start();
    EXPECT_EQ(U::IsChecking(), c.asks);
    U::WaitForWorker();
    U::Poll();
    U::Stop();
    EXPECT_EQ(http.Total() - before, c.asks ? 1 : 0);
  }
}

TEST_F(UpdateCheckTest, ShowingTheNoticeClearsTheFlag) {
  WriteOptions("NewUpdate=1\n");
  // The section has no Check key: the flag is read from the file whether or not the check is
  // turned on.
  EXPECT_TRUE(U::IsNewUpdate());
  EXPECT_FALSE(U::HasUpdateFile());
  U::ShowNotice(nullptr);  // no stored answer: nothing to show
  // The flag is cleared and saved even though there was nothing to show, so it cannot stay raised
  // for a missing answer.
  EXPECT_FALSE(U::IsNewUpdate());
  EXPECT_EQ(NewUpdateInFile(), 0);
  // Without a settings file the flag reads as clear.
  fsys::remove(base / "user/options.ini");
  EXPECT_FALSE(U::IsNewUpdate());
}

}  // namespace
