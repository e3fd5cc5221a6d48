// The game's main function: start-up, the run, and shutdown.
#include <cctype>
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
#include "platform/plCrash.h"
#include "platform/plEventInject.h"
#include "platform/plSystem.h"
#include "platform/plTime.h"
#include "platform/plWindow.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatGame("Game", true, 0);

// What scripts write goes to the log a line at a time.
std::string g_ConsoleLine;
void WriteConsole(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') {
      g_ConsoleLine += text[i];
      continue;
    }
    PrintMessage(g_ConsoleLine);
    g_ConsoleLine.clear();
  }
}

void PrintConsoleLine(const char* line) { PrintMessage(line); }

// Without a window a person can close, a run ends by itself after this many milliseconds; with
// one only when ZUN_HEADLESS_MS is set.
int HeadlessRunMs() {
  std::string value = Platform::GetEnv("ZUN_HEADLESS_MS");
  return value.empty() ? 2000 : std::atoi(value.c_str());
}

// The first camera: from (20, 20, 0) towards the origin, z up.
void PlaceFirstCamera(XJ::Camera& camera) {
  camera = XJ::Camera{};
  camera.frame.LookAt({20, 20, 0}, {0, 0, 0}, {0, 0, 1});
}

// ZUN_SCREENSHOT names a file (a bare name with .png, .tga, .bmp or .jpg) into which the run
// writes what the window shows at frame ZUN_SCREENSHOT_FRAME (5 when unset), interface included.
std::uint32_t ScreenshotFrame() {
  const std::string value = Platform::GetEnv("ZUN_SCREENSHOT_FRAME");
  if (value.empty()) return 5;
  char* end = nullptr;
  const unsigned long frame = std::strtoul(value.c_str(), &end, 10);
  if (*end || value[0] == '-' || frame > 0xFFFFFFFFul) {
    KOB_ERROR(g_CatGame, "ZUN_SCREENSHOT_FRAME \"%s\" is not a frame number; frame 5 is taken", value.c_str());
    return 5;
  }
  return std::uint32_t(frame);
}

// ZUN_INPUT: input a run replays as if a user made it, ';'-separated "FRAME KIND ARGUMENTS"; each
// event goes into the window's queue before the frame of that number and reaches the listeners as
// real input does. KIND is move, ldown, lup, rdown or rup with "X Y"; focus (the window gains the
// focus; nothing follows); keydown or keyup with a key named as the platform names it ("A",
// "Return", "Left Ctrl", "F1"); text with the typed UTF-8 text. Malformed entries are logged and
// skipped.
struct ReplayedInput {
  std::uint32_t frame;
  std::string kind;
  int x = 0, y = 0;
  std::string text;  // the key of keydown and keyup, the text of text
};
std::vector<ReplayedInput> ReadReplayedInput() {
  std::vector<ReplayedInput> out;
  const std::string text = Platform::GetEnv("ZUN_INPUT");
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    ReplayedInput in{};
    char kind[8] = {};
    unsigned frame = 0;
    int rest = -1;
    if (std::sscanf(entry.c_str(), "%u %7s%n", &frame, kind, &rest) != 2 || rest < 0) {
      KOB_ERROR(g_CatGame, "ZUN_INPUT entry \"%s\" is not \"FRAME KIND ARGUMENTS\"", entry.c_str());
      continue;
    }
    in.frame = frame;
    in.kind = kind;
    // The argument: what follows the kind after one blank.
    const std::string argument = std::size_t(rest) < entry.size() ? entry.substr(std::size_t(rest) + 1) : "";
    bool good = true;
    if (in.kind == "keydown" || in.kind == "keyup" || in.kind == "text") {
      in.text = argument;
      good = !argument.empty();
    } else if (in.kind != "focus") {
      char tail = 0;
      good = std::sscanf(argument.c_str(), "%d %d %c", &in.x, &in.y, &tail) == 2;
    }
    if (!good) {
      KOB_ERROR(g_CatGame, "ZUN_INPUT entry \"%s\" lacks the arguments of its kind", entry.c_str());
      continue;
    }
    out.push_back(in);
  }
  return out;
}
void ReplayInput(const std::vector<ReplayedInput>& events, std::uint32_t frame) {
  for (const ReplayedInput& e : events) {
    if (e.frame != frame) continue;
    bool sent = true;
    if (e.kind == "move")
      sent = Platform::Inject::MouseMove(e.x, e.y);
    else if (e.kind == "ldown" || e.kind == "lup")
      sent = Platform::Inject::Button(0, e.kind == "ldown", e.x, e.y);
    else if (e.kind == "rdown" || e.kind == "rup")
      sent = Platform::Inject::Button(1, e.kind == "rdown", e.x, e.y);
    else if (e.kind == "focus")
      sent = Platform::Inject::Window(Platform::Inject::kFocusGained);
    else if (e.kind == "keydown" || e.kind == "keyup")
      sent = Platform::Inject::Key(e.text.c_str(), e.kind == "keydown");
    else if (e.kind == "text")
      sent = Platform::Inject::Text(e.text.c_str());
    else
      KOB_ERROR(g_CatGame, "ZUN_INPUT kind \"%s\" is unknown", e.kind.c_str());
    if (!sent) KOB_ERROR(g_CatGame, "ZUN_INPUT %s \"%s\" was refused", e.kind.c_str(), e.text.c_str());
  }
}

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

