/*
 * Routes console lines from scripts and from the log to one output function, holding them in a
 * queue until that function is set or the console is closed. The main thread alone uses the queue;
 * lines logged on other threads are stored under a lock and moved over at the next flush. Printing
 * can itself write to the log, whose echo would come back here, so a counter marks the lines that
 * the printers produce.
 */
#include "ZUN/shell/ConsoleMessages.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "KOB/crDebug.h"
#include "TAZSC/scTrace.h"
#include "ZUN/shell/ConsoleCommand.h"
#include "ZUN/shell/GameConsole.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatConsole("Console", true, 0);

enum Kind { kMessage, kError, kEcho, kEchoError };
struct Pending {
  Kind kind;
  std::string text;
};

// The queue and the console belong to the main thread.
std::deque<Pending> g_Pending;
// Log lines echoed on other threads wait here until the main thread takes them into the queue.
std::atomic<std::thread::id> g_MainThread{};
std::mutex g_WorkerLock;
std::vector<Pending> g_WorkerLines;
ConsoleLineFn g_Output = nullptr;
bool g_RendererReady = false;
bool g_Closed = false;
// Lines the printers log themselves are not echoed back into the console.
int g_Printing = 0;

// Closing counts as ready although there is no output function: the printers then reach the log
// alone.
bool ConsoleReady() { return g_Output || g_Closed; }

// A counter rather than a flag, because a printer may cause another print; the echo hooks stay
// muted until the outermost one returns.
void Print(Kind kind, const std::string& text) {
  ++g_Printing;
  switch (kind) {
    case kMessage:
      GameRun::ConsolePrint(text);
      break;
    case kError:
      GameRun::ConsolePrintError(text);
      break;
    case kEcho:
      GameRun::ConsoleEcho(text);
      break;
    case kEchoError:
      GameRun::ConsoleEchoError(text);
      break;
  }
  --g_Printing;
}

void Output(const std::string& text) {
  if (g_Output) g_Output(text.c_str());
}

// A log line without its line end.
std::string Trimmed(const char* line) {
  std::string text = line ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool OnMainThread() { return std::this_thread::get_id() == g_MainThread.load(); }

// Called with the log's lock held: a worker only stores the line.
void FromWorker(Kind kind, const char* line) {
  std::lock_guard<std::mutex> guard(g_WorkerLock);
  g_WorkerLines.push_back({kind, Trimmed(line)});
}

void TakeWorkerLines() {
  std::vector<Pending> lines;
  {
    std::lock_guard<std::mutex> guard(g_WorkerLock);
    // Swapping keeps the lock short, so a logging worker hardly waits. The lines land behind those
    // already queued.
    lines.swap(g_WorkerLines);
  }
  for (Pending& line : lines) g_Pending.push_back(std::move(line));
}

void EchoMessageHook(const char* line) {
  // The thread is tested first because g_Printing is a plain int that belongs to the main thread.
  if (!OnMainThread())
    FromWorker(kEcho, line);
  else if (!g_Printing)
    EchoLogMessage(Trimmed(line));
}
void EchoErrorHook(const char* line) {
  if (!OnMainThread())
    FromWorker(kEchoError, line);
  else if (!g_Printing)
    EchoLogError(Trimmed(line));
}

}  // namespace

namespace GameRun {

void ConsolePrint(const std::string& text) {
  Output(text);
  KOB_LOG(g_CatConsole, "%s", text.c_str());
}

void ConsolePrintError(const std::string& text) {
  Output(text);
  KOB_ERROR(g_CatConsole, "%s", text.c_str());
}

void ConsoleEcho(const std::string& text) { Output(text); }
void ConsoleEchoError(const std::string& text) { Output(text); }

}  // namespace GameRun

void SetConsoleOutput(ConsoleLineFn out) { g_Output = out; }
void SetRendererReady(bool ready) { g_RendererReady = ready; }

// Worker lines are moved even when nothing can be printed yet, so they take their place before
// lines queued later.
void FlushPendingMessages() {
  TakeWorkerLines();
  if (!ConsoleReady()) return;
  // Taken off the queue before printing: a printer may queue or flush again.
  while (!g_Pending.empty()) {
    Pending line = std::move(g_Pending.front());
    g_Pending.pop_front();
    Print(line.kind, line.text);
  }
}

std::size_t GetPendingMessageCount() {
  TakeWorkerLines();
  return g_Pending.size();
}

void PrintMessage(const std::string& text) {
  FlushPendingMessages();
  if (ConsoleReady())
    Print(kMessage, text);
  else
    g_Pending.push_back({kMessage, text});
}

void PrintError(const std::string& text) {
  FlushPendingMessages();
  if (ConsoleReady())
    Print(kError, text);
  else
    g_Pending.push_back({kError, text});
}

void ReportScriptError(const std::string& message) {
  FlushPendingMessages();
  if (!ConsoleReady()) {
    g_Pending.push_back({kError, message});
    return;
  }
  // The location is read now, while the failing script is still the current one.
  Print(kError,
        UnwrapConsoleCommand(TAZSC::GetCurrentScriptLocation()) + " " + message);
}

void EchoLogMessage(const std::string& text) {
  FlushPendingMessages();
  // Once closed, the renderer is no longer waited for, or late lines would stay queued.
  if (ConsoleReady() && (g_RendererReady || g_Closed))
    Print(kEcho, text);
  else
    g_Pending.push_back({kEcho, text});
}

void EchoLogError(const std::string& text) {
  if (ConsoleReady() && (g_RendererReady || g_Closed))
    Print(kEchoError, text);
  else
    g_Pending.push_back({kEchoError, text});
}

void EchoLogToConsole(bool on) {
  if (on) {
    // Set before the hooks are installed, since they compare against it; a default id matches no
    // running thread, and every line would be stored as a worker's.
    g_MainThread = std::this_thread::get_id();
    KOB::Debug::SetEchoFunctions(EchoMessageHook, EchoErrorHook);
  } else {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  }
}

void ClosePendingMessages() {
  // Cleared before the flush, so the waiting messages and errors reach the log only, and echoes,
  // which it has already, go nowhere.
  g_Output = nullptr;
  g_Closed = true;
  FlushPendingMessages();
}

}  // namespace ZUN
