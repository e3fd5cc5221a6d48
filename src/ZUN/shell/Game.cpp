#include "ZUN/shell/Game.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <thread>

#include "DOKA/uiXJTerminal.h"
#include "KOB/crDebug.h"
#include "KOB/crString.h"
#include "KOB/crException.h"
#include "KOB/crIni.h"
#include "KOB/crMain.h"
#include "KOB/crProgressiveLoad.h"
#include "KOB/crStatsSender.h"
#include "KOB/crSystem.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "KOB/psPersistStream.h"
#include "KOB/sndSystem.h"
#include "TAZ/geAutotest.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geMenuExec.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geScriptParser.h"
#include "TAZ/geTerrainTextures.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/pfMove.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scValueNatives.h"
#include "XJ/reRenderDevice.h"
#include "XJ/reSkinMesh.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjCamera.h"
#include "XJ/xjColorPicker.h"
#include "XJ/xjDrawText.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEnginePostproc.h"
#include "XJ/xjEnginePrecache.h"
#include "XJ/xjGameRenderObj.h"
#include "XJ/xjImm.h"
#include "XJ/xjMinimap.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjSpriteBatch.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/modes/HighScore.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/RoadTools.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/rules/ZUNRealm.h"
#include "ZUN/rules/subaiNeeds.h"
#include "ZUN/rules/subaiPrestige.h"
#include "ZUN/screens/Albums.h"
#include "ZUN/screens/GalleryDlg.h"
#include "ZUN/screens/LoadingDlg.h"
#include "ZUN/screens/MapEditor.h"
#include "ZUN/screens/PieMenu.h"
#include "ZUN/screens/UITextureLayer.h"
#include "ZUN/shell/GameIntroHost.h"
#include "ZUN/shell/MissionIntro.h"
#include "ZUN/shell/ConsoleCommand.h"
#include "ZUN/shell/ConsoleMessages.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/GameFileSystems.h"
#include "ZUN/shell/GameNatives.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/SaveGame.h"
#include "ZUN/shell/GameSound.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/Main.h"
#include "ZUN/shell/Settings.h"
#include "ZUN/shell/UpdateCheck.h"
#include "ZUN/shell/UserProfiles.h"
#include "platform/plEventInject.h"
#include "platform/plSystem.h"
#include "platform/plTime.h"
#include "platform/plWindow.h"