// The world named by the command line: "-world NAME" (any case), or "-test" for the world
// "__ExportedForTest"; the first of them wins. Empty when none.
std::string ParseWorldName() {
  const int count = KOB::GetArgCount();
  for (int i = 0; i < count; ++i) {
    const char* word = KOB::GetArg(i);
    const char* next = KOB::GetArg(i + 1);
    if (EqualsNoCase(word, "-world") && next && next[0] != '-') return next;
    if (EqualsNoCase(word, "-test")) return "__ExportedForTest";
  }
  return {};
}

const char kUsage[] =
    "usage: zun [-autotest] [-world NAME | -test] [-packs:FOLDER ...]\n"
    "  -world NAME      start the world of the folder Data/Worlds/NAME/ (any letter case)\n"
    "  -test            start the world __ExportedForTest\n"
    "  -autotest        as the first word: compile every script below Missions/ and\n"
    "                   Data/Scripts/ at start-up, keep the log as autotest.log, exit 1 when\n"
    "                   one has no code\n"
    "  -packs:FOLDER    a further folder of pack archives (*.dqk), over those of Packs/,\n"
    "                   Local/ and Patches/\n"
    "  --help, -h       this text\n"
    "zun reads its data and config.ini from the working folder (the program folder) and writes\n"
    "its log into logs/ there. A world or save that cannot be loaded ends the run with exit 1.\n"
    "Environment:\n"
    "  ZUN_HEADLESS_MS=MS        end the run after MS ms (a run without a display ends by\n"
    "                            itself, after 2000 ms unless set)\n"
    "  ZUN_GAME_MS=MS            end the run once game time reaches MS\n"
    "  ZUN_TIME_STEP=MS          advance game time by MS every update\n"
    "  ZUN_SEED=N                seed of the game's random generator\n"
    "  ZUN_SAVE=FILE             save the game into FILE when the run ends\n"
    "  ZUN_LOAD=FILE             continue the save FILE instead of starting a world\n"
    "  ZUN_SCREENSHOT=NAME       write a screenshot NAME (.png, .tga, .bmp or .jpg) into\n"
    "                            Screenshots/\n"
    "  ZUN_SCREENSHOT_FRAME=N    the frame ZUN_SCREENSHOT takes\n"
    "  ZUN_INPUT='F KIND ARGS;...' input replayed before frame F: move, ldown, lup, rdown,\n"
    "                            rup with X Y; focus; keydown or keyup with a key name\n"
    "                            (\"A\", \"Return\", \"Left Ctrl\", \"F1\"); text with UTF-8 text\n";

}  // namespace

int CheckCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (EqualsNoCase(argv[i], "--help") || EqualsNoCase(argv[i], "-help") ||
        EqualsNoCase(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (EqualsNoCase(word, "-autotest")) {
      if (i != 1) {
        std::fprintf(stderr, "zun: -autotest counts only as the first word (zun --help)\n");
        return 2;
      }
    } else if (EqualsNoCase(word, "-world")) {
      if (i + 1 >= argc || argv[i + 1][0] == '-') {
        std::fprintf(stderr, "zun: -world needs a world name, a folder of Data/Worlds/ (zun --help)\n");
        return 2;
      }
      ++i;
    } else if (!EqualsNoCase(word, "-test") && !StartsWithNoCase(word, "-packs:")) {
      std::fprintf(stderr, "zun: unknown %s '%s' (zun --help lists the options)\n",
                   word[0] == '-' ? "option" : "word", word);
      return 2;
    }
  }
  return -1;
}

namespace {

// Settings of a reproducible run, from the environment: ZUN_TIME_STEP (game ms every update),
// ZUN_SEED (the saved generator's seed), ZUN_GAME_MS (the run stops once game time reaches it),
// ZUN_LOAD (a save to continue instead of starting the world) and ZUN_SAVE (the file the run
// saves to when it stops).
struct GameRunSettings {
  int gameMs = -1;
  std::string save;
};

GameRunSettings ReadGameRunSettings() {
  GameRunSettings run;
  const std::string gameMs = Platform::GetEnv("ZUN_GAME_MS");
  if (!gameMs.empty()) run.gameMs = std::atoi(gameMs.c_str());
  run.save = Platform::GetEnv("ZUN_SAVE");
  return run;
}

bool GameSpanDone(const GameRunSettings& run) {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  return run.gameMs >= 0 && session && session->GetRealm() && session->GetGameTime() >= run.gameMs;
}

void SaveAtEnd(const GameRunSettings& run) {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  if (run.save.empty() || !session || !session->GetRealm()) return;
  // The overlay of the root is read-only; the program folder is written through "write/".
  if (session->Save(("write/" + run.save).c_str()))
    KOB_LOG(g_CatGame, "Saved at game time %d: %s", int(session->GetGameTime()), run.save.c_str());
}

// The construction tool, from before the world starts until the loop ends.
std::unique_ptr<ConstructionCursor> g_Construction;

// The run could not start or could not go on.
bool g_RunFailed = false;

void RunLoop() {
  InGameUI::InstallRolloverCallbacks();
  KOB::RCPtr<KOB::IIni> config = Config;
  XJ::VideoSettings video;
  XJ::ReadVideoSettings(config.Get(), "Engine", video);
  if (!video.caption[0]) std::strcpy(video.caption, "ZUN");
  video.meshVertexPoolBytes = 20971520;
  video.meshIndexPoolBytes = 4194304;
  video.iconResource = 101;

  XJ::Engine engine;
  if (!engine.Init(video, config.Get())) {
    KOB_ERROR(g_CatGame, "The renderer did not start; the game ends");
    std::fprintf(stderr, "zun: the renderer did not start; the log in logs/ says why\n");
    g_RunFailed = true;
    engine.Done();
    InGameUI::ClearRolloverCallbacks();
    return;
  }
  SetRendererReady(true);
  XJ::Camera camera;
  PlaceFirstCamera(camera);
  engine.SetCamera(&camera);
  engine.SelectCursor();
  TAZ::SceneParams scene;
  XJ::RenderConfig::Get().FillSceneParams(scene);
  engine.SetSceneParams(&scene);
  // The loading screen's precache list, run to its end before the first frame.
  std::unique_ptr<XJ::ProgressivePrecache> precache(engine.CreatePrecache("Data/MainMenuPrecache.ini"));
  if (precache) {
    precache->Start();
    while (!precache->IsDone()) precache->Step();
    precache->Finish();
  }
  KOB_LOG(g_CatGame, "Static meshes cached: %d",
          XJ::GetStaticMeshCache() ? int(XJ::GetStaticMeshCache()->GetCount()) : 0);
  KOB_LOG(g_CatGame, "Skinned meshes cached: %d, animations: %d",
          XJ::GetSkinMeshCache() ? int(XJ::GetSkinMeshCache()->GetCount()) : 0,
          XJ::GetSkinAnimCache() ? int(XJ::GetSkinAnimCache()->GetCount()) : 0);
  InitGameSound(config.Get(), &camera);
  // The interface over the scene; its OS window listens before the cameras and tools, which see
  // only the input it passes on.
  InGameUI::CreateDesktop(engine.GetDevice());
  // ---- Splash "splash": the start-up sequence, unless in developer mode.
  if (!IsDeveloperMode()) ShowSplash(kSplashFile, kSplashStart);
  GameConsole::Listen();
  if (DOKA::XJTerminal* terminal = GetTerminal(); terminal && terminal->GetXJOSWindow()) {
    KOB::Terminal::AddTarget(terminal->GetXJOSWindow());
    GameConsole::Start();
  }
  // From here console lines print at once: into the console when it could be built, and the log.
  SetConsoleOutput(GameConsole::Print);
  FlushPendingMessages();
  CKeybindings::Create();
  GameView view(engine, camera, config.Get(), &scene);
  // After the view's listener: the tools see what the interface passed on.
  ZUN::RoadConstructor::Register();
  ZUN::RoadDestructor::Register();
  // Keys the tools passed on go to the game dialogs.
  InGameUI::RegisterTerminalTarget();
  // The construction tool listens after the cameras and goes before the engine.
  ConstructionCursor* construction = g_Construction.get();
  if (construction) KOB::Terminal::AddTarget(construction);
  XJ::ColorPicker::SetPrintFunction(PrintConsoleLine);
  XJ::ColorPicker::Create();
  // The key bindings are the last listener; the world has started, so they are on.
  KOB::Terminal::AddTarget(CKeybindings::GetTarget());
  CKeybindings::Enable(true);

  const std::string shotName = Platform::GetEnv("ZUN_SCREENSHOT");
  const std::string shotPath = XJ::ScreenshotPathFromScript(shotName.c_str());
  if (!shotName.empty() && shotPath.empty())
    KOB_ERROR(g_CatGame, "ZUN_SCREENSHOT \"%s\" is not a screenshot file name", shotName.c_str());

  const std::uint32_t shotFrame = ScreenshotFrame();

  const bool onScreen = Platform::IsOnScreen();
  const GameRunSettings run = ReadGameRunSettings();
  const bool timed = !onScreen || !Platform::GetEnv("ZUN_HEADLESS_MS").empty();
  // The timed span counts from the first drawn frame: start-up and the world's first frame do
  // not eat it. Until a frame is drawn it counts from here.
  using Clock = std::chrono::steady_clock;
  const auto span = std::chrono::milliseconds(HeadlessRunMs());
  auto end = Clock::now() + span;
  bool drawnOnce = false;
  std::uint32_t framesDrawn = 0;
  Clock::duration drawTime{};
  const bool developer = IsDeveloperMode();
  if (TAZ::GameSession* session = TAZ::GetCurrentSession())
    session->SetRealTime(KOB::s32(platform::TickMs()));
  const std::vector<ReplayedInput> replayed = ReadReplayedInput();
  std::uint32_t replayedFrame = ~0u;
  // Replayed input and the screenshot count the game's frames: the splash's come before them.
  const std::uint32_t firstFrame = engine.GetFrameCount();
  for (;;) {
    if (engine.GetFrameCount() - firstFrame != replayedFrame) {
      replayedFrame = engine.GetFrameCount() - firstFrame;
      ReplayInput(replayed, replayedFrame);
    }
    if (!KOB::Terminal::PumpMessages()) break;
    if (timed && std::chrono::steady_clock::now() >= end) break;
    if (GameSpanDone(run)) break;
    if (TAZ::GameSession* session = TAZ::GetCurrentSession())
      session->Update(KOB::s32(platform::TickMs()));
    view.Update(engine.GetClock().GetDeltaSeconds());
    InGameUI::ProcessMessages();
    UpdateGameSound();
    KOB::Sound::Update(int(platform::TickMs()));
    // Off screen nobody can give the window the focus.
    const bool draw = (XJ::RenderConfig::Get().RenderUnfocused || !onScreen) ? engine.TestDevice()
                                                                             : engine.BeginFrame();
    if (draw) {
      const auto frameStart = Clock::now();
      const bool shoot = !shotPath.empty() && engine.GetFrameCount() - firstFrame == shotFrame;
      engine.PrepareFrame(GameView::GetGameTime());
      view.UpdateCursor();
      if (construction && view.GetCursor().GetPosition().z != XJ::TerrainCursor::kNone)
        construction->RenderVisuals(view.GetCursor().GetPosition());
      engine.RenderScene();
      ZUN::RoadConstructor::Render();
      ZUN::RoadDestructor::Render();
      XJ::ColorPicker::Update();
      // The 2D layer, drawn by FinishFrame; in developer mode a test sprite and the frame counter.
      if (developer) {
        XJ::SpriteBatch::AddQuadByName(8, 8, 72, 72, "ui/system/checker.dds", 0);
        if (XJ::CDrawText* text = engine.GetStatsText()) {
          char line[64];
          std::snprintf(line, sizeof line, "frame %u", engine.GetFrameCount());
          text->SetText(line);
        }
      }
      engine.FinishFrame();
      InGameUI::Draw();
      // The back buffer as the window is about to show it, interface and all.
      if (shoot && engine.GetDevice()) engine.GetDevice()->SaveScreenshot(shotPath.c_str(), nullptr);
      engine.EndFrame();
      XJ::Minimap::Render(false);
      KOB::StatsSender::FrameAll();
      const auto frameEnd = Clock::now();
      drawTime += frameEnd - frameStart;
      ++framesDrawn;
      if (!drawnOnce) {
        drawnOnce = true;
        end = frameEnd + span;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(draw ? 1 : 10));
  }
  SaveAtEnd(run);
  // ---- Splash "onexit": after the main loop, unless in developer mode.
  if (!IsDeveloperMode() && drawnOnce) ShowSplash(kSplashFile, kSplashExit);
  // ---- Splash "exit-while-loading": the program was closed before the game's first frame was
  // drawn (loading ends with it), unless in developer mode.
  if (!IsDeveloperMode() && !drawnOnce) ShowSplash(kSplashFile, kSplashExitWhileLoading);
  DoneGameSound();
  CKeybindings::Destroy();
  XJ::ColorPicker::Destroy();
  XJ::ColorPicker::SetPrintFunction(nullptr);
  g_Construction.reset();
  view.Detach();
  SetConsoleOutput(nullptr);
  GameConsole::Stop();
  InGameUI::DestroyDesktop();
  SetRendererReady(false);
  engine.Done();
  // Last, so that the log of a run ends with it.
  const double meanMs =
      framesDrawn ? std::chrono::duration<double, std::milli>(drawTime).count() / framesDrawn : 0.0;
  char mean[32];
  std::snprintf(mean, sizeof mean, "%.1f", meanMs);
  KOB_LOG(g_CatGame, "Frames drawn: %u, mean frame time %s ms", framesDrawn, mean);
  InGameUI::ClearRolloverCallbacks();
}

// The world or save the run was to start could not be loaded.
bool g_WorldFailed = false;
// Start-up got as far as the user folders.
bool g_UserFoldersMounted = false;

// Without a sound device the back end runs silent and says so once in the log.
void InitSound() {
  try {
    KOB::Sound::Init(KOB::CreateOpenALSound(), "Data/sound.xml", nullptr);
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatGame, "Sound not started: cannot read Data/sound.xml (%s line %d)", e.GetFile(),
              e.GetLine());
  }
}

// Handle pool of the script data blocks and game objects until the configuration sets it.
constexpr int kHandlePoolSize = 65536;
constexpr int kAsyncHandles = 16384;

bool g_ScriptsStarted = false;

// "Data/const.ini", then the configuration's "ScriptConfig" section over it, declared to scripts.
void InitConstants() {
  int fromFile = TAZ::LoadConstants();
  KOB::RCPtr<KOB::IIni> config = Config;
  int fromConfig = config ? TAZ::ReadConstantsSection(config.Get(), "ScriptConfig") : 0;
  TAZ::RegisterConstants();
  KOB_LOG(g_CatGame, "Script constants: %d from Data/const.ini, %d from config.ini [ScriptConfig]",
          fromFile, fromConfig);
}

ZUNGameSession* g_Session = nullptr;

// The unsaved random generator, the four time managers and the one session of the run.
void InitSession() {
  TAZ::InitAsyncRandom();
  TAZ::CreateThreadManagers();
  g_Session = new ZUNGameSession;
  g_Session->Init();
}

void DoneSession() {
  if (g_Session) g_Session->Close();
  delete g_Session;
  g_Session = nullptr;
  TAZ::DestroyThreadManagers();
  TAZ::DoneAsyncRandom();
}

// The object classes of "data/classes". A broken inheritance chain drops the classes on it; an
// inheritance loop (or an oversized class) leaves the game without classes rather than with
// half-resolved ones.
void LoadGameClasses() {
  try {
    TAZ::LoadClasses("data/classes", PrepareGameClasses);
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatGame, "Classes not loaded (%s line %d)", e.GetFile(),
              e.GetLine());
    TAZ::CreateClassManager();
  }
  KOB_LOG(g_CatGame, "Classes loaded: %d", int(TAZ::GetClassCount()));
}

