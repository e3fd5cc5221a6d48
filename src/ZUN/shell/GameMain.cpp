// The game's main function: start-up, the run, and shutdown.
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <vector>

#include "DOKA/uiXJTerminal.h"
#include "KOB/crCrash.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crIni.h"
#include "KOB/crStatsSender.h"
#include "KOB/crString.h"
#include "KOB/crMain.h"
#include "KOB/crProgressiveLoad.h"
#include "KOB/crSystem.h"
#include "KOB/crTerminal.h"
#include "KOB/crUtil.h"
#include "KOB/loc.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "KOB/sndSystem.h"
#include "TAZ/geAutotest.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geEntity.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geMenuExec.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geQuery.h"
#include "TAZ/geRealm.h"
#include "TAZ/geRandom.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geScriptParser.h"
#include "TAZ/geTerrainTextures.h"
#include "TAZ/geTerrain_sc.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/scEnv.h"
#include "TAZ/pfMove.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scTrace.h"
#include "XJ/xjCamera.h"
#include "XJ/xjDrawText.h"
#include "XJ/reRenderDevice.h"
#include "XJ/reSkinMesh.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEnginePrecache.h"
#include "XJ/xjMinimap.h"
#include "XJ/xjColorPicker.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjSpriteBatch.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/shell/Splash.h"
#include "ZUN/shell/GameNatives.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameSound.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/ConsoleMessages.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameFileSystems.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/Game.h"
#include "ZUN/screens/LoadingDlg.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/Settings.h"
#include "ZUN/shell/UserProfiles.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/rules/subaiNeeds.h"
#include "ZUN/rules/subaiPrestige.h"
#include "ZUN/rules/RoadTools.h"
#include "ZUN/shell/Main.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/SaveGame.h"
#include "platform/plCrash.h"
#include "platform/plEventInject.h"
#include "platform/plSystem.h"
#include "platform/plTime.h"
#include "platform/plWindow.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatGame("Game", true, 0);

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return !*a && !*b;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

const char kUsage[] =
    "usage: zun [-autotest] [-world NAME | -test] [-packs:FOLDER ...]\n"
    "  -world NAME      start the world of the folder Missions/NAME/ (any letter case)\n"
    "  -test            start the world __ExportedForTest\n"
    "  -autotest        as the first word: compile every script below Missions/ and\n"
    "                   Data/Scripts/ at start-up, keep the log as autotest.log, exit 1 when\n"
    "                   one has no code\n"
    "  -packs:FOLDER    a further folder of pack archives (*.dqk), over those of Packs/,\n"
    "                   Local/ and Patches/\n"
    "  --help, -h       this text\n"
    "zun reads its data and config.ini from the working folder (the program folder) and writes\n"
    "its log into logs/ there. A world or save that cannot be loaded ends the run with exit 1.\n"
    "A second start while zun runs raises the running copy's window and exits 0; asked for\n"
    "-autotest, ZUN_SAVE or ZUN_LOAD it does none of them and exits 1.\n"
    "Environment:\n"
    "  ZUN_HEADLESS_MS=MS        end the run after MS ms (a run without a display ends by\n"
    "                            itself, after 2000 ms unless set)\n"
    "  ZUN_GAME_MS=MS            end the run once game time reaches MS\n"
    "  ZUN_RELOAD_MS=MS          once game time reaches MS, save the game and load it back\n"
    "                            through the main loop (the developer reload cycle)\n"
    "  ZUN_TIME_STEP=MS          advance game time by MS every update\n"
    "  ZUN_SEED=N                seed of the game's random generator\n"
    "  ZUN_SAVE=FILE             save the game into FILE when the run ends (a failed save\n"
    "                            ends the run with exit 1)\n"
    "  ZUN_LOAD=FILE             continue the save FILE instead of starting a world; FILE\n"
    "                            is in the program folder, or a path the game logs for a\n"
    "                            save (AppData/CurrentUser/save0000.sav)\n"
    "  ZUN_SCREENSHOT=NAME       write a screenshot NAME (.png, .tga, .bmp or .jpg) into\n"
    "                            Screenshots/\n"
    "  ZUN_SCREENSHOT_FRAME=N    the frame ZUN_SCREENSHOT takes\n"
    "  ZUN_INPUT='F KIND ARGS;...' input replayed before frame F: move, ldown, lup, rdown,\n"
    "                            rup with X Y; focus, blur; keydown or keyup with a key name\n"
    "                            (\"A\", \"Return\", \"Left Ctrl\", \"F1\"); text with UTF-8 text\n";