namespace ZUN {

Game* TheGame = nullptr;

namespace {

KOB::Debug::Category g_CatGame("Game", true, 0);

constexpr int kVkAlt = 0x12;
constexpr int kVkF4 = 0x73;

int ReadHandleCount(KOB::IIni* config, const char* key, int fallback) {
  return config->HasKey("HandleManager", key) ? config->GetInt("HandleManager", key) : fallback;
}

// The files that gave the handle pools their sizes ("PoolSize=1024 of user.ini, AsyncHandles by
// default"), which the end of a full pool names.
std::string HandleSizesOrigin() {
  std::string origin;
  for (const char* key : {"PoolSize", "AsyncHandles"}) {
    std::string setting = DescribeSetting("HandleManager", key);
    const std::string section = "[HandleManager] ";
    if (setting.rfind(section, 0) == 0) setting.erase(0, section.size());
    if (setting.empty()) setting = std::string(key) + " by default";
    origin += (origin.empty() ? "" : ", ") + setting;
  }
  return origin;
}

// The one line that ends a run whose main window could not open: the size and the settings that
// gave it.
void ReportWindowSize(const XJ::VideoSettings& video) {
  std::string line = "zun: the main window cannot open";
  if (video.width && video.height)
    line += " at " + std::to_string(video.width) + " x " + std::to_string(video.height);
  std::string from;
  for (const char* key : {"Width", "Height"}) {
    const std::string setting = DescribeSetting("Engine", key);
    if (setting.empty()) continue;
    from += from.empty() ? " (" : ", ";
    from += setting;
  }
  if (!from.empty()) line += from + ")";
  KOB_ERROR(g_CatGame, "%s", line.c_str());
  ReportFatalLine(line + "; the log in logs/ says why");
}

// Run-time errors that natives report go to the console after the running script's line.
void ReportNativeError(const char* text) { ReportScriptError(text); }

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

// "Data/const.ini", then the configuration's "ScriptConfig" section over it, declared to scripts.
void InitConstants(KOB::IIni* config) {
  const int fromFile = TAZ::LoadConstants();
  const int fromConfig = TAZ::ReadConstantsSection(config, "ScriptConfig");
  TAZ::RegisterConstants();
  KOB_LOG(g_CatGame, "Script constants: %d from Data/const.ini, %d from config.ini [ScriptConfig]",
          fromFile, fromConfig);
}

// The object classes of "data/classes". A broken inheritance chain drops the classes on it; an
// inheritance loop (or an oversized class) leaves the game without classes rather than with
// half-resolved ones.
void LoadGameClasses() {
  try {
    TAZ::LoadClasses("data/classes", PrepareGameClasses);
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatGame, "Classes not loaded (%s line %d)", e.GetFile(), e.GetLine());
    TAZ::CreateClassManager();
  }
  KOB_LOG(g_CatGame, "Classes loaded: %d", int(TAZ::GetClassCount()));
}

// The world model's saved classes and the terrain types and road classes; a damaged texture table
// ends the program while "Debug" is on.
void LoadTerrainData() {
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

// The rule data, after the classes and constants they name.
void LoadRuleData() {
  Needs::Load("Data/Needs.xml");
  ProperNames::Load("Data/Names.xml");
  PrestigeBonuses::Load("Data/PrestigeBonuses.xml");
  KOB_LOG(g_CatGame, "Needs city levels: %d, prestige bonuses: %d, proper names: %d",
          Needs::Get() ? int(Needs::Get()->GetLevelCount()) : 0,
          PrestigeBonuses::GetTable() ? int(PrestigeBonuses::GetTable()->GetCount()) : 0,
          int(ProperNames::GetCount(ProperNames::kFirstType)));
}

// The first camera: from (20, 20, 0) towards the origin, z up.
void PlaceFirstCamera(XJ::Camera& camera) {
  camera = XJ::Camera{};
  camera.frame.LookAt({20, 20, 0}, {0, 0, 0}, {0, 0, 1});
}

// Without a window a person can close, a run ends by itself after this many milliseconds; with
// one only when ZUN_HEADLESS_MS is set.
int HeadlessRunMs() {
  std::string value = Platform::GetEnv("ZUN_HEADLESS_MS");
  return value.empty() ? 2000 : std::atoi(value.c_str());
}

// ZUN_SCREENSHOT names a file (a bare name with .png, .tga, .bmp or .jpg) into which the run
// writes what the window shows at frame ZUN_SCREENSHOT_FRAME (5 when unset), interface included.
std::uint32_t ScreenshotFrame() {
  const std::string value = Platform::GetEnv("ZUN_SCREENSHOT_FRAME");
  if (value.empty()) return 5;
  char* end = nullptr;
  const unsigned long frame = std::strtoul(value.c_str(), &end, 10);
  if (*end || value[0] == '-' || frame > 0xFFFFFFFFul) {
    KOB_ERROR(g_CatGame, "ZUN_SCREENSHOT_FRAME \"%s\" is not a frame number; frame 5 is taken",
              value.c_str());
    return 5;
  }
  return std::uint32_t(frame);
}

}  // namespace

// ZUN_INPUT: input a run replays as if a user made it, ';'-separated "FRAME KIND ARGUMENTS"; each
// event goes into the window's queue before the frame of that number and reaches the listeners as
// real input does. KIND is move, ldown, lup, rdown or rup with "X Y"; focus or blur (the window
// gains or loses the focus; nothing follows); keydown or keyup with a key named as the platform
// names it ("A", "Return", "Left Ctrl", "F1"); text with the typed UTF-8 text. Malformed entries
// are logged and skipped. Named outside the anonymous namespace, as Game::RunState holds a list of
// them.
struct ReplayedInput {
  std::uint32_t frame;
  std::string kind;
  int x = 0, y = 0;
  std::string text;  // the key of keydown and keyup, the text of text
};

namespace {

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
    const std::string argument =
        std::size_t(rest) < entry.size() ? entry.substr(std::size_t(rest) + 1) : "";
    bool good = true;
    if (in.kind == "keydown" || in.kind == "keyup" || in.kind == "text") {
      in.text = argument;
      good = !argument.empty();
    } else if (in.kind != "focus" && in.kind != "blur") {
      char tail = 0;
      good = std::sscanf(argument.c_str(), "%d %d %c", &in.x, &in.y, &tail) == 2;
    }
    if (!good) {
      KOB_ERROR(g_CatGame, "ZUN_INPUT entry \"%s\" lacks the arguments of its kind", entry.c_str());
      continue;
    }
    out.push_back(in);
  }
  // In frame order; entries of one frame in the order given.
  std::stable_sort(out.begin(), out.end(),
                   [](const ReplayedInput& a, const ReplayedInput& b) { return a.frame < b.frame; });
  return out;
}
// Sends the events up to the frame, from next on (the events are in frame order). Frames the
// run does not see (a movie's, presented by its own loop) do not lose their events: they go at
// the next frame the run sees. focus follows the replayed focus and blur events. Off screen the
// window has the focus from the start: a press replayed while no blur has taken it finds the
// window active, so that it is not eaten as the click that activates the window. (Until then
// the window stays inactive, and the camera does not follow a cursor that nobody moves.)
void ReplayInput(const std::vector<ReplayedInput>& events, std::size_t& next, std::uint32_t frame,
                 bool& focus, bool onScreen) {
  for (; next < events.size() && events[next].frame <= frame; ++next) {
    const ReplayedInput& e = events[next];
    if (e.kind == "focus" || e.kind == "blur")
      focus = e.kind == "focus";
    else if ((e.kind == "ldown" || e.kind == "rdown") && !onScreen && focus &&
             !KOB::Terminal::IsActive())
      KOB::Terminal::SetActive(true);
    bool sent = true;
    if (e.kind == "move")
      sent = Platform::Inject::MouseMove(e.x, e.y);
    else if (e.kind == "ldown" || e.kind == "lup")
      sent = Platform::Inject::Button(0, e.kind == "ldown", e.x, e.y);
    else if (e.kind == "rdown" || e.kind == "rup")
      sent = Platform::Inject::Button(1, e.kind == "rdown", e.x, e.y);
    else if (e.kind == "focus")
      sent = Platform::Inject::Window(Platform::Inject::kFocusGained);
    else if (e.kind == "blur")
      sent = Platform::Inject::Window(Platform::Inject::kFocusLost);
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

// The scene the renderer shows while no world runs.
TAZ::SceneParams g_FallbackScene;
// The map editor, when the executable installed one; deleted through its listener destructor.
EDIT::IEditor* g_Editor = nullptr;

void DeleteEditor() {
  if (!g_Editor) return;
  ZUN::SetEditor(nullptr);
  TAZ::SetEditorActiveQuery(nullptr);
  delete static_cast<KOB::Terminal::Target*>(g_Editor);
  g_Editor = nullptr;
}

}  // namespace

int GameKeyboard::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  if (event.kind == KOB::Terminal::KEY_DOWN && event.vk == kVkF4 &&
      KOB::Terminal::GetKeyState(kVkAlt) != 0) {
    if (XJ::Engine* engine = XJ::GetEngine())
      engine->Quit();
    else
      KOB::Terminal::Quit();
    return 0;
  }
  return 1;
}

