#include "ZUN/shell/Game.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <thread>

#include "DOKA/uiXJTerminal.h"
#include "KOB/crDebug.h"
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
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geScriptParser.h"
#include "TAZ/geTerrainTextures.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/pfMove.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "XJ/reRenderDevice.h"
#include "XJ/reSkinMesh.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjCamera.h"
#include "XJ/xjColorPicker.h"
#include "XJ/xjDrawText.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEnginePrecache.h"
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
#include "ZUN/shell/GameNatives.h"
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

// The handle pool of the script data blocks and game objects when the configuration's
// "HandleManager" section does not size it: a pool of no slots could hold no object at all.
constexpr int kHandlePoolSize = 65536;
constexpr int kAsyncHandles = 16384;

int ReadHandleCount(KOB::IIni* config, const char* key, int fallback) {
  return config->HasKey("HandleManager", key) ? config->GetInt("HandleManager", key) : fallback;
}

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
    const std::string argument =
        std::size_t(rest) < entry.size() ? entry.substr(std::size_t(rest) + 1) : "";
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

// The scene the renderer shows while no world runs.
TAZ::SceneParams g_FallbackScene;
std::unique_ptr<EDIT::IEditor> g_Editor;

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
  TAZ::CreateHandleManager(ReadHandleCount(config.Get(), "PoolSize", kHandlePoolSize),
                           ReadHandleCount(config.Get(), "AsyncHandles", kAsyncHandles));
  TAZ::InitAutoTest();
  TAZ::CreateClassManager();
  const std::span<const TAZSC::Registrar> groups = GetGameNativeGroups();
  if (const char* err = TAZSC::InitScriptSystem(groups.data(), KOB::u32(groups.size())))
    KOB_ERROR(g_CatGame, "Script system not started: %s", err);
  else
    m_ScriptsStarted = true;
  TAZSC::SetConsoleWriter(WriteConsole);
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
  if (!m_Engine->Init(*m_Video, config.Get())) {
    KOB_ERROR(g_CatGame, "The renderer did not start; the game ends");
    std::fprintf(stderr, "zun: the renderer did not start; the log in logs/ says why\n");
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
  g_Editor = EDIT::CreateEditor();
  g_Editor->Init();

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
  // Keys the tools passed on go to the game dialogs.
  Listen("game dialogs", [] { InGameUI::RegisterTerminalTarget(); });
  Listen("strategy camera", [this] { m_View->Listen(); });

  UserProfiles::Instance().LoadCountries();
  UITextureLayer::Create();
  return true;
}

void Game::InitSound() {
  PieMenu::Create();
  PieMenu::Register();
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

bool Game::Run() {
  m_Ran = true;
  CreateGameSession();
  if (!StartGameWorld()) return false;
  FlushPendingMessages();
  XJ::Engine& engine = *m_Engine;
  GameView& view = *m_View;

  const std::string shotName = Platform::GetEnv("ZUN_SCREENSHOT");
  const std::string shotPath = XJ::ScreenshotPathFromScript(shotName.c_str());
  if (!shotName.empty() && shotPath.empty())
    KOB_ERROR(g_CatGame, "ZUN_SCREENSHOT \"%s\" is not a screenshot file name", shotName.c_str());
  const std::uint32_t shotFrame = ScreenshotFrame();

  const bool onScreen = Platform::IsOnScreen();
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
    if (timed && Clock::now() >= end) break;
    if (RunSpanReached()) break;
    if (TAZ::GameSession* session = TAZ::GetCurrentSession())
      session->Update(KOB::s32(platform::TickMs()));
    view.Update(engine.GetClock().GetDeltaSeconds());
    InGameUI::ProcessMessages();
    UpdateCheck::Poll();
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
      if (m_Construction && view.GetCursor().GetPosition().z != XJ::TerrainCursor::kNone)
        m_Construction->RenderVisuals(view.GetCursor().GetPosition());
      engine.RenderScene();
      g_Editor->Render();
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
      if (DOKA::CLoadingDlg::IsOpen() && engine.GetFrameCount() > 2) DOKA::CLoadingDlg::Close();
    }
    if (TAZ::GameSession* session = TAZ::GetCurrentSession())
      if (auto* realm = dynamic_cast<ZUNRealm*>(session->GetRealm()))
        realm->GetNotifications().DeleteQueuedObjects();
    std::this_thread::sleep_for(std::chrono::milliseconds(draw ? 1 : 10));
  }
  SaveAtRunEnd();
  view.Detach();
  m_FramesDrawn = framesDrawn;
  m_MeanFrameMs =
      framesDrawn ? std::chrono::duration<double, std::milli>(drawTime).count() / framesDrawn : 0.0;
  return true;
}

void Game::Done() {
  UITextureLayer::Destroy();
  ZUN::RoadDestructor::Destroy();
  ZUN::RoadConstructor::Destroy();
  PieMenu::Destroy();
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
  DestroyGameSession();
  // The intro's fades are threads of the real-time manager that own themselves.
  MissionIntro::Reset();
  MissionIntro::SetHost(nullptr);
  TAZ::DestroyThreadManagers();
  TAZ::DoneAsyncRandom();
  CKeybindings::Destroy();
  TAZ::DestroyScriptParser();
  TAZ::DestroyMenuManager();
  TAZSC::SetConsoleWriter(nullptr);
  if (m_ScriptsStarted) TAZSC::ShutdownScriptSystem();
  m_ScriptsStarted = false;
  if (g_Editor) {
    g_Editor->Done();
    g_Editor.reset();
  }
  TAZ::DestroyEntities();
  m_EntityFiles = {};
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

void Game::DetachTerrain() {
  if (m_View) m_View->Detach();
}

void Game::ApplyConfig() {
  LoadConfig();
  XJ::RenderConfig::Reload(Config.Get());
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
  if (!m_Engine) return;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::string realm;
  KOB::TranslateString(realm, "[[50][Unknown][]]");
  if (TAZ::GameSession* session = TAZ::GetCurrentSession())
    if (TAZ::Realm* current = session->GetRealm()) {
      // The realm's folder name, "…/Name/".
      std::string folder = current->GetFolder();
      while (!folder.empty() && folder.back() == '/') folder.pop_back();
      const std::size_t at = folder.find_last_of('/');
      KOB::TranslateString(realm, folder.substr(at == std::string::npos ? 0 : at + 1).c_str());
    }
  char folder[512];
  std::snprintf(folder, sizeof folder, "MyDocuments/%4d %d %d %s", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, realm.c_str());
  if (!KOB::FS::Exists(folder)) KOB::FS::CreateFolder(folder);
  const std::string name = FirstFreeShotName(std::string(folder) + "/shot");
  if (name.empty()) return;
  const KOB::Box box({0, 0}, {200, 160});
  m_Engine->RequestScreenshot(name.c_str(), "MyDocuments/LastShot.bmp", &box);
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