// The rule data, after the classes and constants they name.
void LoadRuleData() {
  Needs::Load("Data/Needs.xml");
  PrestigeBonuses::Load("Data/PrestigeBonuses.xml");
  ProperNames::Load("Data/Names.xml");
  KOB_LOG(g_CatGame, "Needs city levels: %d, prestige bonuses: %d, proper names: %d",
          Needs::Get() ? int(Needs::Get()->GetLevelCount()) : 0,
          PrestigeBonuses::GetTable() ? int(PrestigeBonuses::GetTable()->GetCount()) : 0,
          int(ProperNames::GetCount(ProperNames::kFirstType)));
}

void FreeRuleData() {
  Needs::Free();
  PrestigeBonuses::Free();
  ProperNames::Done();
}

// The script language with its function libraries, loaded as the loading screen would load them.
void InitScripts() {
  TAZ::CreateHandleManager(kHandlePoolSize, kAsyncHandles);
  TAZ::InitAutoTest();
  TAZ::CreateClassManager();
  const std::span<const TAZSC::Registrar> groups = GetGameNativeGroups();
  if (const char* err = TAZSC::InitScriptSystem(groups.data(), KOB::u32(groups.size()))) {
    KOB_ERROR(g_CatGame, "Script system not started: %s", err);
    return;
  }
  g_ScriptsStarted = true;
  TAZSC::SetConsoleWriter(WriteConsole);
  InitConstants();
  LoadGameClasses();
  LoadRuleData();
  // The road tools read their constants now; they hear the window once it exists.
  ZUN::RoadConstructor::Create();
  ZUN::RoadDestructor::Create();
  std::vector<KOB::IProgressiveLoad*> steps{TAZ::CreateScriptParser()};
  KOB::CProgressiveLoadVector load(steps);
  load.Start();
  while (!load.IsDone()) load.Step();
  load.Finish();
  KOB_LOG(g_CatGame, "Script functions declared: %d",
          int(TAZSC::GetNativeRegistry().GetScriptFunctionList().size()));
  // The menu items of the classes, as loading a world's data makes them.
  TAZ::CreateMenuManager();
  KOB_LOG(g_CatGame, "Menu items: %d", int(TAZ::GetMenuManager()->GetItems().size()));
}