// Whether the path names a folder of the working folder, letter case ignored as the game's own
// file system ignores it.
bool IsProgramSubfolder(const char* path) {
  try {
    KOB::RCPtr<KOB::IFileSystem> native;
    KOB::CreateNativeFS(native);
    return native->Exists(path) && (native->GetAttributes(path) & KOB::FS::ATTR_FOLDER);
  } catch (const KOB::Exception&) {
    return false;
  }
}

// The text with its control characters escaped (a tab as \t, the others as \x1B): a name from
// outside may hold them, and a line on standard error stays one line.
std::string OneLine(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 32 && c != 127) {
      shown += c;
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", unsigned(static_cast<unsigned char>(c)));
      shown += code;
    }
  }
  return shown;
}

}  // namespace

int CheckCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (EqualsNoCase(argv[i], "--help") || EqualsNoCase(argv[i], "-help") ||
        EqualsNoCase(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      errno = 0;
      if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
      std::fprintf(stderr, "zun: standard output: cannot be written (%s)\n", std::strerror(errno ? errno : EIO));
      return 1;
    }
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (EqualsNoCase(word, "-autotest")) {
      if (i != 1) {
        std::fprintf(stderr, "zun: -autotest counts only as the first word (zun --help)\n");
        return 2;
      }
    } else if (EqualsNoCase(word, "-world")) {
      if (i + 1 >= argc || !argv[i + 1][0] || argv[i + 1][0] == '-') {
        std::fprintf(stderr, "zun: -world needs a world name, a folder of Missions/ (zun --help)\n");
        return 2;
      }
      ++i;
    } else if (StartsWithNoCase(word, "-packs:")) {
      // An empty name would name the program folder itself.
      if (!word[7]) {
        std::fprintf(stderr, "zun: -packs: needs a folder name, as in -packs:Mods (zun --help)\n");
        return 2;
      }
      if (!IsProgramSubfolder(word + 7)) {
        std::fprintf(stderr, "zun: -packs: the folder '%s' does not exist (zun --help)\n",
                     OneLine(word + 7).c_str());
        return 2;
      }
    } else if (!EqualsNoCase(word, "-test")) {
      std::fprintf(stderr, "zun: unknown %s '%s' (zun --help lists the options)\n",
                   word[0] == '-' ? "option" : "word", OneLine(word).c_str());
      return 2;
    }
  }
  return -1;
}

std::string SecondCopyRefusal() {
  std::vector<std::string> asked;
  if (KOB::GetArg(0) && EqualsNoCase(KOB::GetArg(0), "-autotest")) asked.emplace_back("-autotest");
  for (const char* name : {"ZUN_LOAD", "ZUN_SAVE"})
    if (!Platform::GetEnv(name).empty()) asked.emplace_back(name);
  if (asked.empty()) return {};
  std::string work;
  KOB::JoinItems(work, ", ", asked);
  return "zun: another copy of the game is running; not done: " + work;
}

void ReportFatal(const char* caption, const char* text) {
  KOB::MessageBoxF(caption, "%s", text);
  KOB::Debug::SetOutputDebugString(false);
}

void ReportFatalLine(const std::string& line) {
  const std::string shown = OneLine(line);
  std::fprintf(stderr, "%s\n", shown.c_str());
  std::fflush(stderr);
  KOB::Debug::SetOutputDebugString(false);
}

namespace {

// Start-up got as far as the user folders.
bool g_UserFoldersMounted = false;
// The run could not start or could not go on.
bool g_RunFailed = false;
// The world or save the run was to start could not be loaded.
bool g_WorldFailed = false;

}  // namespace

bool GameMainInit() {
  KOB::SetRegistryAppKey(ZUN_PRODUCT_KEY);
  // Diagnostics first: the log and crash folders lie under the program folder (the working folder).
  KOB::Debug::Init("./logs/", "./crashes/", "./logs/default.dmp");
  KOB_LOG(g_CatGame, "Start: %s%s, %d argument(s)", KOB::GetExecDirectory(),
          KOB::GetExecFilename(), KOB::GetArgCount());
  EchoLogToConsole(true);
  std::vector<std::string> words;
  for (int i = 0; i < KOB::GetArgCount(); ++i) words.push_back(KOB::GetArg(i));
  AddExtraPackFolders(words);
  try {
    MountFileSystems();
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatGame, "The program folder cannot be mounted (%s line %d)", e.GetFile(),
              e.GetLine());
    ReportFatalLine("zun: the program folder cannot be mounted");
    return false;
  }
  // The window's size is checked once the settings know the screen (Game::Init).
  SetWindowFloor(0, 0);
  LoadConfig();
  // Nothing later runs without a configuration: the box has said why.
  if (!Config) return false;
  ReadDeveloperMode();
  MountUserFolders();
  g_UserFoldersMounted = true;
  LoadConfig();
  LoadGameVersion();
  WriteInstallationRecord(GameVersion.Get(), "config.ini");
  KOB::Debug::Configure(Config);
  // Pictures the run writes land in the program folder's "Screenshots".
  XJ::SetScreenshotFolder("write/Screenshots/");
  return true;
}