struct Game::RunState {
  bool runUnfocused = false;
  bool onScreen = true;
  // Off screen nobody can give the window the focus: it counts as focused, but for replayed blur
  // and focus events.
  bool offscreenFocus = true;
  bool developer = false;
  // The run variables of the environment.
  std::string shotPath;
  std::uint32_t shotFrame = 5;
  bool timed = false;
  std::chrono::milliseconds span{0};
  std::chrono::steady_clock::time_point end;
  bool drawnOnce = false;
  int gameMs = -1;      // ZUN_GAME_MS
  int timeStep = 0;     // ZUN_TIME_STEP
  int reloadMs = -1;    // ZUN_RELOAD_MS
  std::vector<ReplayedInput> replayed;
  std::uint32_t replayedFrame = ~0u;
  std::size_t replayedNext = 0;
  bool shotTaken = false;
  std::uint32_t firstFrame = 0;
  // What the run did.
  std::uint32_t activePasses = 0;
  std::uint32_t framesDrawn = 0;
  std::chrono::steady_clock::duration drawTime{};
};

Game::Game() = default;
Game::~Game() {
  // The object goes: nothing may reach it through the global any more.
  if (TheGame == this) TheGame = nullptr;
}

template <class Step>
void Game::Listen(const char* name, Step step) {
  const int before = KOB::Terminal::GetTargetCount();
  step();
  if (KOB::Terminal::GetTargetCount() == before + 1)
    m_Listeners.emplace_back(name, KOB::Terminal::GetTarget(before));
  else
    KOB_ERROR(g_CatGame, "Input listener \"%s\" not registered", name);
}

void Game::ParseCommandLine() {
  m_WorldName.clear();
  const int count = KOB::GetArgCount();
  for (int i = 0; i < count && m_WorldName.empty(); ++i) {
    const char* word = KOB::GetArg(i);
    const char* next = i + 1 < count ? KOB::GetArg(i + 1) : nullptr;
    if (EqualsNoCase(word, "-world") && next && next[0] != '-') {
      m_WorldName = next;
      ++i;
    } else if (EqualsNoCase(word, "-test")) {
      m_WorldName = "__ExportedForTest";
      m_TestMode = true;
    }
  }
}