void DoneScripts() {
  ZUN::RoadConstructor::Destroy();
  ZUN::RoadDestructor::Destroy();
  DoneSession();
  FreeRuleData();
  TAZ::DestroyScriptParser();
  TAZ::DestroyMenuManager();
  TAZ::DestroyClassManager();
  TAZSC::SetConsoleWriter(nullptr);
  if (g_ScriptsStarted) TAZSC::ShutdownScriptSystem();
  g_ScriptsStarted = false;
  TAZ::DestroyHandleManager();
}

// The world model's saved classes and the terrain types and road classes; a damaged texture table
// ends the program while "Debug" is on.
void InitWorldData() {
  TAZ::RegisterMapFactory();
  TAZ::RegisterSceneParamsFactory();
  TAZ::RegisterPathfindingFactories();
  // Until start-up requires its data folder, a program folder without the table runs on.
  if (!KOB::FS::Exists("data/terrain.xml")) {
    KOB_ERROR(g_CatGame, "Terrain textures not loaded: data/terrain.xml is missing");
    return;
  }
  TAZ::TerrainTextures::Load("data/terrain.xml");
  KOB_LOG(g_CatGame, "Terrain textures: %d terrain(s), %d road(s)",
          TAZ::TerrainTextures::GetTerrainCount(), TAZ::TerrainTextures::GetRoadCount());
}