std::string CriticalErrorCode(const char* file, int line) {
  std::string name = file ? file : "";
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // From the last folder separator on, written as a back-slash, so a file has one code wherever
  // it was built.
  const std::size_t at = name.find_last_of("\\/");
  if (at != std::string::npos) {
    name.erase(0, at);
    name[0] = '\\';
  }
  char code[32];
  std::snprintf(code, sizeof code, "[[88][%08X:%04X][]]", unsigned(KOB::SuperFastHash(name)),
                unsigned(line));
  return code;
}

std::string CriticalErrorText(const KOB::ExCritical& e) {
  std::string text;
  if (KOB::IsBracketedText(e.GetMessage())) {
    KOB::TranslateString(text, e.GetMessage());
  } else {
    KOB::FormatTranslated(
        text, "[[89][Unspecified error occurred (code %s1). Game will now close.][]]",
        CriticalErrorCode(e.GetFile(), e.GetLine()));
  }
  return text;
}

void GameMainRun() {
  TheGame = new Game;
  try {
    // Without a renderer nothing later can run: the reason is in the log and on standard error.
    if (!TheGame->Init()) {
      g_RunFailed = true;
    } else {
      if (!IsDeveloperMode()) ShowSplash(kSplashFile, kSplashStart);
      DOKA::CLoadingDlg::Open();
      if (TheGame->PrecacheMainMenu()) {
        TheGame->InitSound();
        if (!TheGame->Run()) g_WorldFailed = true;
        DOKA::CLoadingDlg::Close();
        if (!IsDeveloperMode()) ShowSplash(kSplashFile, kSplashExit);
      } else {
        DOKA::CLoadingDlg::Close();
        if (!IsDeveloperMode()) ShowSplash(kSplashFile, kSplashExitWhileLoading);
      }
    }
    TheGame->Done();
    delete TheGame;
    TheGame = nullptr;
  } catch (const KOB::ExCritical& e) {
    std::string caption;
    KOB::TranslateString(caption, "[[90][Critical Error][]]");
    const std::string text = CriticalErrorText(e);
    KOB_ERROR(g_CatGame, "%s: %s", caption.c_str(), text.c_str());
    ReportFatal(caption.c_str(), text.c_str());
    g_RunFailed = true;
  }
}

// Adds the game's state to a crash report: the handle pool's use, the script environment and the
// last script lines run. Must not throw.
void CrashHook() {
  if (TAZ::g_HandleManager) TAZ::g_HandleManager->LogUsage();
  TAZSC::DumpScriptEnvironment();
  TAZSC::ScTrace::Dump(30);
}

void GameMainDone() {
  KOB_LOG(g_CatGame, "Shutdown");
  // A critical error left the game object standing: it is taken down all the same, so that the
  // services it started do not outlive the file systems.
  if (TheGame) {
    TheGame->Done();
    delete TheGame;
    TheGame = nullptr;
  }
  ClosePendingMessages();
  EchoLogToConsole(false);
  if (g_UserFoldersMounted) UnmountUserFolders();
  g_UserFoldersMounted = false;
  PackMemoryBlocks.clear();
  KOB::FS::ClearRoot();
  if (TAZ::IsAutoTest()) KOB::Debug::CopyLogFile("autotest.log");
  KOB::Debug::Done();
}

int GameMain() {
  if (!GameMainInit()) {
    GameMainDone();
    return 1;
  }
  if (platform::IsDebuggerAttached())
    GameMainRun();
  else
    KOB::Debug::RunProtected(
        [] {
          GameMainRun();
          return 0;
        },
        CrashHook);
  GameMainDone();
  // A run fails when it could not start, when its world or save could not be loaded, and an
  // autotest run when a script did not compile.
  if (g_WorldFailed || g_RunFailed) return 1;
  return TAZ::IsAutoTest() && TAZ::GetAutoTestFailures() > 0 ? 1 : 0;
}

}  // namespace ZUN