bool Game::Init() {
  InstallIntroHost();
  KOB::RCPtr<KOB::IIni> config = Config;
  if (!config) return false;
  HighScore::UpdateOnlineList(false);
  ParseCommandLine();
  InGameUI::InstallRolloverCallbacks();
  KOB::Persist::Startup();
  const std::string handleOrigin = HandleSizesOrigin();
  const int handlePool = ReadHandleCount(config.Get(), "PoolSize", kHandlePoolSize);
  const int asyncHandles = ReadHandleCount(config.Get(), "AsyncHandles", kAsyncHandles);
  KOB_LOG(g_CatGame, "Handle pools: PoolSize %d, AsyncHandles %d (%s)", handlePool, asyncHandles,
          handleOrigin.c_str());
  TAZ::SetHandleSizesOrigin(handleOrigin.c_str());
  TAZ::CreateHandleManager(handlePool, asyncHandles);
  TAZ::InitAutoTest();
  TAZ::CreateClassManager();
  const std::span<const TAZSC::Registrar> groups = GetGameNativeGroups();
  if (const char* err = TAZSC::InitScriptSystem(groups.data(), KOB::u32(groups.size())))
    KOB_ERROR(g_CatGame, "Script system not started: %s", err);
  else
    m_ScriptsStarted = true;
  TAZSC::SetConsoleWriter(WriteConsole);
  TAZSC::SetScriptErrorReporter(ReportNativeError);
  if (m_ScriptsStarted) InitConstants(config.Get());
  KOB::LoadTranslationTables();
  UpdateCheck::Start();
  if (m_ScriptsStarted) LoadGameClasses();
  LoadTerrainData();
  TAZ::ScanGameEntityFiles(m_EntityFiles);
  TAZ::InitAsyncRandom();
  TAZ::CreateThreadManagers();
  // The player's settings and profiles: the mode table, the detail presets (detected on a first
  // start) and the key functions, with "AppData/options.ini" written at once and merged into the
  // configuration; then the current player's folder mounted as "AppData/CurrentUser".
  RecoverUserFiles();
  Settings::Load();
  UserProfiles::Instance().Load();
  config = Config;

  m_Video = std::make_unique<XJ::VideoSettings>();
  XJ::ReadVideoSettings(config.Get(), "Engine", *m_Video);
  if (!m_Video->caption[0]) std::strcpy(m_Video->caption, "ZUN");
  m_Video->meshVertexPoolBytes = 20971520;
  m_Video->meshIndexPoolBytes = 4194304;
  m_Video->iconResource = 101;
  m_Engine = std::make_unique<XJ::Engine>();
  bool started = false;
  try {
    started = m_Engine->Init(*m_Video, config.Get());
  } catch (const KOB::ExCritical&) {
    // A main window that could not open at the size of the settings: that size is named.
    if (KOB::Terminal::GetHWND()) throw;
    ReportWindowSize(*m_Video);
    return false;
  }
  if (!started) {
    KOB_ERROR(g_CatGame, "The renderer did not start; the game ends");
    ReportFatalLine("zun: the renderer did not start; the log in logs/ says why");
    return false;
  }
  m_RendererStarted = true;
  SetRendererReady(true);

  InGameUI::CreateDesktop(m_Engine->GetDevice());
  // The console's own key goes first; the console and its log live on the interface.
  Listen("console key", [] { GameConsole::Listen(); });
  Listen("console", [] { GameConsole::Start(); });
  // From here console lines print at once: into the console when it could be built, and the log.
  SetConsoleOutput(GameConsole::Print);
  FlushPendingMessages();
  m_Engine->SelectCursor();
  if (const EditorModule& editor = GetEditorModule(); editor.create) {
    g_Editor = editor.create();
    ZUN::SetEditor(g_Editor);
    TAZ::SetEditorActiveQuery(&ZUN::IsEditorActive);
    g_Editor->Init();
  }

  m_Camera = std::make_unique<XJ::Camera>();
  PlaceFirstCamera(*m_Camera);
  m_Engine->SetCamera(m_Camera.get());
  XJ::RenderConfig::Get().FillSceneParams(g_FallbackScene);
  m_Engine->SetSceneParams(&g_FallbackScene);
  // The strategy and flying cameras with the "Camera" settings, and the terrain cursor.
  m_View = std::make_unique<GameView>(*m_Engine, *m_Camera, config.Get(), &g_FallbackScene);
  m_Keyboard = std::make_unique<GameKeyboard>();
  // Made before the world starts: the scripts it runs leave a loaded world's handles alone.
  m_Construction = std::make_unique<ConstructionCursor>();
  SetConstructionTool(m_Construction.get());

  LoadRuleData();
  ZUN::RoadConstructor::Create();
  ZUN::RoadDestructor::Create();

  Listen("game keyboard", [this] { KOB::Terminal::AddTarget(m_Keyboard.get()); });
  XJ::ColorPicker::SetPrintFunction(PrintConsoleLine);
  Listen("colour picker", [] { XJ::ColorPicker::Create(); });
  // The interface sees input before the tools and cameras, which get only what it passes on.
  if (DOKA::XJTerminal* terminal = GetTerminal(); terminal && terminal->GetXJOSWindow())
    Listen("interface", [terminal] { KOB::Terminal::AddTarget(terminal->GetXJOSWindow()); });
  Listen("construction cursor", [this] { KOB::Terminal::AddTarget(m_Construction.get()); });
  Listen("road builder", [] { ZUN::RoadConstructor::Register(); });
  Listen("road remover", [] { ZUN::RoadDestructor::Register(); });
  if (g_Editor) Listen("editor", [] { KOB::Terminal::AddTarget(g_Editor); });
  // Keys the tools passed on go to the game dialogs.
  Listen("game dialogs", [] { InGameUI::RegisterTerminalTarget(); });
  Listen("strategy camera", [this] { m_View->Listen(); });

  UserProfiles::Instance().LoadCountries();
  UITextureLayer::Create();
  return true;
}

void Game::InitSound() {
  Listen("pie menu", [] {
    PieMenu::Create();
    PieMenu::Register();
  });
  CKeybindings::Create();
  Listen("key bindings", [] { KOB::Terminal::AddTarget(CKeybindings::GetTarget()); });
  CKeybindings::Enable(true);
  // Without a sound device the back end runs silent and says so once in the log.
  try {
    KOB::Sound::Init(KOB::CreateOpenALSound(), "Data/sound.xml", nullptr);
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatGame, "Sound not started: cannot read Data/sound.xml (%s line %d)", e.GetFile(),
              e.GetLine());
  }
  KOB::RCPtr<KOB::IIni> config = Config;
  InitGameSound(config.Get(), m_Camera.get());
  m_SoundStarted = true;
  // Volumes of the "Listener" section, in percent, over the player's.
  if (config) {
    if (config->HasKey("Listener", "SoundVolume"))
      Settings::SetSoundVolume(config->GetInt("Listener", "SoundVolume"));
    if (config->HasKey("Listener", "MusicVolume"))
      Settings::SetMusicVolume(config->GetInt("Listener", "MusicVolume"));
    if (config->HasKey("Listener", "VoiceVolume"))
      Settings::SetVoiceVolume(config->GetInt("Listener", "VoiceVolume"));
  }
}

