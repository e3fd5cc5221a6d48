// The printers of console lines: script "print" and "error", run-time errors of script functions
// and log lines echoed to the console. Lines that come before the console can take them wait in a
// queue, oldest first, and are printed in their order as soon as it can; echoed log lines also
// wait for the renderer's device.
#pragma once
#include <cstddef>
#include <string>

namespace ZUN {

namespace GameRun {
// A console line, and a line of the "Console" log category (an error line for ConsolePrintError)
// when the category is on.
void ConsolePrint(const std::string& text);
void ConsolePrintError(const std::string& text);
// A console line only: the log has the line already.
void ConsoleEcho(const std::string& text);
void ConsoleEchoError(const std::string& text);
}  // namespace GameRun

// Where console lines go while the game's console can take them; null while it cannot.
using ConsoleLineFn = void (*)(const char* line);
void SetConsoleOutput(ConsoleLineFn out);
// Whether the renderer's device exists.
void SetRendererReady(bool ready);

void PrintMessage(const std::string& text);
void PrintError(const std::string& text);
// An error of the running script: printed after its location (a console line as typed) once the
// console can take it; queued without the location before.
void ReportScriptError(const std::string& message);
// Lines of log categories that carry the echo flag.
void EchoLogMessage(const std::string& text);
void EchoLogError(const std::string& text);
// Prints the queue while the console can take lines; otherwise does nothing.
void FlushPendingMessages();
std::size_t GetPendingMessageCount();
// Connects (or disconnects) the log's echo to EchoLogMessage and EchoLogError, on the thread
// that owns the console. Lines that other threads log wait until that thread's next console
// line or flush, and are queued then in the order they came.
void EchoLogToConsole(bool on);
// At shutdown: the lines still waiting go to the log, and so do later ones.
void ClosePendingMessages();

}  // namespace ZUN