// The entity files of the game folders, one a step as the loading screen loads them, after the
// terrain table that names their terrain and road surfaces.
void LoadEntities() {
  TAZ::EntityFileMap files;
  TAZ::ScanGameEntityFiles(files);
  TAZ::LoadEntities(std::move(files));
  KOB_LOG(g_CatGame, "Entities loaded: %d, %d state name(s), %d spot type(s)",
          int(TAZ::GetEntityCount()), int(TAZ::GetStateCount()), int(TAZ::GetSpotTypeCount()));
}

// Starts the world of the command line (or continues the save ZUN_LOAD names) with the run
// settings of the environment. A world or save that cannot be loaded is said on standard error
// and gives false: with no main menu to fall back to, the run ends.
bool StartWorld() {
  if (!g_Session) return true;
  const std::string load = Platform::GetEnv("ZUN_LOAD");
  const std::string seed = Platform::GetEnv("ZUN_SEED");
  const std::string step = Platform::GetEnv("ZUN_TIME_STEP");
  if (!load.empty()) {
    if (!g_Session->Load(load.c_str())) {
      KOB_ERROR(g_CatGame, "Save %s not loaded", load.c_str());
      std::fprintf(stderr, "zun: the save %s (ZUN_LOAD) cannot be loaded; the log in logs/ says why\n",
                   load.c_str());
      return false;
    }
    KOB_LOG(g_CatGame, "Loaded %s at game time %d", load.c_str(), int(g_Session->GetGameTime()));
  } else {
    const std::string world = ParseWorldName();
    if (world.empty()) return true;
    if (!seed.empty()) g_Session->GetRandom()->Seed(std::atoi(seed.c_str()));
    const std::string folder = "Data/Worlds/" + world + "/";
    KOB_LOG(g_CatGame, "World: %s", folder.c_str());
    if (!g_Session->Start(folder.c_str(), KOB::s32(platform::TickMs()))) {
      std::fprintf(stderr, "zun: the world %s cannot be loaded: %s\n", folder.c_str(),
                   g_Session->GetRealmError().c_str());
      return false;
    }
    // A world started by name is free play: the session has a bonus object only.
    g_Session->CreateBonusObject();
  }
  if (!step.empty()) g_Session->SetOverrideTimeStep(std::atoi(step.c_str()));
  return true;
}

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
    std::fprintf(stderr, "zun: the program folder cannot be mounted\n");
    return false;
  }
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
  InitSound();
  InitScripts();
  InitSession();
  return true;
}