bool Game::PrecacheMainMenu() {
  std::vector<KOB::IProgressiveLoad*> jobs;
  jobs.push_back(TAZ::BeginEntityLoad(std::move(m_EntityFiles)));
  m_EntityFiles = {};
  if (m_ScriptsStarted) jobs.push_back(TAZ::CreateScriptParser());
  std::unique_ptr<XJ::ProgressivePrecache> precache;
  if (m_Engine && !IsDeveloperMode() && KOB::GetAvailablePhysicalMemory() > 268435456ull) {
    precache.reset(m_Engine->CreatePrecache("Data/MainMenuPrecache.ini"));
    if (precache) jobs.push_back(precache.get());
  }
  bool finished = true;
  {
    KOB::CProgressiveLoadVector load(jobs);
    load.Start();
    auto t0 = std::chrono::steady_clock::now();
    while (!load.IsDone()) {
      if (!KOB::Terminal::PumpMessages()) {
        finished = false;
        break;
      }
      const auto now = std::chrono::steady_clock::now();
      if (m_Engine && now - t0 > std::chrono::milliseconds(40)) {
        if ((XJ::RenderConfig::Get().RenderUnfocused || m_Engine->BeginFrame()) &&
            m_Engine->TestDevice()) {
          m_Engine->BeginMenuFrame();
          InGameUI::Draw();
          m_Engine->RenderOverlay();
          m_Engine->EndFrame();
        }
        t0 = now;
      }
      load.Step();
      InGameUI::ProcessMessages();
    }
    load.Finish();
  }
  precache.reset();
  KOB_LOG(g_CatGame, "Entities loaded: %d, %d state name(s), %d spot type(s)",
          int(TAZ::GetEntityCount()), int(TAZ::GetStateCount()), int(TAZ::GetSpotTypeCount()));
  if (m_ScriptsStarted)
    KOB_LOG(g_CatGame, "Script functions declared: %d",
            int(TAZSC::GetNativeRegistry().GetScriptFunctionList().size()));
  // The menu items of the classes, as loading a world's data makes them.
  TAZ::CreateMenuManager();
  KOB_LOG(g_CatGame, "Menu items: %d", int(TAZ::GetMenuManager()->GetItems().size()));
  KOB_LOG(g_CatGame, "Static meshes cached: %d",
          XJ::GetStaticMeshCache() ? int(XJ::GetStaticMeshCache()->GetCount()) : 0);
  KOB_LOG(g_CatGame, "Skinned meshes cached: %d, animations: %d",
          XJ::GetSkinMeshCache() ? int(XJ::GetSkinMeshCache()->GetCount()) : 0,
          XJ::GetSkinAnimCache() ? int(XJ::GetSkinAnimCache()->GetCount()) : 0);
  return finished;
}

// ---- The run


namespace {

int EnvInt(const char* name, int fallback) {
  const std::string value = Platform::GetEnv(name);
  return value.empty() ? fallback : std::atoi(value.c_str());
}

// The save files of ZUN_SAVE and ZUN_LOAD are paths in the program folder, or the paths the game
// logs for its saves ("AppData/CurrentUser/save0000.sav"), which are taken as they are. The
// overlay of the root is read-only; the program folder is written (and a slot opened) through
// "write/".
std::string ProgramFile(const std::string& path) {
  constexpr std::string_view kUserFiles = "AppData/";
  if (path.size() > kUserFiles.size() &&
      std::equal(kUserFiles.begin(), kUserFiles.end(), path.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      }))
    return path;
  return "write/" + path;
}

// ZUN_SAVE: the running game written as a slot file when the run ends. False when the save was
// asked for and failed (the old slot is kept).
bool SaveAtRunEnd() {
  const std::string save = Platform::GetEnv("ZUN_SAVE");
  if (save.empty()) return true;
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  if (!session || !session->GetRealm() || GameState::GetState() != GameState::kGameRunning) {
    KOB_ERROR(g_CatGame, "No running game to save to %s", save.c_str());
    ReportFatalLine("zun: the game cannot be saved to " + save + " (ZUN_SAVE): no game runs");
    return false;
  }
  const int gameTime = int(session->GetGameTime());
  try {
    GameState::Save(ProgramFile(save).c_str());
    KOB_LOG(g_CatGame, "Saved at game time %d: %s", gameTime, save.c_str());
  } catch (const GameState::Exception& e) {
    KOB_ERROR(g_CatGame, "Failed saving game %s (%s line %d)", save.c_str(), e.GetFile(),
              int(e.GetLine()));
    const auto* failed = dynamic_cast<const GameState::SaveException*>(&e);
    ReportFatalLine("zun: the game cannot be saved to " + save + " (ZUN_SAVE)" +
                    (failed && !failed->GetReason().empty() ? ": " + failed->GetReason()
                                                            : "; the log in logs/ says why"));
    return false;
  }
  return true;
}

// The name of a world folder under "missions/", as given on the command line or by [Game] World:
// a bare name ("Tutorial") or its folder ("Missions/Tutorial/", letter case ignored). Empty when
// it names no single folder there, a name the file system refuses among them.
std::string WorldFolderName(std::string world) {
  constexpr std::string_view kPrefix = "missions/";
  if (world.size() > kPrefix.size() && KOB::ToLower(world.substr(0, kPrefix.size())) == kPrefix)
    world.erase(0, kPrefix.size());
  if (!world.empty() && world.back() == '/') world.pop_back();
  if (world.empty() || world == "." || world == ".." ||
      world.find_first_of("/\\:") != std::string::npos || !KOB::FS::IsValidName(world.c_str()))
    return {};
  return world;
}

}  // namespace

