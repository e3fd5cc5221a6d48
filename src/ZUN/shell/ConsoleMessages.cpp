#include "ZUN/shell/ConsoleMessages.h"

#include "KOB/crDebug.h"
#include "ZUN/shell/GameConsole.h"

namespace ZUN {

namespace {
KOB::Debug::Category g_CatConsole("Console", true, 0);
}

void PrintMessage(const std::string& text) {
  GameConsole::Print(text.c_str());
  KOB_LOG(g_CatConsole, "%s", text.c_str());
}

void PrintError(const std::string& text) {
  GameConsole::Print(text.c_str());
  KOB_ERROR(g_CatConsole, "%s", text.c_str());
}

void ReportScriptError(const std::string& message) { PrintError(message); }
void EchoLogMessage(const std::string& text) { GameConsole::Print(text.c_str()); }
void EchoLogError(const std::string& text) { GameConsole::Print(text.c_str()); }
void FlushPendingMessages() {}

}  // namespace ZUN