std::string CriticalErrorCode(const char* file, int line) {
  std::string name = file ? file : "";
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // From the last folder separator on, written as a back-slash, so a file has one code wherever
  // it was built.
  const std::size_t at = name.find_last_of("\\/");
  if (at != std::string::npos) name = "\\" + name.substr(at + 1);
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
  try {
    // The player's settings and profiles, as the game object will set them up before the renderer
    // starts: the mode table, the detail presets (detected on a first start) and the key
    // functions, with "AppData/options.ini" written at once and merged into the configuration;
    // then the current player's folder mounted as "AppData/CurrentUser".
    Settings::Load();
    UserProfiles::Instance().Load();
    UserProfiles::Instance().LoadCountries();
    InitWorldData();
    LoadEntities();
    // Made before the world starts: the scripts it runs leave a loaded world's handles alone.
    g_Construction = std::make_unique<ConstructionCursor>();
    SetConstructionTool(g_Construction.get());
    if (!StartWorld()) {
      g_WorldFailed = true;
      return;
    }
    RunLoop();
  } catch (const KOB::ExCritical& e) {
    std::string caption;
    KOB::TranslateString(caption, "[[90][Critical Error][]]");
    const std::string text = CriticalErrorText(e);
    KOB_ERROR(g_CatGame, "%s: %s", caption.c_str(), text.c_str());
    KOB::MessageBoxF(caption.c_str(), "%s", text.c_str());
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
  g_Construction.reset();
  TAZ::DestroyEntities();
  DoneScripts();
  KOB::Sound::Shutdown();
  Settings::Done();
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