bool Game::StartRun() {
  m_Run = std::make_unique<RunState>();
  RunState& run = *m_Run;
  GameRun::ResetRequests();
  if (!GameRun::CreateSession()) return false;
  ZUNGameSession& session = *GameRun::GetSession();
  KOB::RCPtr<KOB::IIni> config = Config;
  std::string world = m_WorldName;
  if (world.empty() && config && config->HasKey("Game", "World"))
    world = config->GetString("Game", "World");
  // Without a world named anywhere the game starts in its main menu.
  if (world.empty()) world = "MainMenu";
  const std::string name = WorldFolderName(world);
  if (name.empty()) {
    KOB_ERROR(g_CatGame, "World \"%s\" names no folder of missions/", world.c_str());
    ReportFatalLine("zun: the world \"" + world + "\" names no folder of missions/");
    GameRun::DeleteSession();
    return false;
  }
  // A listed world starts under its one folder name; any other fails below, saying why.
  std::string folder = SaveGame::ListedWorldFolder("missions/" + name);
  if (folder.empty()) folder = "missions/" + name + "/";
  GameRun::GetRequests().worldPath = folder;
  const std::string seed = Platform::GetEnv("ZUN_SEED");
  if (!seed.empty()) session.GetRandom()->Seed(std::atoi(seed.c_str()));
  const std::string load = Platform::GetEnv("ZUN_LOAD");
  // The camera starts from the origin; a loaded game's is placed as its world is entered.
  const auto resetCamera = [this] {
    if (m_View)
      if (XJ::Frame* frame = m_View->GetCameras().Current().GetFrame()) frame->SetPosition({0, 0, 0});
  };
  if (!load.empty()) resetCamera();
  try {
    if (!load.empty()) {
      // ZUN_LOAD: the save continues instead of the world starting, entered as a load from a
      // list enters it.
      try {
        GameRun::LoadGame(ProgramFile(load));
      } catch (const GameState::Exception& e) {
        KOB_ERROR(g_CatGame, "Save %s not loaded (%s line %d)", load.c_str(), e.GetFile(),
                  int(e.GetLine()));
        const auto* failed = dynamic_cast<const GameState::LoadException*>(&e);
        ReportFatalLine("zun: the save " + load + " (ZUN_LOAD) cannot be loaded" +
                        (failed && !failed->GetRecord().empty()
                             ? ": " + failed->GetRecord() + " is damaged (" +
                                   failed->GetReason() + ")"
                             : "; the log in logs/ says why"));
        throw;
      }
      KOB_LOG(g_CatGame, "Loaded %s at game time %d", load.c_str(), int(session.GetGameTime()));
    } else {
      KOB_LOG(g_CatGame, "World: %s", folder.c_str());
      try {
        GameState::LoadWorldData(folder);
        GameState::StartWorld();
      } catch (const GameState::Exception&) {
        // The realm's own reason when it was the realm that failed.
        std::string why = session.GetRealmError();
        const std::string realms = folder + "realms.xml";
        if (why.empty())
          why = KOB::FS::ExistsQuietly(realms.c_str()) ? "the log in logs/ says why"
                                                       : realms + " is missing";
        KOB_ERROR(g_CatGame, "World %s not started: %s", folder.c_str(), why.c_str());
        ReportFatalLine("zun: the world " + folder + " cannot be loaded: " + why);
        throw;
      }
    }
  } catch (const GameState::Exception& e) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Can not start default mission/realm (%s line %d)", e.GetFile(),
              int(e.GetLine()));
    GameRun::DeleteSession();
    return false;
  }
  if (load.empty()) resetCamera();
  if (GameState::GetState() == GameState::kGameSetUp) {
    try {
      GameState::OnGameStarted();
    } catch (const GameState::Exception& e) {
      KOB_ERROR(KOB::Debug::g_CatDebug, "Can not start game (%s line %d)", e.GetFile(),
                int(e.GetLine()));
      GameRun::DeleteSession();
      return false;
    }
  }
  PieMenu::Reset();
  run.timeStep = EnvInt("ZUN_TIME_STEP", 0);
  if (run.timeStep > 0) session.SetOverrideTimeStep(run.timeStep);
  AttachWorld();
  FlushPendingMessages();
  run.developer = IsDeveloperMode();
  run.runUnfocused = run.developer && config && config->GetInt("System", "RunUnfocused") != 0;

  const std::string shotName = Platform::GetEnv("ZUN_SCREENSHOT");
  run.shotPath = XJ::ScreenshotPathFromScript(shotName.c_str());
  if (!shotName.empty() && run.shotPath.empty())
    KOB_ERROR(g_CatGame, "ZUN_SCREENSHOT \"%s\" is not a screenshot file name", shotName.c_str());
  run.shotFrame = ScreenshotFrame();
  run.onScreen = Platform::IsOnScreen();
  run.timed = !run.onScreen || !Platform::GetEnv("ZUN_HEADLESS_MS").empty();
  // The timed span counts from the first drawn frame: start-up and the world's first frame do
  // not eat it. Until a frame is drawn it counts from here.
  run.span = std::chrono::milliseconds(HeadlessRunMs());
  run.end = std::chrono::steady_clock::now() + run.span;
  run.gameMs = EnvInt("ZUN_GAME_MS", -1);
  run.reloadMs = EnvInt("ZUN_RELOAD_MS", -1);
  run.replayed = ReadReplayedInput();
  // Replayed input and the screenshot count the game's frames: the splash's come before them.
  run.firstFrame = m_Engine ? m_Engine->GetFrameCount() : 0;
  session.SetRealTime(KOB::s32(platform::TickMs()));
  m_Ran = true;
  return true;
}

