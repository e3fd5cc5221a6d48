#include "ZUN/shell/GameConsole.h"

#include <cstring>
#include <memory>
#include <string>

#include "DOKA/kqHelpDlg.h"
#include "DOKA/uiConsole.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "TAZ/geScriptable.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "ZUN/shell/ConsoleCommand.h"
#include "ZUN/shell/ConsoleMessages.h"
#include "ZUN/shell/Game.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/InGameUI.h"
#include "platform/plAssertBox.h"
#include "platform/plUrl.h"

namespace ZUN::GameConsole {

namespace {

KOB::Debug::Category g_CatConsoleUI("GameConsole", true, 0);

constexpr int kVkConsole = 0xC0;  // the key left of 1
constexpr int kVkEscape = 0x1B;
constexpr char kHistoryFile[] = "AppData/ConsoleHistory.txt";
constexpr KOB::u32 kPromptSleep = 100;

// The log shown beyond what developer mode keeps up: the console key showed it, and a line run
// from the console left it up to show its output.
bool LogLeftShown() {
  DOKA::CUIConsoleLog* log = DOKA::GetConsoleLog();
  return log && log->HasStyle(DOKA::kStyleVisible) && !IsDeveloperMode();
}

// Whether the console's input line has the keyboard focus.
bool InputFocused() {
  DOKA::CUIConsole* console = DOKA::GetConsole();
  DOKA::CDesktop* desktop = console ? console->GetDesktop() : nullptr;
  DOKA::CWindow* input = console ? console->GetInput() : nullptr;
  return input && desktop && desktop->GetFocus() == input;
}

// The key bindings open the console; while it is shown (its input line has the focus, so the
// bindings never see the key) its key hides it again, and the character of that key is not typed.
// While a line run from it left the log shown, the key opens the console here, as the bindings
// would: over a screen that uses every key they never see it, and the log could not be closed.
// Escape in the input line closes the console: the log goes with it.
class CloseKeyListener final : public KOB::Terminal::Target {
 public:
  int OnKey(const KOB::Terminal::KeyEvent& e) override {
    if (e.kind == KOB::Terminal::KEY_CHAR && m_SwallowChar) {
      m_SwallowChar = false;
      return 0;
    }
    m_SwallowChar = false;
    if (e.kind == KOB::Terminal::KEY_DOWN && e.vk == kVkEscape && IsShown() && InputFocused()) {
      if (!IsDeveloperMode()) DOKA::ShowConsoleLog(false);
      return 1;  // the input line empties and hides itself
    }
    if (e.kind != KOB::Terminal::KEY_DOWN || e.vk != kVkConsole) return 1;
    if (IsShown())
      Show(false);
    else if (LogLeftShown())
      Show(true);
    else
      return 1;
    m_SwallowChar = true;
    return 0;
  }

 private:
  bool m_SwallowChar = false;
};

std::unique_ptr<CloseKeyListener> g_CloseKey;

// A typed line goes to the game object, which runs it; without one it runs here.
void OnCommand(const char* line) {
  if (TheGame)
    TheGame->OnConsoleCommand(line);
  else
    Execute(line);
}

// Web links of the help open only after the player agreed in a box that shows the address.
bool ConfirmURL(const char* url) {
  const std::string text = std::string("Open this address in your web browser?\n\n") + url;
  const platform::AssertButton buttons[] = {{"Open", 1}, {"Cancel", 0}};
  return platform::ShowAssertBox("Help", text.c_str(), buttons, 2) == 1;
}

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::Args::StrArg;

KOB::s32 NativePrint(CInterpreter& in) {
  StrArg s(in);
  PrintMessage(s.Text());
  return kNativeDone;
}
KOB::s32 NativeError(CInterpreter& in) {
  StrArg s(in);
  PrintError(s.Text());
  return kNativeDone;
}
KOB::s32 NativeShowConsole(CInterpreter&) {
  Show(true);
  return kNativeDone;
}
KOB::s32 NativeCls(CInterpreter&) {
  DOKA::ClearConsoleLog();
  return kNativeDone;
}
KOB::s32 NativeShowHelp(CInterpreter& in) {
  StrArg url(in);
  if (DOKA::CWindow* desktop = GetDesktop()) {
    if (DOKA::Result r = DOKA::ShowHelp(desktop, url.Text(), nullptr))
      KOB_ERROR(g_CatConsoleUI, "The help cannot be shown: %s", r);
  }
  return kNativeDone;
}

}  // namespace

void Listen() {
  if (g_CloseKey) return;
  g_CloseKey = std::make_unique<CloseKeyListener>();
  KOB::Terminal::AddTarget(g_CloseKey.get());
}

bool Start() {
  DOKA::CWindow* desktop = GetDesktop();
  if (!desktop) return false;
  if (DOKA::Result r = DOKA::CreateConsole(OnCommand, kHistoryFile, desktop)) {
    KOB_ERROR(g_CatConsoleUI, "The console cannot be built: %s", r);
    return false;
  }
  DOKA::ShowConsoleLog(false);
  DOKA::OnScreenShown = HideUnderScreen;
  DOKA::HelpConfirmURL = ConfirmURL;
  DOKA::HelpOpenURL = Platform::OpenURL;
  return true;
}

void Stop() {
  DOKA::CloseHelp();
  DOKA::HelpConfirmURL = nullptr;
  DOKA::HelpOpenURL = nullptr;
  DOKA::OnScreenShown = nullptr;
  DOKA::DestroyConsole();
  g_CloseKey.reset();  // leaves the listener list
}

void Show(bool on) {
  if (!DOKA::GetConsole()) return;
  DOKA::ShowConsoleLog(on);
  DOKA::ShowConsole(on);
}

void HideUnderScreen() {
  DOKA::ShowConsole(false);
  if (!IsDeveloperMode()) DOKA::ShowConsoleLog(false);
}

bool IsShown() {
  DOKA::CUIConsole* console = DOKA::GetConsole();
  return console && (console->GetStyle() & DOKA::kStyleVisible);
}

void Print(const char* line) {
  if (DOKA::GetConsoleLog()) DOKA::ConsoleLogPrint(line, true);
}

bool Execute(const char* line) {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  TAZ::Realm* realm = session ? session->GetRealm() : nullptr;
  TAZ::CScriptable* scriptable = realm ? realm->GetScriptable() : nullptr;
  bool started = false;
  if (scriptable) {
    const KOB::Atom prompt("prompt");
    scriptable->KillThread(prompt);
    const std::string source = ConsoleThreadSource(line);
    started = scriptable->StartThread(true, prompt, source.c_str(), 0, kPromptSleep,
                                      TAZSC::ArgPacker().Object(realm->GetHandle()));
  }
  if (!started) {
    const std::string text = std::string("Could not compile '") + line + "'";
    KOB_LOG(g_CatConsoleUI, "%s", text.c_str());
    Print(text.c_str());
  }
  return started;
}

void RegisterNatives() {
  const auto reg = [](TAZSC::NativeHandler h, const char* prototype) {
    if (const char* err = TAZSC::RegisterNative(h, prototype))
      KOB_ERROR(g_CatConsoleUI, "Cannot register %s: %s", prototype, err);
  };
  reg(NativePrint, "void print(string s)");
  reg(NativeError, "void error(string s)");
  reg(NativeShowConsole, "void ShowConsole()");
  reg(NativeCls, "void cls()");
  reg(NativeShowHelp, "void ShowHelp(string url)");
}

}  // namespace ZUN::GameConsole
