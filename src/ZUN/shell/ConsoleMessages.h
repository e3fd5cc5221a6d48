// The printers of console lines: script "print" and "error", run-time errors of script functions
// and log lines echoed to the console.
#pragma once
#include <string>

namespace ZUN {

void PrintMessage(const std::string& text);
void PrintError(const std::string& text);
void ReportScriptError(const std::string& message);
void EchoLogMessage(const std::string& text);
void EchoLogError(const std::string& text);
void FlushPendingMessages();

}  // namespace ZUN