bool Game::RunPass() {
  // No run to pass through: start-up stopped before it, or it did not start.
  if (!m_Run) return false;
  RunState& run = *m_Run;
  GameRun::Requests& requests = GameRun::GetRequests();
  using Clock = std::chrono::steady_clock;
  // The run variables of the environment.
  if (m_Engine && m_Engine->GetFrameCount() - run.firstFrame != run.replayedFrame) {
    run.replayedFrame = m_Engine->GetFrameCount() - run.firstFrame;
    ReplayInput(run.replayed, run.replayedNext, run.replayedFrame, run.offscreenFocus, run.onScreen);
  }
  if (run.timed && Clock::now() >= run.end) return false;
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  const int gameTime = session && session->GetRealm() ? int(session->GetGameTime()) : -1;
  if (run.gameMs >= 0 && gameTime >= run.gameMs) return false;
  if (run.reloadMs >= 0 && gameTime >= run.reloadMs) {
    // ZUN_RELOAD_MS: the developer reload cycle, once.
    run.reloadMs = -1;
    GameRun::RequestReloadCycle();
  }

  if (!KOB::Terminal::PumpMessages()) return false;
  UpdateCheck::Poll();
  InGameUI::ProcessMessages();
  HighScore::UpdateOnlineList(false);
  if (!run.runUnfocused && !WindowActive()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !requests.quit;
  }
  ++run.activePasses;
  // Three frames of the running world, not counting those drawn while precaching.
  if (DOKA::CLoadingDlg::IsOpen() && m_Engine && m_Engine->GetFrameCount() - run.firstFrame > 2)
    DOKA::CLoadingDlg::Close();
  session = TAZ::GetCurrentSession();
  // A world started during the run (the next mission, a load) starts with no fixed step.
  if (session && run.timeStep > 0 && !session->GetOverrideTimeStep()) session->SetOverrideTimeStep(run.timeStep);
  float dt = m_Engine ? m_Engine->GetClock().GetDeltaSeconds() : 0.0f;
  if (session && session->GetOverrideTimeStep()) dt = float(session->GetOverrideTimeStep()) * 0.001f;
  if (m_View) m_View->Update(dt);
  if (session) session->Update(KOB::s32(platform::TickMs()));
  if (!DOKA::CLoadingDlg::IsOpen()) {
    UpdateGameSound();
    KOB::Sound::Update(session ? int(session->GetRealTime()) : 0);
  }
  if (requests.save && m_Engine) m_Engine->RequestScreenCapture();
  RenderFrame();
  XJ::Minimap::Render(false);
  GameRun::DeleteQueuedObjects();
  if (XJ::RenderConfig::Get().Changed) ApplyConfig();
  GameRun::ProcessRequests();
  return !requests.quit;
}

void Game::RenderFrame() {
  if (!m_Engine || !m_View) return;
  XJ::Engine& engine = *m_Engine;
  RunState* run = m_Run.get();
  if (!XJ::RenderConfig::Get().RenderUnfocused && !WindowActive()) return;
  if (!engine.TestDevice()) return;
  using Clock = std::chrono::steady_clock;
  const auto frameStart = Clock::now();
  const std::uint32_t frame = engine.GetFrameCount() - (run ? run->firstFrame : 0);
  // The first frame drawn at or after the asked one: a movie's frames are not the run's.
  const bool shoot = run && !run->shotPath.empty() && !run->shotTaken && frame >= run->shotFrame;
  engine.PrepareFrame(GameView::GetGameTime());
  m_View->UpdateCursor();
  UITextureLayer::Update();
  Albums::UpdateGallery();
  XJ::TerrainCursor& cursor = m_View->GetCursor();
  if (m_Construction && cursor.GetPosition().z != XJ::TerrainCursor::kNone)
    m_Construction->RenderVisuals(cursor.GetPosition());
  engine.RenderScene();
  if (XJ::RenderConfig::Get().RenderTerrainCursor) {
    cursor.DrawMarker();
    if (TAZ::GameObject* object = TAZ::GameObject::FromHandle(cursor.GetObject()))
      if (auto* visual = dynamic_cast<XJ::GameRenderObj*>(object->GetRenderObj()))
        XJ::DebugDraw::Sphere(visual->GetBoundingSphere(), 0xFFFF0000u);
  }
  if (g_Editor) g_Editor->Render();
  ZUN::RoadConstructor::Render();
  ZUN::RoadDestructor::Render();
  // The 2D layer, drawn by FinishFrame; in developer mode a test sprite and the frame counter.
  if (run && run->developer) {
    XJ::SpriteBatch::AddQuadByName(8, 8, 72, 72, "ui/system/checker.dds", 0);
    if (XJ::CDrawText* text = engine.GetStatsText()) {
      char line[64];
      std::snprintf(line, sizeof line, "frame %u", engine.GetFrameCount());
      text->SetText(line);
    }
  }
  engine.FinishFrame();
  XJ::ColorPicker::Update();
  // The interface texture is drawn at once, so over the finished scene.
  InGameUI::Draw();
  // The back buffer as the window is about to show it, interface and all.
  if (shoot && engine.GetDevice()) {
    engine.GetDevice()->SaveScreenshot(run->shotPath.c_str(), nullptr);
    run->shotTaken = true;
  }
  engine.EndFrame();
  KOB::StatsSender::FrameAll();
  if (!run) return;
  const auto frameEnd = Clock::now();
  run->drawTime += frameEnd - frameStart;
  ++run->framesDrawn;
  if (!run->drawnOnce) {
    run->drawnOnce = true;
    run->end = frameEnd + run->span;
  }
}

bool Game::EndRun() {
  if (!m_Run) return true;
  const bool saved = SaveAtRunEnd();
  GameRun::DeleteSession();
  if (m_View) m_View->Detach();
  m_FramesDrawn = m_Run->framesDrawn;
  m_MeanFrameMs = m_FramesDrawn ? std::chrono::duration<double, std::milli>(m_Run->drawTime).count() /
                                      m_FramesDrawn
                                : 0.0;
  m_Run.reset();
  return saved;
}

bool Game::WindowActive() {
  if (!m_Engine) return false;
  if (m_Run && !m_Run->onScreen) return m_Run->offscreenFocus && m_Engine->TestDevice();
  return m_Engine->BeginFrame();
}

std::uint32_t Game::GetActivePasses() const { return m_Run ? m_Run->activePasses : 0; }

