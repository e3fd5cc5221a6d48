#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KOB/crCrash.h"
#include "KOB/crDebug.h"
#include "KOB/crSystem.h"
#include "platform/plCrash.h"
#include "platform/plProcess.h"

namespace fsys = std::filesystem;
using namespace KOB;

namespace {

std::string ReadFile(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempFolder {
  TempFolder() {
    char name[] = "/tmp/zun-crash-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempFolder() { fsys::remove_all(path); }
  fsys::path path;
};

std::vector<fsys::path> FilesUnder(const fsys::path& folder, const std::string& ext) {
  std::vector<fsys::path> out;
  if (!fsys::exists(folder)) return out;
  for (const auto& e : fsys::recursive_directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path());
  return out;
}

// Runs the crash helper in folder without a display; its output is dropped.
int RunHelper(const fsys::path& folder, const char* mode) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::string error;
  const int code = Platform::RunProcess(ZUN_CRASH_HELPER, {ZUN_CRASH_HELPER, mode}, folder.c_str(),
                                        true, -1, null, null, error);
  close(null);
  EXPECT_EQ(error, "");
  return code;
}

// Starts the crash helper in folder, its standard error into folder/stderr.txt; does not wait.
// A tag (a "wait-" mode's) names its files "ready<tag>" and "go<tag>", and its stderr<tag>.txt.
pid_t StartHelper(const fsys::path& folder, const char* mode, const char* tag = "") {
  const std::string err = (folder / (std::string("stderr") + tag + ".txt")).string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(folder.c_str()) != 0 || null < 0 || fd < 0) _exit(126);
    dup2(null, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    if (*tag)
      execl(ZUN_CRASH_HELPER, ZUN_CRASH_HELPER, mode, tag, static_cast<char*>(nullptr));
    else
      execl(ZUN_CRASH_HELPER, ZUN_CRASH_HELPER, mode, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The helper's exit code (128 + signal when a signal ended it), or -1 when it was still running at
// the deadline: then it is killed.
int WaitForHelper(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -2;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(20000);
  }
}

// Waits until the "wait-" helper of that tag has its handler in place; false after a minute (a
// limit for a loaded machine, not a measure of speed).
bool HelperReady(const fsys::path& folder, const char* tag) {
  for (int i = 0; i < 6000; ++i) {
    if (fsys::exists(folder / (std::string("ready") + tag))) return true;
    usleep(10000);
  }
  return false;
}

void LetHelperGo(const fsys::path& folder, const char* tag) {
  std::ofstream(folder / (std::string("go") + tag)).flush();
}

// The raw reports that the logs of a folder name in their last line, sorted.
std::vector<std::string> NamedRawReports(const fsys::path& folder) {
  static const std::string kLead =
      "[Debug] The crash report could not be finished; the first report is in ";
  std::vector<std::string> out;
  for (const fsys::path& log : FilesUnder(folder / "logs", ".log")) {
    const std::string text = ReadFile(log);
    const std::size_t at = text.rfind(kLead);
    const std::size_t end = at == std::string::npos ? at : text.find("\r\n", at);
    if (end != std::string::npos)
      out.push_back(text.substr(at + kLead.size(), end - at - kLead.size()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Each way of crashing leaves one report, sorted under the function that crashed, with the
// report's error name, the hook's lines and the source line of the crash; the process ends
// with the crash handler's exit code.
TEST(CrashHandler, CrashesLeaveSortedReports) {
  struct Case {
    const char* mode;
    const char* function;
    const char* error;
    std::vector<std::string> lines;  // more texts the report holds
  } cases[] = {
      {"null",
       "Run",
       "Access violation",
       {"Remarks:       \tWrite to location 0000000000000000", "CGame::Run+0x",
        "--> exception fired here.", "CrashHelper.cpp:"}},
      {"divide",
       "CrashDivide",
       "Integer divide by zero",
       {"CrashTest::CrashDivide() at tests/helpers/CrashHelper.cpp:"}},
      {"abort", "CrashAbort", "Unknown exception", {"CrashTest::CrashAbort() at", "SIGABRT"}},
      {"overflow", "CrashRecurse", "Stack overflow", {"CrashTest::CrashRecurse(int) at"}},
      {"throw",
       "CrashThrow",
       "Unknown exception",
       {"CrashHelper.cpp(", "KOB Exception fired", "uncaught exception of type KOB::Exception",
        "CrashTest::CrashThrow() at"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TempFolder tmp;
    EXPECT_EQ(RunHelper(tmp.path, c.mode), Debug::kCrashExitCode);

    const auto copies = FilesUnder(tmp.path / "crashes", ".crash");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].parent_path().filename(), c.function);
    const std::string report = ReadFile(copies[0]);
    EXPECT_NE(report.find(std::string("Function:      \t") + c.function + "\r\n"),
              std::string::npos);
    EXPECT_NE(report.find(std::string("Error:         \t") + c.error + "\r\n"), std::string::npos);
    EXPECT_NE(report.find("[CrashHelper] Crash hook called"), std::string::npos);
    EXPECT_NE(report.find("*** Debug::Done()"), std::string::npos);
    for (const std::string& line : c.lines) EXPECT_NE(report.find(line), std::string::npos) << line;
    const std::size_t hook = report.find("Crash hook called");
    EXPECT_GT(hook, report.find("Modules:"));  // the hook adds to a finished report

    // The log itself was renamed in the log folder, and a copy sits in the working folder.
    EXPECT_EQ(FilesUnder(tmp.path / "logs", ".log").size(), 0u);
    ASSERT_EQ(FilesUnder(tmp.path / "logs", ".crash").size(), 1u);
    EXPECT_EQ(ReadFile(tmp.path / "autotest.crash"), report);
    // The raw first report is not kept once the full one was saved.
    EXPECT_FALSE(fsys::exists(tmp.path / "logs" / "crash.raw"));
  }
}

// A crash ends the process even when its report cannot be finished. A fault while the allocator's
// lock is held leaves the report waiting for it at its first allocation, on the main thread or on
// another one that blocks SIGALRM: the process ends after a few seconds with the raw report. A
// second fault inside the report ends it at once. The raw report is on standard error and stays
// beside the log; the log keeps what it held, and says where the raw report is. It stays there,
// as it was, through a normal start and end, and a second such crash in the same folder takes the
// next free name instead of writing over it.
TEST(CrashHandler, CrashesEndWhenTheReportCannotBeFinished) {
  struct Case {
    const char* mode;
    int code;
    const char* last;    // the raw report's last line
    const char* logged;  // a line of the log from before the report was cut short
  } cases[] = {
      {"locked-allocator", Debug::kCrashExitCode, "*** The crash report is not done after ",
       "[CrashHelper] Faulting inside an allocation"},
      {"locked-allocator-thread", Debug::kCrashExitCode, "*** The crash report is not done after ",
       "[CrashHelper] Faulting inside an allocation"},
      {"hook-fault", 254, "*** Fault while writing the crash report: SIGSEGV",
       "[CrashHelper] Crash hook called"},
  };
  constexpr int kCount = sizeof cases / sizeof cases[0];
  // Side by side, so that the waits overlap; the limit is generous, not a measure of speed.
  TempFolder tmp[kCount];
  pid_t pids[kCount];
  for (int i = 0; i < kCount; ++i) pids[i] = StartHelper(tmp[i].path, cases[i].mode);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < kCount; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.mode);
    ASSERT_GT(pids[i], 0);
    EXPECT_EQ(WaitForHelper(pids[i], deadline), c.code);
    const std::string err = ReadFile(tmp[i].path / "stderr.txt");
    const std::string raw = ReadFile(tmp[i].path / "logs" / "crash.raw");
    for (const std::string* text : {&err, &raw}) {
      EXPECT_NE(text->find("*** Fatal signal 11 (SIGSEGV), code "), std::string::npos) << *text;
      const std::size_t writing = text->find("*** Writing the crash report\n");
      EXPECT_NE(writing, std::string::npos) << *text;
      EXPECT_NE(text->find(c.last, writing), std::string::npos) << *text;
    }
    EXPECT_TRUE(FilesUnder(tmp[i].path / "crashes", ".crash").empty());
    const auto logs = FilesUnder(tmp[i].path / "logs", ".log");
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = ReadFile(logs[0]);
    const std::size_t logged = log.find(c.logged);
    EXPECT_NE(logged, std::string::npos) << log;
    EXPECT_NE(log.find("[Debug] The crash report could not be finished; the first report is in "
                       "logs/crash.raw\r\n",
                       logged),
              std::string::npos)
        << log;
  }
  if (HasFailure()) return;

  // A normal start and end, a second crash cut short (the quick one) and another normal run in
  // each folder.
  std::string first[kCount];
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(cases[i].mode);
    first[i] = ReadFile(tmp[i].path / "logs" / "crash.raw");
    EXPECT_EQ(RunHelper(tmp[i].path, "clean"), 7);
    EXPECT_EQ(ReadFile(tmp[i].path / "logs" / "crash.raw"), first[i]);
    pids[i] = StartHelper(tmp[i].path, "hook-fault");
  }
  const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(cases[i].mode);
    ASSERT_GT(pids[i], 0);
    EXPECT_EQ(WaitForHelper(pids[i], again), 254);
    EXPECT_EQ(RunHelper(tmp[i].path, "clean"), 7);

    // Each crash's log names its own report, which holds what that crash wrote; the normal runs
    // left no report of their own.
    EXPECT_EQ(NamedRawReports(tmp[i].path),
              (std::vector<std::string>{"logs/crash-1.raw", "logs/crash.raw"}));
    EXPECT_EQ(ReadFile(tmp[i].path / "logs" / "crash.raw"), first[i]);
    const std::string second = ReadFile(tmp[i].path / "logs" / "crash-1.raw");
    EXPECT_NE(second.find("*** Fault while writing the crash report: SIGSEGV"), std::string::npos)
        << second;
    EXPECT_EQ(FilesUnder(tmp[i].path / "logs", ".raw").size(), 2u);
  }
}

// A first report is kept beside the full one when no crash folder could take a copy; later runs
// leave it and take the next free name. An empty file of that name, as a killed run leaves it,
// is used again.
TEST(CrashHandler, KeptFirstReportsOutliveLaterRuns) {
  TempFolder tmp;
  fsys::create_directory(tmp.path / "logs");
  std::ofstream(tmp.path / "crashes") << "not a folder";
  std::ofstream(tmp.path / "logs" / "crash.raw").flush();

  EXPECT_EQ(RunHelper(tmp.path, "null"), Debug::kCrashExitCode);
  ASSERT_EQ(FilesUnder(tmp.path / "logs", ".crash").size(), 1u);
  const std::string raw = ReadFile(tmp.path / "logs" / "crash.raw");
  EXPECT_NE(raw.find("*** Fatal signal 11 (SIGSEGV), code "), std::string::npos) << raw;

  EXPECT_EQ(RunHelper(tmp.path, "hook-fault"), 254);
  EXPECT_EQ(RunHelper(tmp.path, "clean"), 7);
  EXPECT_EQ(ReadFile(tmp.path / "logs" / "crash.raw"), raw);
  EXPECT_EQ(NamedRawReports(tmp.path), std::vector<std::string>{"logs/crash-1.raw"});
  EXPECT_NE(ReadFile(tmp.path / "logs" / "crash-1.raw").find("*** Fault while writing"),
            std::string::npos);
  EXPECT_EQ(FilesUnder(tmp.path / "logs", ".raw").size(), 2u);
}

// Two runs in one folder (two players' copies, each let through by its own single-instance
// lock), one of them cut short while the other lives, in every order of start and end: each run's
// first report file is its own. The second run to start takes the next name, the crash's report
// stays in the file its log names, and the normal run removes only its own file. A run killed
// outright leaves its empty file, which the next run takes up.
TEST(CrashHandler, TwoRunsInOneFolderKeepTheirOwnReports) {
  struct Case {
    bool crashStartsFirst, crashEndsFirst;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  constexpr int kCount = sizeof cases / sizeof cases[0];
  const char* crash = "c";
  const char* clean = "n";
  const auto mode = [&](const char* tag) {
    return tag == crash ? "wait-hook-fault" : "wait-clean";
  };
  const auto trace = [](const Case& c) {
    return std::string(c.crashStartsFirst ? "crash starts first" : "crash starts second") +
           (c.crashEndsFirst ? ", ends first" : ", ends second");
  };
  // Each case in a folder of its own, side by side, so that the starts overlap; a run killed
  // outright in one more folder.
  TempFolder tmp[kCount], killedFolder;
  pid_t crashPid[kCount] = {}, cleanPid[kCount] = {};
  const pid_t killed = StartHelper(killedFolder.path, "wait-clean", "k");
  ASSERT_GT(killed, 0);
  // The second run of a folder starts once the first holds its file.
  for (const bool first : {true, false}) {
    for (int i = 0; i < kCount; ++i) {
      const char* tag = first == cases[i].crashStartsFirst ? crash : clean;
      (tag == crash ? crashPid : cleanPid)[i] = StartHelper(tmp[i].path, mode(tag), tag);
    }
    for (int i = 0; i < kCount; ++i) {
      SCOPED_TRACE(trace(cases[i]));
      const char* tag = first == cases[i].crashStartsFirst ? crash : clean;
      ASSERT_GT((tag == crash ? crashPid : cleanPid)[i], 0);
      ASSERT_TRUE(HelperReady(tmp[i].path, tag));
    }
  }

  // Generous limits, each from the moment the helper is let go.
  const auto limit = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(60); };
  for (int i = 0; i < kCount; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(trace(c));
    for (const char* tag :
         c.crashEndsFirst ? std::vector{crash, clean} : std::vector{clean, crash}) {
      LetHelperGo(tmp[i].path, tag);
      EXPECT_EQ(WaitForHelper((tag == crash ? crashPid : cleanPid)[i], limit()),
                tag == crash ? 254 : 7)
          << tag;
    }
    const std::string name = c.crashStartsFirst ? "logs/crash.raw" : "logs/crash-1.raw";
    EXPECT_EQ(NamedRawReports(tmp[i].path), std::vector<std::string>{name});
    const std::string raw = ReadFile(tmp[i].path / name);
    EXPECT_NE(raw.find("*** Fatal signal 11 (SIGSEGV), code "), std::string::npos) << raw;
    EXPECT_NE(raw.find("*** Fault while writing the crash report: SIGSEGV"), std::string::npos)
        << raw;
    EXPECT_EQ(FilesUnder(tmp[i].path / "logs", ".raw"),
              std::vector<fsys::path>{tmp[i].path / name});
  }

  ASSERT_TRUE(HelperReady(killedFolder.path, "k"));
  kill(killed, SIGKILL);
  EXPECT_EQ(WaitForHelper(killed, limit()), 128 + SIGKILL);
  const fsys::path left = killedFolder.path / "logs" / "crash.raw";
  ASSERT_TRUE(fsys::exists(left));
  EXPECT_EQ(fsys::file_size(left), 0u);
  EXPECT_EQ(RunHelper(killedFolder.path, "hook-fault"), 254);
  EXPECT_EQ(NamedRawReports(killedFolder.path), std::vector<std::string>{"logs/crash.raw"});
  EXPECT_EQ(FilesUnder(killedFolder.path / "logs", ".raw").size(), 1u);
}

// A run's log is its own as well: a run started in the same folder keeps 20 older logs, but passes
// over the log of a run still running, however old, for the next oldest. The running run's crash
// report then goes into it as usual.
TEST(CrashHandler, ALiveRunsLogIsNotPruned) {
  TempFolder tmp;
  const pid_t live = StartHelper(tmp.path, "wait-null", "l");
  ASSERT_GT(live, 0);
  ASSERT_TRUE(HelperReady(tmp.path, "l"));
  const auto before = FilesUnder(tmp.path / "logs", ".log");
  ASSERT_EQ(before.size(), 1u);
  // 21 logs of later runs, so that the live one is the oldest of 22.
  for (int i = 0; i < Debug::kKeptLogs + 1; ++i)
    std::ofstream(tmp.path / "logs" / ("20000101-00.00." + std::to_string(10 + i) + "-0.log")) << i;
  const fsys::path oldestOther = tmp.path / "logs" / "20000101-00.00.10-0.log";
  const fsys::path nextOther = tmp.path / "logs" / "20000101-00.00.11-0.log";
  EXPECT_EQ(RunHelper(tmp.path, "clean"), 7);
  EXPECT_TRUE(fsys::exists(before[0]));
  EXPECT_FALSE(fsys::exists(oldestOther));
  EXPECT_FALSE(fsys::exists(nextOther));
  EXPECT_EQ(FilesUnder(tmp.path / "logs", ".log").size(), std::size_t(Debug::kKeptLogs + 1));

  LetHelperGo(tmp.path, "l");
  EXPECT_EQ(WaitForHelper(live, std::chrono::steady_clock::now() + std::chrono::seconds(60)),
            Debug::kCrashExitCode);
  const auto copies = FilesUnder(tmp.path / "crashes", ".crash");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(ReadFile(copies[0]).find("Function:      \tRun\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(copies[0]).find("*** executable info"), std::string::npos);
}

TEST(CrashHandler, CleanRunReturnsTheResultAndLeavesNothing) {
  TempFolder tmp;
  EXPECT_EQ(RunHelper(tmp.path, "clean"), 7);
  EXPECT_FALSE(fsys::exists(tmp.path / "crashes"));
  EXPECT_FALSE(fsys::exists(tmp.path / "logs" / "crash.raw"));
  EXPECT_FALSE(fsys::exists(tmp.path / "autotest.crash"));
  EXPECT_EQ(FilesUnder(tmp.path / "logs", ".log").size(), 1u);
}

TEST(CrashHandler, HeadlessAssertionLogsAndGoesOn) {
  TempFolder tmp;
  EXPECT_EQ(RunHelper(tmp.path, "assert"), 0);
  const auto logs = FilesUnder(tmp.path / "logs", ".log");
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = ReadFile(logs[0]);
  // The line begins with the file and line, as every line whose format starts with them.
  const std::size_t assert = log.find("): [Assert Error] : ASSERT(g_Mode[0] == 'x') failed (time ");
  ASSERT_NE(assert, std::string::npos);
  EXPECT_NE(log.rfind("CrashHelper.cpp(", assert), std::string::npos);
  EXPECT_NE(log.find("  Context \r\n", assert), std::string::npos);
  EXPECT_NE(log.find("After the assertion", assert), std::string::npos);
}

TEST(CrashReport, ExceptionNames) {
  using platform::FaultCode;
  const std::pair<FaultCode, const char*> cases[] = {
      {FaultCode::AccessViolation, "Access violation"},
      {FaultCode::DatatypeMisalignment, "Datatype misalignment"},
      {FaultCode::InPageError, "In page error"},
      {FaultCode::PrivilegedInstruction, "Privilege instruction"},
      {FaultCode::IntegerDivideByZero, "Integer divide by zero"},
      {FaultCode::FloatInvalidOperation, "Float invalid operation"},
      {FaultCode::StackOverflow, "Stack overflow"},
      {FaultCode::Unknown, "Unknown exception"},
  };
  for (const auto& [code, name] : cases) EXPECT_STREQ(Debug::GetExceptionName(u32(code)), name);
  EXPECT_STREQ(Debug::GetExceptionName(9999), "Unknown exception");
}

// The crash copies: the log is renamed to "<user>-<name>.crash" in its folder, copied into the
// crash folder, and a second crash of the same name gets "-1" in both places.
TEST(CrashReport, SaveCrashFilesRenamesAndCopies) {
  TempFolder tmp;
  const std::string logs = (tmp.path / "logs").string() + "/";
  const std::string crashes = (tmp.path / "crashes").string() + "/";
  Debug::SetOutputDebugString(false);
  Debug::Init(logs.c_str(), crashes.c_str(), (logs + "default.dmp").c_str());
  Debug::Done();
  for (const auto& old : FilesUnder(tmp.path / "logs", ".log")) fsys::remove(old);

  const std::string user = GetUserName();
  for (int run = 0; run < 2; ++run) {
    std::ofstream(logs + "run.log") << "log of run " << run;
    std::ofstream(logs + "default.dmp") << "dump";
    Debug::SetLogFileName((logs + "run.log").c_str());
    Debug::SaveCrashFiles();
    const std::string suffix = run ? "-1" : "";
    const std::string renamed = logs + user + "-run" + suffix + ".crash";
    const std::string copy = crashes + user + "-run" + suffix + ".crash";
    EXPECT_FALSE(fsys::exists(logs + "run.log"));
    EXPECT_EQ(ReadFile(renamed), "log of run " + std::to_string(run));
    EXPECT_EQ(Debug::GetLogFileName(), renamed);
    EXPECT_EQ(Debug::GetCrashCopyPath(), copy);
    EXPECT_EQ(ReadFile(copy), "log of run " + std::to_string(run));
    EXPECT_EQ(ReadFile(crashes + user + "-run" + suffix + ".dmp"), "dump");
  }
  EXPECT_TRUE(Debug::CopyCrashLog((tmp.path / "copy.crash").c_str()));
  EXPECT_EQ(ReadFile(tmp.path / "copy.crash"), "log of run 1");
  Debug::SetOutputDebugString(true);
}

TEST(PlatformCrash, ReadMemoryRefusesUnmappedAddresses) {
  const char text[] = "readable";
  char out[sizeof text] = {};
  EXPECT_TRUE(platform::ReadMemory(reinterpret_cast<std::uintptr_t>(text), out, sizeof text));
  EXPECT_STREQ(out, text);
  EXPECT_FALSE(platform::ReadMemory(0, out, 1));
  EXPECT_FALSE(platform::ReadMemory(16, out, 8));
}

TEST(PlatformCrash, RegionsAndModules) {
  int local = 0;
  platform::MemoryRegion region;
  ASSERT_TRUE(platform::FindRegion(reinterpret_cast<std::uintptr_t>(&local), region));
  EXPECT_TRUE(region.readable);
  EXPECT_FALSE(platform::FindRegion(0, region));

  // The executable's code lies inside its image and the module list names it at its base.
  const auto code = reinterpret_cast<std::uintptr_t>(&Debug::GetExceptionName);
  EXPECT_GE(code, platform::ExecutableBase());
  EXPECT_LT(code, platform::ExecutableEnd());
  struct Found {
    std::uintptr_t base = 0;
    std::uint64_t size = 0;
  } found;
  const std::string exe = fsys::canonical("/proc/self/exe").string();
  static std::string s_Exe;
  s_Exe = exe;
  platform::ForEachModule(
      [](const char* path, std::uintptr_t base, std::uint64_t size, void* d) {
        if (s_Exe == path) *static_cast<Found*>(d) = {base, size};
      },
      &found);
  EXPECT_EQ(found.base, platform::ExecutableBase());
  EXPECT_EQ(found.size, fsys::file_size(exe));
}

namespace {
__attribute__((noinline)) int ResolvedFunction(int x) { return x * 3 + 1; }
}  // namespace

TEST(PlatformCrash, ResolveSourceNamesFunctionFileAndLine) {
  struct Hit {
    std::string function, file;
    int line = 0;
  } hit;
  platform::ResolveSource(
      reinterpret_cast<std::uintptr_t>(&ResolvedFunction), true,
      [](const char* function, const char* file, int line, void* d) {
        auto& h = *static_cast<Hit*>(d);
        if (!h.function.empty()) return;
        h = {function ? function : "", file ? file : "", line};
      },
      &hit);
  EXPECT_NE(hit.function.find("ResolvedFunction"), std::string::npos) << hit.function;
  EXPECT_NE(hit.file.find("test_crCrash.cpp"), std::string::npos) << hit.file;
  EXPECT_GT(hit.line, 0);
}