bool Game::Run() {
  if (!StartRun()) {
    m_Run.reset();
    return false;
  }
  while (!GameRun::GetRequests().quit && RunPass()) {
  }
  return EndRun();
}

void Game::Done() {
  // The editor's text drawers and icons live on the render device.
  if (g_Editor) g_Editor->Done();
  UITextureLayer::Destroy();
  ZUN::RoadDestructor::Destroy();
  ZUN::RoadConstructor::Destroy();
  PieMenu::Free();
  SetConsoleOutput(nullptr);
  GameConsole::Stop();
  InGameUI::DestroyDesktop();
  Needs::Free();
  PrestigeBonuses::Free();
  ProperNames::Done();
  XJ::ColorPicker::Destroy();
  XJ::ColorPicker::SetPrintFunction(nullptr);
  SetConstructionTool(nullptr);
  m_Construction.reset();
  // The sound listener follows the camera: it goes before the camera does.
  if (m_SoundStarted) DoneGameSound();
  m_View.reset();
  if (m_Engine) m_Engine->SetCamera(nullptr), m_Engine->SetSceneParams(nullptr);
  m_Camera.reset();
  m_Video.reset();
  if (m_Engine) {
    SetRendererReady(false);
    m_Engine->Done();
    m_Engine.reset();
  }
  m_Keyboard.reset();
  m_Listeners.clear();
  GameRun::DeleteSession();
  // The intro's fades are threads of the real-time manager that own themselves.
  MissionIntro::Reset();
  MissionIntro::SetHost(nullptr);
  TAZ::DestroyThreadManagers();
  TAZ::DoneAsyncRandom();
  CKeybindings::Destroy();
  TAZ::DestroyScriptParser();
  TAZ::DestroyMenuManager();
  TAZSC::SetConsoleWriter(nullptr);
  TAZSC::SetScriptErrorReporter(nullptr);
  if (m_ScriptsStarted) TAZSC::ShutdownScriptSystem();
  m_ScriptsStarted = false;
  DeleteEditor();
  TAZ::DestroyEntities();
  m_EntityFiles = {};
  XJ::RenderConfig::DestroyScriptObject();
  TAZ::DestroyClassManager();
  TAZ::DestroyHandleManager();
  KOB::Persist::Shutdown();
  KOB::Sound::Shutdown();
  m_SoundStarted = false;
  UpdateCheck::Stop();
  Settings::Done();
  KOB::UnloadTranslationTables();
  InGameUI::ClearRolloverCallbacks();
  HighScore::StopDownload();
  m_RendererStarted = false;
  // Last, so that the log of a run ends with it.
  if (m_Ran) {
    char mean[32];
    std::snprintf(mean, sizeof mean, "%.1f", m_MeanFrameMs);
    KOB_LOG(g_CatGame, "Frames drawn: %u, mean frame time %s ms", m_FramesDrawn, mean);
    m_Ran = false;
  }
}

void Game::SetCameraType(int type) {
  if (m_View) m_View->GetCameras().SetCameraType(type);
}

bool Game::IsFlyCamera() const { return m_View && m_View->GetCameras().GetCameraType() == 1; }

bool Game::IsCameraLocked() const { return m_View && m_View->GetCameras().Current().IsLocked(); }

void Game::LockCamera() {
  if (m_View) m_View->GetCameras().Current().Lock();
}

void Game::UnlockCamera() {
  if (m_View) m_View->GetCameras().Current().Unlock();
}

void Game::AttachWorld() {
  if (!m_View) return;
  m_View->Update(0);
  if (TAZ::GameSession* session = TAZ::GetCurrentSession())
    if (g_Editor) g_Editor->SetRealm(session->GetRealm());
}

bool Game::CaptureWorld() {
  if (!m_Engine || !m_View || !m_Engine->TestDevice()) return false;
  XJ::RenderDevice* device = m_Engine->GetDevice();
  m_View->Update(0);
  if (!device || !m_View->GetRealm()) return false;
  // The scene as a frame's capture holds it (post-processed, without the 2D layer); the next
  // frame draws over it.
  m_Engine->PrepareFrame(GameView::GetGameTime());
  m_Engine->RenderScene();
  XJ::RenderPostProcess();
  device->CaptureScreen();
  return true;
}

void Game::DetachTerrain() {
  if (m_View) m_View->Detach();
}

void Game::ApplyConfig() {
  LoadConfig();
  XJ::RenderConfig::Reload(Config.Get());
  XJ::RenderConfig::Get().Changed = false;
  XJ::RenderConfig::Apply();
}

void Game::TakeScreenshotToFile(const char* name) {
  if (m_Engine) m_Engine->RequestScreenshot(name, nullptr, nullptr);
}

void Game::TakeScreenshot() {
  const std::string name = FirstFreeShotName("MyDocuments/shot");
  if (!name.empty()) TakeScreenshotToFile(name.c_str());
}

void Game::TakeAlbumScreenshot() {
  if (m_Engine && ZUN::TakeAlbumScreenshot()) InGameUI::NotifyScreenshot();
}

void Game::OnConsoleCommand(const char* text) { ExecuteConsoleCommand(text); }

bool Game::ExecuteConsoleCommand(const char* text) { return GameConsole::Execute(text); }

bool Game::IsUIInputActive() const { return InGameUI::IsInputActive(); }

std::string FirstFreeShotName(const std::string& prefix) {
  char name[32];
  for (int i = 0; i < 9000; ++i) {
    std::snprintf(name, sizeof name, "%04d.jpg", i);
    if (!KOB::FS::Exists((prefix + name).c_str())) return prefix + name;
  }
  return {};
}

}  // namespace ZUN
